#pragma once
// The crash report: what stands in for a minidump. A text file with the
// signal and fault address, the faulting thread, the registers at the fault,
// the symbolised stack from the faulting frame outwards, each frame's address
// relative to its module, and the loaded modules with their load addresses
// and build ids, so that a report of a stripped build can be symbolised
// later against its kept debug files (addr2line -e <module> <offset>).
//
// Everything here may run in a signal handler: fixed buffers, write(2),
// libbacktrace through the state created at installation, dl_iterate_phdr.
// Function names are left mangled (demangling allocates): c++filt reads them.
#include "varn/compat/crash/CrashHandler.h"
#include "varn/compat/crash/CrashText.h"

#include <cstddef>
#include <cstdint>

namespace Varn
{
namespace Compat
{
// The most frames a report shows.
constexpr size_t MAX_CRASH_FRAMES = 200;

// The return addresses of the crashed thread's stack, starting with the
// faulting instruction of the context (when the context is null or the
// walk does not pass it: the caller of this function). Call on the crashed
// thread. Returns the number stored.
size_t CollectCrashFrames(const ExceptionPointers* pointers, uintptr_t* frames, size_t maxFrames);

// One line "<file name>:<line> - <function>" per frame (per inlined call as
// well), as the engine's stack walker writes them.
void WriteStackText(const uintptr_t* frames, size_t count, CrashText& out);

// Writes the whole report to fd; message is written under the header when
// not null. False with errno set when a write failed.
bool WriteCrashDump(int fd, const ExceptionPointers* pointers, const char* message);

// "SIGSEGV", ...; null for a signal without a name here.
const char* SignalName(int32_t signal);
} // namespace Compat
} // namespace Varn
