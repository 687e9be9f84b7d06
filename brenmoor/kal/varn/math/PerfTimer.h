#pragma once
// A high-resolution stopwatch over the monotonic clock.
#include <cstdint>

namespace Varn
{
class PerfTimer
{
public:
    // Counts are nanoseconds of the monotonic clock, which wall-clock changes
    // do not move.
    static constexpr int64_t COUNTER_FREQUENCY = 1000000000;

    // Reads the counter frequency and takes the current count as the start.
    void Start();
    // Takes the current count as the stop.
    void Stop();
    // Seconds from the start to now.
    float GetElapsedSeconds() const;
    // Seconds from the start to the stop.
    float GetStoppedSeconds() const;

private:
    // Known before the first start, so a timer never started reads 0 seconds.
    int64_t m_frequency = COUNTER_FREQUENCY;
    int64_t m_start = 0;
    int64_t m_stop = 0;
};
} // namespace Varn
