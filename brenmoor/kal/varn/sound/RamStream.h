#pragma once
// Streams over a known number of bytes whose reads go through one hook:
// RamStream copies from memory, the audio loader's stream turns reads into
// load requests.
#include <cstdint>
#include <memory>

#include "varn/base/Streams.h"

namespace Varn
{
class VirtualStream : public SeekableStream
{
public:
    // min(count, size - position) bytes through ReadAt; the position moves on by them.
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    // Origin 0 from the start, 1 from the position, 2 from the end; the
    // position stays within [0, size]. Other origins change nothing.
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t Tell() override { return m_position; }
    int32_t GetSize() override { return m_size; }

    // count bytes from the position, which does not move.
    virtual int32_t ReadAt(void* buffer, int32_t count) = 0;

protected:
    VirtualStream() : m_position(0), m_size(0) {}

    int32_t m_position;
    int32_t m_size;
};

class RamStream : public VirtualStream
{
public:
    // A copy of the whole source, read from its start.
    explicit RamStream(SeekableStream& source);

    int32_t ReadAt(void* buffer, int32_t count) override;

private:
    std::unique_ptr<uint8_t[]> m_data;
};
} // namespace Varn
