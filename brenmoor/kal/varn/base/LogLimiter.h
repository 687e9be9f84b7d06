#pragma once
// Keeps a report that outside data can repeat at will (a script's errors and
// its log lines) from filling the log and the disk: at most `lines` lines
// pass in a window of `windowMs` milliseconds; the lines left out are
// counted, and when a later window opens their number is logged first, at
// the reporting location. A limiter belongs to one thread.
#include <cstdint>

namespace Varn
{
class LogLimiter
{
public:
    LogLimiter(uint32_t lines, uint32_t windowMs) noexcept : m_lines(lines), m_windowMs(windowMs) {}

    // Whether the caller may log its next line (reported at file and line).
    bool Allow(const char* file, int32_t line);
    // Logs the line when Allow lets it.
    void Log(const char* message, const char* file, int32_t line);

    uint64_t GetLeftOut() const noexcept { return m_leftOut; }

private:
    uint32_t m_lines;
    uint32_t m_windowMs;
    int64_t m_windowStartMs = 0;
    bool m_started = false;
    uint32_t m_passed = 0;
    uint64_t m_leftOut = 0;
};
} // namespace Varn
