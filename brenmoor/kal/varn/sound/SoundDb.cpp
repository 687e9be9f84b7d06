#include "varn/sound/SoundDb.h"

#include "varn/base/Errors.h"

namespace Varn
{
namespace
{
SoundDb* g_instance = nullptr;
} // namespace

SoundDb::SoundDb() : m_sounds(16), m_groups(16)
{
    m_sounds.max_load_factor(1.0f);
    m_groups.max_load_factor(1.0f);
}

SoundDb::~SoundDb() = default;

void SoundDb::CreateInstance()
{
    if (g_instance == nullptr)
        g_instance = new SoundDb();
}

SoundDb* SoundDb::Instance() noexcept
{
    return g_instance;
}

void SoundDb::DestroyInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

SoundDef* SoundDb::AddSoundDef(IdString name)
{
    auto inserted = m_sounds.emplace(name, SoundDef(name));
    return inserted.second ? &inserted.first->second : nullptr;
}

SoundGroupDef* SoundDb::AddGroupDef(IdString name)
{
    auto inserted = m_groups.emplace(name, SoundGroupDef(name));
    return inserted.second ? &inserted.first->second : nullptr;
}

const SoundDef* SoundDb::GetSoundDef(IdString name) const
{
    const auto found = m_sounds.find(name);
    if (found != m_sounds.end())
        return &found->second;
    if (enable_logs)
    {
        UtfString line("ERROR: Unable to find sound definition: \"");
        line += name.GetString();
        line += "\"";
        Log(line.c_str(), VARN_SOURCE, __LINE__);
    }
    return &GetErrorSoundDef();
}

const SoundGroupDef* SoundDb::GetGroupDef(IdString name) const
{
    const auto found = m_groups.find(name);
    return found != m_groups.end() ? &found->second : &GetDefaultGroupDef();
}

const SoundDef* SoundDb::FindSoundDef(IdString name) const
{
    const auto found = m_sounds.find(name);
    return found != m_sounds.end() ? &found->second : nullptr;
}

const SoundDef& SoundDb::GetErrorSoundDef()
{
    static const SoundDef ERROR_DEF(IdString("error"));
    return ERROR_DEF;
}

const SoundGroupDef& SoundDb::GetDefaultGroupDef()
{
    static const SoundGroupDef DEFAULT_GROUP(IdString("default"));
    return DEFAULT_GROUP;
}
} // namespace Varn
