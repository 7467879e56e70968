/*
 * Reverses a whole audio file without holding all of its samples in memory. The file is read
 * forward in blocks, and each block is parked in a scratch-file slot through BlockSpill. The slots
 * are then read back from the last to the first, and each block is flipped by reverseSamples and
 * appended to an AAC file. Every failure is logged and returned with the "SampleReversal" domain.
 * reverseAudio wraps the same work but drops the error.
 */
#include "engine/SampleReversal.h"

#include "AVUtilities/FrameSpill.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/SystemErrorText.h"
#include "media/AudioFile.h"
#include "media/PcmBuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace lumora {

using foundation::log;
using media::AudioFile;
using media::PcmBuffer;

bool reverseSamples(const PcmBuffer& input, PcmBuffer& output) {
    uint32_t n = input.frameLength();
    uint32_t channels = input.format().channelCount;
    if (output.format().channelCount != channels || !output.setFrameLength(n))
        return false;
    // Sample k of a channel sits at k × stride, so the same loop works for interleaved and
    // separate channel layouts.
    uint32_t inStride = input.stride();
    uint32_t outStride = output.stride();
    for (uint32_t c = 0; c < channels; ++c) {
        const float* from = input.floatChannelData(c);
        float* to = output.floatChannelData(c);
        for (uint32_t k = 0; k < n; ++k)
            to[size_t(k) * outStride] = from[size_t(n - 1 - k) * inStride];
    }
    return true;
}

namespace {

// Keeps blocks of a soundtrack in a scratch file, every channel of a block
// side by side in one slot.
class BlockSpill {
public:
    // The staging buffer holds channels × blockFrames floats, which matches the slot size that
    // reverseAudioFile gives the FrameSpill.
    BlockSpill(std::unique_ptr<FrameSpill> spill, uint32_t channels, uint32_t blockFrames)
        : spill_(std::move(spill)), channels_(channels), blockFrames_(blockFrames),
          staging_(size_t(channels) * blockFrames) {}

    bool put(size_t slot, const PcmBuffer& block) {
        // Channel c goes at offset c × blockFrames, so a short last block still puts each channel
        // where take looks for it.
        for (uint32_t c = 0; c < channels_; ++c)
            std::copy_n(block.floatChannelData(c), block.frameLength(),
                        staging_.begin() + ptrdiff_t(c) * blockFrames_);
        // The whole staging buffer is written, so every slot has the same size whatever the
        // block's length.
        return spill_->write(slot, reinterpret_cast<const uint8_t*>(staging_.data()));
    }

    // Why the last put or take failed (an errno value).
    int error() const { return spill_->lastError() ? spill_->lastError() : EIO; }

    // The `frames` value comes from the length recorded at put time; the rest of the slot is not
    // copied.
    bool take(size_t slot, uint32_t frames, PcmBuffer& block) {
        if (!spill_->read(slot, reinterpret_cast<uint8_t*>(staging_.data())) ||
            !block.setFrameLength(frames))
            return false;
        for (uint32_t c = 0; c < channels_; ++c)
            std::copy_n(staging_.begin() + ptrdiff_t(c) * blockFrames_, frames,
                        block.floatChannelData(c));
        return true;
    }

private:
    std::unique_ptr<FrameSpill> spill_;
    uint32_t channels_;
    uint32_t blockFrames_;
    std::vector<float> staging_;
};

// Writes the line to the debug log and gives it as the error.
foundation::Error failed(const std::string& line, int code = 0) {
    log(line);
    return foundation::Error{"SampleReversal", code, line};
}

foundation::Url reverseM4aUrl() {
    std::string folder = foundation::FileManager::defaultManager().temporaryDirectory().path();
    // A temporary folder ending in "/" would otherwise give "//reverse.m4a".
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    return foundation::Url::fileUrl(folder + "/reverse.m4a");
}

} // namespace

foundation::Result<foundation::Url> reverseAudioFile(const foundation::Url& at,
                                                     std::optional<double> pictureSeconds,
                                                     uint32_t blockFrames) {
    auto source = AudioFile::openForReading(at);
    if (!source)
        return failed(source.error().description(), source.error().code);
    const media::AudioFormat format = source.value()->processingFormat();
    int64_t length = source.value()->length();
    // Frame counts below are uint32_t, so a length that does not fit is refused before it can be
    // truncated.
    if (length < 0 || length > int64_t(std::numeric_limits<uint32_t>::max()))
        return failed("Could not reverse the audio: its length of " + std::to_string(length) +
                      " frames is out of range");
    // For a 10 s picture at 44100 Hz, the limit is (10 + 1) × 44100 = 485100 frames, so 485101
    // frames are refused.
    if (pictureSeconds && double(length) > (*pictureSeconds + 1.0) * format.sampleRate)
        return failed("Could not reverse the audio: its length of " + std::to_string(length) +
                      " frames is longer than the picture's " + std::to_string(*pictureSeconds) +
                      " s");

    media::AudioSettings settings;
    settings.numberOfChannels = format.channelCount;
    settings.sampleRate = format.sampleRate;
    settings.linearPcmBitDepth = 16;
    settings.formatId = media::AudioSettings::formatMpeg4Aac;

    auto outputUrl = reverseM4aUrl();
    auto output = AudioFile::openForWriting(outputUrl, settings);
    if (!output)
        return failed(output.error().description(), output.error().code);

    // A block size of 0 becomes 1, so the loops always make progress.
    blockFrames = std::max<uint32_t>(1, blockFrames);
    auto block = PcmBuffer::make(format, blockFrames);
    auto reversed = PcmBuffer::make(format, blockFrames);
    if (!block || !reversed)
        return failed("Could not reverse the audio: no room for its blocks of " +
                      std::to_string(blockFrames) + " frames");
    // The scratch file sits beside "reverse.m4a". For 2 channels and 65536 frames, each slot is 2
    // × 65536 × 4 = 524288 bytes.
    auto spill = FrameSpill::open(outputUrl.deletingLastPathComponent().path(),
                                  size_t(format.channelCount) * blockFrames * sizeof(float));
    if (!spill)
        return failed("Could not reverse the audio: " + spill.error().description(),
                      spill.error().code);
    BlockSpill blocks(std::move(spill.value()), format.channelCount, blockFrames);

    // Forward, block by block, as far as the file said it reaches.
    std::vector<uint32_t> blockLengths;
    for (int64_t remaining = length; remaining > 0;) {
        if (auto read = source.value()->read(*block); !read)
            return failed(read.error().description(), read.error().code);
        // A read may give more frames than the header promised, so the block is clipped to what is
        // left. A read of zero frames ends the loop early.
        uint32_t frames = uint32_t(std::min<int64_t>(block->frameLength(), remaining));
        if (frames == 0)
            break;
        block->setFrameLength(frames);
        if (!blocks.put(blockLengths.size(), *block))
            return failed("Could not reverse the audio: its samples could not be kept in a "
                          "scratch file (" +
                              foundation::systemErrorText(blocks.error()) + ")",
                          blocks.error());
        // The index in blockLengths is also the block's slot, which lets the backward pass find
        // both.
        blockLengths.push_back(frames);
        remaining -= frames;
    }
    // Then the last block first, each one backwards.
    for (size_t slot = blockLengths.size(); slot-- > 0;) {
        if (!blocks.take(slot, blockLengths[slot], *block))
            return failed("Could not reverse the audio: its samples could not be read back (" +
                              foundation::systemErrorText(blocks.error()) + ")",
                          blocks.error());
        // Both buffers were made with the same format and capacity, so the conditions under which
        // this returns false cannot arise here.
        reverseSamples(*block, *reversed);
        if (auto written = output.value()->write(*reversed); !written)
            return failed(written.error().description(), written.error().code);
    }
    // The file is complete only once closed; a failure there is a failed write.
    if (auto closed = output.value()->close(); !closed)
        return failed(closed.error().description(), closed.error().code);
    return outputUrl;
}

std::optional<foundation::Url> reverseAudio(const foundation::Url& at,
                                            std::optional<double> pictureSeconds,
                                            uint32_t blockFrames) {
    // Any failure has already been logged inside reverseAudioFile, so dropping the error here
    // loses only the returned value.
    auto reversed = reverseAudioFile(at, pictureSeconds, blockFrames);
    if (!reversed)
        return std::nullopt;
    return reversed.value();
}

} // namespace lumora
