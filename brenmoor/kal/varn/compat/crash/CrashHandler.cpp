#include "varn/compat/crash/CrashHandler.h"

#include "varn/compat/crash/StackTrace.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#if VARN_COVERAGE
// The coverage runtime's write of the counts so far (libgcov).
extern "C" void __gcov_dump(void);
#endif

namespace Varn
{
namespace Compat
{
namespace
{
const int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};

std::atomic<UnhandledExceptionFilter> g_filter{nullptr};
// The thread that is reporting a crash; 0 while none is.
std::atomic<pid_t> g_crashingThread{0};
std::atomic<int64_t> g_utcOffsetSeconds{0};
std::atomic<bool> g_timePrepared{false};

pid_t CurrentThreadId()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

// Lets the signal's default action end the process. The signal is blocked
// while its handler runs, so the raised one arrives when the handler returns;
// a fault that the default action would not end (none of ours) is raised
// again by the faulting instruction itself.
void DefaultHandling(int signal)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

void OnCrashSignal(int signal, siginfo_t* info, void* context)
{
    const pid_t self = CurrentThreadId();
    pid_t reporting = 0;
    if (!g_crashingThread.compare_exchange_strong(reporting, self))
    {
        // The report itself failed (an abort inside it): end at once.
        if (reporting == self)
        {
            DefaultHandling(signal);
            return;
        }
        // Another thread is writing its report and then ends the process;
        // one report is all a process gets.
        for (;;)
            pause();
    }

    const int savedErrno = errno;
    const UnhandledExceptionFilter filter = g_filter.load();
    if (filter != nullptr)
    {
        const ExceptionPointers pointers = {signal, info, context};
        filter(&pointers);
    }
#if VARN_COVERAGE
    // A run that crashed still counts what it reached.
    __gcov_dump();
#endif
    errno = savedErrno;
    DefaultHandling(signal);
}

// Maps a stack with a guard page below it, so an overflow of the report
// itself faults instead of writing over other memory.
void* MapAltStack(size_t* mappingSize, stack_t* stack)
{
    const long page = sysconf(_SC_PAGESIZE);
    const size_t guard = page > 0 ? static_cast<size_t>(page) : 4096;
    *mappingSize = ScopedAltStack::STACK_SIZE + guard;
    void* mapping = mmap(nullptr, *mappingSize, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED)
        return nullptr;
    mprotect(mapping, guard, PROT_NONE);
    stack->ss_sp = static_cast<char*>(mapping) + guard;
    stack->ss_size = ScopedAltStack::STACK_SIZE;
    stack->ss_flags = 0;
    return mapping;
}

void InstallHandlers()
{
    // Ready before any crash: the debug-information reader (the crash then
    // only reads through it, with libbacktrace's mmap-based allocator, which
    // is made for signal handlers) and the time-zone offset.
    GetBacktraceState();
    PrepareCrashLocalTime();

    // The installing thread (the main thread) keeps its stack for the life
    // of the process.
    size_t mappingSize = 0;
    stack_t stack = {};
    if (MapAltStack(&mappingSize, &stack) != nullptr)
        sigaltstack(&stack, nullptr);

    struct sigaction action = {};
    action.sa_sigaction = &OnCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // No other crash signal interrupts a report: a fault inside it ends the
    // process by that fault's default action.
    sigemptyset(&action.sa_mask);
    for (int signal : CRASH_SIGNALS)
        sigaddset(&action.sa_mask, signal);
    for (int signal : CRASH_SIGNALS)
        sigaction(signal, &action, nullptr);
}
} // namespace

UnhandledExceptionFilter SetUnhandledExceptionFilter(UnhandledExceptionFilter filter)
{
    static std::once_flag installed;
    std::call_once(installed, InstallHandlers);
    return g_filter.exchange(filter);
}

ScopedAltStack::ScopedAltStack() : m_mapping(nullptr), m_mappingSize(0), m_previous()
{
    // Replaces any stack the thread already has (a sanitizer's may be too
    // small for a symbolised report) and puts it back at the end.
    stack_t stack = {};
    m_mapping = MapAltStack(&m_mappingSize, &stack);
    if (m_mapping == nullptr)
        return;
    if (sigaltstack(&stack, &m_previous) != 0)
    {
        munmap(m_mapping, m_mappingSize);
        m_mapping = nullptr;
    }
}

ScopedAltStack::~ScopedAltStack()
{
    if (m_mapping == nullptr)
        return;
    // The stack is taken out of use before it is unmapped.
    if ((m_previous.ss_flags & SS_DISABLE) != 0)
    {
        stack_t disable = {};
        disable.ss_flags = SS_DISABLE;
        sigaltstack(&disable, nullptr);
    }
    else
    {
        m_previous.ss_flags = 0;
        sigaltstack(&m_previous, nullptr);
    }
    munmap(m_mapping, m_mappingSize);
}

void PrepareCrashLocalTime()
{
    const time_t now = time(nullptr);
    struct tm local = {};
    if (localtime_r(&now, &local) != nullptr)
        g_utcOffsetSeconds.store(local.tm_gmtoff);
    g_timePrepared.store(true);
}

CrashTime GetCrashLocalTime()
{
    if (!g_timePrepared.load())
        PrepareCrashLocalTime();
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    return CrashTimeFromSeconds(static_cast<int64_t>(now.tv_sec) + g_utcOffsetSeconds.load());
}

CrashTime CrashTimeFromSeconds(int64_t seconds)
{
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0)
    {
        rest += 86400;
        --days;
    }
    // Days since 1970-01-01 to a civil date, in 400-year eras starting on
    // 1 March, so that the leap day is the last day of a year.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    CrashTime time;
    time.year = static_cast<int32_t>(year);
    time.month = static_cast<int32_t>(month);
    time.day = static_cast<int32_t>(day);
    time.hour = static_cast<int32_t>(rest / 3600);
    time.minute = static_cast<int32_t>(rest / 60 % 60);
    time.second = static_cast<int32_t>(rest % 60);
    return time;
}
} // namespace Compat
} // namespace Varn
