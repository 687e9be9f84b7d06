#pragma once
// An audio file as a stream of decoded little-endian PCM, with its format,
// size and duration. A file whose header is rejected is invalid: it has no
// metadata and reads nothing.
#include "varn/base/Streams.h"
#include "varn/sound/AudioFileMetadata.h"

namespace Varn
{
class AudioFile : public SeekableStream
{
public:
    virtual float GetDuration() = 0;
    bool IsEof() { return GetSize() == Tell(); }
    // Parses the file's own description into a new record; false (the file
    // is then invalid) when it cannot be played.
    virtual bool ReadFormatData() = 0;

    // The metadata's format, all zero for an invalid file.
    AudioFormat GetFormat() const { return m_metadata ? m_metadata->format : AudioFormat(); }
    IntrusivePtr<AudioFileMetadata> GetMetadata() const { return m_metadata; }
    bool IsValid() const { return m_metadata != nullptr; }

protected:
    explicit AudioFile(const IntrusivePtr<SeekableStream>& stream) : m_metadata(), m_stream(stream) {}
    // Logs that the file cannot be played and drops its metadata.
    void MarkInvalid();

    IntrusivePtr<AudioFileMetadata> m_metadata;
    IntrusivePtr<SeekableStream> m_stream;
};
} // namespace Varn
