#pragma once
// WAV (RIFF/WAVE, uncompressed 8- or 16-bit PCM), parsed here. Nothing before
// the first sample or past the last whole block is ever returned.
#include "varn/sound/AudioFile.h"

namespace Varn
{
class AudioFileWav : public AudioFile
{
public:
    // With a WAV record given (from the loader's cache) the header is not read.
    AudioFileWav(const IntrusivePtr<SeekableStream>& stream, const IntrusivePtr<AudioFileMetadata>& metadata);

    int32_t Read(void* buffer, int32_t count) override;
    // Writing is not part of a reader.
    int32_t Write(const void* buffer, int32_t count) override;
    // Offsets count from the first sample.
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t Tell() override;
    int32_t GetSize() override;
    float GetDuration() override;
    bool ReadFormatData() override;

private:
    // Moves the stream n bytes on; false when that passes the stream's end.
    bool Skip(int64_t n);
    // The end of the samples, never past the end of the stream.
    uint32_t AudioEnd();

    WavFileMetadata* m_wav;
};
} // namespace Varn
