#include "media/AudioSink.h"

namespace lumora::media {

bool NullAudioSink::open(int sampleRate, int channelCount)
{
    if (sampleRate <= 0 || channelCount <= 0)
        return false;
    sampleRate_ = sampleRate;
    channelCount_ = channelCount;
    return true;
}

void NullAudioSink::queue(const float*, int frameCount)
{
    if (frameCount > 0)
        frames_ += frameCount;
}

} // namespace lumora::media
