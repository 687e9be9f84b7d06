#include "varn/base/StreamUtils.h"

#include "varn/base/Errors.h"

namespace Varn
{
namespace
{
constexpr int32_t COPY_BUFFER_SIZE = 256;
// Where the short-write report of CopyStream has always pointed; log readers match it.
constexpr const char* COPY_REPORT_SOURCE = "kal/varn/base/StreamUtils";
constexpr int32_t COPY_REPORT_LINE = 21;
} // namespace

int32_t CopyStream(IOStream& destination, IOStream& source, int32_t count)
{
    uint8_t buffer[COPY_BUFFER_SIZE];
    int32_t remaining = count;
    int32_t total = 0;
    while (remaining > 0)
    {
        const int32_t read = source.Read(buffer, remaining < COPY_BUFFER_SIZE ? remaining : COPY_BUFFER_SIZE);
        if (read <= 0)
            break;
        const int32_t written = destination.Write(buffer, read);
        remaining -= read;
        total += read;
        if (written != read)
        {
            if (enable_logs)
                Log("Error : CopyStream - read != wrote", COPY_REPORT_SOURCE, COPY_REPORT_LINE);
            break;
        }
    }
    return total;
}

namespace detail
{
bool ReadBigEndian16(IOStream& source, uint16_t& value)
{
    uint8_t high = 0;
    uint8_t low = 0;
    // Two separate 1-byte reads: both are made even when the first comes up short.
    const bool highRead = source.Read(&high, 1) == 1;
    const bool lowRead = source.Read(&low, 1) == 1;
    value = static_cast<uint16_t>((high << 8) | low);
    return highRead && lowRead;
}

bool ReadBigEndian32(IOStream& source, uint32_t& value)
{
    uint8_t bytes[4] = {};
    const bool complete = source.Read(bytes, 4) == 4;
    value = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    return complete;
}

bool ReadBigEndian64(IOStream& source, uint64_t& value)
{
    uint8_t bytes[8] = {};
    const bool complete = source.Read(bytes, 8) == 8;
    value = 0;
    for (uint8_t byte : bytes)
        value = (value << 8) | byte;
    return complete;
}

bool WriteBigEndian16(IOStream& destination, uint16_t value)
{
    const uint8_t high = static_cast<uint8_t>(value >> 8);
    const uint8_t low = static_cast<uint8_t>(value);
    const bool highWritten = destination.Write(&high, 1) == 1;
    const bool lowWritten = destination.Write(&low, 1) == 1;
    return highWritten && lowWritten;
}

bool WriteBigEndian32(IOStream& destination, uint32_t value)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return destination.Write(bytes, 4) == 4;
}

bool WriteBigEndian64(IOStream& destination, uint64_t value)
{
    uint8_t bytes[8];
    for (int i = 7; i >= 0; --i)
    {
        bytes[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
    return destination.Write(bytes, 8) == 8;
}
} // namespace detail
} // namespace Varn
