#include "varn/base/CompressedStream.h"

#include "varn/base/Errors.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace Varn
{
namespace
{
constexpr int COMPRESSION_LEVEL = 5;
constexpr int WINDOW_BITS = 15;
constexpr int MEMORY_LEVEL = 8;
// The lines the misuse checks have always reported.
constexpr int32_t READ_CHECK_LINE = 88;
constexpr int32_t WRITE_CHECK_LINE = 138;

void Report(const char* message, const char* detail, int32_t line)
{
    if (!enable_logs)
        return;
    if (detail == nullptr || detail[0] == '\0')
    {
        Log(message, "kal/varn/base/CompressedStream", line);
        return;
    }
    char text[256];
    std::snprintf(text, sizeof(text), "%s (%s)", message, detail);
    Log(text, "kal/varn/base/CompressedStream", line);
}
} // namespace

CompressedStream::ZlibState::ZlibState(IOStream& stream, int32_t mode)
    : m_allocator(), m_buffer(nullptr), m_stream(&stream), m_mode(mode)
{
    std::memset(&m_zstream, 0, sizeof(m_zstream));
}

void CompressedStream::ZlibState::Fail(const char* message, int32_t line)
{
    m_failed = true;
    Report(message, m_zstream.msg, line);
}

bool CompressedStream::ZlibState::Flush(int32_t count, int32_t line)
{
    if (count <= 0)
        return true;
    if (m_stream->Write(m_buffer, count) == count)
        return true;
    m_failed = true;
    Report("CompressedStream - the inner stream took fewer bytes than it was given", nullptr, line);
    return false;
}

CompressedStream::ZlibStateHolder::ZlibStateHolder() noexcept
    : m_allocator(AllocatorCore::Instance()), m_state(nullptr)
{
}

CompressedStream::ZlibStateHolder::ZlibStateHolder(AllocatorCore* core, ZlibState* state) noexcept
    : m_allocator(core), m_state(state)
{
}

CompressedStream::ZlibStateHolder::ZlibStateHolder(ZlibStateHolder&& other) noexcept
    : m_allocator(other.m_allocator), m_state(other.m_state)
{
    other.m_state = nullptr;
}

CompressedStream::ZlibStateHolder CompressedStream::ZlibStateHolder::Create(IOStream& inner, int32_t mode,
                                                                            AllocatorCore* core)
{
    void* memory = core->Allocate(sizeof(ZlibState));
    ZlibState* state = memory != nullptr ? new (memory) ZlibState(inner, mode) : nullptr;
    return ZlibStateHolder(core, state);
}

CompressedStream::ZlibStateHolder&
CompressedStream::ZlibStateHolder::operator=(ZlibStateHolder&& other) noexcept
{
    if (&other == this)
        return *this;
    ZlibState* taken = other.m_state;
    other.m_state = nullptr;
    Destroy(m_allocator, m_state);
    m_state = taken;
    m_allocator = other.m_allocator;
    return *this;
}

CompressedStream::ZlibStateHolder::~ZlibStateHolder()
{
    Destroy(m_allocator, m_state);
}

void CompressedStream::ZlibStateHolder::Destroy(AllocatorCore* core, ZlibState* state) noexcept
{
    if (state == nullptr)
        return;
    if (state->m_buffer != nullptr)
        state->m_allocator.deallocate(state->m_buffer, BUFFER_SIZE);
    state->~ZlibState();
    core->Deallocate(state);
}

CompressedStream::CompressedStream(IOStream& inner, int32_t mode)
    : m_mode(mode == COMPRESS ? COMPRESS : DECOMPRESS), m_state()
{
    m_state = ZlibStateHolder::Create(inner, m_mode);
    if (!m_state)
    {
        Report("CompressedStream - out of memory", nullptr, __LINE__);
        return;
    }
    ZlibState& state = *m_state;
    state.m_buffer = static_cast<uint8_t*>(state.m_allocator.GetCore()->Allocate(BUFFER_SIZE));
    if (state.m_buffer == nullptr)
    {
        state.Fail("CompressedStream - out of memory", __LINE__);
        return;
    }
    std::memset(state.m_buffer, 0, BUFFER_SIZE);
    // A zero state record makes zlib use its own memory functions.
    int result;
    if (m_mode == COMPRESS)
        result = deflateInit2(&state.m_zstream, COMPRESSION_LEVEL, Z_DEFLATED, WINDOW_BITS, MEMORY_LEVEL,
                              Z_DEFAULT_STRATEGY);
    else
        result = inflateInit2(&state.m_zstream, WINDOW_BITS);
    if (result != Z_OK)
    {
        state.Fail(m_mode == COMPRESS ? "CompressedStream - cannot start the compressor"
                                      : "CompressedStream - cannot start the decompressor",
                   __LINE__);
        return;
    }
    state.m_started = true;
}

CompressedStream::~CompressedStream()
{
    if (!m_state)
        return;
    if (m_mode == COMPRESS)
        Finish();
    if (m_state->m_started)
    {
        if (m_mode == COMPRESS)
            deflateEnd(&m_state->m_zstream);
        else
            inflateEnd(&m_state->m_zstream);
    }
}

int32_t CompressedStream::Read(void* buffer, int32_t count)
{
    VARN_CHECK_TEXT(m_mode == DECOMPRESS, "mode == DECOMPRESS", READ_CHECK_LINE);
    if (count <= 0 || !m_state || m_state->m_failed || m_state->m_ended)
        return 0;
    ZlibState& state = *m_state;
    z_stream& zlib = state.m_zstream;
    zlib.next_out = static_cast<Bytef*>(buffer);
    zlib.avail_out = static_cast<uInt>(count);
    for (;;)
    {
        if (zlib.avail_in == 0)
        {
            const int32_t got = state.m_stream->Read(state.m_buffer, BUFFER_SIZE);
            if (got <= 0)
            {
                // An inner stream that never held anything is an empty
                // compressed stream (a compressor that was never written to
                // writes nothing). One that stops inside the data is damaged.
                if (zlib.total_in == 0)
                {
                    state.m_ended = true;
                    break;
                }
                // Output zlib still holds comes out now; then the data must have ended.
                const int result = inflate(&zlib, Z_NO_FLUSH);
                if (result == Z_STREAM_END)
                    state.m_ended = true;
                else if (result != Z_OK && result != Z_BUF_ERROR)
                    state.Fail("CompressedStream - the compressed data is damaged", __LINE__);
                else if (zlib.avail_out != 0)
                    state.Fail("CompressedStream - the compressed data ends before the end of its stream",
                               __LINE__);
                break;
            }
            zlib.next_in = state.m_buffer;
            zlib.avail_in = static_cast<uInt>(got);
        }
        const int result = inflate(&zlib, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
        {
            state.m_ended = true;
            break;
        }
        if (result != Z_OK && result != Z_BUF_ERROR)
        {
            state.Fail("CompressedStream - the compressed data is damaged", __LINE__);
            break;
        }
        if (zlib.avail_out == 0)
            break;
        if (zlib.avail_in != 0)
        {
            // Room and input left, yet no progress: zlib cannot go on.
            state.Fail("CompressedStream - the compressed data is damaged", __LINE__);
            break;
        }
    }
    return count - static_cast<int32_t>(zlib.avail_out);
}

int32_t CompressedStream::Write(const void* buffer, int32_t count)
{
    VARN_CHECK_TEXT(m_mode == COMPRESS, "mode == COMPRESS", WRITE_CHECK_LINE);
    if (count <= 0 || !m_state || m_state->m_failed)
        return 0;
    ZlibState& state = *m_state;
    if (state.m_ended)
    {
        state.Fail("CompressedStream - write after the end of the compressed stream", __LINE__);
        return 0;
    }
    z_stream& zlib = state.m_zstream;
    state.m_outputSetUp = true;
    // zlib reads the caller's bytes in place.
    zlib.next_in = static_cast<Bytef*>(const_cast<void*>(buffer));
    zlib.avail_in = static_cast<uInt>(count);
    zlib.next_out = state.m_buffer;
    zlib.avail_out = BUFFER_SIZE;
    do
    {
        const int result = deflate(&zlib, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_BUF_ERROR)
        {
            state.Fail("CompressedStream - compression failed", __LINE__);
            return 0;
        }
        if (zlib.avail_out == 0)
        {
            if (!state.Flush(BUFFER_SIZE, __LINE__))
                return 0;
            zlib.next_out = state.m_buffer;
            zlib.avail_out = BUFFER_SIZE;
        }
        else if (zlib.avail_in != 0)
        {
            state.Fail("CompressedStream - compression failed", __LINE__);
            return 0;
        }
    } while (zlib.avail_in != 0);
    const bool flushed = state.Flush(BUFFER_SIZE - static_cast<int32_t>(zlib.avail_out), __LINE__);
    zlib.next_out = state.m_buffer;
    zlib.avail_out = BUFFER_SIZE;
    // The caller's pointer must not outlive the call inside zlib.
    zlib.next_in = nullptr;
    return flushed ? count : 0;
}

bool CompressedStream::Finish()
{
    if (!m_state)
        return false;
    ZlibState& state = *m_state;
    if (m_mode != COMPRESS)
        return !state.m_failed;
    if (state.m_ended)
        return !state.m_failed;
    state.m_ended = true;
    // Nothing was ever written: the inner stream stays empty (no header, no trailer).
    if (!state.m_outputSetUp || state.m_failed)
        return !state.m_failed;
    z_stream& zlib = state.m_zstream;
    for (;;)
    {
        zlib.next_out = state.m_buffer;
        zlib.avail_out = BUFFER_SIZE;
        const int result = deflate(&zlib, Z_FINISH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
        {
            state.Fail("CompressedStream - finishing the compressed stream failed", __LINE__);
            return false;
        }
        if (!state.Flush(BUFFER_SIZE - static_cast<int32_t>(zlib.avail_out), __LINE__))
            return false;
        if (result == Z_STREAM_END)
            return true;
        if (zlib.avail_out != 0)
        {
            // Room left and no end: zlib cannot go on.
            state.Fail("CompressedStream - finishing the compressed stream failed", __LINE__);
            return false;
        }
    }
}

bool CompressedStream::HasFailed() const noexcept
{
    return !m_state || m_state->m_failed;
}

int32_t CompressedStream::GetMode() const noexcept
{
    return m_mode;
}
} // namespace Varn
