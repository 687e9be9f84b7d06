#include "varn/base/Errors.h"
#include "varn/base/LogLimiter.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <new>

#include "varn/StringStream.h"
#include "varn/UtfString.h"
#include "varn/base/LogFile.h"
#include "varn/base/posix/NativeFileUtils.h"
#include "varn/save/win32/HomeDir.h"

namespace Varn
{
bool enable_logs = true;
bool show_assert_dialog = true;
bool show_crash_dialog = true;

namespace
{
const char LOG_FILE_NAME[] = "varn_logs.txt";
const char CANNOT_CREATE_LOG_FILE[] = "Cannot create log file";

// Taken by one line at a time for opening, writing and flushing the file, so
// a line from another thread waits for its turn instead of being lost.
// Constant-initialised: usable by lines logged from static constructors.
std::mutex g_logFileMutex;
// Set while this thread works on the file. A line logged meanwhile on the
// same thread (the home directory being created while the first line opens
// the file) goes to the two outputs only.
thread_local bool t_writingLogFile = false;

alignas(NativeFilePosix) unsigned char g_logFileStorage[sizeof(NativeFilePosix)];

// Built on first use, whichever static constructor logs first, and never
// destroyed: lines logged at exit still reach the open file instead of
// re-opening (and so emptying) it. The system closes it when the process ends.
NativeFilePosix& LogFileInstance()
{
    static NativeFilePosix* const file = ::new (static_cast<void*>(g_logFileStorage)) NativeFilePosix();
    return *file;
}

void WriteToOutputs(const char* text, size_t size)
{
    // stderr stands in for the debugger output.
    std::fwrite(text, 1, size, stderr);
    std::fwrite(text, 1, size, stdout);
}
} // namespace

NativeFilePosix& g_logFile = LogFileInstance();

void Log(const char* message, const char* file, int32_t line)
{
    StringStream report;
    report << file << ":" << line << " - " << message;
    LogWrite(report.Str().c_str());
}

bool detail::GetLocalTimeOfDayAt(int64_t seconds, int32_t& hour, int32_t& minute, int32_t& second)
{
    hour = 0;
    minute = 0;
    second = 0;
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr)
        return false;
    hour = local.tm_hour;
    minute = local.tm_min;
    second = local.tm_sec;
    return true;
}

void GetLocalTimeOfDay(int32_t& hour, int32_t& minute, int32_t& second)
{
    detail::GetLocalTimeOfDayAt(static_cast<int64_t>(std::time(nullptr)), hour, minute, second);
}

void LogWrite(const char* text)
{
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    GetLocalTimeOfDay(hour, minute, second);
    char stamp[16];
    std::snprintf(stamp, sizeof(stamp), "%02d:%02d:%02d: ", hour, minute, second);

    UtfString written(stamp);
    written.append(text);
    written.push_back('\n');
    WriteToOutputs(written.data(), written.size());

    if (t_writingLogFile)
        return;
    std::lock_guard<std::mutex> lock(g_logFileMutex);
    t_writingLogFile = true;
    NativeFilePosix& logFile = LogFileInstance();
    if (!logFile.IsOpen())
    {
        UtfString path = GetHomeDirectory();
        NativeFileUtils::ToNativePath(path);
        UtfString name(LOG_FILE_NAME);
        NativeFileUtils::ToNativePath(name);
        NativeFileUtils::AppendPath(path, name);
        if (logFile.Open(path, NativeFilePosix::MODE_WRITE) == -1)
            WriteToOutputs(CANNOT_CREATE_LOG_FILE, sizeof(CANNOT_CREATE_LOG_FILE) - 1);
    }
    // One write per line, so lines in the file never interleave; flushed so
    // the file is complete up to this line should the process crash.
    logFile.Write(written.data(), static_cast<int32_t>(written.size()));
    logFile.Flush();
    t_writingLogFile = false;
}

// ---- LogLimiter ----
namespace
{
int64_t LogLimiterNowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
} // namespace

bool LogLimiter::Allow(const char* file, int32_t line)
{
    const int64_t now = LogLimiterNowMs();
    if (!m_started || now - m_windowStartMs >= static_cast<int64_t>(m_windowMs))
    {
        if (m_leftOut != 0)
        {
            char text[96];
            std::snprintf(text, sizeof(text), "%" PRIu64 " more lines of this report were left out",
                          m_leftOut);
            Varn::Log(text, file, line);
            m_leftOut = 0;
        }
        m_started = true;
        m_windowStartMs = now;
        m_passed = 0;
    }
    if (m_passed < m_lines)
    {
        ++m_passed;
        return true;
    }
    ++m_leftOut;
    return false;
}

void LogLimiter::Log(const char* message, const char* file, int32_t line)
{
    if (Allow(file, line))
        Varn::Log(message, file, line);
}
} // namespace Varn
