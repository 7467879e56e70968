/*
 * Builds the action sheet that opens, reveals or copies the location of one file through the
 * desktop sharing service. The heading and choices are computed from the optional URL before the
 * base ActionSheet is built. Each choice's closure holds its own copy of the URL. Failures show a
 * toast on the presenting screen's view.
 */
#include "kits/ShareSheet.h"

#include "foundation/DispatchQueue.h"
#include "kits/Toast.h"
#include "services/DesktopSharing.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace lumora::kits {

namespace {

// Failures are told on the screen the sheet was over.
void tellFailure(const std::string& message) {
    ui::ViewController* screen = ActionSheet::presenterFor(nullptr);
    // Shows nothing when there is no presenter or it has no loaded view.
    if (screen && screen->view())
        Toast::show(*screen->view(), message, 2.0, ToastPosition::Bottom);
}

std::vector<ActionSheet::Choice> choicesFor(const std::optional<foundation::Url>& file) {
    if (!file)
        return {};
    // Copied out so each closure keeps its own URL, independent of the optional.
    foundation::Url url = *file;
    return {
        {"Open with Default App", "open",
         [url] {
             if (!services::DesktopSharing::shared().openWithDefaultApplication(url))
                 tellFailure("The file could not be opened.");
         }},
        {"Show in Files", "show",
         [url] {
             // Revealing the file runs on a background queue; only the failure toast is sent back
             // to the main queue, because it touches views.
             foundation::DispatchQueue::global().async([url] {
                 if (services::DesktopSharing::shared().showInFileManager(url))
                     return;
                 foundation::DispatchQueue::main().async(
                     [] { tellFailure("No file manager could show the file."); });
             });
         }},
        {"Copy Location", "copy",
         [url] {
             if (!services::DesktopSharing::shared().copyLocation(url))
                 tellFailure("The location could not be copied.");
         }},
    };
}

std::string headingFor(const std::optional<foundation::Url>& file) {
    return file ? file->lastPathComponent() : std::string("Nothing to share");
}

} // namespace

ShareSheet::ShareSheet(std::optional<foundation::Url> file)
    : ActionSheet(headingFor(file), choicesFor(file), identifier), file_(std::move(file)) {}

std::shared_ptr<ShareSheet> ShareSheet::make(const foundation::Url& file) {
    return std::make_shared<ShareSheet>(file);
}

} // namespace lumora::kits
