#pragma once

#include "foundation/Url.h"
#include "services/ProcessRunner.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lumora::services {

// An application the desktop registers for a kind of document.
struct DocumentHandler {
    // Its desktop-file id ("org.gnome.eog.desktop").
    std::string identifier;
    std::string name;
    foundation::Url desktopFile;
};

// The desktop's applications for a document type, as gio knows them, and
// handing a file to one of them.
class DocumentHandlers {
public:
    static DocumentHandlers& shared();
    explicit DocumentHandlers(std::shared_ptr<ProcessRunner> runner = ProcessRunner::system());

    // The content type the desktop files its applications under: the
    // app-specific hand-over types are JPEG pictures; a MIME type stands
    // for itself; anything else has none (empty).
    static std::string mimeTypeForDocumentType(const std::string& documentType);

    // In the desktop's order, each once; only applications whose desktop
    // file can be found (and so launched). Empty when the desktop has none.
    std::vector<DocumentHandler> handlers(const std::string& documentType);
    // Starts the application with the file (gio launch).
    bool open(const foundation::Url& file, const DocumentHandler& handler);

    void setProcessRunner(std::shared_ptr<ProcessRunner> runner);

    DocumentHandlers(const DocumentHandlers&) = delete;
    DocumentHandlers& operator=(const DocumentHandlers&) = delete;

private:
    std::shared_ptr<ProcessRunner> runner() const;

    mutable std::mutex mutex_;
    std::shared_ptr<ProcessRunner> runner_;
};

} // namespace lumora::services
