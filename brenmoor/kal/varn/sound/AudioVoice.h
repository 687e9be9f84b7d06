#pragma once
// One mixer voice of a back end: the bus it feeds, its channel counts and the
// gains from each source channel to each output channel.
#include <cstdint>

#include "varn/RefCounter.h"
#include "varn/sound/AudioTypes.h"

namespace Varn
{
class AudioSource;

class AudioVoice : public RefCounter
{
public:
    static constexpr uint32_t LEVEL_MATRIX_SIZE = AUDIO_MAX_CHANNELS * AUDIO_MAX_CHANNELS;

    AudioVoice(uint8_t bus, uint8_t sourceChannels, uint8_t outputChannels, bool positional);
    ~AudioVoice() override = default;

    virtual float GetVolume() = 0;
    virtual void SetFrequencyRatio(float /*ratio*/) {}
    // Whether the voice can play a source of this format on this bus.
    virtual bool CanServe(const AudioFormat& /*format*/, uint8_t /*bus*/, bool /*positional*/)
    {
        return false;
    }
    // Takes the voice over for another source; the channel count.
    virtual uint32_t Reuse(const AudioFormat& format, uint8_t bus, bool positional);
    virtual void ResetFilter() {}
    // Drops what the source left queued on the voice.
    virtual void Flush(AudioSource* /*source*/) {}
    virtual void ApplyOutputMatrix() = 0;

    // The default gains: a mono voice to the front pair (dialog mainly to the
    // centre when there is one), other voices left to left and right to
    // right; sound effects also feed the low-frequency channel.
    void ResetLevelMatrix();

    // index = output channel × source channels + source channel.
    float levelMatrix[LEVEL_MATRIX_SIZE];
    uint8_t bus;
    uint8_t sourceChannels;
    uint8_t outputChannels;
    bool positional;
    // The source playing on the voice; not owned.
    AudioSource* boundSource;
    uint32_t startCount;
};
} // namespace Varn
