/*
 * Maps PostScript names to font faces. When the singleton is first built, it loads the app's font
 * manifest into fontconfig; after that, lookups are answered from a cache that is filled on demand
 * from installed fonts. Manifest entries are confined to the fonts folder, checked to be readable
 * by HarfBuzz, registered as app fonts and described from their own file. Faces are immutable,
 * shared and cached under a mutex. Each thread builds its own Pango font map over the same
 * fontconfig configuration, and resolvedFile asks Pango which file it really loads.
 */
#include "gfx/FontRegistry.h"

#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "gfx/GObjectPtr.h"
#include "gfx/PangoText.h"

#include <filesystem>
#include <fontconfig/fontconfig.h>
#include <fstream>
#include <hb.h>
#include <nlohmann/json.hpp>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

namespace lumora::gfx {
namespace {

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};

// Empty when the property is absent; the pattern's string is copied into the result.
std::string stringOf(const FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value)
        return {};
    return reinterpret_cast<const char*>(value);
}

// A property stored as a double is truncated; the fallback covers fonts that declare none.
int intOf(const FcPattern* pattern, const char* object, int fallback) {
    int value = 0;
    if (FcPatternGetInteger(pattern, object, 0, &value) == FcResultMatch)
        return value;
    double real = 0;
    if (FcPatternGetDouble(pattern, object, 0, &real) == FcResultMatch)
        return int(real);
    return fallback;
}

FontFace faceFromPattern(const FcPattern* pattern, std::string postscriptName) {
    FontFace face;
    face.postscriptName = std::move(postscriptName);
    face.family = stringOf(pattern, FC_FAMILY);
    face.file = stringOf(pattern, FC_FILE);
    // Fontconfig's weight scale is converted to the OpenType scale that FontFace keeps.
    face.weight = FcWeightToOpenType(intOf(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR));
    int slant = intOf(pattern, FC_SLANT, FC_SLANT_ROMAN);
    face.slant = slant == FC_SLANT_ITALIC    ? FontSlant::Italic
                 : slant == FC_SLANT_OBLIQUE ? FontSlant::Oblique
                                             : FontSlant::Normal;
    face.widthPercent = intOf(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    return face;
}

// Pango shapes with HarfBuzz straight from the file, and HarfBuzz reads no
// compressed web formats: such a face would silently draw in a fallback.
struct BlobDeleter {
    void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
};
struct FaceDeleter {
    void operator()(hb_face_t* f) const { hb_face_destroy(f); }
};

// A file HarfBuzz cannot read yields a face with no glyphs, so a zero count rejects it.
bool shapeable(const std::string& path) {
    std::unique_ptr<hb_blob_t, BlobDeleter> blob(hb_blob_create_from_file(path.c_str()));
    std::unique_ptr<hb_face_t, FaceDeleter> face(hb_face_create(blob.get(), 0));
    return hb_face_get_glyph_count(face.get()) > 0;
}

} // namespace

FontRegistry& FontRegistry::shared() {
    // A function-local static is built once, with initialisation safe across threads, so the
    // manifest is loaded before the first lookup or font map.
    static FontRegistry registry;
    return registry;
}

FontRegistry::FontRegistry() {
    // Fontconfig is initialised before the manifest adds app fonts to its current configuration.
    FcInit();
    loadManifest();
    systemFace_ = installedFace("DejaVuSans");
    if (!systemFace_) {
        // Without the package Pango still finds a sans face by family.
        FontFace fallback;
        fallback.postscriptName = "DejaVuSans";
        fallback.family = "DejaVu Sans";
        systemFace_ = std::make_shared<const FontFace>(fallback);
        foundation::log("Font: DejaVu Sans is not installed; using the closest sans face");
    }
}

void FontRegistry::loadManifest() {
    auto fontsDir =
        std::filesystem::path(foundation::Bundle::main().resourcesDirectory().path()) / "fonts";
    auto manifestPath = fontsDir / "fonts.json";
    std::ifstream in(manifestPath);
    if (!in)
        return; // no app fonts yet: installed fonts still answer by name
    // Parsed without exceptions: malformed JSON becomes a discarded value, which is not an array
    // and is logged.
    nlohmann::json manifest = nlohmann::json::parse(in, nullptr, false);
    if (!manifest.is_array()) {
        foundation::log("Font: cannot read " + manifestPath.string());
        return;
    }
    FcConfig* config = FcConfigGetCurrent();
    for (const auto& entry : manifest) {
        if (!entry.is_object() || !entry.contains("postscriptName") || !entry.contains("file") ||
            !entry["postscriptName"].is_string() || !entry["file"].is_string())
            continue;
        std::string name = entry["postscriptName"];
        std::string relative = entry["file"];
        // The manifest names files inside the fonts folder, nothing else.
        auto path = (fontsDir / relative).lexically_normal();
        // The test is a prefix check on the normalised path, so an entry such as "../x.ttf"
        // normalises outside the folder and is refused.
        if (relative.empty() || std::filesystem::path(relative).is_absolute() ||
            path.string().rfind(fontsDir.lexically_normal().string(), 0) != 0) {
            foundation::log("Font: ignoring " + name + " outside the fonts folder");
            continue;
        }
        int count = 0;
        PatternPtr pattern(
            FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, &count));
        if (!pattern) {
            foundation::log("Font: cannot load " + name + " from " + path.string());
            continue;
        }
        // Checked before registering, so an unusable file never enters fontconfig.
        if (!shapeable(path.string())) {
            foundation::log("Font: cannot use " + name + ": " + path.string() +
                            " is not a TrueType or OpenType file");
            continue;
        }
        // Adds the file to the current configuration, which every font map from fontMap() is
        // pointed at.
        if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str()))) {
            foundation::log("Font: cannot register " + path.string());
            continue;
        }
        auto face = faceFromPattern(pattern.get(), name);
        // The recorded file is the normalised path that was registered.
        face.file = path.string();
        // Pango picks faces by family and style, so two files that agree on
        // both would draw the same; say so rather than draw the wrong one.
        for (const auto& [otherName, other] : faces_)
            if (other->file != face.file && other->family == face.family &&
                other->weight == face.weight && other->slant == face.slant &&
                other->widthPercent == face.widthPercent)
                foundation::log("Font: " + name + " and " + otherName +
                                " are different files with the same family and style");
        // A later entry with the same name replaces the earlier face.
        faces_[name] = std::make_shared<const FontFace>(std::move(face));
    }
}

std::shared_ptr<const FontFace> FontRegistry::installedFace(const std::string& postscriptName) {
    // Exact PostScript-name query; the object set limits the returned patterns to the properties
    // faceFromPattern reads.
    PatternPtr query(FcPatternCreate());
    FcPatternAddString(query.get(), FC_POSTSCRIPT_NAME,
                       reinterpret_cast<const FcChar8*>(postscriptName.c_str()));
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(FcObjectSetBuild(
        FC_FAMILY, FC_FILE, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_POSTSCRIPT_NAME, nullptr));
    std::unique_ptr<FcFontSet, FontSetDeleter> found(
        FcFontList(FcConfigGetCurrent(), query.get(), objects.get()));
    // No match returns nullptr, which face() does not cache, so a later call asks fontconfig
    // again.
    if (!found || found->nfont == 0)
        return nullptr;
    // With several matches, the first one listed is taken.
    return std::make_shared<const FontFace>(faceFromPattern(found->fonts[0], postscriptName));
}

std::shared_ptr<const FontFace> FontRegistry::face(const std::string& postscriptName) {
    // The lock covers both the cache and the fontconfig query, so concurrent callers asking for
    // one name end up with the same shared face.
    std::lock_guard lock(mutex_);
    if (auto it = faces_.find(postscriptName); it != faces_.end())
        return it->second;
    auto face = installedFace(postscriptName);
    if (face)
        faces_[postscriptName] = face;
    return face;
}

std::shared_ptr<const FontFace> FontRegistry::systemFace() {
    // Assigned only in the constructor, so it is read without the lock.
    return systemFace_;
}

PangoFontMap* FontRegistry::fontMap() {
    shared(); // app fonts first, so the new map sees them
    // thread_local: each thread creates its map on its first call, and the map is released when
    // that thread exits.
    thread_local GObjectPtr<PangoFontMap> map([] {
        PangoFontMap* created = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        // Uses the configuration holding the app fonts rather than a fresh one.
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(created), FcConfigGetCurrent());
        return created;
    }());
    return map.get();
}

} // namespace lumora::gfx

namespace lumora::gfx {

std::string FontRegistry::resolvedFile(const Font& font) {
    // Loads the font as Pango would for drawing, then reads the matched file from its fontconfig
    // pattern; a font that is not fontconfig-based gives an empty string.
    auto description = PangoText::descriptionFor(font);
    GObjectPtr<PangoFont> loaded(
        pango_font_map_load_font(fontMap(), PangoText::measuringContext(), description.get()));
    if (!loaded || !PANGO_IS_FC_FONT(loaded.get()))
        return {};
    // The pattern belongs to the loaded font, and stringOf copies the path out before that font is
    // released.
    FcPattern* pattern = pango_fc_font_get_pattern(PANGO_FC_FONT(loaded.get()));
    return pattern ? stringOf(pattern, FC_FILE) : std::string();
}

} // namespace lumora::gfx
