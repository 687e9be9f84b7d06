#include "varn/entity/SoundManager.h"

#include "varn/entity/DestroyedEntities.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/SoundComp.h"
#include "varn/sound/AudioEmitter.h"
#include "varn/sound/SoundDb.h"
#include "varn/sound/SoundLibrary.h"
#include "varn/sound/SoundScene.h"
#include "varn/sound/VirtualSoundScene.h"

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
      m_virtualScene(MakeUnique<VirtualSoundScene>(m_library, nodes, skeletons, m_directScene.get()))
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
        const AudioEmitter* emitter = m_directScene->GetEmitter(active.m_requestId);
        if (emitter != nullptr && emitter->GetSourceCount() > 0)
            return emitter->GetSource(0);
    }
    return nullptr;
}

void SoundManager::StopAll()
{
    for (const ActiveSound& active : m_activeSounds)
    {
        if (active.m_scene == SCENE_DIRECT)
            m_directScene->Stop(active.m_requestId, true);
        else
            m_virtualScene->Stop(active.m_requestId);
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

void SoundManager::ProcessRequests()
{
    // Without a database (audio not up) every sound is the error definition.
    const SoundDb* db = SoundDb::Instance();
    for (const SoundRequest& request : m_requests)
    {
        const SoundDef& def = db != nullptr ? *db->GetSoundDef(request.m_sound) : SoundDb::GetErrorSoundDef();
        if (!def.m_group.IsEmpty() && db->GetGroupDef(def.m_group)->m_type == SoundGroupType::VIRTUAL)
        {
            m_virtualScene->Play(request.m_requestId, def, request.m_entity, request.m_bone);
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
    m_directScene->ReadEvents(events);
    m_virtualScene->ReadEvents(events);
    events.Clear(SoundScene::EVENT_CHANNEL);
    m_directScene->WriteEvents(events);
    m_virtualScene->WriteEvents(events);
}

void SoundManager::UpdateScenes()
{
    m_directScene->Update();
    m_virtualScene->Update();
}

void SoundManager::ApplyFactor()
{
    m_virtualScene->ApplyFactor(m_factor);
    m_directScene->ApplyFactor(m_factor);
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
            const AudioEmitter* emitter = m_directScene->GetEmitter(active.m_requestId);
            if (emitter != nullptr && emitter->HasPosition())
            {
                if (AudioSource* source = m_library->PlayAt(active.m_endSound, emitter->GetPosition()))
                    m_library->Release(source);
            }
        }
    }
    if (active.m_scene == SCENE_DIRECT)
        m_directScene->Stop(active.m_requestId, requested);
    else
        m_virtualScene->Stop(active.m_requestId);
    m_activeSounds[position] = m_activeSounds.back();
    m_activeSounds.pop_back();
}
} // namespace Varn
