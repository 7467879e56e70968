#pragma once

#include "gfx/Font.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

typedef struct _PangoFontMap PangoFontMap;

namespace lumora::gfx {

// Process-wide table of PostScript name -> face. The app's manifest is read
// and its files registered with fontconfig once, before any Pango font map
// exists, so every map sees them.
class FontRegistry {
public:
    static FontRegistry& shared();

    std::shared_ptr<const FontFace> face(const std::string& postscriptName);
    std::shared_ptr<const FontFace> systemFace();

    // Pango font maps are not thread-safe: each thread gets its own, over the
    // one fontconfig configuration that holds the app's fonts.
    static PangoFontMap* fontMap();

    // The file Pango actually draws the font from (empty when none), to
    // check that a name reaches its own face.
    static std::string resolvedFile(const Font& font);

private:
    FontRegistry();
    void loadManifest();
    std::shared_ptr<const FontFace> installedFace(const std::string& postscriptName);

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const FontFace>> faces_;
    std::shared_ptr<const FontFace> systemFace_;
};

} // namespace lumora::gfx
