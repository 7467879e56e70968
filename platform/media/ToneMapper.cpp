/*
 * Turns HDR 4:2:0 Y'CbCr pictures (HLG or PQ, at the 16-bit-word depths sourceDepth accepts) into
 * 8-bit BT.709 pictures as NV12, planar 4:2:0 or BGRA. Each ToneMapper precomputes three tables
 * for one transfer: signal to light relative to reference white, a tone gain rolling off light
 * above it, and square-root-spaced linear light back to a 2.4-gamma signal, plus a gamut matrix.
 * map splits the picture into bands of row pairs across threads. Each pair goes from samples to
 * float R'G'B' rows, through the tables and matrix, then into luma or BGRA per row and one chroma
 * row per pair. The AVX2 gather path is picked once at run time.
 */
#include "media/ToneMapper.h"

#include "foundation/RowBands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include <thread>
#include <tuple>
#include <vector>

namespace lumora::media {

namespace {

constexpr double referenceWhite = 203;  // cd/m²: SDR white
constexpr double hlgDisplayPeak = 1000; // the display HLG's system gamma is for
constexpr double hlgSystemGamma = 1.2;  // BT.2100's for a 1000 cd/m² display
constexpr double pqPeak = 10000;
constexpr double toneSourcePeak = 1000; // brighter light is clipped there

constexpr int lastEntry = ToneMapper::tableSize - 1;

// BT.2100's HLG inverse OETF: signal to scene light, 0 to 1.
double hlgSceneLight(double signal) {
    const double a = 0.17883277, b = 1 - 4 * a, c = 0.5 - a * std::log(4 * a);
    // The square-law part below half and the log part above it meet at signal 0.5, where both give
    // 1/12.
    if (signal <= 0.5)
        return signal * signal / 3;
    return (std::exp((signal - c) / a) + b) / 12;
}

constexpr double pqM1 = 2610.0 / 16384, pqM2 = 2523.0 / 4096 * 128;
constexpr double pqC1 = 3424.0 / 4096, pqC2 = 2413.0 / 4096 * 32, pqC3 = 2392.0 / 4096 * 32;

// BT.2100's PQ EOTF: signal to cd/m².
double pqLight(double signal) {
    // The clamps keep pow off negative bases, which would give NaN.
    double p = std::pow(std::max(signal, 0.0), 1 / pqM2);
    return pqPeak * std::pow(std::max(p - pqC1, 0.0) / (pqC2 - pqC3 * p), 1 / pqM1);
}

double pqSignal(double light) {
    double y = std::pow(std::max(light, 0.0) / pqPeak, pqM1);
    return std::pow((pqC1 + pqC2 * y) / (1 + pqC3 * y), pqM2);
}

// BT.2390's EETF from 0 to toneSourcePeak onto 0 to the reference white,
// in cd/m²: unchanged below the knee, a smooth roll-off above it.
double toneCurve(double light) {
    // Works in PQ signal normalized so toneSourcePeak is 1; brighter light is clipped to that peak
    // first.
    double top = pqSignal(toneSourcePeak);
    double e = pqSignal(std::min(light, toneSourcePeak)) / top;
    double white = pqSignal(referenceWhite) / top;
    // Below the knee e is left as it is, so dark and middle tones keep their light.
    double knee = 1.5 * white - 0.5;
    if (e > knee) {
        // A Hermite segment from the knee (slope 1) to the top, which ends at white, so
        // toneSourcePeak lands on the reference white.
        double t = (e - knee) / (1 - knee), t2 = t * t, t3 = t2 * t;
        e = (2 * t3 - 3 * t2 + 1) * knee + (t3 - 2 * t2 + t) * (1 - knee) +
            (-2 * t3 + 3 * t2) * white;
    }
    return pqLight(e * top);
}

// Linear BT.2020 to linear BT.709, both with D65 white.
constexpr std::array<float, 9> bt2020ToBt709 = {1.6604910f,  -0.5876411f, -0.0728499f,
                                                -0.1245505f, 1.1328999f,  -0.0083494f,
                                                -0.0181508f, -0.1005789f, 1.1187297f};
// Identity, for sources already in BT.709 primaries.
constexpr std::array<float, 9> unchanged = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The root of the table entry's place (0 to 1), squared back.
double entrySquare(int i) {
    // Entries are evenly spaced in the square root of linear light, so entry i of sdrSignal is
    // (i/lastEntry)^(2/2.4). The row code takes the square root of light before the lookup, which
    // gives dark values finer steps.
    double u = double(i) / lastEntry;
    return u * u;
}

// Table lookups with the index kept inside: written so the compiler can
// run the row loops on vectors.
inline int entry(float value) {
    // Rounds to the nearest entry and clamps both ends, so out-of-range signals read the first or
    // last entry.
    int i = int(value * float(lastEntry) + 0.5f);
    i = i < 0 ? 0 : i;
    return i > lastEntry ? int(lastEntry) : i; // a value, not a load of lastEntry
}

inline float positive(float v) {
    // (|v| + v)/2 is v when v is positive and 0 otherwise, a branch-free max with zero.
    return (std::fabs(v) + v) * 0.5f;
}

inline uint8_t byteOf(float v) {
    // Rounds half up, then clamps to 0–255; negatives end at 0 either way.
    int i = int(v + 0.5f);
    i = i < 0 ? 0 : i;
    return uint8_t(i > 255 ? 255 : i);
}

int bandThreads() {
    // hardware_concurrency may report 0; the clamp makes the default between 1 and 8, computed
    // once.
    static const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    return threads;
}

// How 4:2:0 Y'CbCr samples of one depth and range map to signal values.
struct SampleScale {
    float lumaOffset, lumaScale, chromaOffset, chromaScale;

    static SampleScale of(int depth, bool fullRange) {
        // unit scales 8-bit code offsets to this depth. At 10 bits unit is 4, so limited-range
        // luma starts at 64 over 876 codes and chroma centers at 512 over 896 codes; full range
        // divides by 1023.
        float unit = float(1 << (depth - 8));
        if (fullRange) {
            float most = float((1 << depth) - 1);
            return {0, 1 / most, 128 * unit, 1 / most};
        }
        return {16 * unit, 1 / (219 * unit), 128 * unit, 1 / (224 * unit)};
    }
};

// The Y'CbCr to R'G'B' factors of a matrix.
struct MatrixFactors {
    float red, blue, green; // luma weights
    float rFromCr, gFromCb, gFromCr, bFromCb;

    static MatrixFactors of(ColorMatrix matrix) {
        auto w = matrix.weights();
        // Green's weight is what red and blue leave; the chroma factors invert Y' = wr·R' + wg·G'
        // + wb·B'. Weights of 0.2126 red and 0.0722 blue give rFromCr 1.5748 and bFromCb 1.8556.
        double g = 1 - w.red - w.blue;
        return {float(w.red),
                float(w.blue),
                float(g),
                float(2 * (1 - w.red)),
                float(2 * w.blue * (1 - w.blue) / g),
                float(2 * w.red * (1 - w.red) / g),
                float(2 * (1 - w.blue))};
    }
};

// One row's R'G'B' signal values from the source samples; a chroma
// sample serves the pair of pixels it covers. (Pairs in the loop and the
// odd last pixel after it, so the loop runs on vectors.)
[[gnu::always_inline]] inline void signalRow(const ToneMapper::Source& source, int row, int width,
                                             float* __restrict r, float* __restrict g,
                                             float* __restrict b) {
    // Rows are found by byte stride, then read as 16-bit samples.
    auto line = [&](int plane, int y) {
        return reinterpret_cast<const uint16_t*>(source.data[plane] +
                                                 ptrdiff_t(y) * source.stride[plane]);
    };
    const uint16_t* __restrict luma = line(0, row);
    // Two luma rows share one chroma row in 4:2:0, so rows 4 and 5 both read chroma row 2.
    const uint16_t* __restrict cb = line(1, row / 2);
    const uint16_t* __restrict cr = line(2, row / 2);
    const SampleScale s = SampleScale::of(source.depth, source.fullRange);
    const MatrixFactors m = MatrixFactors::of(source.matrix);
    auto lumaAt = [&](int x) { return (float(luma[x]) - s.lumaOffset) * s.lumaScale; };
    auto chromaAt = [&](const uint16_t* plane, int x) {
        return (float(plane[x]) - s.chromaOffset) * s.chromaScale;
    };
    for (int x = 0; x < width / 2; ++x) {
        float u = chromaAt(cb, x), v = chromaAt(cr, x);
        // Both pixels of a pair get the same chroma offsets, so these are worked out once per
        // pair.
        float dr = m.rFromCr * v, dg = -m.gFromCb * u - m.gFromCr * v, db = m.bFromCb * u;
        float l0 = lumaAt(2 * x), l1 = lumaAt(2 * x + 1);
        r[2 * x] = l0 + dr;
        r[2 * x + 1] = l1 + dr;
        g[2 * x] = l0 + dg;
        g[2 * x + 1] = l1 + dg;
        b[2 * x] = l0 + db;
        b[2 * x + 1] = l1 + db;
    }
    // With an odd width, the last pixel has its own chroma sample at x/2: width 5 gives pixel 4
    // sample 2.
    if (width % 2) {
        int x = width - 1;
        float u = chromaAt(cb, x / 2), v = chromaAt(cr, x / 2), l = lumaAt(x);
        r[x] = l + m.rFromCr * v;
        g[x] = l - m.gFromCb * u - m.gFromCr * v;
        b[x] = l + m.bFromCb * u;
    }
}

// References to one ToneMapper's tables, good only while that mapper lives.
struct Tables {
    const ToneMapper::Table& light;
    const ToneMapper::Table& toneGain;
    const ToneMapper::Table& sdrSignal;
    const std::array<float, 9>& gamut;
};

// HDR signal values to SDR BT.709 signal values, in place.
[[gnu::always_inline]] inline void sdrRowPortable(const Tables& t, int width, float* __restrict r,
                                                  float* __restrict g, float* __restrict b) {
    const float* __restrict light = t.light.data();
    const float* __restrict toneGain = t.toneGain.data();
    const float* __restrict sdrSignal = t.sdrSignal.data();
    const float m0 = t.gamut[0], m1 = t.gamut[1], m2 = t.gamut[2], m3 = t.gamut[3], m4 = t.gamut[4],
                m5 = t.gamut[5], m6 = t.gamut[6], m7 = t.gamut[7], m8 = t.gamut[8];
    for (int x = 0; x < width; ++x) {
        // The tables rise, so the brightest signal gives the brightest light.
        float top = r[x] > g[x] ? r[x] : g[x];
        top = top > b[x] ? top : b[x];
        // One gain from the brightest channel scales all three, which keeps the ratios between
        // channels through the roll-off.
        float tone = toneGain[entry(top)];
        float lr = light[entry(r[x])], lg = light[entry(g[x])], lb = light[entry(b[x])];
        lr *= tone;
        lg *= tone;
        lb *= tone;
        // The gamut matrix runs on linear light after the gain. Negative results, from colours
        // outside BT.709, become zero so the square root stays defined.
        float sr = positive(m0 * lr + m1 * lg + m2 * lb);
        float sg = positive(m3 * lr + m4 * lg + m5 * lb);
        float sb = positive(m6 * lr + m7 * lg + m8 * lb);
        // The square root matches the table's square-root spacing.
        r[x] = sdrSignal[entry(std::sqrt(sr))];
        g[x] = sdrSignal[entry(std::sqrt(sg))];
        b[x] = sdrSignal[entry(std::sqrt(sb))];
    }
}

[[gnu::target("avx2,fma")]] inline __m256i entries(__m256 values) {
    // The same rounding and clamping as entry, eight values at once.
    __m256i i = _mm256_cvttps_epi32(
        _mm256_fmadd_ps(values, _mm256_set1_ps(float(lastEntry)), _mm256_set1_ps(0.5f)));
    return _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()),
                            _mm256_set1_epi32(lastEntry));
}

[[gnu::target("avx2,fma")]] inline __m256 lookUp(const ToneMapper::Table& table, __m256 values) {
    // A scale of sizeof(float) makes the indices count floats.
    return _mm256_i32gather_ps(table.data(), entries(values), sizeof(float));
}

[[gnu::target("avx2,fma")]] inline __m256 mixed(const float* row, __m256 r, __m256 g, __m256 b) {
    __m256 v = _mm256_fmadd_ps(
        _mm256_set1_ps(row[0]), r,
        _mm256_fmadd_ps(_mm256_set1_ps(row[1]), g, _mm256_mul_ps(_mm256_set1_ps(row[2]), b)));
    // The max with zero does the work of positive in the portable loop.
    return _mm256_max_ps(v, _mm256_setzero_ps());
}

// The same, eight pixels at a time with AVX2's gathers (the compiler's own
// vectors look tables up one entry at a time); returns how many pixels it
// did, a multiple of eight.
[[gnu::target("avx2,fma")]] int sdrRowGathering(const Tables& t, int width, float* r, float* g,
                                                float* b) {
    const float* gamut = t.gamut.data();
    int x = 0;
    // Stops before a partial group of eight; the caller finishes the remaining pixels with the
    // portable loop.
    for (; x + 8 <= width; x += 8) {
        __m256 sr = _mm256_loadu_ps(r + x), sg = _mm256_loadu_ps(g + x),
               sb = _mm256_loadu_ps(b + x);
        __m256 tone = lookUp(t.toneGain, _mm256_max_ps(_mm256_max_ps(sr, sg), sb));
        __m256 lr = lookUp(t.light, sr), lg = lookUp(t.light, sg), lb = lookUp(t.light, sb);
        lr = _mm256_mul_ps(lr, tone);
        lg = _mm256_mul_ps(lg, tone);
        lb = _mm256_mul_ps(lb, tone);
        _mm256_storeu_ps(r + x, lookUp(t.sdrSignal, _mm256_sqrt_ps(mixed(gamut, lr, lg, lb))));
        _mm256_storeu_ps(g + x, lookUp(t.sdrSignal, _mm256_sqrt_ps(mixed(gamut + 3, lr, lg, lb))));
        _mm256_storeu_ps(b + x, lookUp(t.sdrSignal, _mm256_sqrt_ps(mixed(gamut + 6, lr, lg, lb))));
    }
    return x;
}

// Where 8-bit Y'CbCr codes come from signal values.
struct CodeScale {
    float lumaOffset, lumaScale, chromaScale;

    static CodeScale of(bool fullRange) {
        // Limited range puts luma at 16 to 235 and gives chroma a span of 224.
        return fullRange ? CodeScale{0, 255, 255} : CodeScale{16, 219, 224};
    }
};

[[gnu::always_inline]] inline void writeLuma(const ToneMapper::Target& target, int row, int width,
                                             const float* __restrict r, const float* __restrict g,
                                             const float* __restrict b) {
    uint8_t* __restrict out = target.data[0] + ptrdiff_t(row) * target.stride[0];
    MatrixFactors m = MatrixFactors::of(target.matrix);
    CodeScale c = CodeScale::of(target.fullRange);
    for (int x = 0; x < width; ++x)
        out[x] =
            byteOf(c.lumaOffset + c.lumaScale * (m.red * r[x] + m.green * g[x] + m.blue * b[x]));
}

[[gnu::always_inline]] inline void writeBgra(const ToneMapper::Target& target, int row, int width,
                                             const float* __restrict r, const float* __restrict g,
                                             const float* __restrict b) {
    uint8_t* __restrict out = target.data[0] + ptrdiff_t(row) * target.stride[0];
    for (int x = 0; x < width; ++x) {
        out[4 * x] = byteOf(255 * b[x]);
        out[4 * x + 1] = byteOf(255 * g[x]);
        out[4 * x + 2] = byteOf(255 * r[x]);
        out[4 * x + 3] = 255;
    }
}

// The chroma of a pair of rows (the same row twice at an odd bottom):
// each sample from the mean of the R'G'B' values it covers. The codes go
// into two short rows first and then into the target's layout, so that
// both loops run on vectors.
[[gnu::always_inline]] inline void writeChroma(const ToneMapper::Target& target, int pair,
                                               int width, const float* const rows[2][3],
                                               uint8_t* __restrict cbCodes,
                                               uint8_t* __restrict crCodes) {
    MatrixFactors m = MatrixFactors::of(target.matrix);
    CodeScale c = CodeScale::of(target.fullRange);
    // The sums of four values make their means.
    float cbScale = 0.25f * c.chromaScale / m.bFromCb, crScale = 0.25f * c.chromaScale / m.rFromCr;
    const float* __restrict r0 = rows[0][0], * __restrict g0 = rows[0][1], * __restrict b0 = rows[0][2];
    const float* __restrict r1 = rows[1][0], * __restrict g1 = rows[1][1], * __restrict b1 = rows[1][2];
    // Cb is (B' − Y')/bFromCb, the inverse of signalRow's b = l + bFromCb·u. Here y is built from
    // the sums, so sb − y is four times the mean difference, which the 0.25 undoes.
    auto code = [&](int left, int right) {
        float sr = r0[left] + r0[right] + r1[left] + r1[right];
        float sg = g0[left] + g0[right] + g1[left] + g1[right];
        float sb = b0[left] + b0[right] + b1[left] + b1[right];
        float y = m.red * sr + m.green * sg + m.blue * sb;
        return std::pair{byteOf(128 + cbScale * (sb - y)), byteOf(128 + crScale * (sr - y))};
    };
    // The count rounds up: width 5 has two pairs plus the last pixel alone, which is passed twice
    // to keep the four-term sum.
    int samples = (width + 1) / 2;
    for (int x = 0; x < width / 2; ++x)
        std::tie(cbCodes[x], crCodes[x]) = code(2 * x, 2 * x + 1);
    if (width % 2)
        std::tie(cbCodes[samples - 1], crCodes[samples - 1]) = code(width - 1, width - 1);
    uint8_t* __restrict cbLine = target.data[1] + ptrdiff_t(pair) * target.stride[1];
    // Planar 4:2:0 writes separate Cb and Cr planes; NV12 interleaves Cb and Cr in plane 1.
    if (target.format != AV_PIX_FMT_NV12) {
        std::memcpy(cbLine, cbCodes, size_t(samples));
        std::memcpy(target.data[2] + ptrdiff_t(pair) * target.stride[2], crCodes, size_t(samples));
        return;
    }
    for (int x = 0; x < samples; ++x) {
        cbLine[2 * x] = cbCodes[x];
        cbLine[2 * x + 1] = crCodes[x];
    }
}

struct Band {
    const ToneMapper::Source& source;
    const ToneMapper::Target& target;
    const Tables& tables;
    int width;
    int height;
};

// Maps the pairs of rows [firstPair, endPair); with AVX2's gathers or
// with the compiler's own vectors only.
template <bool gathers>
[[gnu::always_inline]] inline void mapPairs(const Band& band, int firstPair, int endPair) {
    int width = band.width, samples = (width + 1) / 2;
    // Scratch for two rows of three float channels and the two code rows, allocated once per band
    // rather than per pair.
    std::vector<float> scratch(size_t(width) * 6);
    std::vector<uint8_t> chroma(size_t(samples) * 2);
    float* rows[2][3];
    for (int i = 0; i < 6; ++i)
        rows[i / 3][i % 3] = scratch.data() + size_t(i) * width;
    bool yuv = band.target.format != AV_PIX_FMT_BGRA;
    for (int pair = firstPair; pair < endPair; ++pair) {
        // count is 1 for the last pair of an odd height: height 5 makes pair 2 cover only row 4.
        int count = std::min(2, band.height - 2 * pair);
        for (int i = 0; i < count; ++i) {
            int row = 2 * pair + i;
            float *r = rows[i][0], *g = rows[i][1], *b = rows[i][2];
            signalRow(band.source, row, width, r, g, b);
            int done = 0;
            if constexpr (gathers)
                done = sdrRowGathering(band.tables, width, r, g, b);
            // Finishes whatever the gathers left, which is the whole row on the portable path.
            sdrRowPortable(band.tables, width - done, r + done, g + done, b + done);
            if (yuv)
                writeLuma(band.target, row, width, r, g, b);
            else
                writeBgra(band.target, row, width, r, g, b);
        }
        if (!yuv)
            continue;
        // A one-row pair points both entries at row 0, so its chroma averages that row with
        // itself.
        const float* const shown[2][3] = {
            {rows[0][0], rows[0][1], rows[0][2]},
            {rows[count - 1][0], rows[count - 1][1], rows[count - 1][2]}};
        writeChroma(band.target, pair, width, shown, chroma.data(), chroma.data() + samples);
    }
}

[[gnu::target("avx2,fma")]] void mapPairsWithGathers(const Band& band, int firstPair, int endPair) {
    mapPairs<true>(band, firstPair, endPair);
}

void mapPairsPortably(const Band& band, int firstPair, int endPair) {
    mapPairs<false>(band, firstPair, endPair);
}

} // namespace

const ToneMapper& ToneMapper::of(Transfer transfer, Primaries primaries) {
    // Made on first use, each once.
    bool wide = primaries == Primaries::Bt2020;
    if (transfer == Transfer::Hlg) {
        // Function-local statics, built on first use with initialization that C++ makes
        // thread-safe. Primaries other than Bt2020 get the identity matrix, and transfers other
        // than Hlg are treated as PQ.
        static const ToneMapper hlgWide(Transfer::Hlg, Primaries::Bt2020);
        static const ToneMapper hlg(Transfer::Hlg, Primaries::Bt709);
        return wide ? hlgWide : hlg;
    }
    static const ToneMapper pqWide(Transfer::Pq, Primaries::Bt2020);
    static const ToneMapper pq(Transfer::Pq, Primaries::Bt709);
    return wide ? pqWide : pq;
}

ToneMapper::ToneMapper(Transfer transfer, Primaries primaries) {
    bool hlg = transfer == Transfer::Hlg;
    for (int i = 0; i <= lastEntry; ++i) {
        double signal = double(i) / lastEntry;
        // HLG scene light becomes display light with system gamma 1.2 at a 1000 cd/m² peak; a PQ
        // signal already is absolute light. Dividing by referenceWhite puts SDR white at 1.0.
        double light = hlg ? hlgDisplayPeak * std::pow(hlgSceneLight(signal), hlgSystemGamma)
                           : pqLight(signal);
        light_[i] = float(light / referenceWhite);
        // Stored as a gain applied later; zero light gets a gain of 1, avoiding division by zero.
        toneGain_[i] = light > 0 ? float(toneCurve(light) / light) : 1.0f;
        sdrSignal_[i] = float(std::pow(entrySquare(i), 1 / 2.4));
    }
    toBt709_ = primaries == Primaries::Bt2020 ? bt2020ToBt709 : unchanged;
}

bool ToneMapper::canWrite(AVPixelFormat format) {
    // Only these 8-bit layouts are written by the row writers.
    return format == AV_PIX_FMT_NV12 || format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_BGRA;
}

int ToneMapper::sourceDepth(AVPixelFormat format) {
    switch (format) {
    case AV_PIX_FMT_YUV420P9LE:
        return 9;
    case AV_PIX_FMT_YUV420P10LE:
        return 10;
    case AV_PIX_FMT_YUV420P12LE:
        return 12;
    case AV_PIX_FMT_YUV420P14LE:
        return 14;
    case AV_PIX_FMT_YUV420P16LE:
        return 16;
    default:
        // Zero means a format this mapper does not read.
        return 0;
    }
}

void ToneMapper::map(const Source& source, const Target& target, int width, int height,
                     int threads) const {
    // Bands split row pairs, not rows, so each chroma row is written by exactly one band: height
    // 1081 gives 541 pairs.
    int pairs = (height + 1) / 2;
    // A thread count of zero or less takes the default.
    foundation::forEachRowBand(
        pairs, threads > 0 ? threads : bandThreads(),
        [&](int begin, int end) { mapRows(source, target, width, height, begin, end); });
}

void ToneMapper::mapRows(const Source& source, const Target& target, int width, int height,
                         int firstPair, int endPair) const {
    // Checked once; the gather path needs both AVX2 and FMA.
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    Tables tables{light_, toneGain_, sdrSignal_, toBt709_};
    Band band{source, target, tables, width, height};
    if (avx2)
        mapPairsWithGathers(band, firstPair, endPair);
    else
        mapPairsPortably(band, firstPair, endPair);
}

} // namespace lumora::media
