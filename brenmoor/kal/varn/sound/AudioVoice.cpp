#include "varn/sound/AudioVoice.h"

#include <algorithm>
#include <iterator>

namespace Varn
{
AudioVoice::AudioVoice(uint8_t busIndex, uint8_t sourceChannelCount, uint8_t outputChannelCount,
                       bool isPositional)
    : levelMatrix(), bus(busIndex), sourceChannels(sourceChannelCount), outputChannels(outputChannelCount),
      positional(isPositional), boundSource(nullptr), startCount(0)
{
}

uint32_t AudioVoice::Reuse(const AudioFormat& format, uint8_t busIndex, bool isPositional)
{
    bus = busIndex;
    sourceChannels = format.channels;
    positional = isPositional;
    return format.channels;
}

void AudioVoice::ResetLevelMatrix()
{
    const float lfe = bus == static_cast<uint8_t>(AudioBus::SFX) ? 1.0f : 0.0f;
    std::fill(std::begin(levelMatrix), std::end(levelMatrix), 0.0f);
    if (sourceChannels == 1)
    {
        const bool centre = bus == static_cast<uint8_t>(AudioBus::DIALOG) && outputChannels > 3;
        const float mono[4] = {centre ? 0.292f : 1.0f, centre ? 0.292f : 1.0f, centre ? 1.0f : 0.0f, lfe};
        std::copy(std::begin(mono), std::end(mono), levelMatrix);
    }
    else
    {
        const float other[8] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, lfe, lfe};
        std::copy(std::begin(other), std::end(other), levelMatrix);
    }
}
} // namespace Varn
