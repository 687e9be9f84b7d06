// The report of a failed check and the crash that follows it.
#include "varn/base/Errors.h"
#include "varn/base/StackWalker.h"
#include "varn/base/win32/DeveloperBox.h"

#include <csignal>
#include <cstdlib>

namespace Varn
{
__attribute__((noinline)) void ReportFailedCheck(const char* check, const char* file, int32_t line)
{
    Log(check, file, line);
    if (!show_crash_dialog)
        CrashNow();

    UtfString trace;
    {
        // The trace starts with this function, followed by the check site.
        StackWalker walker;
        walker.ShowCallstack(0);
        trace = walker.GetText();
    }

    const int32_t answer = DeveloperBox::Show(DeveloperBox::KIND_FAILURE, check, trace.c_str(), file, line);
    if (answer == DeveloperBox::ANSWER_CRASH)
        CrashNow();
    // Any other answer: the check site goes on.
}

void CrashNow()
{
    // A debugger stops here. Without one the signal ends the process (with a
    // core dump where they are enabled) and the crash reporter sees it.
    std::raise(SIGTRAP);
    // A debugger let the program go on: stop again, at a write to address 0.
    volatile int32_t* volatile nowhere = nullptr;
    *nowhere = 0;
    // Nothing may return from here, even when both signals are ignored.
    std::abort();
}
} // namespace Varn
