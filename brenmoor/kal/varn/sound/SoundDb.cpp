#include "varn/sound/SoundDb.h"

#include "varn/base/Errors.h"

#include <string>

namespace Varn
{
namespace
{
void ReportUnknown(const char* what, IdString name)
{
    if (!enable_logs)
        return;
    const std::string message = std::string(what) + name.GetString();
    Log(message.c_str(), VARN_SOURCE, __LINE__);
}
} // namespace

void SoundDb::AddSoundDef(const SoundDef& def)
{
    m_sounds[def.m_name] = def;
}

void SoundDb::AddGroupDef(const GroupDef& def)
{
    m_groups[def.m_name] = def;
}

const SoundDb::SoundDef& SoundDb::GetSoundDef(IdString name) const
{
    const auto found = m_sounds.find(name);
    if (found != m_sounds.end())
        return found->second;
    ReportUnknown("Unknown sound definition: ", name);
    return GetErrorSoundDef();
}

const SoundDb::GroupDef& SoundDb::GetGroupDef(IdString name) const
{
    static const GroupDef UNKNOWN_GROUP;
    const auto found = m_groups.find(name);
    if (found != m_groups.end())
        return found->second;
    ReportUnknown("Unknown sound group: ", name);
    return UNKNOWN_GROUP;
}

const SoundDb::SoundDef& SoundDb::GetErrorSoundDef()
{
    static const SoundDef ERROR_DEF;
    return ERROR_DEF;
}
} // namespace Varn
