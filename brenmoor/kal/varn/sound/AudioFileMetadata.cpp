#include "varn/sound/AudioFileMetadata.h"

#include "varn/data/PTree.h"

#include <cstdio>
#include <cstdlib>

namespace Varn
{
namespace
{
uint32_t ReadNumber(const PTree& tree, const char* key)
{
    return static_cast<uint32_t>(std::atoi(tree.GetValue(key, "0").c_str()));
}

void WriteNumber(PTree& tree, const char* key, uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%u", value);
    tree.PutValue(key, text);
}
} // namespace

void WavFileMetadata::Read(const PTree& tree)
{
    size = ReadNumber(tree, "size");
    fileFormat = static_cast<uint16_t>(ReadNumber(tree, "fileformat"));
    format.bitsPerSample = static_cast<uint8_t>(ReadNumber(tree, "bitdepth"));
    format.channels = static_cast<uint8_t>(ReadNumber(tree, "channels"));
    format.sampleRate = ReadNumber(tree, "frequency");
    format.dataType = static_cast<uint16_t>(ReadNumber(tree, "datatype"));
    audioOffset = ReadNumber(tree, "audioOffset");
    audioEnd = ReadNumber(tree, "audioEnd");
    header.blockAlign = static_cast<uint16_t>(ReadNumber(tree, "blockAlign"));
    header.sampleRate = format.sampleRate;
    header.channels = format.channels;
    header.bitsPerSample = format.bitsPerSample;
    Complete();
}

void WavFileMetadata::Write(PTree& tree) const
{
    WriteNumber(tree, "size", size);
    WriteNumber(tree, "fileformat", fileFormat);
    WriteNumber(tree, "bitdepth", format.bitsPerSample);
    WriteNumber(tree, "channels", format.channels);
    WriteNumber(tree, "frequency", format.sampleRate);
    WriteNumber(tree, "datatype", format.dataType);
    if (audioOffset != 0)
        WriteNumber(tree, "audioOffset", audioOffset);
    if (audioEnd != 0)
        WriteNumber(tree, "audioEnd", audioEnd);
    if (header.blockAlign != 0)
        WriteNumber(tree, "blockAlign", header.blockAlign);
}

void WavFileMetadata::Complete()
{
    if (size == 0 && audioEnd > audioOffset)
        size = audioEnd - audioOffset;
    // A record without a layout (a damaged precache entry) has no duration
    // rather than a division by zero.
    const double bitsPerSecond =
        static_cast<double>(header.channels) * header.bitsPerSample * header.sampleRate;
    duration =
        bitsPerSecond > 0.0 ? static_cast<float>(static_cast<double>(size) * 8.0 / bitsPerSecond) : 0.0f;
}

bool WavFileMetadata::IsPlayable() const
{
    return format.channels >= 1 && format.channels <= AUDIO_MAX_CHANNELS &&
           (format.bitsPerSample == 8 || format.bitsPerSample == 16) && format.sampleRate > 0 &&
           audioEnd >= audioOffset;
}
} // namespace Varn
