#include "varn/base/CrashInfo.h"

namespace Varn
{
CrashInfo& CrashInfo::Get()
{
    static CrashInfo info;
    return info;
}
} // namespace Varn
