#pragma once

#include "services/ProcessRunner.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lumora::services {

// The desktop's clipboard, for text. The text is handed to xclip, which
// keeps serving it to other applications after we move on, as a child of
// ours until another application takes the clipboard.
class Pasteboard {
public:
    static Pasteboard& general();
    explicit Pasteboard(std::shared_ptr<ProcessRunner> runner = ProcessRunner::system());

    // False when the text could not be handed to the desktop.
    bool setString(const std::string& text);
    // What this process put there last.
    std::optional<std::string> string() const;

    void setProcessRunner(std::shared_ptr<ProcessRunner> runner);

    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<ProcessRunner> runner_;
    std::optional<std::string> text_;
};

} // namespace lumora::services
