/*
 * Builds an action sheet of the applications registered for the document type, then opens the file
 * in the one chosen.
 */
#include "kits/OpenInMenu.h"

#include "foundation/Log.h"
#include "kits/ActionSheet.h"
#include "services/DocumentHandlers.h"

#include <vector>

namespace lumora::kits {

std::shared_ptr<OpenInMenu> OpenInMenu::interactionControllerWithURL(const foundation::Url& url) {
    return std::make_shared<OpenInMenu>(url);
}

OpenInMenu::OpenInMenu(foundation::Url url) : url_(std::move(url)) {}

bool OpenInMenu::presentOpenInMenuFromRect(const gfx::Rect&, ui::View& view, bool animated) {
    auto handlers = services::DocumentHandlers::shared().handlers(uti_);
    // No handler means no sheet and a false result. A view outside any window gives the same.
    if (handlers.empty())
        return false;
    ui::ViewController* presenter = ActionSheet::presenterFor(&view);
    if (!presenter) {
        foundation::log("OpenInMenu: no window to show the menu in");
        return false;
    }
    std::vector<ActionSheet::Choice> choices;
    for (const auto& handler : handlers) {
        // Each choice keeps its own copy of the URL and the handler, so a later tap opens the
        // right file.
        choices.push_back({handler.name, handler.identifier, [file = url_, handler] {
                               services::DocumentHandlers::shared().open(file, handler);
                           }});
    }
    presenter->present(std::make_shared<ActionSheet>("Open in", std::move(choices), identifier),
                       animated);
    return true;
}

} // namespace lumora::kits
