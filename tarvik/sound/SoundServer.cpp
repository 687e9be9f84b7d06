// The game's sound server (declared with the gameplay services).
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/sound/SoundMsgs.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/component/SoundComp.h"
#include "varn/serialization/TypeId.h"
#include "varn/sound/SoundLibrary.h"

namespace Tarvik
{
SoundServer::SoundServer(Varn::EntitiesState* state, Varn::SoundLibrary* library)
    : StateService(state), m_library(library)
{
    RegisterHandler(Varn::GetTypeId<PlayMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const PlayMsg& play = static_cast<const PlayMsg&>(message);
                        Varn::EntitiesState* entities = GetEntitiesState();
                        const Varn::Entity entity(play.m_entity);
                        // The id comes from a peer: one that names no live entity
                        // would otherwise bring an entity of a lone sound component
                        // into being.
                        if (entities == nullptr || !entities->HasEntity(entity))
                            return;
                        Varn::SoundComp* component = entities->GetOrAdd<Varn::SoundComp>(entity);
                        if (component == nullptr)
                            return;
                        Varn::SoundComp::Sound sound{};
                        sound.m_name = Varn::IdString(play.m_sound.c_str());
                        component->m_sounds.push_back(sound);
                    });
}

void SoundServer::Play(const Varn::UtfString& name)
{
    Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new SoundMsg(
                                   SoundMsg::PLAY, Varn::Entity::INVALID_ID, name, Varn::UtfString())));
}

void SoundServer::Stop(uint32_t entity, const Varn::UtfString& name)
{
    Varn::EntitiesState* entities = GetEntitiesState();
    const Varn::Entity target(entity);
    if (Varn::SoundComp* component =
            entities != nullptr && target.IsValid() ? entities->Get<Varn::SoundComp>(target) : nullptr)
    {
        component->RemoveSound(Varn::IdString(name.c_str()));
        if (component->m_sounds.empty() && component->m_boneSounds.empty())
            entities->RemoveComponent(target, Varn::EntitiesState::TypeIndexOf<Varn::SoundComp>());
    }
    Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(
                                   new SoundMsg(SoundMsg::STOP, entity, name, Varn::UtfString())));
}

void SoundServer::ChangePlaylist(const Varn::UtfString& name)
{
    m_playlist = name;
    Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new MusicPlaylistChangeMsg(name)));
}

void SoundServer::PauseMusic()
{
    Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new MusicPauseMsg()));
}

void SoundServer::OnPauseMusicCmd(const Cmd* /*cmd*/, const Varn::Vector<Varn::UtfString>& /*arguments*/)
{
    PauseMusic();
}

void SoundServer::SetMusicVolume(float volume)
{
    Send(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new MusicVolumeMsg(volume)));
}

float SoundServer::GetSoundDuration(Varn::IdString sound) const
{
    return m_library != nullptr ? m_library->GetSoundDuration(sound) : 0.0f;
}

void SoundServer::SetEarsMode(Varn::IdString mode)
{
    Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new EarsModeMsg(mode.GetValue())));
}
} // namespace Tarvik
