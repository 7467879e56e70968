#pragma once

#include "foundation/Url.h"
#include "kits/ActionSheet.h"

#include <memory>
#include <optional>

namespace lumora::kits {

// The platform's share sheet for one file: open it with the desktop's
// default application, show it in the file manager, or copy its location.
// The sheet is headed with the file's name, so hand it a file the user
// would recognise. Without a file there is nothing to share but "Cancel".
class ShareSheet : public ActionSheet {
public:
    static constexpr const char* identifier = "shareSheet";

    static std::shared_ptr<ShareSheet> make(const foundation::Url& file);

    // The file the choices act on; nothing when there is none.
    const std::optional<foundation::Url>& file() const { return file_; }

    explicit ShareSheet(std::optional<foundation::Url> file);

private:
    std::optional<foundation::Url> file_;
};

} // namespace lumora::kits
