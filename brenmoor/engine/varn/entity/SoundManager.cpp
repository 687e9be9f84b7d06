#include "varn/entity/SoundManager.h"

#include "varn/entity/DestroyedEntities.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/SoundComp.h"
#include "varn/sound/SoundDb.h"
#include "varn/sound/SoundLibrary.h"
#include "varn/sound/SoundScene.h"
#include "varn/sound/VirtualEmitterScene.h"

namespace Varn
{
namespace
{
// Process-wide: the first request of the process gets id 1. Requests are made
// on the thread that drives the world.
uint32_t s_lastRequestId = 0;

SoundManager::SoundRequest MakeRequest(IdString sound, Entity entity, IdString bone, IdString endSound)
{
    return SoundManager::SoundRequest{++s_lastRequestId, sound, entity, bone, endSound};
}

// For worlds made without a sound library (tools, tests): sounds are tracked
// as usual and nothing is heard.
SoundLibrary* SilentLibrary()
{
    static SoundLibrary silent;
    return &silent;
}
} // namespace

SoundManager::SoundManager(SoundLibrary* library, NodeManager* nodes, SkeletonManager* skeletons,
                           GraphicsProxyManager* proxies)
    : m_proxies(proxies), m_library(library != nullptr ? library : SilentLibrary()),
      m_directScene(MakeUnique<SoundScene>(m_library, nodes, skeletons)),
      m_virtualScene(MakeUnique<VirtualEmitterScene>(m_library, nodes, skeletons, m_directScene.get()))
{
}

SoundManager::~SoundManager()
{
    m_virtualScene.reset();
    m_directScene.reset();
}

void SoundManager::AddSounds(const SoundComp* component, Entity entity)
{
    if (component == nullptr)
        return;
    for (const SoundComp::Sound& sound : component->m_sounds)
    {
        m_requests.push_back(MakeRequest(sound.m_name, entity, IdString(), sound.m_endName));
        if (!sound.m_startName.IsEmpty())
            m_requests.push_back(MakeRequest(sound.m_startName, entity, IdString(), IdString()));
    }
}

void SoundManager::AddSoundsFromBlueprint(const EntityBlueprint& blueprint, Entity entity)
{
    AddSounds(blueprint.FindComponent<SoundComp>(), entity);
}

void SoundManager::AddSoundsFromEntity(EntitiesState& state, Entity entity)
{
    AddSounds(state.Get<SoundComp>(entity), entity);
    state.RemoveComponent(entity, EntitiesState::TypeIndexOf<SoundComp>());
}

void SoundManager::QueueSound(IdString sound, Entity entity, IdString bone, IdString endSound)
{
    m_requests.push_back(MakeRequest(sound, entity, bone, endSound));
}

void SoundManager::StopSound(IdString sound, Entity entity, IdString bone, IdString endSound)
{
    for (size_t i = 0; i < m_activeSounds.size();)
    {
        const ActiveSound& active = m_activeSounds[i];
        if (active.m_sound == sound && active.m_entity == entity && active.m_bone == bone &&
            active.m_endSound == endSound)
            StopActiveSound(i, true);
        else
            ++i;
    }
}

AudioSource* SoundManager::FindSource(IdString sound, Entity entity, IdString bone)
{
    for (const ActiveSound& active : m_activeSounds)
    {
        if (active.m_scene != SCENE_DIRECT || active.m_sound != sound || active.m_entity != entity ||
            active.m_bone != bone)
            continue;
        const EmitterSound* playing = m_directScene->Find(active.m_requestId);
        if (playing != nullptr && playing->m_emitter->GetSourceCount() > 0)
            return playing->m_emitter->GetSource(0);
    }
    return nullptr;
}

void SoundManager::StopAll()
{
    for (const ActiveSound& active : m_activeSounds)
    {
        if (active.m_scene == SCENE_DIRECT)
            m_directScene->RemoveSound(active.m_requestId, true);
        else
            m_virtualScene->RemoveSound(active.m_requestId);
    }
    m_activeSounds.clear();
    m_requests.clear();
}

void SoundManager::PauseScenes()
{
    m_directScene->PauseAll();
    m_virtualScene->PauseAll();
}

void SoundManager::ResumeScenes()
{
    m_directScene->ResumeAll();
    m_virtualScene->ResumeAll();
}

void SoundManager::StoreLoopingSounds(EntitiesState& state)
{
    // Gathered per entity first: an entity with several looping sounds keeps
    // them all.
    Vector<std::pair<Entity, SoundComp>> stored;
    auto componentOf = [&stored](Entity entity) -> SoundComp&
    {
        for (auto& entry : stored)
        {
            if (entry.first == entity)
                return entry.second;
        }
        stored.emplace_back(entity, SoundComp());
        return stored.back().second;
    };
    const SoundDb* db = SoundDb::Instance();
    for (const ActiveSound& active : m_activeSounds)
    {
        if (active.m_scene == SCENE_VIRTUAL)
        {
            const VirtualEmitterScene::Member member = m_virtualScene->FindMember(active.m_requestId);
            if (member.sound.IsEmpty() || db == nullptr)
                continue;
            const SoundDef* def = db->FindSoundDef(member.sound);
            if (def == nullptr || !def->m_looping)
                continue;
            SoundComp::Sound sound{};
            sound.m_name = member.sound;
            componentOf(member.entity).m_sounds.push_back(sound);
        }
        else if (active.m_scene == SCENE_DIRECT)
        {
            const EmitterSound* playing = m_directScene->Find(active.m_requestId);
            if (playing == nullptr || !playing->m_source->IsLooping())
                continue;
            SoundComp& component = componentOf(playing->m_entity);
            if (playing->m_bone.IsEmpty())
            {
                SoundComp::Sound sound{};
                sound.m_name = playing->m_sound;
                component.m_sounds.push_back(sound);
            }
            else
            {
                SoundComp::BoneSound sound{};
                sound.m_bone = playing->m_bone;
                sound.m_soundName = playing->m_sound;
                component.m_boneSounds.push_back(sound);
            }
        }
    }
    for (const auto& entry : stored)
    {
        if (SoundComp* component = state.GetOrAdd<SoundComp>(entry.first))
            *component = entry.second;
    }
}

void SoundManager::ProcessRequests()
{
    // Without a database (audio not up) every sound is the error definition.
    const SoundDb* db = SoundDb::Instance();
    for (const SoundRequest& request : m_requests)
    {
        const SoundDef& def = db != nullptr ? *db->GetSoundDef(request.m_sound) : SoundDb::GetErrorSoundDef();
        if (!def.m_group.IsEmpty() && db->GetGroupDef(def.m_group)->m_type == SoundGroupType::VIRTUAL)
        {
            // Grouped sounds follow the entity's node: the bone plays no part.
            m_virtualScene->QueuePlay(request.m_requestId, def, request.m_entity);
            m_activeSounds.push_back(ActiveSound{request.m_endSound, request.m_bone, request.m_entity,
                                                 request.m_sound, SCENE_VIRTUAL, request.m_requestId});
        }
        else if (m_directScene->AttachToBone(request.m_requestId, def, request.m_entity, request.m_bone))
        {
            m_activeSounds.push_back(ActiveSound{request.m_endSound, request.m_bone, request.m_entity,
                                                 request.m_sound, SCENE_DIRECT, request.m_requestId});
        }
    }
    m_requests.clear();
}

void SoundManager::ProcessEvents(EventManager& events)
{
    ForEachDestroyedEntity(events,
                           [this](Entity entity)
                           {
                               for (size_t i = 0; i < m_activeSounds.size();)
                               {
                                   if (m_activeSounds[i].m_entity == entity)
                                       StopActiveSound(i, false);
                                   else
                                       ++i;
                               }
                           });
    // Sounds found finished in the previous tick leave now; those finished
    // since are posted for the next tick.
    m_directScene->RemoveFinished(events);
    m_virtualScene->RemoveFinished(events);
    events.Clear(SoundScene::EVENT_CHANNEL);
    m_directScene->PostFinished(events);
    m_virtualScene->PostFinished(events);
}

void SoundManager::UpdateScenes()
{
    m_directScene->Update();
    m_virtualScene->Update();
}

void SoundManager::ApplyFactor()
{
    m_virtualScene->SetVolume(m_factor);
    m_directScene->SetVolume(m_factor);
}

void SoundManager::StopActiveSound(size_t position, bool requested)
{
    const ActiveSound active = m_activeSounds[position];
    if (!active.m_endSound.IsEmpty())
    {
        if (requested)
            QueueSound(active.m_endSound, active.m_entity, active.m_bone, IdString());
        else if (active.m_scene == SCENE_DIRECT)
        {
            // Played once where the sound was; the source is not kept.
            if (const EmitterSound* sound = m_directScene->Find(active.m_requestId))
                m_library->PlayAt(active.m_endSound, sound->m_emitter->GetPosition());
        }
    }
    if (active.m_scene == SCENE_DIRECT)
        m_directScene->RemoveSound(active.m_requestId, requested);
    else
        m_virtualScene->RemoveSound(active.m_requestId);
    m_activeSounds[position] = m_activeSounds.back();
    m_activeSounds.pop_back();
}
} // namespace Varn
