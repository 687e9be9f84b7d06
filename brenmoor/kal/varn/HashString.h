#pragma once
// The one 32-bit name hash of the engine: type ids, field names, resource,
// script, sound, GUI, message and entity names. The values are stored in data
// files and compared across the program, so they must never change.
//
// FNV-1a (32 bits) over the bytes before the terminating zero, each byte
// widened as a signed 8-bit value: 7-bit texts hash as standard FNV-1a, texts
// with bytes of 0x80 and above do not.
#include <cstdint>

constexpr uint32_t HashString(const char* text) noexcept
{
    uint32_t hash = 0x811C9DC5u;
    for (; *text != 0; ++text)
    {
        hash ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*text)));
        hash *= 0x01000193u;
    }
    return hash;
}

// The hash of the text's first n characters (UTF-8 code points, not bytes);
// an n beyond the text's length hashes the whole text.
uint32_t HashString(const char* text, uint64_t n);

namespace Varn
{
using ::HashString;

// The hash of the empty text, which like 0 marks an empty name.
constexpr uint32_t EMPTY_STRING_HASH = ::HashString("");
} // namespace Varn
