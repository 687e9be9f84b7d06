#include "varn/base/StackWalker.h"

#include "varn/compat/crash/StackTrace.h"
#include "varn/concurrent/ScopedLock.h"
#include "varn/concurrent/win32/MutexWin32.h"

namespace Varn
{
namespace
{
// The lock exists before main runs, so the first failed check of any thread
// finds it ready.
[[maybe_unused]] const MutexWin32& g_stackWalkLockAtStartUp = StackWalker::GetStackWalkLock();

} // namespace

StackWalker::StackWalker() : m_stream() {}

StackWalker::~StackWalker() {}

MutexWin32& StackWalker::GetStackWalkLock()
{
    static MutexWin32 lock;
    return lock;
}

__attribute__((noinline)) bool StackWalker::ShowCallstack(int32_t framesToSkip)
{
    ScopedMutexLock guard(GetStackWalkLock());
    // One more frame: this function.
    const bool walked = Walk(framesToSkip + 1);
    return walked;
}

void StackWalker::WriteFrame(const char* sourceFile, const char*, const char* functionName, int32_t line)
{
    m_stream << Compat::FileNameOf(sourceFile) << ':' << static_cast<int>(line) << " - " << functionName << '\n';
}
} // namespace Varn
