#include "varn/math/PerfTimer.h"

#include <time.h>

namespace Varn
{
namespace
{
int64_t CurrentCount()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * PerfTimer::COUNTER_FREQUENCY + now.tv_nsec;
}

float Seconds(int64_t from, int64_t to, int64_t frequency)
{
    return static_cast<float>(static_cast<double>(to - from) / static_cast<double>(frequency));
}
} // namespace

void PerfTimer::Start()
{
    m_frequency = COUNTER_FREQUENCY;
    m_start = CurrentCount();
}

void PerfTimer::Stop()
{
    m_stop = CurrentCount();
}

float PerfTimer::GetElapsedSeconds() const
{
    return Seconds(m_start, CurrentCount(), m_frequency);
}

float PerfTimer::GetIntervalSeconds() const
{
    return Seconds(m_start, m_stop, m_frequency);
}
} // namespace Varn
