#pragma once
// The stream that takes every byte and gives none: writes of n bytes report
// n written and reads of n bytes report n read, touching no buffer; seeking,
// the position and the size are all 0. Writers that must write somewhere but
// whose output nobody wants write to the one process-wide instance.
#include "varn/base/Streams.h"

#include <cstdint>

namespace Varn
{
class NullStream : public SeekableStream
{
public:
    int32_t Read(void*, int32_t count) override { return count; }
    int32_t Write(const void*, int32_t count) override { return count; }
    int32_t Seek(int32_t, int32_t) override { return 0; }
    int32_t Tell() override { return 0; }
    int32_t GetSize() override { return 0; }

    // The process-wide instance; it holds a reference to itself until exit,
    // so holders may share it through IntrusivePtr.
    static NullStream& Instance();
};
} // namespace Varn
