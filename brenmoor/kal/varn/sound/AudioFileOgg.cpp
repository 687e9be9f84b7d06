#include "varn/sound/AudioFileOgg.h"

#include "varn/base/Errors.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>

namespace Varn
{
namespace
{
// The decoder's bytes per call.
constexpr int32_t OGG_READ_CHUNK = 4096;
// What the decoder answers when it is not open.
constexpr int32_t OGG_NOT_OPEN = -131;

size_t ReadCallback(void* pointer, size_t size, size_t count, void* source)
{
    const size_t wanted = std::min<size_t>(size * count, INT32_MAX);
    if (wanted == 0)
        return 0;
    const int32_t read = static_cast<SeekableStream*>(source)->Read(pointer, static_cast<int32_t>(wanted));
    return read > 0 ? static_cast<size_t>(read) / size : 0;
}

int SeekCallback(void* source, ogg_int64_t offset, int whence)
{
    if (whence < 0 || whence > 2 || offset < INT32_MIN || offset > INT32_MAX)
        return -1;
    const int32_t result = static_cast<SeekableStream*>(source)->Seek(static_cast<int32_t>(offset), whence);
    return result == offset ? 0 : 1;
}

int CloseCallback(void*)
{
    // The file releases its stream itself.
    return 0;
}

long TellCallback(void* source)
{
    return static_cast<SeekableStream*>(source)->Tell();
}
} // namespace

AudioFileOgg::AudioFileOgg(const IntrusivePtr<SeekableStream>& stream,
                           const IntrusivePtr<AudioFileMetadata>& metadata)
    : AudioFile(stream), m_decoder(new (std::nothrow) OggVorbis_File()), m_open(false), m_bitstream(0)
{
    if (m_stream && m_decoder)
    {
        const ov_callbacks callbacks = {&ReadCallback, &SeekCallback, &CloseCallback, &TellCallback};
        m_open = ov_open_callbacks(m_stream.get(), m_decoder, nullptr, 0, callbacks) == 0;
    }
    if (!m_open)
    {
        // Not an Ogg Vorbis stream the decoder accepts.
        MarkInvalid();
        return;
    }
    if (metadata)
        m_metadata = metadata;
    else
        ReadFormatData();
}

AudioFileOgg::~AudioFileOgg()
{
    if (m_open)
        ov_clear(m_decoder);
    delete m_decoder;
}

bool AudioFileOgg::ReadFormatData()
{
    IntrusivePtr<WavFileMetadata> record(new WavFileMetadata());
    m_metadata = record;
    const vorbis_info* info = m_open ? ov_info(m_decoder, -1) : nullptr;
    if (!record || info == nullptr || info->channels < 1 ||
        info->channels > static_cast<int>(AUDIO_MAX_CHANNELS) || info->rate <= 0 || info->rate > INT32_MAX)
    {
        MarkInvalid();
        return false;
    }
    record->format.channels = static_cast<uint8_t>(info->channels);
    record->format.sampleRate = static_cast<uint32_t>(info->rate);
    record->format.bitsPerSample = 16;
    record->format.dataType = AUDIO_DATA_PCM;
    record->header.channels = record->format.channels;
    record->header.sampleRate = record->format.sampleRate;
    record->header.bitsPerSample = 16;
    record->header.blockAlign = static_cast<uint16_t>(record->format.channels * 2);
    record->size = static_cast<uint32_t>(GetSize());
    record->Complete();
    return true;
}

int32_t AudioFileOgg::FrameBytes() const
{
    if (!m_metadata)
        return 0;
    return m_metadata->format.channels * m_metadata->format.bitsPerSample / 8;
}

int32_t AudioFileOgg::Read(void* buffer, int32_t count)
{
    if (!m_open || !m_metadata || count <= 0)
        return 0;
    char* destination = static_cast<char*>(buffer);
    int32_t done = 0;
    while (done < count)
    {
        const long result = ov_read(m_decoder, destination + done, std::min(count - done, OGG_READ_CHUNK), 0,
                                    2, 1, &m_bitstream);
        // A hole is a damaged or missing page: its frames are lost, but the
        // audio goes on after it, so only the end of the stream (or a stream
        // the decoder cannot follow at all) ends the read.
        if (result == OV_HOLE)
            continue;
        if (result <= 0)
            break;
        done += static_cast<int32_t>(result);
    }
    return done;
}

int32_t AudioFileOgg::Write(const void* /*buffer*/, int32_t /*count*/)
{
    return 0;
}

int32_t AudioFileOgg::Seek(int32_t offset, int32_t /*origin*/)
{
    const int32_t frame = FrameBytes();
    if (m_open && frame > 0)
        ov_pcm_seek(m_decoder, offset / frame);
    return 0;
}

int32_t AudioFileOgg::Tell()
{
    if (!m_open)
        return OGG_NOT_OPEN;
    const ogg_int64_t frames = ov_pcm_tell(m_decoder);
    if (frames < 0)
        return static_cast<int32_t>(std::max<ogg_int64_t>(frames, INT32_MIN));
    return static_cast<int32_t>(std::min<ogg_int64_t>(frames * FrameBytes(), INT32_MAX));
}

int32_t AudioFileOgg::GetSize()
{
    if (!m_open || !m_metadata)
        return 0;
    const ogg_int64_t frames = ov_pcm_total(m_decoder, -1);
    if (frames <= 0)
        return 0;
    return static_cast<int32_t>(std::min<ogg_int64_t>(frames * FrameBytes(), INT32_MAX));
}

float AudioFileOgg::GetDuration()
{
    if (!m_open)
        return 0.0f;
    const double seconds = ov_time_total(m_decoder, -1);
    return seconds > 0.0 ? static_cast<float>(seconds) : 0.0f;
}
} // namespace Varn
