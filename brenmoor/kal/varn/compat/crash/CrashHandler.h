#pragma once
// The process's crash handler: what stands in for the system's unhandled
// exception filter.
//
// A fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL), an abort (SIGABRT, also the end
// of an uncaught C++ exception) or a debugger break without a debugger
// (SIGTRAP, how a failed check ends the program) calls the installed filter
// on the faulting thread, then the signal's default action ends the process
// as if no handler had been there (exit status and core dump included).
//
// The handler runs on an alternate signal stack, so it also reports a stack
// overflow. Such a stack is per thread: the installing thread gets one, the
// engine's threads set up their own (ScopedAltStack); other threads report
// on their own stack, which works for every fault but an overflow.
#include <csignal>
#include <cstddef>
#include <cstdint>

namespace Varn
{
namespace Compat
{
// What the filter learns of the crash.
struct ExceptionPointers
{
    int32_t signal;
    // As the kernel gave them to the handler (a null context when unknown).
    const siginfo_t* info;
    const void* context;
};

// Returns 0: the default handling follows (no other answer is used).
using UnhandledExceptionFilter = int32_t (*)(const ExceptionPointers* pointers);

// Installs the filter (null: crashes go straight to the default handling)
// and, on the first call, the signal handlers, the calling thread's
// alternate stack and what the handler needs ready (the debug-information
// reader, the local time offset). Returns the previous filter.
UnhandledExceptionFilter SetUnhandledExceptionFilter(UnhandledExceptionFilter filter);

// Gives the current thread an alternate signal stack of its own for the
// object's lifetime and puts back the previous one (if any) on destruction.
class ScopedAltStack
{
public:
    ScopedAltStack();
    ~ScopedAltStack();
    ScopedAltStack(const ScopedAltStack&) = delete;
    ScopedAltStack& operator=(const ScopedAltStack&) = delete;

    // Bytes of stack a crash report may use.
    static constexpr size_t STACK_SIZE = 256 * 1024;

private:
    void* m_mapping;
    size_t m_mappingSize;
    stack_t m_previous;
};

// The local date and time, as the handler may read it: the clock plus the
// offset from UTC that was in force when the handler was installed (reading
// the time-zone rules takes locks a crash may hold).
struct CrashTime
{
    int32_t year;
    int32_t month; // 1 to 12
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
};
CrashTime GetCrashLocalTime();
// Takes the current offset from UTC for GetCrashLocalTime. Not for a handler.
void PrepareCrashLocalTime();
// The calendar date and time of seconds since 1970-01-01 (no offset).
CrashTime CrashTimeFromSeconds(int64_t seconds);
} // namespace Compat
} // namespace Varn
