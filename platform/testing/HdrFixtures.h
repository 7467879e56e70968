#pragma once

#include "foundation/Url.h"
#include "gfx/Image.h"
#include "media/PixelBuffer.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace lumora::testing {

// How a generated HEVC 10-bit clip codes its pictures: high dynamic range
// in BT.2020 primaries with the HLG or the PQ transfer, as phones record
// by default, or plain SDR BT.709.
enum class HdrCoding { Hlg, Pq, Sdr };

struct HdrClip {
    HdrCoding coding = HdrCoding::Hlg;
    int width = 160;
    int height = 90;
    int frames = 3;
};

// The SDR picture (BGRA) every such clip shows: colour bars and patches
// over a grey ramp, the same in every frame.
std::shared_ptr<media::PixelBuffer> hdrSourcePicture(int width, int height);

// Places in the source picture that each show one flat colour, in its
// own coordinates (the centres of the bars and patches).
struct PatchSpot {
    int x = 0;
    int y = 0;
};
std::vector<PatchSpot> hdrSourcePatches(int width, int height);

// Writes the clip into an MPEG-4 file: the source picture carried into the
// coding as a camera would record it (libavfilter's zscale, SDR white at
// the reference white of 203 cd/m²), coded by x265 at 10 bits with the
// coding's colour tags. The error text on failure.
std::optional<std::string> writeHdrClip(const foundation::Url& url, const HdrClip& clip);

// Mean saturation (HSV's, 0 to 1) and mean brightness (BT.709 luma of the
// R'G'B' values, 0 to 1) of a picture.
struct ToneStats {
    double saturation = 0;
    double brightness = 0;
};
ToneStats toneStats(const media::PixelBuffer& bgra);
ToneStats toneStats(const gfx::Image& picture);

// Checks (as a test expectation) that a picture shows the source picture
// as SDR: mean saturation within 10 % and brightness within 7 % of the
// source's, and every flat patch but the full white (which the tone curve
// rolls off) within 16 of the source's colour in each channel.
void expectShowsHdrSource(const media::PixelBuffer& bgra, const std::string& where);

struct ColorTags;
// Colour tags as test output shows them: "bt709/bt709/bt709/tv".
void PrintTo(const ColorTags& tags, std::ostream* out);

} // namespace lumora::testing
