#pragma once
// Reports: the log, failed checks and the crash.
//
// Varn::Log is the one reporting channel. Optional reports are made only while
// enable_logs is on. A failed check always ends the program (through the
// developer box when one can be shown, otherwise at once).
#include <cstddef>
#include <cstdint>

namespace Varn
{
// Process-wide flags: all on from process start until the game's
// initialisation reads the configuration keys of the same names.
extern bool enable_logs;
extern bool show_assert_dialog;
extern bool show_crash_dialog;

// Writes "<file>:<line> - <message>" as one time-stamped log line.
void Log(const char* message, const char* file, int32_t line);
// Writes "%02d:%02d:%02d: <text>\n" to the debugger output (stderr here),
// standard output and the log file "varn_logs.txt" in the home directory.
void LogWrite(const char* text);
// The local time of day now: hour 0-23, minute, second. The clock is read in
// 64 bits, so it keeps working past January 2038; should the time still not
// convert, all three are 0.
void GetLocalTimeOfDay(int32_t& hour, int32_t& minute, int32_t& second);

// Logs the failed check, then shows the developer box or crashes.
void ReportFailedCheck(const char* check, const char* file, int32_t line);
// Ends the program; never returns.
[[noreturn]] void CrashNow();

namespace detail
{
// The local time of day at a count of seconds since 1970 (UTC); false, with
// all three 0, when the C library cannot convert it.
bool GetLocalTimeOfDayAt(int64_t seconds, int32_t& hour, int32_t& minute, int32_t& second);
// The name of a source file as reports give it: from the layer directory on,
// without extension ("kal/varn/base/CompressedStream"). The build maps the
// source root away from __FILE__, so only the extension is cut here.
template <std::size_t N>
struct SourceName
{
    char text[N];
    constexpr SourceName(const char (&file)[N]) : text{}
    {
        std::size_t end = N - 1;
        for (std::size_t i = 0; i + 1 < N; ++i)
        {
            if (file[i] == '/')
                end = N - 1;
            else if (file[i] == '.')
                end = i;
        }
        for (std::size_t i = 0; i < end; ++i)
            text[i] = file[i];
    }
};
}
}

#define VARN_SOURCE                                                                                          \
    ([]() -> const char* {                                                                                   \
        static constexpr ::Varn::detail::SourceName<sizeof(__FILE__)> varnSourceName(__FILE__);              \
        return varnSourceName.text;                                                                          \
    }())

// A check of the engine's own assumptions. Never used for outside input
// (data files, saves, scripts): those are logged errors and failure results.
#define VARN_CHECK(cond)                                                                                     \
    do                                                                                                       \
    {                                                                                                        \
        if (!(cond))                                                                                         \
            ::Varn::ReportFailedCheck(#cond, VARN_SOURCE, __LINE__);                                         \
    } while (0)

// The same with the check text and line given by the caller.
#define VARN_CHECK_TEXT(cond, text, line)                                                                    \
    do                                                                                                       \
    {                                                                                                        \
        if (!(cond))                                                                                         \
            ::Varn::ReportFailedCheck(text, VARN_SOURCE, line);                                              \
    } while (0)
