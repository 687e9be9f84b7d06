#pragma once
// A world's mailbox for bulk events: 256 numbered channels, each a growable
// byte buffer that producers append fixed-size records to and consumers read
// as a whole. The record layout of a channel is a contract between its
// producers and consumers; the event manager only moves bytes.
//
// Each channel has one lock word that lets in one writer or any number of
// readers; waits are busy spins, so locks are held only for the copy of one
// batch. Any thread may call any operation. A channel number is reduced to its
// low 8 bits by every operation.
#include "varn/RefCounter.h"
#include "varn/container/Vector.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace Varn
{
class EventManager : public RefCounter
{
public:
    static constexpr uint32_t CHANNEL_COUNT = 256;
    // The lock word while a writer is inside; the low 16 bits count readers.
    static constexpr uint32_t WRITER_LOCK = 0x10000;

    struct Channel
    {
        // 16-byte aligned; the two words just before it hold the capacity
        // and the address to free. Null until the first growth.
        uint8_t* data = nullptr;
        std::atomic<uint32_t> lock{0};
        uint64_t capacity = 0;
        uint64_t size = 0;
    };

    EventManager();
    ~EventManager() override;
    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    // Takes the channel's write lock (kept until EndWrite), reserves n bytes
    // at the end of the channel and returns where the caller writes them.
    void* BeginWrite(uint32_t channel, uint64_t bytes);
    void EndWrite(uint32_t channel);
    // Takes a read reference (kept until EndRead) and returns the channel's
    // first byte (null when it never received data) and its size in bytes.
    const void* BeginRead(uint32_t channel, uint64_t& bytes);
    void EndRead(uint32_t channel);
    // Empties the channel; its buffer stays allocated.
    void Clear(uint32_t channel);
    // Appends count records of 12 bytes each in one write.
    void Write12(uint32_t channel, const void* records, uint32_t count);

    // Bytes allocated and in use; read without the lock (for tests and statistics).
    uint64_t GetCapacity(uint32_t channel) const { return m_channels[channel & 0xFF].capacity; }
    uint64_t GetSize(uint32_t channel) const { return m_channels[channel & 0xFF].size; }

private:
    Vector<Channel> m_channels;
};

// Hands each whole record of the channel to the callable, in the order they
// were written, under the channel's read reference; a trailing partial
// record is left out. Each record is copied out first: a channel's buffer
// promises no alignment beyond its start.
template <class Record, class Callable>
void ForEachEventRecord(EventManager& events, uint32_t channel, Callable&& callable)
{
    uint64_t bytes = 0;
    const uint8_t* data = static_cast<const uint8_t*>(events.BeginRead(channel, bytes));
    for (uint64_t at = 0; data != nullptr && at + sizeof(Record) <= bytes; at += sizeof(Record))
    {
        Record record;
        std::memcpy(&record, data + at, sizeof(Record));
        callable(record);
    }
    events.EndRead(channel);
}
} // namespace Varn
