#pragma once

#include "foundation/Url.h"
#include "gfx/Rect.h"

#include <memory>
#include <string>

namespace lumora::ui {
class View;
}

namespace lumora::kits {

// Hands a file to another application: the menu lists the applications the
// desktop registers for the document type and starts the one chosen with
// the file. Keep the object alive while its menu is up.
class OpenInMenu : public std::enable_shared_from_this<OpenInMenu> {
public:
    static constexpr const char* identifier = "openInMenu";

    static std::shared_ptr<OpenInMenu> interactionControllerWithURL(const foundation::Url& url);
    explicit OpenInMenu(foundation::Url url);

    const foundation::Url& url() const { return url_; }
    // The document type: a type name such as "com.instagram.photo" or a
    // MIME type.
    const std::string& uti() const { return uti_; }
    void setUTI(std::string uti) { uti_ = std::move(uti); }

    // Shows the menu over the screen that holds `view` (the rectangle only
    // says where the menu belongs; the sheet sits at the bottom). False,
    // and no menu, when no application takes the document type.
    bool presentOpenInMenuFromRect(const gfx::Rect& rect, ui::View& view, bool animated);

private:
    foundation::Url url_;
    std::string uti_;
};

} // namespace lumora::kits
