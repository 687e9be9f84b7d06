#pragma once
// Unsigned little-endian integers read from a byte buffer, whatever the
// host's byte order and alignment: the file formats the engine reads (zip,
// WAV, graph files, pad reports) store their numbers this way.
#include <cstdint>

namespace Varn
{
inline uint16_t LoadLe16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline uint32_t LoadLe32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}
} // namespace Varn
