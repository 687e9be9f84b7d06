#pragma once
// What the application-state tests share: a clock that jumps a whole tick
// per reading, so that states tick as fast as their threads run (the sleep
// only yields), and a journal of what stand-in states did, in order.
#include "varn/app/AppState.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VarnTest
{
class FastClock : public Varn::AppStateClock
{
public:
    int64_t Now() override { return m_now.fetch_add(STEP) + STEP; }
    void SleepFor(int64_t /*nanoseconds*/) override
    {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

private:
    static constexpr int64_t STEP = 10000000;
    std::atomic<int64_t> m_now{0};
};

inline FastClock& Clock()
{
    static FastClock clock;
    return clock;
}

class StateJournal
{
public:
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back(entry);
    }
    std::vector<std::string> Entries()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    bool Has(const std::string& entry) { return Count(entry) > 0; }
    size_t Count(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<size_t>(std::count(m_entries.begin(), m_entries.end(), entry));
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_entries;
};
} // namespace VarnTest
