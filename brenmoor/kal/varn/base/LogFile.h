#pragma once
// The file the log writes: "varn_logs.txt" in the home directory, opened
// (and emptied) by the first line of a run and open until the process ends.
// The crash-report writer copies it from here.
#include "varn/base/posix/NativeFileUtils.h"

namespace Varn
{
extern NativeFilePosix& g_logFile;
}
