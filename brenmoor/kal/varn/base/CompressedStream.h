#pragma once
// A one-way stream in the zlib format (two-byte header, deflate data,
// Adler-32 trailer): in COMPRESS mode what is written is compressed into the
// inner stream; in DECOMPRESS mode reads deliver the decompressed contents of
// the inner stream. Not seekable.
//
// The inner stream is neither owned nor closed here and must outlive this
// object. In COMPRESS mode the compressed data is complete only once the
// stream is finished (Finish, or the destructor).
//
// Errors of the data or of the inner stream (a corrupt or truncated zlib
// stream, a short write of the inner stream, a failed zlib start) are logged,
// end the operation with a short result, and leave HasFailed() true; every
// later Read/Write then returns 0. Reading from a compressor or writing to a
// decompressor is a failed check.
#include "varn/Allocator.h"
#include "varn/RefCounter.h"
#include "varn/base/Streams.h"

#include <zlib.h>

#include <cstdint>

namespace Varn
{
class CompressedStream : public IOStream
{
public:
    static constexpr int32_t COMPRESS = 0;
    static constexpr int32_t DECOMPRESS = 1;
    // The size of the one buffer compressed bytes move through.
    static constexpr int32_t BUFFER_SIZE = 0x8000;

    // mode COMPRESS (0) starts a compressor; any other mode a decompressor.
    CompressedStream(IOStream& inner, int32_t mode);
    CompressedStream(const CompressedStream&) = delete;
    CompressedStream& operator=(const CompressedStream&) = delete;
    // Finishes a compressor that was not finished yet, then ends the zlib stream.
    ~CompressedStream() override;

    // DECOMPRESS only. The number of decompressed bytes delivered: count, or
    // fewer once the zlib stream or the inner stream has ended (0 after the
    // end), or on an error (logged; HasFailed() then true).
    int32_t Read(void* buffer, int32_t count) override;
    // COMPRESS only. Returns count, or fewer when the inner stream took less
    // than it was given or zlib failed (logged; HasFailed() then true).
    int32_t Write(const void* buffer, int32_t count) override;

    // COMPRESS: writes the end of the zlib stream to the inner stream now
    // (nothing at all when nothing was ever written). Later writes fail.
    // True when every byte reached the inner stream and nothing failed before.
    // DECOMPRESS: nothing to do; returns !HasFailed().
    bool Finish();

    // True after any error reported by a Read, Write or Finish (or a failed start).
    bool HasFailed() const noexcept;
    int32_t GetMode() const noexcept;

    // The working state of one stream, allocated apart from the stream.
    struct ZlibState
    {
        // Frees m_buffer.
        StlAllocatorProxy<uint8_t> m_allocator;
        // Compressed bytes pass through this one buffer of BUFFER_SIZE bytes
        // in both directions; null until the stream's constructor puts one in.
        uint8_t* m_buffer;
        // Not owned.
        IOStream* m_stream;
        z_stream m_zstream;
        int32_t m_mode;
        bool m_started = false;     // the zlib stream was initialised
        bool m_outputSetUp = false; // compress: a write with bytes happened
        bool m_ended = false;       // compress: finished; decompress: the zlib stream ended
        bool m_failed = false;

        ZlibState(IOStream& stream, int32_t mode);
        void Fail(const char* message, int32_t line);
        // Hands `count` bytes of the buffer to the inner stream; false
        // (reported) when it took fewer.
        bool Flush(int32_t count, int32_t line);
    };

    // The owning pointer to a stream's state: the state record goes back to
    // the allocator core it came from, its buffer through the state's own
    // allocator. zlib is not ended here: the stream does that first.
    class ZlibStateHolder
    {
    public:
        // No state; the default allocator core.
        ZlibStateHolder() noexcept;
        // A new state for the inner stream on the given core; the holder has
        // no state when the core gives no memory.
        static ZlibStateHolder Create(IOStream& inner, int32_t mode,
                                      AllocatorCore* core = AllocatorCore::Instance());
        // Takes the other's core and state; the other keeps its core, without a state.
        ZlibStateHolder(ZlibStateHolder&& other) noexcept;
        ZlibStateHolder(const ZlibStateHolder&) = delete;
        ZlibStateHolder& operator=(const ZlibStateHolder&) = delete;
        // Takes the other's state (the other is left without one, on its own
        // core) after freeing this holder's previous state through the core
        // it came from; then uses the other's core. Nothing happens on self-assignment.
        ZlibStateHolder& operator=(ZlibStateHolder&& other) noexcept;
        ~ZlibStateHolder();

        ZlibState* Get() const noexcept { return m_state; }
        ZlibState* operator->() const noexcept { return m_state; }
        ZlibState& operator*() const noexcept { return *m_state; }
        explicit operator bool() const noexcept { return m_state != nullptr; }
        AllocatorCore* GetAllocator() const noexcept { return m_allocator; }

    private:
        ZlibStateHolder(AllocatorCore* core, ZlibState* state) noexcept;
        static void Destroy(AllocatorCore* core, ZlibState* state) noexcept;

        AllocatorCore* m_allocator;
        ZlibState* m_state;
    };

private:
    int32_t m_mode;
    // Without a state only when no memory was left for it (the stream then has failed).
    ZlibStateHolder m_state;
};
} // namespace Varn
