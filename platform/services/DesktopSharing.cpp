/*
 * Hands a file to the desktop in one of three ways: opening it with its default application,
 * showing it in the file manager, or putting its path on the clipboard. Each entry point first
 * checks that the URL is an absolute file path, then reads the current process runner under the
 * mutex, so a runner swapped in by setProcessRunner applies from the next call on. Only
 * showInFileManager waits for a program's answer; the others just start one.
 */
#include "services/DesktopSharing.h"

#include "foundation/Log.h"
#include "services/Pasteboard.h"

namespace lumora::services {

namespace {

// Seconds dbus-send is given to get a reply before the folder fallback is tried.
constexpr double fileManagerTimeout = 5;

// A path the helpers cannot mistake for an option.
bool isShareableFile(const foundation::Url& file) {
    // The leading slash keeps a path such as "-x" from being read as an option by xdg-open.
    if (file.isFileUrl() && !file.path().empty() && file.path().front() == '/')
        return true;
    foundation::log("DesktopSharing: not a file that can be shared: " + file.absoluteString());
    return false;
}

// dbus-send splits array arguments at commas, so none may stay in the URI.
std::string uriForArray(const foundation::Url& file) {
    std::string uri;
    for (char c : file.absoluteString()) {
        if (c == ',')
            uri += "%2C";
        else
            uri += c;
    }
    return uri;
}

} // namespace

DesktopSharing& DesktopSharing::shared() {
    static DesktopSharing sharing;
    return sharing;
}

DesktopSharing::DesktopSharing(std::shared_ptr<ProcessRunner> runner, Pasteboard* pasteboard)
    : runner_(std::move(runner)), pasteboard_(pasteboard) {}

void DesktopSharing::setProcessRunner(std::shared_ptr<ProcessRunner> runner) {
    std::lock_guard lock(mutex_);
    runner_ = std::move(runner);
}

std::shared_ptr<ProcessRunner> DesktopSharing::runner() const {
    std::lock_guard lock(mutex_);
    return runner_;
}

bool DesktopSharing::openWithDefaultApplication(const foundation::Url& file) {
    if (!isShareableFile(file))
        return false;
    auto starter = runner();
    // A null runner counts the same as a program that failed to start.
    if (!starter || !starter->start({"xdg-open", file.path()})) {
        foundation::log("DesktopSharing: xdg-open could not be started");
        return false;
    }
    return true;
}

bool DesktopSharing::showInFileManager(const foundation::Url& file) {
    if (!isShareableFile(file))
        return false;
    auto asker = runner();
    if (!asker)
        return false;
    // ShowItems takes an array of URIs and a startup id, which is sent empty here.
    auto answer = asker->output(
        {"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.FileManager1",
         "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
         "array:string:" + uriForArray(file), "string:"},
        fileManagerTimeout);
    if (answer)
        return true;
    // No file manager on the bus: the folder still opens in whatever the
    // desktop uses for folders.
    std::string folder = file.deletingLastPathComponent().path();
    if (!asker->start({"xdg-open", folder})) {
        foundation::log("DesktopSharing: no file manager could show " + file.lastPathComponent());
        return false;
    }
    return true;
}

bool DesktopSharing::copyLocation(const foundation::Url& file) {
    if (!isShareableFile(file))
        return false;
    // The path, not the URI, is what lands on the clipboard.
    Pasteboard& board = pasteboard_ ? *pasteboard_ : Pasteboard::general();
    return board.setString(file.path());
}

} // namespace lumora::services
