#include "varn/sound/AudioFileWav.h"

#include "varn/base/Errors.h"
#include "varn/base/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace Varn
{
namespace
{
void Report(const char* text)
{
    if (enable_logs)
        Log(text, VARN_SOURCE, __LINE__);
}
} // namespace

AudioFileWav::AudioFileWav(const IntrusivePtr<SeekableStream>& stream,
                           const IntrusivePtr<AudioFileMetadata>& metadata)
    : AudioFile(stream), m_wav(nullptr)
{
    if (!m_stream)
        return;
    if (metadata && metadata->AsWav() != nullptr)
    {
        m_metadata = metadata;
        m_wav = metadata->AsWav();
        return;
    }
    if (ReadFormatData())
    {
        m_wav->format.dataType = AUDIO_DATA_PCM;
        m_wav->format.sampleRate = m_wav->header.sampleRate;
        m_wav->format.bitsPerSample = static_cast<uint8_t>(m_wav->header.bitsPerSample);
        m_wav->format.channels = static_cast<uint8_t>(m_wav->header.channels);
    }
}

bool AudioFileWav::Skip(int64_t n)
{
    const int64_t target = static_cast<int64_t>(m_stream->Tell()) + n;
    const int64_t size = m_stream->GetSize();
    if (target > size)
    {
        m_stream->Seek(size, 0);
        return false;
    }
    m_stream->Seek(static_cast<int32_t>(target), 0);
    return true;
}

bool AudioFileWav::ReadFormatData()
{
    IntrusivePtr<WavFileMetadata> record(new WavFileMetadata());
    m_metadata = record;
    m_wav = record.get();
    if (!m_stream || !record)
    {
        MarkInvalid();
        return false;
    }
    m_stream->Seek(0, 0);

    uint8_t raw[WavFileMetadata::HEADER_BYTES];
    if (m_stream->Read(raw, sizeof(raw)) < static_cast<int32_t>(sizeof(raw)))
    {
        MarkInvalid();
        return false;
    }
    WavHeader& h = record->header;
    std::memcpy(h.riffId, raw, 4);
    h.riffSize = LoadLe32(raw + 4);
    std::memcpy(h.formType, raw + 8, 4);
    std::memcpy(h.formatId, raw + 12, 4);
    h.formatSize = LoadLe32(raw + 16);
    h.formatTag = LoadLe16(raw + 20);
    h.channels = LoadLe16(raw + 22);
    h.sampleRate = LoadLe32(raw + 24);
    h.byteRate = LoadLe32(raw + 28);
    h.blockAlign = LoadLe16(raw + 32);
    h.bitsPerSample = LoadLe16(raw + 34);

    const char* error = nullptr;
    if (std::memcmp(h.riffId, "RIFF", 4) != 0)
        error = "*** --- AudioFileWav::ReadFormatData() - Not a valid RIFF file!!";
    else if (std::memcmp(h.formType, "WAVE", 4) != 0)
        error = "*** --- AudioFileWav::ReadFormatData() - Not a valid WAVE file!!";
    else if (std::memcmp(h.formatId, "fmt ", 4) != 0)
        error = "*** --- AudioFileWav::ReadFormatData() - Invalid format!!";
    else if (h.formatSize < 16)
        error = "*** --- AudioFileWav::ReadFormatData() - WAV not PCM!!";
    else if (h.formatTag != 1 && h.formatTag != 0xFFFE)
        error = "*** --- AudioFileWav::ReadFormatData() - Compressed WAV NOT supported!!";
    else if (h.bitsPerSample != 8 && h.bitsPerSample != 16)
    {
        // Other depths cannot be played; the file is refused like any other
        // bad header instead of ending the load with an error.
        Report("*** --- AudioFileWav::ReadFormatData() - WAV BitsPerSample not 8/16!!");
        error = "WAVE load fail!";
    }
    else if (h.channels == 0 || h.channels > AUDIO_MAX_CHANNELS || h.sampleRate == 0 || h.blockAlign == 0)
    {
        // Every later step divides by these; a voice holds at most eight channels.
        error = "*** --- AudioFileWav::ReadFormatData() - Invalid format!!";
    }
    if (error != nullptr)
    {
        Report(error);
        MarkInvalid();
        return false;
    }

    int64_t remaining = static_cast<int64_t>(h.formatSize) - 16;
    if (h.formatTag == 0xFFFE)
    {
        if (remaining < WavFileMetadata::EXTENSION_BYTES ||
            m_stream->Read(record->extension, WavFileMetadata::EXTENSION_BYTES) <
                WavFileMetadata::EXTENSION_BYTES)
        {
            MarkInvalid();
            return false;
        }
        remaining -= WavFileMetadata::EXTENSION_BYTES;
    }
    // Chunks are padded to an even length.
    if (!Skip(remaining + (h.formatSize & 1)))
    {
        MarkInvalid();
        return false;
    }

    for (;;)
    {
        uint8_t chunk[8];
        if (m_stream->Read(chunk, sizeof(chunk)) < static_cast<int32_t>(sizeof(chunk)))
        {
            MarkInvalid();
            return false;
        }
        const uint32_t chunkSize = LoadLe32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0)
        {
            const int32_t position = m_stream->Tell();
            const int32_t streamSize = m_stream->GetSize();
            if (position < 0 || streamSize < position)
            {
                MarkInvalid();
                return false;
            }
            // A damaged file may claim more than it holds: the samples end
            // with the file.
            const uint32_t available = static_cast<uint32_t>(streamSize - position);
            const uint32_t dataSize = std::min(chunkSize, available);
            record->audioOffset = static_cast<uint32_t>(position);
            record->audioEnd = record->audioOffset + dataSize - dataSize % h.blockAlign;
            record->format.channels = static_cast<uint8_t>(h.channels);
            record->format.sampleRate = h.sampleRate;
            record->format.bitsPerSample = static_cast<uint8_t>(h.bitsPerSample);
            record->format.dataType = AUDIO_DATA_PCM;
            record->Complete();
            return true;
        }
        // A size with the top bit set is not believed; the next header
        // follows at once.
        if (chunkSize != 0 && (chunkSize & 0x80000000u) == 0 &&
            !Skip(static_cast<int64_t>(chunkSize) + (chunkSize & 1)))
        {
            MarkInvalid();
            return false;
        }
    }
}

uint32_t AudioFileWav::AudioEnd()
{
    // An imported record may describe a longer file than the one on disk.
    const int32_t streamSize = m_stream->GetSize();
    return std::min<uint32_t>(m_wav->audioEnd, streamSize > 0 ? static_cast<uint32_t>(streamSize) : 0);
}

int32_t AudioFileWav::Read(void* buffer, int32_t count)
{
    if (count <= 0 || !m_metadata)
        return 0;
    const int32_t position = m_stream->Tell();
    const uint32_t end = AudioEnd();
    if (position < 0 || static_cast<uint32_t>(position) >= end)
        return 0;
    const uint32_t wanted =
        std::min<uint32_t>(static_cast<uint32_t>(count), end - static_cast<uint32_t>(position));
    return m_stream->Read(buffer, static_cast<int32_t>(wanted));
}

int32_t AudioFileWav::Write(const void* /*buffer*/, int32_t /*count*/)
{
    ReportFailedCheck("Not supported", VARN_SOURCE, __LINE__);
    return 0;
}

int32_t AudioFileWav::Seek(int32_t offset, int32_t origin)
{
    if (!m_metadata)
        return 0;
    const int64_t target = static_cast<int64_t>(m_wav->audioOffset) + offset;
    const int32_t clamped = static_cast<int32_t>(std::clamp<int64_t>(target, INT32_MIN, INT32_MAX));
    return m_stream->Seek(clamped, origin);
}

int32_t AudioFileWav::Tell()
{
    if (!m_metadata || !m_stream)
        return 0;
    const int32_t position = m_stream->Tell();
    if (position < 0 || static_cast<uint32_t>(position) < m_wav->audioOffset ||
        static_cast<uint32_t>(position) > m_wav->audioEnd)
        return 0;
    return position - static_cast<int32_t>(m_wav->audioOffset);
}

int32_t AudioFileWav::GetSize()
{
    if (!m_metadata)
        return 0;
    const uint32_t end = AudioEnd();
    if (end <= m_wav->audioOffset)
        return 0;
    return static_cast<int32_t>(std::min<uint32_t>(end - m_wav->audioOffset, INT32_MAX));
}

float AudioFileWav::GetDuration()
{
    return m_metadata ? m_wav->duration : 0.0f;
}
} // namespace Varn
