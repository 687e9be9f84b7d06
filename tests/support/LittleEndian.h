#pragma once
// Little-endian numbers appended to the bytes of files the tests and the
// sample-data tools make.
#include <cstdint>
#include <string>

namespace VarnTest
{
inline void PutU16(std::string& out, uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

inline void PutU32(std::string& out, uint32_t value)
{
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}
} // namespace VarnTest
