#include "varn/base/CompressedStream.h"

#include "varn/base/Errors.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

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

struct CompressedStream::State
{
    // Compressed bytes pass through this one buffer in both directions.
    uint8_t* buffer = nullptr;
    IOStream* inner = nullptr;
    z_stream zlib;
    int32_t mode = COMPRESS;
    bool started = false;     // the zlib stream was initialised
    bool outputSetUp = false; // compress: a write with bytes happened
    bool ended = false;       // compress: finished; decompress: the zlib stream ended
    bool failed = false;

    State() { std::memset(&zlib, 0, sizeof(zlib)); }
    ~State() { AllocatorCore::Instance()->Deallocate(buffer); }

    void Fail(const char* message, int32_t line)
    {
        failed = true;
        Report(message, zlib.msg, line);
    }

    // Hands `count` bytes of the buffer to the inner stream; false (reported)
    // when it took fewer.
    bool Flush(int32_t count, int32_t line)
    {
        if (count <= 0)
            return true;
        if (inner->Write(buffer, count) == count)
            return true;
        failed = true;
        Report("CompressedStream - the inner stream took fewer bytes than it was given", nullptr, line);
        return false;
    }
};

CompressedStream::CompressedStream(IOStream& inner, int32_t mode)
    : m_mode(mode == COMPRESS ? COMPRESS : DECOMPRESS), m_state(MakeUnique<State>())
{
    if (!m_state)
    {
        Report("CompressedStream - out of memory", nullptr, __LINE__);
        return;
    }
    State& state = *m_state;
    state.inner = &inner;
    state.mode = m_mode;
    state.buffer = static_cast<uint8_t*>(AllocatorCore::Instance()->Allocate(BUFFER_SIZE));
    if (state.buffer == nullptr)
    {
        state.Fail("CompressedStream - out of memory", __LINE__);
        return;
    }
    std::memset(state.buffer, 0, BUFFER_SIZE);
    // A zero state record makes zlib use its own memory functions.
    int result;
    if (m_mode == COMPRESS)
        result = deflateInit2(&state.zlib, COMPRESSION_LEVEL, Z_DEFLATED, WINDOW_BITS, MEMORY_LEVEL,
                              Z_DEFAULT_STRATEGY);
    else
        result = inflateInit2(&state.zlib, WINDOW_BITS);
    if (result != Z_OK)
    {
        state.Fail(m_mode == COMPRESS ? "CompressedStream - cannot start the compressor"
                                      : "CompressedStream - cannot start the decompressor",
                   __LINE__);
        return;
    }
    state.started = true;
}

CompressedStream::~CompressedStream()
{
    if (!m_state)
        return;
    if (m_mode == COMPRESS)
        Finish();
    if (m_state->started)
    {
        if (m_mode == COMPRESS)
            deflateEnd(&m_state->zlib);
        else
            inflateEnd(&m_state->zlib);
    }
}

int32_t CompressedStream::Read(void* buffer, int32_t count)
{
    VARN_CHECK_TEXT(m_mode == DECOMPRESS, "mode == DECOMPRESS", READ_CHECK_LINE);
    if (count <= 0 || !m_state || m_state->failed || m_state->ended)
        return 0;
    State& state = *m_state;
    z_stream& zlib = state.zlib;
    zlib.next_out = static_cast<Bytef*>(buffer);
    zlib.avail_out = static_cast<uInt>(count);
    for (;;)
    {
        if (zlib.avail_in == 0)
        {
            const int32_t got = state.inner->Read(state.buffer, BUFFER_SIZE);
            if (got <= 0)
            {
                // An inner stream that never held anything is an empty
                // compressed stream (a compressor that was never written to
                // writes nothing). One that stops inside the data is damaged.
                if (zlib.total_in == 0)
                {
                    state.ended = true;
                    break;
                }
                // Output zlib still holds comes out now; then the data must have ended.
                const int result = inflate(&zlib, Z_NO_FLUSH);
                if (result == Z_STREAM_END)
                    state.ended = true;
                else if (result != Z_OK && result != Z_BUF_ERROR)
                    state.Fail("CompressedStream - the compressed data is damaged", __LINE__);
                else if (zlib.avail_out != 0)
                    state.Fail("CompressedStream - the compressed data ends before the end of its stream",
                               __LINE__);
                break;
            }
            zlib.next_in = state.buffer;
            zlib.avail_in = static_cast<uInt>(got);
        }
        const int result = inflate(&zlib, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
        {
            state.ended = true;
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
    if (count <= 0 || !m_state || m_state->failed)
        return 0;
    State& state = *m_state;
    if (state.ended)
    {
        state.Fail("CompressedStream - write after the end of the compressed stream", __LINE__);
        return 0;
    }
    z_stream& zlib = state.zlib;
    state.outputSetUp = true;
    // zlib reads the caller's bytes in place.
    zlib.next_in = static_cast<Bytef*>(const_cast<void*>(buffer));
    zlib.avail_in = static_cast<uInt>(count);
    zlib.next_out = state.buffer;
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
            zlib.next_out = state.buffer;
            zlib.avail_out = BUFFER_SIZE;
        }
        else if (zlib.avail_in != 0)
        {
            state.Fail("CompressedStream - compression failed", __LINE__);
            return 0;
        }
    } while (zlib.avail_in != 0);
    const bool flushed = state.Flush(BUFFER_SIZE - static_cast<int32_t>(zlib.avail_out), __LINE__);
    zlib.next_out = state.buffer;
    zlib.avail_out = BUFFER_SIZE;
    // The caller's pointer must not outlive the call inside zlib.
    zlib.next_in = nullptr;
    return flushed ? count : 0;
}

bool CompressedStream::Finish()
{
    if (!m_state)
        return false;
    State& state = *m_state;
    if (m_mode != COMPRESS)
        return !state.failed;
    if (state.ended)
        return !state.failed;
    state.ended = true;
    // Nothing was ever written: the inner stream stays empty (no header, no trailer).
    if (!state.outputSetUp || state.failed)
        return !state.failed;
    z_stream& zlib = state.zlib;
    for (;;)
    {
        zlib.next_out = state.buffer;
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
    return !m_state || m_state->failed;
}

int32_t CompressedStream::GetMode() const noexcept
{
    return m_mode;
}
} // namespace Varn
