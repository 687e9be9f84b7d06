// The scripts' sounds: sounds without an entity and the music go through the
// game's sound server; sounds on an entity (or one of its bones) go straight
// to the world's sound manager.
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/service/ServiceCallText.h"
#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/entity/SoundManager.h"
#include "varn/sound/SoundDb.h"

#include <cmath>

namespace Tarvik
{
namespace
{
using ServiceCallText::Record;

// A script that passes nil for a name has made a mistake worth a log line.
bool IsSoundName(const char* method, const char* name)
{
    if (name != nullptr && *name != '\0')
        return true;
    if (Varn::enable_logs)
        Varn::Log((Varn::UtfString("SoundService.") + method + ": no sound name").c_str(), VARN_SOURCE,
                  __LINE__);
    return false;
}

Varn::IdString BoneId(const char* bone)
{
    return bone != nullptr && *bone != '\0' ? Varn::IdString(bone) : Varn::IdString();
}
} // namespace

void SoundService::Play(const char* name)
{
    Record("SoundService", "Play(const char*)", name);
    if (m_server != nullptr && IsSoundName("Play", name))
        m_server->Play(Varn::UtfString(name));
}

void SoundService::Stop(const char* name)
{
    Record("SoundService", "Stop(const char*)", name);
    if (m_server != nullptr && IsSoundName("Stop", name))
        m_server->Stop(Varn::Entity::INVALID_ID, Varn::UtfString(name));
}

void SoundService::Play(const char* name, unsigned entity)
{
    Record("SoundService", "Play(const char*, unsigned)", name, entity);
    if (m_sounds != nullptr && IsSoundName("Play", name))
        m_sounds->QueueSound(Varn::IdString(name), Varn::Entity(entity), Varn::IdString(), Varn::IdString());
}

void SoundService::Stop(const char* name, unsigned entity)
{
    Record("SoundService", "Stop(const char*, unsigned)", name, entity);
    if (m_sounds != nullptr && IsSoundName("Stop", name))
        m_sounds->StopSound(Varn::IdString(name), Varn::Entity(entity), Varn::IdString(), Varn::IdString());
}

void SoundService::Play(const char* name1, unsigned entity, const char* name2)
{
    Record("SoundService", "Play(const char*, unsigned, const char*)", name1, entity, name2);
    if (m_sounds != nullptr && IsSoundName("Play", name1))
        m_sounds->QueueSound(Varn::IdString(name1), Varn::Entity(entity), BoneId(name2), Varn::IdString());
}

void SoundService::Stop(const char* name1, unsigned entity, const char* name2)
{
    Record("SoundService", "Stop(const char*, unsigned, const char*)", name1, entity, name2);
    if (m_sounds != nullptr && IsSoundName("Stop", name1))
        m_sounds->StopSound(Varn::IdString(name1), Varn::Entity(entity), BoneId(name2), Varn::IdString());
}

float SoundService::GetSoundDuration(const char* name)
{
    Record("SoundService", "GetSoundDuration(const char*)", name);
    if (m_server == nullptr || !IsSoundName("GetSoundDuration", name))
        return 0.0f;
    return m_server->GetSoundDuration(Varn::IdString(name));
}

void SoundService::ChangePlaylist(const char* name)
{
    Record("SoundService", "ChangePlaylist(const char*)", name);
    if (m_server != nullptr && IsSoundName("ChangePlaylist", name))
        m_server->ChangePlaylist(Varn::UtfString(name));
}

void SoundService::SetMusicVolume(float value)
{
    Record("SoundService", "SetMusicVolume(float)", value);
    if (m_server == nullptr)
        return;
    if (!std::isfinite(value))
    {
        if (Varn::enable_logs)
            Varn::Log("SoundService.SetMusicVolume: the volume must be a finite number", VARN_SOURCE,
                      __LINE__);
        return;
    }
    m_server->SetMusicVolume(value);
}

void SoundService::SetEarsMode(const Varn::UtfString& name)
{
    Record("SoundService", "SetEarsMode(const UtfString&)", name);
    if (m_server != nullptr)
        m_server->SetEarsMode(Varn::IdString(name.c_str()));
}

bool SoundService::IsRuntimeFreqRatioControlEnabled(const char* name)
{
    Record("SoundService", "IsRuntimeFreqRatioControlEnabled(const char*)", name);
    const Varn::SoundDb* sounds = Varn::SoundDb::Instance();
    if (sounds == nullptr || !IsSoundName("IsRuntimeFreqRatioControlEnabled", name))
        return false;
    return sounds->GetSoundDef(Varn::IdString(name))->m_freqRatioRuntimeControl;
}
} // namespace Tarvik
