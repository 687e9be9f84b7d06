#pragma once
// A fixed ring of N slots holding at most N - 1 entries, pushed and popped
// without locks from any number of threads.
//
// Each slot carries a sequence number that says whether it is free for the
// writer of a given turn or filled for the reader of that turn (a bounded
// multi-producer, multi-consumer queue). The audio sources pass buffer
// indices between the game thread, the voice thread and the loader thread
// through such rings, and two of those threads may push onto the same ring
// at once. Positions are 64-bit, so they never wrap in the life of a process.
#include <atomic>
#include <cstdint>

namespace Varn
{
template <class T, uint32_t N>
class LockFreeRingBuffer
{
    static_assert(N >= 2, "a ring holds N - 1 entries");

public:
    LockFreeRingBuffer() noexcept
    {
        for (uint32_t i = 0; i < N; ++i)
            m_slots[i].sequence.store(i, std::memory_order_relaxed);
    }
    LockFreeRingBuffer(const LockFreeRingBuffer&) = delete;
    LockFreeRingBuffer& operator=(const LockFreeRingBuffer&) = delete;

    // False, and nothing stored, when the ring already holds N - 1 entries.
    bool Push(const T& value) noexcept
    {
        uint64_t position = m_write.load(std::memory_order_relaxed);
        for (;;)
        {
            Slot& slot = m_slots[position % N];
            const uint64_t sequence = slot.sequence.load(std::memory_order_acquire);
            const int64_t turn = static_cast<int64_t>(sequence - position);
            if (turn == 0)
            {
                // A stale read position only makes the ring look fuller.
                if (position - m_read.load(std::memory_order_acquire) >= N - 1)
                    return false;
                if (m_write.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                {
                    slot.value = value;
                    slot.sequence.store(position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (turn < 0)
                return false;
            else
                position = m_write.load(std::memory_order_relaxed);
        }
    }

    // The oldest entry; false when the ring is empty.
    bool Pop(T& out) noexcept
    {
        uint64_t position = m_read.load(std::memory_order_relaxed);
        for (;;)
        {
            Slot& slot = m_slots[position % N];
            const uint64_t sequence = slot.sequence.load(std::memory_order_acquire);
            const int64_t turn = static_cast<int64_t>(sequence - (position + 1));
            if (turn == 0)
            {
                if (m_read.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                {
                    out = slot.value;
                    slot.sequence.store(position + N, std::memory_order_release);
                    return true;
                }
            }
            else if (turn < 0)
                return false;
            else
                position = m_read.load(std::memory_order_relaxed);
        }
    }

    // Entries pushed and not yet popped; exact when no other thread is busy
    // with the ring.
    uint32_t Count() const noexcept
    {
        const uint64_t read = m_read.load(std::memory_order_acquire);
        const uint64_t write = m_write.load(std::memory_order_acquire);
        return write > read ? static_cast<uint32_t>(write - read) : 0;
    }
    bool Empty() const noexcept { return Count() == 0; }

private:
    struct Slot
    {
        std::atomic<uint64_t> sequence{0};
        T value{};
    };

    Slot m_slots[N];
    std::atomic<uint64_t> m_write{0};
    std::atomic<uint64_t> m_read{0};
};
} // namespace Varn
