#pragma once
// The small records every part of the audio system shares.
#include <cstdint>

namespace Varn
{
// The shape of decoded sample data.
struct AudioFormat
{
    uint32_t sampleRate = 0;
    // 1 is PCM.
    uint16_t dataType = 0;
    uint8_t bitsPerSample = 0;
    uint8_t channels = 0;
};

inline bool operator==(const AudioFormat& a, const AudioFormat& b)
{
    return a.sampleRate == b.sampleRate && a.dataType == b.dataType && a.bitsPerSample == b.bitsPerSample &&
           a.channels == b.channels;
}
inline bool operator!=(const AudioFormat& a, const AudioFormat& b)
{
    return !(a == b);
}

// The data type of PCM samples.
constexpr uint16_t AUDIO_DATA_PCM = 1;

// The mixer bus a voice plays on; ALL stands for every bus in bulk stops,
// pauses and resumes.
enum class AudioBus : uint8_t
{
    SFX = 0,
    MUSIC = 1,
    DIALOG = 2,
    ALL = 255
};
constexpr uint32_t AUDIO_BUS_COUNT = 3;

// A file's kind, chosen by its extension; also the entry key of the metadata
// precache file.
enum AudioFileType : int32_t
{
    OGG = 0,
    WAV = 1,
    MSF = 2,
    XMA = 3
};

// The most channels a source may have and an output may offer: the level
// matrix of a voice holds that many by that many gains.
constexpr uint32_t AUDIO_MAX_CHANNELS = 8;
} // namespace Varn
