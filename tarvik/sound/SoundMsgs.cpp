#include "tarvik/sound/SoundMsgs.h"

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::SoundMsg>()
{
    TypeDesc* type = Get().GetOrRegister<Tarvik::SoundMsg>();
    type->AddField("ent", &Tarvik::SoundMsg::m_entity);
    type->AddField("sndName", &Tarvik::SoundMsg::m_sound);
    type->AddField("bone", &Tarvik::SoundMsg::m_bone);
    type->AddField("cmd", &Tarvik::SoundMsg::m_action);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::MusicPlaylistChangeMsg>()
{
    TypeDesc* type = Get().GetOrRegister<Tarvik::MusicPlaylistChangeMsg>();
    type->AddField("playlist", &Tarvik::MusicPlaylistChangeMsg::m_playlist);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::MusicVolumeMsg>()
{
    TypeDesc* type = Get().GetOrRegister<Tarvik::MusicVolumeMsg>();
    type->AddField("Volume", &Tarvik::MusicVolumeMsg::m_volume);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::MusicPauseMsg>()
{
    Get().GetOrRegister<Tarvik::MusicPauseMsg>();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::MusicResumeMsg>()
{
    Get().GetOrRegister<Tarvik::MusicResumeMsg>();
}
} // namespace Varn
