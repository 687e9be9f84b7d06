#pragma once
// A binary min-heap of indices ordered by a cost table that the caller owns,
// with each queued index's heap slot recorded so that lowering an index's
// cost is one sift-up rather than a second entry. Every comparison is strict:
// equal keys never move an index, so of two indices with equal keys the one
// queued first comes out first unless a sift moved it.
#include "varn/base/Errors.h"
#include "varn/container/Vector.h"

#include <cstdint>
#include <utility>

namespace Varn
{
class IndexedPriorityQueue
{
public:
    // Holds indices 0 to maxIndex - 1 (slots are 1-based), keyed by keys[i].
    // The table must outlive the queue.
    IndexedPriorityQueue(const Vector<float>& keys, int32_t maxIndex)
        : m_keys(keys), m_heap(static_cast<size_t>(maxIndex) + 1, 0),
          m_positions(static_cast<size_t>(maxIndex) + 1, 0), m_maxIndex(maxIndex)
    {
    }

    // Empties the queue and makes it hold indices 0 to maxIndex - 1, keeping
    // its storage (a search run again and again allocates nothing here).
    void Reset(int32_t maxIndex)
    {
        m_heap.resize(static_cast<size_t>(maxIndex) + 1, 0);
        m_positions.resize(static_cast<size_t>(maxIndex) + 1, 0);
        m_size = 0;
        m_maxIndex = maxIndex;
    }

    bool empty() const { return m_size == 0; }
    int32_t size() const { return m_size; }

    // Queues an index that is not queued.
    void Insert(int32_t index)
    {
        VARN_CHECK(index >= 0 && index < m_maxIndex && m_size < m_maxIndex);
        ++m_size;
        m_heap[static_cast<size_t>(m_size)] = index;
        m_positions[static_cast<size_t>(index)] = m_size;
        SiftUp(m_size);
    }

    // Removes and returns the queued index of the smallest key.
    int32_t Pop()
    {
        Swap(1, m_size);
        ReorderDownwards(1, m_size - 1);
        return m_heap[static_cast<size_t>(m_size--)];
    }

    // Restores the heap after the key of a queued index decreased.
    void ChangePriority(int32_t index) { SiftUp(m_positions[static_cast<size_t>(index)]); }

    // Sifts the index at the slot down within the first heapSize slots; of
    // two children with equal keys the left one is taken.
    void ReorderDownwards(int32_t slot, int32_t heapSize)
    {
        while (2 * slot <= heapSize)
        {
            int32_t child = 2 * slot;
            if (child < heapSize && Key(child) > Key(child + 1))
                ++child;
            if (!(Key(slot) > Key(child)))
                break;
            Swap(slot, child);
            slot = child;
        }
    }

private:
    float Key(int32_t slot) const { return m_keys[static_cast<size_t>(m_heap[static_cast<size_t>(slot)])]; }

    void SiftUp(int32_t slot)
    {
        while (slot > 1 && Key(slot / 2) > Key(slot))
        {
            Swap(slot / 2, slot);
            slot /= 2;
        }
    }

    void Swap(int32_t a, int32_t b)
    {
        std::swap(m_heap[static_cast<size_t>(a)], m_heap[static_cast<size_t>(b)]);
        m_positions[static_cast<size_t>(m_heap[static_cast<size_t>(a)])] = a;
        m_positions[static_cast<size_t>(m_heap[static_cast<size_t>(b)])] = b;
    }

    const Vector<float>& m_keys;
    Vector<int32_t> m_heap;
    Vector<int32_t> m_positions;
    int32_t m_size = 0;
    int32_t m_maxIndex;
};
} // namespace Varn
