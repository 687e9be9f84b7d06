// The decompressor on arbitrary bytes, and a compress-decompress round trip
// of the same bytes.
#include "FuzzSupport.h"
#include "varn/base/CompressedStream.h"

#include <cstring>

namespace
{
// Enough to see through any header and several buffers, little enough that a
// small input that inflates hugely cannot stall the run.
constexpr int32_t MAX_INFLATED = 1 << 20;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Read sizes vary with the first byte, so the buffer edges move.
    const int32_t chunk = size > 0 ? 1 + data[0] * 97 : 1;
    static uint8_t buffer[1 + 255 * 97];
    {
        Varn::MemoryStream inner;
        if (!VarnFuzz::Fill(inner, data, size))
            return 0;
        Varn::CompressedStream reader(inner, Varn::CompressedStream::DECOMPRESS);
        int32_t total = 0;
        while (total < MAX_INFLATED)
        {
            const int32_t got = reader.Read(buffer, chunk);
            VarnFuzz::Require(got >= 0 && got <= chunk);
            if (got == 0)
                break;
            total += got;
        }
    }

    Varn::MemoryStream packed;
    {
        Varn::CompressedStream writer(packed, Varn::CompressedStream::COMPRESS);
        if (size > 0)
            VarnFuzz::Require(writer.Write(data, static_cast<int32_t>(size)) == static_cast<int32_t>(size));
        VarnFuzz::Require(writer.Finish());
    }
    packed.Seek(0, 0);
    Varn::CompressedStream reader(packed, Varn::CompressedStream::DECOMPRESS);
    size_t done = 0;
    for (;;)
    {
        const int32_t got = reader.Read(buffer, chunk);
        VarnFuzz::Require(got >= 0 && static_cast<size_t>(got) <= size - done);
        if (got == 0)
            break;
        VarnFuzz::Require(std::memcmp(buffer, data + done, static_cast<size_t>(got)) == 0);
        done += static_cast<size_t>(got);
    }
    // An empty compressor writes nothing, and nothing is no zlib stream.
    VarnFuzz::Require(done == size && (size == 0 || !reader.HasFailed()));
    return 0;
}
