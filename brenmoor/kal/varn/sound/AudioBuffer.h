#pragma once
// Decoded sample data in memory: a whole cached sound, or one of the two
// buffers a streamed source plays through.
#include <cstdint>
#include <memory>

#include "varn/base/Streams.h"
#include "varn/sound/AudioTypes.h"

namespace Varn
{
class AudioBuffer
{
public:
    // Empty, with room for capacity bytes; the memory never moves afterwards,
    // so a loader may fill it from another thread.
    AudioBuffer(const AudioFormat& format, uint32_t capacity);
    virtual ~AudioBuffer();
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    // Reads from the stream into the room left; the bytes read. The size
    // counts them even when the stream only promised them (a loader stream
    // delivers later).
    int32_t Fill(SeekableStream& stream);
    // Counts up to n more bytes as filled, never beyond the capacity.
    void MarkFilled(uint32_t n);
    // No bytes held; the room stays.
    void Clear() { m_size = 0; }

    const AudioFormat& GetFormat() const { return m_format; }
    uint8_t* GetData() { return m_data.get(); }
    const uint8_t* GetData() const { return m_data.get(); }
    uint32_t GetSize() const { return m_size; }
    uint32_t GetCapacity() const { return m_capacity; }
    bool IsFull() const { return m_size == m_capacity; }

private:
    AudioFormat m_format;
    std::unique_ptr<uint8_t[]> m_data;
    uint32_t m_size;
    uint32_t m_capacity;
};
} // namespace Varn
