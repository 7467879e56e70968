#pragma once

#include "foundation/Url.h"
#include "gfx/Image.h"
#include "kits/ActionSheet.h"

#include <memory>
#include <optional>

namespace lumora::kits {

// The platform's share sheet for one file or one picture: open it with the
// desktop's default application, show it in the file manager, or copy its
// location. A picture is first written as a PNG file in the temporary
// folder ("SharedPicture.png"); a picture without pixels leaves nothing to
// share but "Cancel".
class ShareSheet : public ActionSheet {
public:
    static constexpr const char* identifier = "shareSheet";
    static constexpr const char* sharedPictureName = "SharedPicture.png";

    static std::shared_ptr<ShareSheet> make(const foundation::Url& file);
    static std::shared_ptr<ShareSheet> make(const gfx::Image& picture);

    // The file the choices act on; nothing when there is none.
    const std::optional<foundation::Url>& file() const { return file_; }

    explicit ShareSheet(std::optional<foundation::Url> file);

private:
    std::optional<foundation::Url> file_;
};

} // namespace lumora::kits
