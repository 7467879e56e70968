#pragma once

#include "foundation/Error.h"
#include "foundation/Url.h"

#include <cstddef>
#include <functional>
#include <string>

namespace lumora::services {

// The "Lumora" folder inside one of the user's own folders, where finished
// items are kept. Each item is written under a hidden name first, then named
// after the app and the time ("Lumora_20240131_154500.mp4"), never replacing
// a file that is there.
class SavedItemFolder {
public:
    static constexpr const char* name = "Lumora";
    // Writes the item's bytes to the given file.
    using Writer = std::function<foundation::Result<void>(const foundation::Url&)>;

    explicit SavedItemFolder(const foundation::Url& parent);

    const foundation::Url& url() const { return url_; }

    // Creates the folder when missing; the item's URL once it has its name.
    [[nodiscard]] foundation::Result<foundation::Url> store(const std::string& extension,
                                                            const Writer& write) const;
    // Stores a copy of `file`; `kind` names it in messages ("video").
    [[nodiscard]] foundation::Result<foundation::Url> storeCopy(const foundation::Url& file,
                                                                const std::string& extension,
                                                                const std::string& kind) const;

    // Removes what saves that a kill cut short left here (our hidden names
    // only); how many files went.
    size_t removeStaleWrites() const;

private:
    foundation::Url url_;
};

} // namespace lumora::services
