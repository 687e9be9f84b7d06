#include "varn/ogre/video/Theora/TheoraVideoClip_Theora.h"

#include "varn/base/Errors.h"
#include "varn/concurrent/ScopedLock.h"
#include "varn/ogre/video/TheoraDataSource.h"
#include "varn/ogre/video/TheoraException.h"
#include "varn/ogre/video/TheoraFrameQueue.h"
#include "varn/ogre/video/TheoraPixelTransform.h"
#include "varn/ogre/video/TheoraTimer.h"

#include <cstring>
#include <exception>

namespace
{
// Files are read in blocks of this size.
constexpr int32_t BLOCK_SIZE = 4096;
// The length scan looks no further back from the end of a file than this.
constexpr int32_t MAX_LENGTH_SCAN = 204800;
// Gaps in a row the decoder steps over before it reads more of the file.
constexpr int32_t MAX_PACKET_GAPS = 100;
// A late frame is still decoded when its number is a multiple of this, so a
// decoder that falls behind keeps showing something.
constexpr int64_t LATE_FRAME_KEEP_INTERVAL = 16;

int32_t NextPowerOfTwo(int32_t value)
{
    int32_t power = 1;
    while (power < value && power < (1 << 30))
        power <<= 1;
    return power;
}
} // namespace

TheoraVideoClip_Theora::TheoraVideoClip_Theora(const std::string& name, TheoraOutputMode outputMode,
                                               int32_t numPrecachedFrames, bool usePower2Stride, bool preload)
    : TheoraVideoClip(name, outputMode, numPrecachedFrames, usePower2Stride), m_theoraSetup(nullptr),
      m_decoder(nullptr), m_theoraHeaders(0), m_vorbisHeaders(0), m_lastDecodedFrame(-1), m_preload(preload),
      m_loadFailed(false), m_frameSinceRestart(false)
{
    // Zeroed records are what the libraries' clear functions accept, so the
    // destructor can release them whether or not the clip was ever loaded.
    std::memset(&m_syncState, 0, sizeof(m_syncState));
    std::memset(&m_page, 0, sizeof(m_page));
    std::memset(&m_vorbisStream, 0, sizeof(m_vorbisStream));
    std::memset(&m_theoraStream, 0, sizeof(m_theoraStream));
    std::memset(&m_theoraInfo, 0, sizeof(m_theoraInfo));
    std::memset(&m_theoraComment, 0, sizeof(m_theoraComment));
    std::memset(&m_vorbisInfo, 0, sizeof(m_vorbisInfo));
    std::memset(&m_vorbisDspState, 0, sizeof(m_vorbisDspState));
    std::memset(&m_vorbisBlock, 0, sizeof(m_vorbisBlock));
    std::memset(&m_vorbisComment, 0, sizeof(m_vorbisComment));
}

TheoraVideoClip_Theora::~TheoraVideoClip_Theora()
{
    if (m_decoder != nullptr)
        th_decode_free(m_decoder);
    m_decoder = nullptr;
    if (m_theoraSetup != nullptr)
        th_setup_free(m_theoraSetup);
    m_theoraSetup = nullptr;
    ogg_stream_clear(&m_theoraStream);
    th_comment_clear(&m_theoraComment);
    th_info_clear(&m_theoraInfo);
    vorbis_comment_clear(&m_vorbisComment);
    vorbis_info_clear(&m_vorbisInfo);
    ogg_sync_clear(&m_syncState);
    // The base deletes the data source (closing the file) and the frame queue.
}

std::string TheoraVideoClip_Theora::GetDecoderName()
{
    return "Theora";
}

void TheoraVideoClip_Theora::Load()
{
    if (m_decoder != nullptr || m_loadFailed)
        return;
    // A damaged file must not end the worker that loads it: whatever the
    // header parsing or Ogre raise ends here as a failed load.
    try
    {
        LoadOrThrow();
    }
    catch (const _TheoraGenericException& error)
    {
        FailLoad(error.Repr(), __LINE__);
    }
    catch (const std::exception& error)
    {
        FailLoad(error.what(), __LINE__);
    }
}

void TheoraVideoClip_Theora::FailLoad(const std::string& reason, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(("Unable to load video file \"" + m_name + "\": " + reason).c_str(), VARN_SOURCE, line);
    m_loadFailed = true;
    if (m_decoder != nullptr)
        th_decode_free(m_decoder);
    m_decoder = nullptr;
    // Ended with no frames: IsDone answers true, the scheduler finds nothing
    // to decode and the loaders do not try again.
    m_endOfFile = true;
    if (m_frameQueue == nullptr)
    {
        TheoraFrameQueue* queue = new TheoraFrameQueue(this);
        queue->SetSize(0);
        m_frameQueue = queue;
    }
}

void TheoraVideoClip_Theora::LoadOrThrow()
{
    Ogre::OgreTheoraDataStream* source = new Ogre::OgreTheoraDataStream(m_name, "General", m_preload);
    m_stream = source;
    if (!source->IsOpen())
    {
        FailLoad("the file cannot be opened", __LINE__);
        return;
    }

    ReadHeaders();
    if (m_theoraHeaders == 0)
    {
        FailLoad("no Theora video stream found", __LINE__);
        return;
    }
    m_decoder = th_decode_alloc(&m_theoraInfo, m_theoraSetup);
    if (m_decoder == nullptr)
    {
        FailLoad("invalid Theora stream headers", __LINE__);
        return;
    }

    // The coded frame is shown whole; the picture region inside it is not used.
    m_width = static_cast<int32_t>(m_theoraInfo.frame_width);
    m_height = static_cast<int32_t>(m_theoraInfo.frame_height);
    const bool power2Stride = m_stride != 0;
    m_stride = power2Stride ? NextPowerOfTwo(GetWidth()) : GetWidth();
    m_fps = static_cast<float>(m_theoraInfo.fps_numerator) / static_cast<float>(m_theoraInfo.fps_denominator);

    TheoraFrameQueue* queue = new TheoraFrameQueue(this);
    queue->SetSize(m_numPrecachedFrames);
    m_frameQueue = queue;

    FindFrameCount();
    if (m_numFrames >= 0)
        m_duration = static_cast<float>(m_numFrames) / m_fps;
    else if (Varn::enable_logs)
        Varn::Log("unable to determine file duration!", VARN_SOURCE, __LINE__);

    ogg_sync_reset(&m_syncState);
    m_stream->Seek(0);
    m_frameDuration = 1.0f / m_fps;
}

int32_t TheoraVideoClip_Theora::ReadBlock(int32_t size)
{
    char* buffer = ogg_sync_buffer(&m_syncState, size);
    if (buffer == nullptr || m_stream == nullptr)
        return 0;
    const int32_t count = m_stream->Read(buffer, size);
    ogg_sync_wrote(&m_syncState, count);
    return count;
}

void TheoraVideoClip_Theora::PageToTheoraStream(ogg_page& page)
{
    if (m_theoraHeaders > 0 && ogg_page_serialno(&page) == m_theoraStream.serialno)
        ogg_stream_pagein(&m_theoraStream, &page);
}

void TheoraVideoClip_Theora::ReadHeaders()
{
    ogg_sync_init(&m_syncState);
    th_info_init(&m_theoraInfo);
    th_comment_init(&m_theoraComment);
    vorbis_info_init(&m_vorbisInfo);
    vorbis_comment_init(&m_vorbisComment);
    m_theoraHeaders = 0;
    m_vorbisHeaders = 0;

    // The pages that begin a stream come first in an Ogg file: find the
    // Theora one among them. Sound is not played, so a Vorbis stream is
    // passed over like any other.
    ogg_packet packet;
    bool streamsFound = false;
    while (!streamsFound)
    {
        if (ReadBlock(BLOCK_SIZE) == 0)
            break;
        int result = 0;
        while ((result = ogg_sync_pageout(&m_syncState, &m_page)) != 0)
        {
            if (result < 0)
                continue;
            if (!ogg_page_bos(&m_page))
            {
                PageToTheoraStream(m_page);
                streamsFound = true;
                break;
            }
            ogg_stream_state test;
            ogg_stream_init(&test, ogg_page_serialno(&m_page));
            ogg_stream_pagein(&test, &m_page);
            const bool hasPacket = ogg_stream_packetout(&test, &packet) == 1;
            if (hasPacket && m_theoraHeaders == 0 &&
                th_decode_headerin(&m_theoraInfo, &m_theoraComment, &m_theoraSetup, &packet) >= 1)
            {
                std::memcpy(&m_theoraStream, &test, sizeof(test));
                m_theoraHeaders = 1;
            }
            else
            {
                ogg_stream_clear(&test);
            }
        }
    }

    // The comment and setup headers follow in the Theora stream's next packets.
    while (m_theoraHeaders > 0 && m_theoraHeaders < 3)
    {
        while (m_theoraHeaders < 3)
        {
            const int result = ogg_stream_packetout(&m_theoraStream, &packet);
            if (result == 0)
                break;
            if (result < 0)
                throw THEORA_EXCEPTION("Error parsing Theora stream headers.");
            if (th_decode_headerin(&m_theoraInfo, &m_theoraComment, &m_theoraSetup, &packet) == 0)
                throw THEORA_EXCEPTION("invalid theora stream");
            ++m_theoraHeaders;
        }
        if (m_theoraHeaders >= 3)
            break;
        if (ogg_sync_pageout(&m_syncState, &m_page) > 0)
            PageToTheoraStream(m_page);
        else if (ReadBlock(BLOCK_SIZE) == 0)
            throw THEORA_EXCEPTION("End of file found prematurely");
    }
}

void TheoraVideoClip_Theora::FindFrameCount()
{
    // The last Theora page near the end of the file carries the granule
    // position of the last frame; look back in growing windows until one
    // holds such a page.
    const uint64_t size = m_stream->GetSize();
    int32_t window = BLOCK_SIZE;
    for (;;)
    {
        ogg_sync_reset(&m_syncState);
        m_stream->Seek(static_cast<uint64_t>(window) > size ? 0 : size - static_cast<uint64_t>(window));
        ReadBlock(window);
        // Skip to the first page boundary. A page found right at the start of
        // the window is counted like the others.
        int result = ogg_sync_pageseek(&m_syncState, &m_page);
        while (result != 0)
        {
            if (result > 0 && ogg_page_serialno(&m_page) == m_theoraStream.serialno)
            {
                const ogg_int64_t granule = ogg_page_granulepos(&m_page);
                if (granule >= 0)
                    m_numFrames = static_cast<int32_t>(th_granule_frame(m_decoder, granule) + 1);
                else if (m_numFrames > 0)
                    ++m_numFrames;
            }
            result = ogg_sync_pageout(&m_syncState, &m_page);
        }
        if (m_numFrames > 0 || size < static_cast<uint64_t>(window))
            break;
        window += BLOCK_SIZE;
        if (window > MAX_LENGTH_SCAN)
            break;
    }
}

bool TheoraVideoClip_Theora::ReadData()
{
    if (ReadBlock(BLOCK_SIZE) == 0)
    {
        if (m_autoRestart)
            return false;
        m_endOfFile = true;
        if (Varn::enable_logs)
            Varn::Log((m_name + " finished playing").c_str(), VARN_SOURCE, __LINE__);
        return false;
    }
    int result = 0;
    while ((result = ogg_sync_pageout(&m_syncState, &m_page)) != 0)
    {
        if (result > 0)
            PageToTheoraStream(m_page);
    }
    return true;
}

bool TheoraVideoClip_Theora::DecodeNextFrame()
{
    TheoraFrameQueue* queue = m_frameQueue;
    if (m_endOfFile || m_decoder == nullptr || queue == nullptr)
        return false;
    TheoraVideoFrame* frame = queue->RequestEmptyFrame();
    if (frame == nullptr)
        return false;

    ogg_packet packet;
    for (;;)
    {
        int result = -1;
        for (int32_t attempt = 0; attempt < MAX_PACKET_GAPS && result < 0; ++attempt)
            result = ogg_stream_packetout(&m_theoraStream, &packet);

        if (result > 0)
        {
            ogg_int64_t granule = 0;
            const int decoded = th_decode_packetin(m_decoder, &packet, &granule);
            // Header packets met again after a rewind, and damaged packets,
            // are passed over.
            if (decoded != 0 && decoded != TH_DUPFRAME)
                continue;
            const float endTime = static_cast<float>(th_granule_time(m_decoder, granule));
            const int64_t number = th_granule_frame(m_decoder, granule);
            // A frame already behind the clock is dropped in the first loop,
            // except every 16th, so that a slow decoder catches up.
            if (m_timer->m_time > endTime + m_frameDuration && !m_restarted &&
                number % LATE_FRAME_KEEP_INTERVAL != 0)
                continue;

            frame->m_timeToDisplay = endTime - m_frameDuration;
            frame->m_iteration = m_iteration;
            frame->m_frameNumber = static_cast<int32_t>(number);
            m_lastDecodedFrame = static_cast<int32_t>(number);
            m_frameSinceRestart = true;

            th_ycbcr_buffer planes;
            th_decode_ycbcr_out(m_decoder, planes);
            TheoraPixelTransform transform;
            transform.y = planes[0].data;
            transform.cb = planes[1].data;
            transform.cr = planes[2].data;
            transform.yStride = static_cast<uint32_t>(planes[0].stride);
            transform.cbStride = static_cast<uint32_t>(planes[1].stride);
            transform.crStride = static_cast<uint32_t>(planes[2].stride);
            frame->Decode(&transform);
            return true;
        }

        if (ReadData())
            continue;
        // The end of the data: the claimed frame goes back unused.
        {
            Varn::ScopedMutexLock lock(queue->GetMutex());
            frame->m_inUse = false;
        }
        if (m_autoRestart)
        {
            const bool producedFrames = m_frameSinceRestart;
            ++m_iteration;
            Restart();
            return producedFrames;
        }
        return true;
    }
}

void TheoraVideoClip_Theora::Restart()
{
    if (m_decoder == nullptr)
        return;
    const bool wasPaused = m_timer->m_paused;
    m_timer->m_paused = true;

    // A new decoder starts before the first frame. Its granule position is
    // not set to 0 as well: to libtheora that means the first frame has
    // already gone by, and every frame of the next loop would be numbered
    // (and shown) one frame early.
    th_decode_free(m_decoder);
    m_decoder = th_decode_alloc(&m_theoraInfo, m_theoraSetup);
    ogg_stream_reset(&m_theoraStream);
    ogg_sync_reset(&m_syncState);
    m_stream->Seek(0);

    m_endOfFile = false;
    m_restarted = true;
    m_frameSinceRestart = false;
    if (!wasPaused)
        m_timer->Play();
}
