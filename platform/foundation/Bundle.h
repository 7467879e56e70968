#pragma once

#include "foundation/Url.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace lumora::foundation {

// The app's read-only resources: the resources/ folder beside the
// executable, or the folder named by LUMORA_RESOURCES. Names come from the
// app's own tables, yet a name holding "/" or ".." is refused so no lookup
// can reach outside the folder.
class Bundle {
public:
    // A picture file and the scale its name declares (@2x, @3x).
    struct ImageFile {
        Url url;
        double scale = 1.0;
    };

    static Bundle& main();
    explicit Bundle(Url resourcesDirectory);

    const Url& resourcesDirectory() const { return resourcesDirectory_; }
    // "<name>.<type>" (or just "<name>" when type is empty); nothing when
    // there is no such file.
    std::optional<Url> url(const std::string& name, const std::string& type) const;
    // The picture called name: "<name>@3x.png", "<name>@2x.png",
    // "<name>.png" or "<name>.jpg", first found; a name that already ends
    // in ".png" or ".jpg" is taken as it stands.
    std::optional<ImageFile> imageFile(const std::string& name) const;
    // The font file listed for a PostScript name in fonts/fonts.json.
    std::optional<Url> fontUrl(const std::string& postscriptName) const;

    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

private:
    void loadFontManifest() const;

    Url resourcesDirectory_;
    mutable std::once_flag fontsLoaded_;
    mutable std::map<std::string, std::string> fontFiles_;
};

} // namespace lumora::foundation
