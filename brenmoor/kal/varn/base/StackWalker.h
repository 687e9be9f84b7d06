#pragma once
// The engine's stack-trace collector: one line "<file>:<line> - <function>"
// per frame. Walks are taken one at a time, under a process-wide lock.
#include "varn/StringStream.h"
#include "varn/UtfString.h"
#include "varn/compat/crash/StackTrace.h"

#include <cstdint>

namespace Varn
{
class MutexWin32;

class StackWalker : public Compat::StackTrace
{
public:
    StackWalker();
    ~StackWalker() override;

    // Walks the calling thread's stack, starting with the caller of
    // ShowCallstack or framesToSkip frames further out, while holding the
    // stack-walk lock. Returns false when the stack cannot be walked.
    bool ShowCallstack(int32_t framesToSkip = 0);

    // The trace written so far.
    UtfString GetText() const { return m_stream.Str(); }

    // Writes "<file name>:<line> - <function>\n"; the file name is the part
    // of the source path after its last "\" or "/". The module is not shown.
    void WriteFrame(const char* sourceFile, const char* moduleName, const char* functionName,
                    int32_t line) override;

    // The process-wide lock that serialises stack walks.
    static MutexWin32& GetStackWalkLock();

private:
    StringStream m_stream;
};
} // namespace Varn
