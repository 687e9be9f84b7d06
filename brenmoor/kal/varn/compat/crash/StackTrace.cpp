#include "varn/compat/crash/StackTrace.h"

#include <backtrace.h>
#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>

namespace Varn
{
namespace Compat
{
const char* const FUNCTION_NAME_NOT_AVAILABLE = "(function-name not available)";
const char* const FILE_NAME_NOT_AVAILABLE = "(filename not available)";
const char* const MODULE_NAME_NOT_AVAILABLE = "(module-name not available)";

namespace
{
// Missing debug information is not an error of the walk: such frames are
// still written, with placeholders.
void StackTraceIgnoreError(void*, const char*, int) {}

void StackTraceOnSymbol(void* data, uintptr_t, const char* symbolName, uintptr_t, uintptr_t)
{
    *static_cast<const char**>(data) = symbolName;
}

backtrace_state* GetState()
{
    return GetBacktraceState();
}

// The demangled name in a malloc'ed buffer, or null when the name is not a
// mangled C++ name.
char* Demangle(const char* name)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    return status == 0 ? demangled : nullptr;
}
} // namespace

backtrace_state* GetBacktraceState()
{
    // Threaded: walks of several threads (and a crash) share the state.
    static backtrace_state* const state = backtrace_create_state(nullptr, 1, StackTraceIgnoreError, nullptr);
    return state;
}

__attribute__((noinline)) bool StackTrace::Walk(int32_t framesToSkip)
{
    backtrace_state* state = GetState();
    if (state == nullptr)
        return false;
    // Frame 0 of backtrace_full is this function.
    const int result = backtrace_full(state, 1 + (framesToSkip > 0 ? framesToSkip : 0), OnFrame,
                                      StackTraceIgnoreError, this);
    // Comparing after the call keeps this frame on the stack (no tail call),
    // so the skip count stays true in optimised builds.
    return result == 0;
}

int StackTrace::OnFrame(void* data, uintptr_t pc, const char* fileName, int line, const char* function)
{
    if (pc == 0 || pc == static_cast<uintptr_t>(-1))
        return 0;
    StackTrace* self = static_cast<StackTrace*>(data);

    const char* name = function;
    if (name == nullptr)
        backtrace_syminfo(GetState(), pc, StackTraceOnSymbol, StackTraceIgnoreError, &name);
    char* demangled = name != nullptr ? Demangle(name) : nullptr;

    const char* module = nullptr;
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(pc), &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] != '\0')
        module = info.dli_fname;

    self->WriteFrame(
        fileName != nullptr ? fileName : FILE_NAME_NOT_AVAILABLE,
        module != nullptr ? module : MODULE_NAME_NOT_AVAILABLE,
        demangled != nullptr ? demangled : (name != nullptr ? name : FUNCTION_NAME_NOT_AVAILABLE), line);
    std::free(demangled);
    return 0;
}
} // namespace Compat
} // namespace Varn
