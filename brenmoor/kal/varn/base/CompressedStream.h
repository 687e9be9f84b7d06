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
#include "varn/RefCounter.h"
#include "varn/UniquePtr.h"
#include "varn/base/Streams.h"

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

private:
    struct State;
    int32_t m_mode;
    // Null only when no memory was left for it (the stream then has failed).
    UniquePtr<State> m_state;
};
} // namespace Varn
