#include "media/MovieSampleTables.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace lumora::media {

namespace {

// Bounds that no plain header comes near; a file past them is read the
// slow way instead.
constexpr int maxBoxesPerLevel = 100000;
constexpr uint64_t maxCompositionEntries = uint64_t(1) << 24;

struct Box {
    std::array<char, 4> type{};
    uint64_t payload = 0; // where the contents start
    uint64_t end = 0;     // one past the box

    bool is(const char* name) const { return std::memcmp(type.data(), name, 4) == 0; }
    uint64_t size() const { return end - payload; }
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A track's boxes seen so far; a second of any kind makes the track one
// whose reading we leave to the demuxer.
struct Seen {
    bool trackHeader = false;
    bool edits = false;
    bool sizes = false;
    bool offsets = false;
};

// Reads big-endian fields and box headers at absolute positions.
class Reader {
public:
    static std::optional<Reader> open(const std::string& path) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || info.st_size <= 0)
            return std::nullopt;
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
        // Reads jump from box to box: a buffer would refill at every one.
        if (!file || std::setvbuf(file.get(), nullptr, _IONBF, 0) != 0)
            return std::nullopt;
        return Reader(std::move(file), uint64_t(info.st_size));
    }

    uint64_t fileSize() const { return size_; }

    bool read(uint64_t at, void* into, size_t count) {
        if (at > size_ || count > size_ - at)
            return false;
        return ::fseeko(file_.get(), off_t(at), SEEK_SET) == 0 &&
               std::fread(into, 1, count, file_.get()) == count;
    }

    std::optional<uint64_t> bigEndian(uint64_t at, size_t bytes) {
        std::array<uint8_t, 8> raw{};
        if (bytes > raw.size() || !read(at, raw.data(), bytes))
            return std::nullopt;
        uint64_t value = 0;
        for (size_t i = 0; i < bytes; ++i)
            value = (value << 8) | raw[i];
        return value;
    }

    // The box whose header starts at `at`, when it lies whole before `limit`.
    std::optional<Box> boxAt(uint64_t at, uint64_t limit) {
        auto size = bigEndian(at, 4);
        Box box;
        if (!size || !read(at + 4, box.type.data(), 4))
            return std::nullopt;
        uint64_t header = 8;
        uint64_t total = *size;
        if (total == 1) {
            auto large = bigEndian(at + 8, 8);
            if (!large)
                return std::nullopt;
            header = 16;
            total = *large;
        } else if (total == 0) {
            total = limit - at; // to the end of what holds it
        }
        if (total < header || total > limit - at)
            return std::nullopt;
        box.payload = at + header;
        box.end = at + total;
        return box;
    }

    // Calls visit(box) for each box from `from` to `limit`, in order, until
    // it returns false; false when a box is damaged or there are too many.
    template <typename Visit> bool eachBox(uint64_t from, uint64_t limit, Visit&& visit) {
        int count = 0;
        for (uint64_t at = from; at < limit; ++count) {
            // Padding shorter than a box header may end a container.
            if (limit - at < 8)
                return true;
            auto box = boxAt(at, limit);
            if (!box || count >= maxBoxesPerLevel)
                return false;
            if (!visit(*box))
                return true;
            at = box->end;
        }
        return true;
    }

private:
    Reader(std::unique_ptr<std::FILE, FileCloser> file, uint64_t size)
        : file_(std::move(file)), size_(size) {}

    std::unique_ptr<std::FILE, FileCloser> file_;
    uint64_t size_ = 0;
};

std::optional<uint32_t> readTrackId(Reader& reader, const Box& box) {
    auto version = reader.bigEndian(box.payload, 1);
    if (!version)
        return std::nullopt;
    uint64_t at = box.payload + 4 + (*version == 1 ? 16 : 8);
    if (at + 4 > box.end)
        return std::nullopt;
    auto id = reader.bigEndian(at, 4);
    return id ? std::optional<uint32_t>(uint32_t(*id)) : std::nullopt;
}

// As the demuxer reads an edit list: as many whole entries as the box holds.
std::optional<std::vector<int64_t>> readEditMediaTimes(Reader& reader, const Box& box) {
    auto version = reader.bigEndian(box.payload, 1);
    auto declared = reader.bigEndian(box.payload + 4, 4);
    if (!version || !declared || box.size() < 8)
        return std::nullopt;
    uint64_t entrySize = *version == 1 ? 20 : 12;
    uint64_t count = *declared;
    if (count * entrySize != box.size() - 8)
        count = (box.size() - 8) / entrySize;
    std::vector<int64_t> times;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t at = box.payload + 8 + i * entrySize;
        auto time = *version == 1 ? reader.bigEndian(at + 8, 8) : reader.bigEndian(at + 4, 4);
        if (!time)
            return std::nullopt;
        times.push_back(*version == 1 ? int64_t(*time) : int64_t(int32_t(uint32_t(*time))));
    }
    return times;
}

std::optional<int64_t> readSampleCount(Reader& reader, const Box& box) {
    if (box.size() < 12)
        return std::nullopt;
    auto count = reader.bigEndian(box.payload + 8, 4);
    return count ? std::optional<int64_t>(int64_t(*count)) : std::nullopt;
}

using CompositionOffsets = std::vector<MovieSampleTables::CompositionOffset>;

std::optional<CompositionOffsets> readCompositionOffsets(Reader& reader, const Box& box) {
    auto entries = reader.bigEndian(box.payload + 4, 4);
    if (!entries || box.size() < 8 || *entries > maxCompositionEntries ||
        *entries * 8 > box.size() - 8)
        return std::nullopt;
    std::vector<uint8_t> raw(size_t(*entries) * 8);
    if (!reader.read(box.payload + 8, raw.data(), raw.size()))
        return std::nullopt;
    auto field = [&](size_t at) {
        return int32_t(uint32_t(raw[at]) << 24 | uint32_t(raw[at + 1]) << 16 |
                       uint32_t(raw[at + 2]) << 8 | uint32_t(raw[at + 3]));
    };
    CompositionOffsets offsets;
    for (size_t i = 0; i < size_t(*entries); ++i)
        offsets.push_back({field(8 * i), field(8 * i + 4)});
    return offsets;
}

// Takes a table a track holds once: false when it is a second one or
// cannot be read, which spoils the track.
template <typename Table> bool keepOnce(bool& seen, std::optional<Table> table, Table& into) {
    bool first = !seen;
    seen = true;
    if (!first || !table)
        return false;
    into = std::move(*table);
    return true;
}

} // namespace

std::optional<MovieSampleTables> MovieSampleTables::read(const std::string& path, int trackId) {
    auto opened = Reader::open(path);
    if (!opened)
        return std::nullopt;
    Reader& reader = *opened;

    // The first movie header counts; fragments add samples the header does
    // not list.
    std::optional<Box> movie;
    bool fragmented = false;
    bool whole = reader.eachBox(0, reader.fileSize(), [&](const Box& box) {
        if (box.is("moof"))
            fragmented = true;
        else if (box.is("moov") && !movie)
            movie = box;
        return !fragmented;
    });
    if (!whole || fragmented || !movie)
        return std::nullopt;

    std::optional<MovieSampleTables> found;
    bool usable = true;
    whole = reader.eachBox(movie->payload, movie->end, [&](const Box& box) {
        if (box.is("mvex")) {
            usable = false;
            return false;
        }
        if (!box.is("trak"))
            return true;
        MovieSampleTables tables;
        Seen seen;
        bool ok = true;
        // Descends the containers a track's tables live in; the first
        // spoilt table stops it.
        std::function<bool(const Box&)> visit = [&](const Box& inner) {
            if (inner.is("mdia") || inner.is("minf") || inner.is("stbl") || inner.is("edts")) {
                // The boxes inside may spoil the track: read them first.
                bool inside = reader.eachBox(inner.payload, inner.end, visit);
                ok = ok && inside;
            } else if (inner.is("tkhd")) {
                ok = keepOnce(seen.trackHeader, readTrackId(reader, inner), tables.trackId_);
            } else if (inner.is("elst")) {
                ok =
                    keepOnce(seen.edits, readEditMediaTimes(reader, inner), tables.editMediaTimes_);
            } else if (inner.is("stsz") || inner.is("stz2")) {
                ok = keepOnce(seen.sizes, readSampleCount(reader, inner), tables.sampleCount_);
            } else if (inner.is("ctts")) {
                ok = keepOnce(seen.offsets, readCompositionOffsets(reader, inner),
                              tables.compositionOffsets_);
            }
            return ok;
        };
        ok = reader.eachBox(box.payload, box.end, visit) && ok;
        if (!ok || !seen.trackHeader || tables.trackId_ != uint32_t(trackId))
            return ok;
        // Two tracks of one id: which one the demuxer took is not ours to guess.
        usable = usable && !found;
        found = std::move(tables);
        return usable;
    });
    if (!whole || !usable)
        return std::nullopt;
    return found;
}

std::optional<MovieSampleTables::PresentationDelays> MovieSampleTables::presentationDelays() const {
    // As the demuxer takes the table: entries of no samples are skipped, a
    // huge offset before the last two entries drops the whole table, and
    // negative offsets before them shift every sample.
    PresentationDelays delays;
    const size_t entries = compositionOffsets_.size();
    for (size_t i = 0; i < entries; ++i) {
        const CompositionOffset& entry = compositionOffsets_[i];
        if (entry.count <= 0)
            continue;
        bool beforeTheLastTwo = i + 2 < entries;
        int64_t magnitude = entry.offset < 0 ? -int64_t(entry.offset) : int64_t(entry.offset);
        if (beforeTheLastTwo && magnitude > (int64_t(1) << 28))
            return std::nullopt;
        if (beforeTheLastTwo && entry.offset < 0)
            delays.shift = std::max(delays.shift,
                                    entry.offset == INT32_MIN ? INT32_MAX : int32_t(-entry.offset));
        for (int32_t n = 0; n < entry.count && int64_t(delays.offsets.size()) < sampleCount_; ++n)
            delays.offsets.push_back(entry.offset);
    }
    if (delays.offsets.empty())
        return std::nullopt;
    return delays;
}

} // namespace lumora::media
