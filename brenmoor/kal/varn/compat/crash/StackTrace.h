#pragma once
// Symbolised stack traces of the calling thread.
//
// The walk reads the debug information of every loaded module (GCC's
// libbacktrace), so it gives source file, line and function for code built
// with -g, and the symbol table's name (or a placeholder) for the rest. It
// allocates and is meant for failed checks, not for signal handlers.
#include <cstdint>

struct backtrace_state;

namespace Varn
{
namespace Compat
{
// The process's one libbacktrace state, created on the first call (thread
// safe). It caches the parsed debug information and is never freed; the
// crash handler creates it when it is installed, so that a crash only reads
// through it.
backtrace_state* GetBacktraceState();

// Texts given for a frame whose names cannot be found.
extern const char* const FUNCTION_NAME_NOT_AVAILABLE; // "(function-name not available)"
extern const char* const FILE_NAME_NOT_AVAILABLE;     // "(filename not available)"
extern const char* const MODULE_NAME_NOT_AVAILABLE;   // "(module-name not available)"

class StackTrace
{
public:
    StackTrace() = default;
    virtual ~StackTrace() = default;

    StackTrace(const StackTrace&) = delete;
    StackTrace& operator=(const StackTrace&) = delete;

    // Walks the calling thread's stack and calls WriteFrame once per frame
    // (once per inlined call as well), innermost first. The first frame is
    // the caller of Walk, or framesToSkip frames further out. Returns false
    // when the stack cannot be walked at all.
    bool Walk(int32_t framesToSkip);

protected:
    // sourceFile is the full path from the debug information; line is 0 when
    // it is not known.
    virtual void WriteFrame(const char* sourceFile, const char* moduleName, const char* functionName,
                            int32_t line) = 0;

private:
    static int OnFrame(void* data, uintptr_t pc, const char* fileName, int line, const char* function);
};
// The file name part of a path written with either separator. Allocates
// nothing, so crash reports may use it.
inline const char* FileNameOf(const char* path)
{
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c)
    {
        if (*c == '\\' || *c == '/')
            name = c + 1;
    }
    return name;
}
} // namespace Compat
} // namespace Varn
