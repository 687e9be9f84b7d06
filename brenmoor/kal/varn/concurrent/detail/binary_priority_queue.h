#pragma once
// A max-heap kept in one contiguous engine vector: the greatest element (by
// operator<) is the top. Equal elements come out in whatever order the heap
// gives. The storage grows as the engine vector grows.
#include "varn/container/Vector.h"

#include <cstddef>
#include <utility>

namespace boost
{
namespace concurrent
{
namespace detail
{
template <class T>
class binary_priority_queue
{
public:
    bool empty() const { return m_heap.empty(); }
    size_t size() const { return m_heap.size(); }
    T& top() { return m_heap.front(); }

    void push(T&& item)
    {
        // Sift up: an equal parent stays above the newcomer.
        m_heap.push_back(std::move(item));
        size_t at = m_heap.size() - 1;
        while (at > 0)
        {
            const size_t parent = (at - 1) / 2;
            if (!(m_heap[parent] < m_heap[at]))
                break;
            std::swap(m_heap[parent], m_heap[at]);
            at = parent;
        }
    }

    void pop()
    {
        // Swap the top with the last, drop it, then sift the new top down.
        std::swap(m_heap.front(), m_heap.back());
        m_heap.pop_back();
        const size_t size = m_heap.size();
        size_t at = 0;
        for (;;)
        {
            const size_t left = 2 * at + 1;
            if (left >= size)
                break;
            size_t child = left;
            if (left + 1 < size && m_heap[left] < m_heap[left + 1])
                child = left + 1;
            if (!(m_heap[at] < m_heap[child]))
                break;
            std::swap(m_heap[at], m_heap[child]);
            at = child;
        }
    }

private:
    Varn::Vector<T> m_heap;
};
} // namespace detail
} // namespace concurrent
} // namespace boost
