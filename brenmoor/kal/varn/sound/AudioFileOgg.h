#pragma once
// Ogg Vorbis, decoded through libvorbisfile into 16-bit signed little-endian
// PCM. The decoder reads the engine stream through callbacks.
#include "varn/sound/AudioFile.h"

struct OggVorbis_File;

namespace Varn
{
class AudioFileOgg : public AudioFile
{
public:
    // A stream the decoder cannot open gives an invalid file. With a record
    // given the file shares it and reads no header of its own.
    AudioFileOgg(const IntrusivePtr<SeekableStream>& stream, const IntrusivePtr<AudioFileMetadata>& metadata);
    ~AudioFileOgg() override;

    // Fills up to count bytes; 0 only at the end of the stream. The frames of
    // a damaged page are skipped, so a damaged file gives fewer bytes than
    // GetSize counts.
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    // To the sample frame at the byte offset; the origin is not used.
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t Tell() override;
    int32_t GetSize() override;
    float GetDuration() override;
    bool ReadFormatData() override;

private:
    // Bytes of one sample frame of the decoded data; 0 without a layout.
    int32_t FrameBytes() const;

    OggVorbis_File* m_decoder;
    bool m_open;
    int m_bitstream;
};
} // namespace Varn
