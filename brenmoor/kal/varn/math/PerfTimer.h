#pragma once
// A high-resolution stopwatch over the monotonic clock: the counter
// frequency, the start count and the stop count. Used by one thread at a
// time; it takes no lock.
#include <cstdint>

namespace Varn
{
class PerfTimer
{
public:
    // Counts are nanoseconds of the monotonic clock, which wall-clock changes
    // do not move.
    static constexpr int64_t COUNTER_FREQUENCY = 1000000000;

    PerfTimer() = default;
    // A timer with those counts, as if started and stopped at them.
    PerfTimer(int64_t frequency, int64_t start, int64_t stop)
        : m_frequency(frequency), m_start(start), m_stop(stop)
    {
    }

    // Reads the counter frequency and takes the current count as the start.
    void Start();
    // Takes the current count as the stop.
    void Stop();
    // Seconds from the start to now.
    float GetElapsedSeconds() const;
    // Seconds from the start to the stop; reads no counter, so it stays the
    // same until the next stop.
    float GetIntervalSeconds() const;
    float GetStoppedSeconds() const { return GetIntervalSeconds(); }

private:
    // Known before the first start, so a timer never started reads 0 seconds.
    int64_t m_frequency = COUNTER_FREQUENCY;
    int64_t m_start = 0;
    int64_t m_stop = 0;
};
} // namespace Varn
