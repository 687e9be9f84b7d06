#include "varn/entity/EventManager.h"

#include "varn/Allocator.h"
#include "varn/base/Errors.h"

#include <cstring>

namespace Varn
{
namespace
{
// A buffer carries two words in front of it: its capacity and the address
// its block starts at (the one to free).
constexpr uint64_t HEADER_BYTES = 24;
constexpr uint32_t READER_MASK = 0xFFFF;

EventManager::Channel& ChannelOf(Vector<EventManager::Channel>& channels, uint32_t channel)
{
    return channels[channel & 0xFF];
}

void FreeBuffer(uint8_t* data)
{
    if (data == nullptr)
        return;
    void* block = reinterpret_cast<void**>(data)[-1];
    AllocatorCore::Instance()->Deallocate(block);
}

// Grows the buffer to hold at least needed bytes: 1.5 times the need, in
// single precision. False when no memory was to be had.
bool Grow(EventManager::Channel& channel, uint64_t needed)
{
    uint64_t capacity = static_cast<uint64_t>(static_cast<float>(needed) * 1.5f);
    if (capacity < needed)
        capacity = needed;
    void* block = AllocatorCore::Instance()->Allocate(capacity + HEADER_BYTES, 8);
    if (block == nullptr)
        return false;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    uint8_t* data = reinterpret_cast<uint8_t*>((start + 16 + 15) & ~uintptr_t(15));
    reinterpret_cast<uint64_t*>(data)[-2] = capacity;
    reinterpret_cast<void**>(data)[-1] = block;
    std::memset(data, 0, capacity);
    if (channel.data != nullptr)
        std::memcpy(data, channel.data, channel.capacity);
    FreeBuffer(channel.data);
    channel.data = data;
    channel.capacity = capacity;
    return true;
}

void LockForWriting(EventManager::Channel& channel)
{
    uint32_t expected = 0;
    while (!channel.lock.compare_exchange_weak(expected, EventManager::WRITER_LOCK))
        expected = 0;
}

void UnlockWriting(EventManager::Channel& channel)
{
    // Only the writer can have changed the word since it entered: readers
    // wait while the writer bit is set. Any other value is an unpaired call.
    uint32_t expected = EventManager::WRITER_LOCK;
    const bool wasLocked = channel.lock.compare_exchange_strong(expected, 0);
    VARN_CHECK(wasLocked);
}
} // namespace

EventManager::EventManager() : m_channels(CHANNEL_COUNT) {}

EventManager::~EventManager()
{
    for (Channel& channel : m_channels)
        FreeBuffer(channel.data);
}

void* EventManager::BeginWrite(uint32_t channel, uint64_t bytes)
{
    Channel& target = ChannelOf(m_channels, channel);
    LockForWriting(target);
    if (target.size + bytes > target.capacity && !Grow(target, target.size + bytes))
    {
        ReportFailedCheck("event channel growth", VARN_SOURCE, __LINE__);
        return nullptr;
    }
    uint8_t* place = target.data + target.size;
    target.size += bytes;
    return place;
}

void EventManager::EndWrite(uint32_t channel)
{
    UnlockWriting(ChannelOf(m_channels, channel));
}

const void* EventManager::BeginRead(uint32_t channel, uint64_t& bytes)
{
    Channel& source = ChannelOf(m_channels, channel);
    for (;;)
    {
        // Succeeds only while the writer bit is clear: the expected value is
        // the reader count alone.
        uint32_t readers = source.lock.load() & READER_MASK;
        if (source.lock.compare_exchange_weak(readers, (readers + 1) & READER_MASK))
            break;
    }
    bytes = source.size;
    return source.data;
}

void EventManager::EndRead(uint32_t channel)
{
    Channel& source = ChannelOf(m_channels, channel);
    for (;;)
    {
        uint32_t readers = source.lock.load() & READER_MASK;
        if (source.lock.compare_exchange_weak(readers, (readers - 1) & READER_MASK))
            break;
    }
}

void EventManager::Clear(uint32_t channel)
{
    Channel& target = ChannelOf(m_channels, channel);
    BeginWrite(channel, 0);
    target.size = 0;
    UnlockWriting(target);
}

void EventManager::Write12(uint32_t channel, const void* records, uint32_t count)
{
    const uint64_t bytes = uint64_t(count) * 12;
    void* place = BeginWrite(channel, bytes);
    if (place != nullptr && bytes != 0)
        std::memcpy(place, records, bytes);
    EndWrite(channel);
}
} // namespace Varn
