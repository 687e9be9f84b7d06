// The scripts' log lines.
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/service/ServiceCallText.h"
#include "varn/base/Errors.h"

namespace Tarvik
{
void LogService::Log(const Varn::UtfString& name)
{
    ServiceCallText::Record("LogService", "Log(const UtfString&)", name);
    if (Varn::enable_logs)
        m_lines.Log(("LuaMsg : " + name).c_str(), VARN_SOURCE, __LINE__);
}

void LogService::Log(unsigned entity, const Varn::UtfString& name)
{
    ServiceCallText::Record("LogService", "Log(unsigned, const UtfString&)", entity, name);
    if (Varn::enable_logs)
        m_lines.Log(("LuaMsg ( " + Varn::UtfString::FromUInt(entity) + " ) : " + name).c_str(), VARN_SOURCE,
                    __LINE__);
}
} // namespace Tarvik
