#pragma once

#include "foundation/Url.h"
#include "services/ProcessRunner.h"

#include <memory>
#include <mutex>

namespace lumora::services {

class Pasteboard;

// What the share sheet does with a file, through the desktop's own
// services: its default application (xdg-open), its file manager (the
// FileManager1 D-Bus service, or the folder opened when no file manager
// answers) and its clipboard.
class DesktopSharing {
public:
    static DesktopSharing& shared();
    // The general pasteboard when none is given.
    explicit DesktopSharing(std::shared_ptr<ProcessRunner> runner = ProcessRunner::system(),
                            Pasteboard* pasteboard = nullptr);

    // Only absolute file URLs are handed on; false when refused or when the
    // program could not be started.
    bool openWithDefaultApplication(const foundation::Url& file);
    // Waits for the file manager's answer (a few seconds at most), so call
    // it off the main queue.
    bool showInFileManager(const foundation::Url& file);
    // Puts the file's path on the clipboard.
    bool copyLocation(const foundation::Url& file);

    void setProcessRunner(std::shared_ptr<ProcessRunner> runner);

    DesktopSharing(const DesktopSharing&) = delete;
    DesktopSharing& operator=(const DesktopSharing&) = delete;

private:
    std::shared_ptr<ProcessRunner> runner() const;

    mutable std::mutex mutex_;
    std::shared_ptr<ProcessRunner> runner_;
    Pasteboard* pasteboard_;
};

} // namespace lumora::services
