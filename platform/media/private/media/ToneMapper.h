#pragma once

// Internal to the media module (FFmpeg types).

#include "media/PictureColor.h"

#include <array>
#include <cstdint>

namespace lumora::media {

// Turns high dynamic range pictures (HLG or PQ) into SDR BT.709 as a
// phone's media framework shows them on an SDR screen: the samples become
// display light (HLG's system gamma for a 1000 cd/m² display, or PQ's
// absolute light), tones above the mid-tones roll off into SDR's range
// (BT.2390's EETF over 0 to 1000 cd/m², onto SDR white at the reference
// white of 203 cd/m²; applied to the brightest channel, so hue and
// saturation stay), the primaries go from BT.2020 to BT.709, and the
// result is coded for an SDR display (BT.1886's gamma 2.4).
//
// Every step is a table made once per transfer and primaries, so a picture
// costs lookups and a few multiplications per pixel, in bands of rows on
// several threads.
class ToneMapper {
public:
    // The mapper for pictures of this transfer (HLG or PQ) and primaries;
    // made on first use and kept for the process.
    static const ToneMapper& of(Transfer transfer, Primaries primaries);

    // 4:2:0 planar samples in 16-bit words (9 to 16 bits used).
    struct Source {
        const uint8_t* data[3] = {};
        int stride[3] = {};
        int depth = 10;
        bool fullRange = false;
        ColorMatrix matrix;
    };
    // NV12, planar 4:2:0 (YUV420P) or BGRA, 8 bits.
    struct Target {
        AVPixelFormat format = AV_PIX_FMT_NONE;
        uint8_t* data[3] = {};
        int stride[3] = {};
        bool fullRange = false;
        ColorMatrix matrix;
    };

    static bool canWrite(AVPixelFormat format);
    // The bits of a source format the mapper reads directly; 0 for others.
    static int sourceDepth(AVPixelFormat format);

    // Maps a width by height picture; `threads` 0 uses a band per core.
    void map(const Source& source, const Target& target, int width, int height, int threads) const;

    static constexpr int tableSize = 4096;
    using Table = std::array<float, tableSize>;

private:
    ToneMapper(Transfer transfer, Primaries primaries);
    void mapRows(const Source& source, const Target& target, int width, int height, int firstPair,
                 int endPair) const;

    // Signal (0 to 1) to display light relative to the reference white.
    Table light_;
    // The tone curve's gain on the light of the brightest channel, by that
    // channel's signal.
    Table toneGain_;
    // Linear SDR light (0 to 1) to the SDR signal, by its root.
    Table sdrSignal_;
    std::array<float, 9> toBt709_{};
};

} // namespace lumora::media
