#pragma once
// A closable queue shared by threads: producers push, consumers pull.
//
// The order of service is that of the underlying container (a heap for the
// task pool: the most urgent item first). Closing refuses further pushes but
// never discards what is queued: pulls keep handing out items until the
// container is empty, and only then report closed.
//
// The container needs empty(), push(value&&), top() (a reference that may be
// moved from) and pop().
#include <boost/thread/concurrent_queues/queue_op_status.hpp>
#include <boost/throw_exception.hpp>

#include <condition_variable>
#include <mutex>
#include <utility>

namespace boost
{
namespace concurrent
{
namespace detail
{
template <class ValueType, class Queue>
class std_sync_queue_base
{
public:
    typedef ValueType value_type;
    typedef Queue underlying_queue_type;

    std_sync_queue_base() : m_closed(false) {}

    std_sync_queue_base(const std_sync_queue_base&) = delete;
    std_sync_queue_base& operator=(const std_sync_queue_base&) = delete;

    // Takes the item over. Throws sync_queue_is_closed once the queue is
    // closed; the item is then destroyed with the caller's reference.
    void push(value_type&& item)
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            throw_if_closed(lock);
            m_data.push(std::move(item));
        }
        m_notEmpty.notify_one();
    }

    // Takes the item over, closed or not. For the consumers' own follow-up
    // work while they empty a closed queue: the pushing consumer is still
    // pulling, so the item runs before the queue reports closed.
    void push_while_draining(value_type&& item)
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_data.push(std::move(item));
        }
        m_notEmpty.notify_one();
    }

    // Waits for an item. Returns closed only when the queue is closed and
    // empty.
    queue_op_status wait_pull(value_type& out)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_data.empty())
        {
            if (m_closed)
                return queue_op_status::closed;
            m_notEmpty.wait(lock);
        }
        pull(out);
        return queue_op_status::success;
    }

    // Never waits: success with an item, else closed or empty.
    queue_op_status try_pull(value_type& out)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_data.empty())
        {
            pull(out);
            return queue_op_status::success;
        }
        return m_closed ? queue_op_status::closed : queue_op_status::empty;
    }

    // Closes for good; every waiting consumer wakes to empty the queue.
    void close()
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_closed = true;
        }
        m_notEmpty.notify_all();
    }

    bool closed() const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_closed;
    }

protected:
    void throw_if_closed(std::unique_lock<std::mutex>&)
    {
        if (m_closed)
            BOOST_THROW_EXCEPTION(sync_queue_is_closed());
    }

private:
    void pull(value_type& out)
    {
        out = std::move(m_data.top());
        m_data.pop();
    }

    mutable std::mutex m_mutex;
    // Idle consumers wait here.
    std::condition_variable m_notEmpty;
    underlying_queue_type m_data;
    // Once true, never false again.
    bool m_closed;
};
} // namespace detail
} // namespace concurrent
} // namespace boost
