#include "services/Pasteboard.h"

#include "foundation/FileManager.h"
#include "foundation/Log.h"

namespace lumora::services {

Pasteboard& Pasteboard::general() {
    static Pasteboard pasteboard;
    return pasteboard;
}

Pasteboard::Pasteboard(std::shared_ptr<ProcessRunner> runner) : runner_(std::move(runner)) {}

void Pasteboard::setProcessRunner(std::shared_ptr<ProcessRunner> runner) {
    std::lock_guard lock(mutex_);
    runner_ = std::move(runner);
}

bool Pasteboard::setString(const std::string& text) {
    std::shared_ptr<ProcessRunner> runner;
    {
        std::lock_guard lock(mutex_);
        text_ = text;
        runner = runner_;
    }
    // xclip takes its input from a file: the text never passes through an
    // argument, and the file name is ours.
    auto& files = foundation::FileManager::defaultManager();
    auto file = foundation::Url::fileUrl(files.temporaryDirectory().path() + "pasteboard.txt");
    if (auto written = files.writeAtomically(std::string_view(text), file); !written) {
        foundation::log("Pasteboard: " + written.error().description());
        return false;
    }
    // By itself xclip forks its server into the background and exits, and
    // the server is left to whoever adopts it to reap. In the foreground
    // it stays our child, which the runner reaps once another application
    // takes the clipboard.
    if (!runner ||
        !runner->start({"xclip", "-quiet", "-selection", "clipboard", "-in", file.path()})) {
        foundation::log("Pasteboard: the desktop's clipboard could not be reached");
        return false;
    }
    return true;
}

std::optional<std::string> Pasteboard::string() const {
    std::lock_guard lock(mutex_);
    return text_;
}

} // namespace lumora::services
