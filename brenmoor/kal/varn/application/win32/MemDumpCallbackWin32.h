#pragma once
// The crash filter: when a thread crashes it records what is known (the last
// critical error that was logged, the stack of the faulting thread), writes
// the crash report and a copy of the log to the home directory, named after
// the application and the local time, shows the developer box when the crash
// dialog is on, and lets the default crash handling end the process.
//
// It runs inside the crash signal handler (Compat::SetUnhandledExceptionFilter
// installs it): up to the box it uses fixed buffers and write(2) only, and
// logs its lines itself, in the log's format. The box comes last, once the
// files are on disk, because showing it needs the heap and the display.
#include "varn/UtfString.h"
#include "varn/compat/crash/CrashHandler.h"
#include "varn/compat/crash/CrashText.h"

#include <cstdint>

namespace Varn
{
// The filter; always returns 0, so that the default handling follows.
int32_t MemDumpCallback(const Compat::ExceptionPointers* exceptionPointers);

// Writes a copy of the log file to path ("\" is taken as the separator).
void CreateMemDumpLog(const char* path);

// The last logged error that a crash report shows: the logging bridge sets
// it for every message it passes on, empty for a message that is not
// critical.
void SetLastLoggedError(const UtfString& text);

namespace detail
{
// "<crash name>_<year>_<month>_<day>_<hour>_<minute>_<second>".
void AppendMemDumpBaseName(Compat::CrashText& out, const char* crashName, const Compat::CrashTime& time);

// Creates "<directory>/<base name>.mdmp" for writing. Two crashes in the same
// second would share a name: when the dump or the log copy of that name
// already exists, "_1", "_2", ... is added to the base name. Returns the
// file descriptor, or -1 with errno set; baseName and dumpPath are left with
// the names tried last.
int CreateMemDumpFile(const char* directory, const char* crashName, const Compat::CrashTime& time,
                      Compat::CrashText& baseName, Compat::CrashText& dumpPath);
} // namespace detail
} // namespace Varn
