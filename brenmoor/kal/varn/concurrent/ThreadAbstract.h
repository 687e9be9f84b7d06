#pragma once
// The base of the engine's thread objects: what to run, under which name and
// at which priority.
#include "varn/UtfString.h"

#include <boost/function/function0.hpp>

#include <cstdint>

namespace Varn
{
// Thread priorities, relative to the process's own priority.
enum ThreadPriority : int32_t
{
    THREAD_PRIORITY_IDLE = -15,
    THREAD_PRIORITY_LOWEST = -2,
    THREAD_PRIORITY_BELOW_NORMAL = -1,
    THREAD_PRIORITY_NORMAL = 0,
    THREAD_PRIORITY_ABOVE_NORMAL = 1,
    THREAD_PRIORITY_HIGHEST = 2,
    THREAD_PRIORITY_TIME_CRITICAL = 15
};

struct ThreadDescription
{
    UtfString name;
    int32_t priority;
};

class ThreadAbstract
{
public:
    // Takes the function over: the creator's function is left empty.
    ThreadAbstract(boost::function<void()>&& function, const ThreadDescription& description)
        : m_function(), m_name(description.name), m_priority(description.priority)
    {
        m_function.swap(function);
    }
    virtual ~ThreadAbstract() {}

    ThreadAbstract(const ThreadAbstract&) = delete;
    ThreadAbstract& operator=(const ThreadAbstract&) = delete;

    const UtfString& GetName() const { return m_name; }
    int32_t GetPriority() const { return m_priority; }

protected:
    boost::function<void()> m_function;
    UtfString m_name;
    int32_t m_priority;
};
} // namespace Varn
