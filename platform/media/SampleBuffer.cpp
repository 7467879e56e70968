/*
 * Builds the three kinds of SampleBuffer through factories that each fill only their own fields
 * and leave the rest at the class defaults, so a video sample carries no planes or bytes and an
 * audio sample no image. The video and audio factories set the decode time equal to the
 * presentation time; only the compressed factory takes the two separately.
 */
#include "media/SampleBuffer.h"

namespace lumora::media {

std::shared_ptr<SampleBuffer> SampleBuffer::makeVideo(std::shared_ptr<PixelBuffer> image,
                                                      Time presentationTime, Time duration) {
    auto sample = std::make_shared<SampleBuffer>();
    sample->image_ = std::move(image);
    sample->presentationTime_ = presentationTime;
    sample->decodeTime_ = presentationTime;
    sample->duration_ = duration;
    return sample;
}

std::shared_ptr<SampleBuffer> SampleBuffer::makeAudio(PcmLayout format,
                                                      std::vector<std::vector<uint8_t>> planes,
                                                      int frameCount, Time presentationTime) {
    auto sample = std::make_shared<SampleBuffer>();
    sample->audioFormat_ = format;
    sample->planes_ = std::move(planes);
    sample->frameCount_ = frameCount;
    sample->presentationTime_ = presentationTime;
    sample->decodeTime_ = presentationTime;
    // Audio duration is frameCount over the sample rate, kept as an exact rational: 1024 frames at
    // 48000 give 1024/48000. A rate of zero or less gives an invalid duration instead of a zero
    // timescale.
    sample->duration_ =
        format.sampleRate > 0 ? Time::make(frameCount, format.sampleRate) : Time::invalid();
    return sample;
}

std::shared_ptr<SampleBuffer> SampleBuffer::makeCompressed(std::vector<uint8_t> data,
                                                           Time presentationTime, Time decodeTime,
                                                           Time duration, bool isSyncSample) {
    auto sample = std::make_shared<SampleBuffer>();
    sample->data_ = std::move(data);
    sample->presentationTime_ = presentationTime;
    sample->decodeTime_ = decodeTime;
    sample->duration_ = duration;
    sample->sync_ = isSyncSample;
    return sample;
}

} // namespace lumora::media
