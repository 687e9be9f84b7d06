#pragma once
// What is known about one audio file: its format, its decoded size and, for
// WAV files, where its samples lie. Shared by every open file of one path and
// by the loader's cache; never changed once published.
#include <cstdint>

#include "varn/RefCounter.h"
#include "varn/sound/AudioTypes.h"

namespace Varn
{
class PTree;
class WavFileMetadata;

class AudioFileMetadata : public RefCounter
{
public:
    virtual WavFileMetadata* AsWav() { return nullptr; }

    uint16_t fileFormat = 1;
    AudioFormat format;
    // Bytes of decoded PCM.
    uint32_t size = 0;
};

// The fixed part of a WAV file's header as the file holds it.
struct WavHeader
{
    char riffId[4] = {};
    uint32_t riffSize = 0;
    char formType[4] = {};
    char formatId[4] = {};
    uint32_t formatSize = 0;
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};

class WavFileMetadata : public AudioFileMetadata
{
public:
    // Bytes of the header above in the file.
    static constexpr int32_t HEADER_BYTES = 36;
    // Bytes of the extensible format's extension that are kept.
    static constexpr int32_t EXTENSION_BYTES = 20;

    WavFileMetadata* AsWav() override { return this; }

    // The record from a metadata precache entry (a missing key reads 0), then
    // completed.
    void Read(const PTree& tree);
    void Write(PTree& tree) const;
    // Size (when not yet known) from the sample range, and the duration.
    void Complete();
    // Whether a reader can play the record: a PCM layout it handles and a
    // sample range that is not reversed.
    bool IsPlayable() const;

    WavHeader header;
    uint8_t extension[EXTENSION_BYTES] = {};
    float duration = 0.0f;
    // Byte positions in the file of the first sample and just after the last
    // whole block.
    uint32_t audioOffset = 0;
    uint32_t audioEnd = 0;
};
} // namespace Varn
