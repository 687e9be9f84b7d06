#pragma once
// The byte stream interfaces every engine input and output goes through.
//
// Counts, positions and sizes are 32-bit signed. Streams are reference
// counted; shared ones are held by IntrusivePtr. A stream is used by one
// thread at a time.
#include "varn/RefCounter.h"

#include <cstdint>

namespace Varn
{
class IOStream : public RefCounter
{
public:
    ~IOStream() override = default;
    // Bytes copied into buffer; fewer than count means the end was reached,
    // 0 that nothing more can be read.
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    // Bytes taken from buffer.
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
};

class SeekableStream : public IOStream
{
public:
    // origin: 0 from the start, 1 from the current position, 2 from the end.
    // Each stream says what it returns and how it counts from the end.
    virtual int32_t Seek(int32_t offset, int32_t origin) = 0;
    virtual int32_t Tell() = 0;
    virtual int32_t GetSize() = 0;
};

class File : public SeekableStream
{
public:
    virtual int32_t Flush() = 0;
};
} // namespace Varn
