#pragma once
// What the crash report needs to know about the running program. Filled once
// at start-up, before other threads exist, and only read afterwards.
#include "varn/UtfString.h"

namespace Varn
{
class CrashInfo
{
public:
    // The application's name, followed by "_" and its revision when it has one.
    UtfString applicationName;
    UtfString homeDirectory;

    // The process-wide record, created empty on first use.
    static CrashInfo& Get();
};
} // namespace Varn
