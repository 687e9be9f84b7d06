#include "varn/ogre/OgreFastZipDataStream.h"

#include "varn/StringStream.h"
#include "varn/base/Errors.h"
#include "varn/base/LittleEndian.h"
#include "varn/base/posix/NativeFileUtils.h"
#include "varn/ogre/OgreFastZip.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Varn
{
namespace
{
// Bytes copied into the caller's buffer per piece.
constexpr int32_t COPY_PIECE = 500;
// Offset of the name and extra-field lengths in a local file header, and the
// size of its fixed part.
constexpr int64_t LOCAL_HEADER_LENGTHS_OFFSET = 26;
constexpr int64_t LOCAL_HEADER_SIZE = 30;

uint8_t* AllocateBuffer()
{
    void* block = nullptr;
    if (posix_memalign(&block, FastZipThreadData::BUFFER_ALIGNMENT, FastZipThreadData::BUFFER_SIZE) != 0)
        return nullptr;
    return static_cast<uint8_t*>(block);
}
} // namespace

FastZipThreadData::FastZipThreadData()
    : m_inputBuffer(AllocateBuffer()), m_outputBuffer(AllocateBuffer()), m_owner(0), m_lastClaim(0)
{
}

FastZipThreadData::~FastZipThreadData()
{
    std::free(m_inputBuffer);
    std::free(m_outputBuffer);
}

ZipInflater::~ZipInflater()
{
    if (m_stream != nullptr)
    {
        inflateEnd(m_stream);
        delete m_stream;
    }
}

bool ZipInflater::Init(uint8_t* inputBuffer, uint32_t inputCapacity)
{
    m_inputBuffer = inputBuffer;
    m_inputCapacity = inputCapacity;
    z_stream* stream = new z_stream;
    std::memset(stream, 0, sizeof(z_stream));
    if (inflateInit2(stream, -MAX_WBITS) != Z_OK)
    {
        delete stream;
        return false;
    }
    m_stream = stream;
    return true;
}

void ZipInflater::Restart(NativeFilePosix* file, boost::mutex* fileMutex, uint32_t compressedSize,
                          uint32_t dataStart)
{
    m_stream->next_in = nullptr;
    m_stream->avail_in = 0;
    inflateReset(m_stream);
    m_file = file;
    m_fileMutex = fileMutex;
    m_refillSize = compressedSize;
    m_inputPosition = dataStart;
    m_dataStart = dataStart;
    m_ended = false;
    m_damaged = false;
}

bool ZipInflater::Refill()
{
    // Only the entry's own compressed bytes: damaged data must not run on
    // into the next entry or the directory.
    if (m_refillSize == 0)
        return false;
    const uint32_t wanted = std::min(m_refillSize, m_inputCapacity);
    const int32_t got = OgreFastZipDataStream::ReadAt(m_file, m_fileMutex, m_inputPosition, m_inputBuffer,
                                                      static_cast<int32_t>(wanted));
    if (got <= 0)
        return false;
    m_inputPosition += static_cast<uint32_t>(got);
    m_refillSize -= static_cast<uint32_t>(got);
    m_stream->next_in = m_inputBuffer;
    m_stream->avail_in = static_cast<uInt>(got);
    return true;
}

int32_t ZipInflater::Inflate(int32_t room, uint8_t* destination)
{
    if (m_damaged)
        return INFLATE_DAMAGED;
    if (m_ended)
        return 0;
    m_stream->next_out = destination;
    m_stream->avail_out = static_cast<uInt>(room);
    const uLong before = m_stream->total_out;
    for (;;)
    {
        // A refill boundary can fall inside a block header: zlib then takes
        // the whole input and gives nothing yet, and the step goes on with the
        // next refill. Each turn either consumes input or ends, so it stops.
        if (m_stream->next_in == nullptr || m_stream->avail_in == 0)
        {
            if (!Refill())
            {
                m_damaged = true;
                break;
            }
        }
        const int err = inflate(m_stream, Z_NO_FLUSH);
        if (err == Z_STREAM_END)
        {
            m_ended = true;
            break;
        }
        if (err != Z_OK && !(err == Z_BUF_ERROR && m_stream->avail_in == 0))
        {
            m_damaged = true;
            break;
        }
        if (m_stream->total_out != before || m_stream->avail_out == 0)
            break;
    }
    const int32_t produced = static_cast<int32_t>(m_stream->total_out - before);
    // What came out before the damage is still delivered; the next call reports it.
    if (produced == 0 && m_damaged)
        return INFLATE_DAMAGED;
    return produced;
}

OgreFastZipDataStream::OgreFastZipDataStream(const Ogre::String& name, const OgreFastZipArchive* archive,
                                             NativeFilePosix* file, boost::mutex* fileMutex, uint16_t method,
                                             uint32_t uncompressedSize, uint32_t compressedSize,
                                             uint32_t localHeaderOffset, uint8_t* outputBuffer,
                                             uint8_t* inputBuffer, uint32_t* bufferOwner, uint32_t claim)
    : Ogre::DataStream(name, Ogre::DataStream::READ), m_stored(method != 8 ? 1 : 0), m_archive(archive),
      m_file(file), m_fileMutex(fileMutex), m_position(0), m_dataOffset(0), m_bufferOwner(bufferOwner),
      m_claim(claim), m_compressedSize(compressedSize), m_uncompressedSize(uncompressedSize),
      m_outputBuffer(outputBuffer), m_window(nullptr), m_located(false), m_failed(false)
{
    mSize = uncompressedSize;
    uint8_t lengths[4];
    if (ReadAt(file, fileMutex, static_cast<int64_t>(localHeaderOffset) + LOCAL_HEADER_LENGTHS_OFFSET,
               lengths, 4) == 4)
    {
        const int64_t nameLength = LoadLe16(lengths);
        const int64_t extraLength = LoadLe16(lengths + 2);
        const int64_t dataOffset =
            static_cast<int64_t>(localHeaderOffset) + LOCAL_HEADER_SIZE + nameLength + extraLength;
        if (dataOffset <= std::numeric_limits<int32_t>::max())
        {
            m_dataOffset = static_cast<uint32_t>(dataOffset);
            m_located = true;
        }
    }
    if (m_stored == 0 && m_located)
        m_located = m_inflater.Init(inputBuffer, FastZipThreadData::BUFFER_SIZE);
}

OgreFastZipDataStream::~OgreFastZipDataStream()
{
    delete m_window;
}

int32_t OgreFastZipDataStream::ReadAt(NativeFilePosix* file, boost::mutex* fileMutex, int64_t offset,
                                      void* buffer, int32_t count)
{
    if (file == nullptr || count <= 0 || offset < 0 || offset > std::numeric_limits<int32_t>::max())
        return 0;
    boost::lock_guard<boost::mutex> lock(*fileMutex);
    const int32_t target = static_cast<int32_t>(offset);
    if (file->Seek(target, 0) != target || file->Tell() != target)
        return 0;
    return file->Read(buffer, count);
}

size_t OgreFastZipDataStream::read(void* buffer, size_t count)
{
    if (eof() || count == 0)
        return 0;
    const size_t left = mSize - static_cast<size_t>(m_position);
    const int32_t wanted = static_cast<int32_t>(std::min(count, left));
    uint8_t* out = static_cast<uint8_t*>(buffer);
    if (m_stored != 0)
    {
        const int32_t got =
            ReadAt(m_file, m_fileMutex, static_cast<int64_t>(m_dataOffset) + m_position, out, wanted);
        m_position += got;
        if (got < wanted)
            Fail("data cut short");
        return static_cast<size_t>(got);
    }

    if (!PrepareRead())
        return 0;
    int32_t done = 0;
    while (done < wanted)
    {
        const int32_t piece = std::min(COPY_PIECE, wanted - done);
        const int32_t got = ReadInflated(out + done, piece);
        done += got;
        if (got < piece)
            break;
    }
    return static_cast<size_t>(done);
}

void OgreFastZipDataStream::skip(long count)
{
    // Before the start is the caller's error; it stops at the start.
    const int64_t target = static_cast<int64_t>(m_position) + count;
    m_position = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(target, mSize)));
}

void OgreFastZipDataStream::seek(size_t position)
{
    m_position = static_cast<int32_t>(std::min<size_t>(position, mSize));
}

size_t OgreFastZipDataStream::tell() const
{
    return static_cast<size_t>(m_position);
}

bool OgreFastZipDataStream::eof() const
{
    return m_failed || static_cast<size_t>(m_position) >= mSize;
}

void OgreFastZipDataStream::close() {}

bool OgreFastZipDataStream::PrepareRead()
{
    const int32_t position = m_position;
    const bool mine = *m_bufferOwner == m_claim;
    if (!mine)
        *m_bufferOwner = m_claim;
    if (m_window != nullptr && mine && m_window->Covers(position))
    {
        m_window->position = position - m_window->base;
        return true;
    }
    if (m_window == nullptr || position < m_window->base || !mine)
        Restart();
    while (!m_window->Covers(position))
    {
        if (!InflateStep())
            return false;
    }
    m_window->position = position - m_window->base;
    m_position = position;
    return true;
}

void OgreFastZipDataStream::Restart()
{
    m_position = 0;
    const int32_t room = static_cast<int32_t>(std::min(m_uncompressedSize, FastZipThreadData::BUFFER_SIZE));
    if (m_window == nullptr)
        m_window = new ZipInflateWindow();
    m_window->count = room;
    m_window->position = room;
    m_window->base = -room;
    m_window->data = m_outputBuffer;
    m_inflater.Restart(m_file, m_fileMutex, m_compressedSize, m_dataOffset);
}

bool OgreFastZipDataStream::InflateStep()
{
    const int32_t room = static_cast<int32_t>(std::min(m_uncompressedSize, FastZipThreadData::BUFFER_SIZE));
    const int32_t got = m_inflater.Inflate(room, m_window->data);
    if (got <= 0)
    {
        Fail(got == 0 ? "deflate data ends before the entry's size" : "deflate data damaged or cut short");
        return false;
    }
    m_window->base += m_window->count;
    m_window->count = got;
    m_window->position = 0;
    return true;
}

int32_t OgreFastZipDataStream::ReadInflated(uint8_t* buffer, int32_t count)
{
    int32_t remaining = count;
    for (;;)
    {
        const int32_t available = std::min(remaining, m_window->count - m_window->position);
        std::memcpy(buffer, m_window->data + m_window->position, static_cast<size_t>(available));
        buffer += available;
        m_window->position += available;
        m_position += available;
        remaining -= available;
        if (remaining == 0 || !InflateStep())
            break;
    }
    return count - remaining;
}

void OgreFastZipDataStream::Fail(const char* what)
{
    if (m_failed)
        return;
    m_failed = true;
    if (enable_logs)
    {
        StringStream message;
        message << "Zip entry " << mName << " of "
                << (m_archive != nullptr ? m_archive->getName().c_str() : "") << ": " << what
                << ", stream ended at " << m_position << " of " << mSize << " bytes";
        Log(message.str().c_str(), VARN_SOURCE, __LINE__);
    }
}
} // namespace Varn
