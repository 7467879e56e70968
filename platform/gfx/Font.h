#pragma once

#include <memory>
#include <optional>
#include <string>

namespace lumora::gfx {

enum class FontSlant { Normal, Oblique, Italic };

// What picks exactly one face out of the installed and registered fonts:
// read from the font file itself, so two names never blur into one face.
struct FontFace {
    std::string postscriptName;
    std::string family;
    int weight = 400; // OpenType scale, 100...1000
    FontSlant slant = FontSlant::Normal;
    int widthPercent = 100; // 50 (ultra-condensed) ... 200 (ultra-expanded)
    std::string file;       // empty when the face is only known by family
};

// A face at a point size. Fonts are looked up by PostScript name: first in
// the app's font manifest (resources/fonts/fonts.json), then among the fonts
// installed on the system.
class Font {
public:
    // nullopt when no font carries that name or its file cannot be loaded.
    static std::optional<Font> named(const std::string& postscriptName, double pointSize);
    // The default face (DejaVu Sans).
    static Font system(double pointSize);

    double pointSize() const { return pointSize_; }
    const std::string& name() const { return face_->postscriptName; }
    Font withSize(double pointSize) const { return Font(face_, pointSize); }
    const FontFace& face() const { return *face_; }

    friend bool operator==(const Font& l, const Font& r) {
        return l.pointSize_ == r.pointSize_ && l.face_->postscriptName == r.face_->postscriptName;
    }

private:
    Font(std::shared_ptr<const FontFace> face, double pointSize)
        : face_(std::move(face)), pointSize_(pointSize) {}

    std::shared_ptr<const FontFace> face_;
    double pointSize_ = 12;
};

} // namespace lumora::gfx
