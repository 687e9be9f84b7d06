#pragma once
// Stream utilities: copying between streams and big-endian values.
//
// The big-endian reads and writes store the most significant byte first,
// whatever the byte order of the machine. They move 2-, 4- and 8-byte
// integers (char16_t included) and floating-point values as their bit
// patterns. 1-byte values go through IOStream::Read/Write directly.
#include "varn/base/MemoryStream.h"
#include "varn/base/Streams.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Varn
{
// Copies up to count bytes from source to destination through a 256-byte
// buffer. Stops at the source's end, or at the first short write (logged
// "Error : CopyStream - read != wrote" when enable_logs is on). Returns the
// number of bytes read from the source.
int32_t CopyStream(IOStream& destination, IOStream& source, int32_t count);

namespace detail
{
// The byte-level forms behind the templates below. 2 bytes: two reads/writes
// of 1 byte; 4 and 8 bytes: one read/write of all bytes. True when every byte moved.
bool ReadBigEndian16(IOStream& source, uint16_t& value);
bool ReadBigEndian32(IOStream& source, uint32_t& value);
bool ReadBigEndian64(IOStream& source, uint64_t& value);
bool WriteBigEndian16(IOStream& destination, uint16_t value);
bool WriteBigEndian32(IOStream& destination, uint32_t value);
bool WriteBigEndian64(IOStream& destination, uint64_t value);

template <class T>
using EnableBigEndian = std::enable_if_t<(std::is_integral<T>::value || std::is_floating_point<T>::value) &&
                                             (sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8),
                                         bool>;

template <std::size_t N>
struct BigEndianBits;
template <>
struct BigEndianBits<2>
{
    using Type = uint16_t;
};
template <>
struct BigEndianBits<4>
{
    using Type = uint32_t;
};
template <>
struct BigEndianBits<8>
{
    using Type = uint64_t;
};
} // namespace detail

// Reads a value stored most significant byte first. False on a short read;
// the value is then unspecified and the caller treats the read as failed.
template <class T, detail::EnableBigEndian<T> = true>
bool ReadBigEndian(IOStream& source, T& value)
{
    typename detail::BigEndianBits<sizeof(T)>::Type bits = 0;
    bool complete;
    if constexpr (sizeof(T) == 2)
        complete = detail::ReadBigEndian16(source, bits);
    else if constexpr (sizeof(T) == 4)
        complete = detail::ReadBigEndian32(source, bits);
    else
        complete = detail::ReadBigEndian64(source, bits);
    std::memcpy(&value, &bits, sizeof(T));
    return complete;
}

// Writes a value most significant byte first. False when a write fell short.
template <class T, detail::EnableBigEndian<T> = true>
bool WriteBigEndian(IOStream& destination, T value)
{
    typename detail::BigEndianBits<sizeof(T)>::Type bits;
    std::memcpy(&bits, &value, sizeof(T));
    if constexpr (sizeof(T) == 2)
        return detail::WriteBigEndian16(destination, bits);
    else if constexpr (sizeof(T) == 4)
        return detail::WriteBigEndian32(destination, bits);
    else
        return detail::WriteBigEndian64(destination, bits);
}
} // namespace Varn
