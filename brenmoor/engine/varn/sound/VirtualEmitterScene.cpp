#include "varn/sound/VirtualEmitterScene.h"

#include "varn/entity/EventManager.h"
#include "varn/entity/NodeManager.h"
#include "varn/sound/AudioBase.h"
#include "varn/sound/SoundDb.h"
#include "varn/sound/SoundLibrary.h"
#include "varn/sound/SoundScene.h"

namespace Varn
{
VirtualEmitter::VirtualEmitter(IdString sound, const Math::Vector3<float>& centre, float range)
    : m_sound(sound), m_range(range), m_centre(centre)
{
}

void VirtualEmitter::AddMember(uint32_t playId, Entity entity, const Math::Vector3<float>& position)
{
    m_playIds.push_back(playId);
    m_entities.push_back(entity);
    m_positions.push_back(position);
}

void VirtualEmitter::RemoveAt(size_t index)
{
    m_playIds[index] = m_playIds.back();
    m_playIds.pop_back();
    m_entities[index] = m_entities.back();
    m_entities.pop_back();
    m_positions[index] = m_positions.back();
    m_positions.pop_back();
}

bool VirtualEmitter::RemoveSound(uint32_t playId)
{
    for (size_t i = 0; i < m_playIds.size(); ++i)
    {
        if (m_playIds[i] == playId)
        {
            RemoveAt(i);
            return true;
        }
    }
    return false;
}

bool VirtualEmitter::RemoveEntity(Entity entity)
{
    for (size_t i = 0; i < m_entities.size(); ++i)
    {
        if (m_entities[i] == entity)
        {
            RemoveAt(i);
            return true;
        }
    }
    return false;
}

void VirtualEmitter::UpdateCentre(const NodeManager& nodes)
{
    const size_t count = m_positions.size();
    if (count == 0)
        return;
    Math::Vector3<float> sum(0.0f, 0.0f, 0.0f);
    for (size_t i = 0; i < count; ++i)
    {
        if (Node* node = nodes.GetNode(m_entities[i]))
            m_positions[i] = node->UpdateAndGetDerivedPosition();
        sum.x += m_positions[i].x;
        sum.y += m_positions[i].y;
        sum.z += m_positions[i].z;
    }
    const float n = static_cast<float>(count);
    m_centre = Math::Vector3<float>(sum.x / n, sum.y / n, sum.z / n);
}

float VirtualEmitter::SquaredDistanceToCentre(const Math::Vector3<float>& point) const
{
    const float dx = point.x - m_centre.x;
    const float dy = point.y - m_centre.y;
    const float dz = point.z - m_centre.z;
    return dx * dx + dy * dy + dz * dz;
}

bool VirtualEmitter::IsFinished() const
{
    return m_source && m_source->GetState() == AudioSource::STOPPED;
}

VirtualEmitterScene::VirtualEmitterScene(SoundLibrary* library, NodeManager* nodes,
                                         SkeletonManager* /*skeletons*/, SoundScene* /*soundScene*/)
    : m_library(library), m_nodes(nodes)
{
    m_pending.reserve(32);
}

VirtualEmitterScene::~VirtualEmitterScene()
{
    ForEachEmitter(
        [](VirtualEmitter& emitter)
        {
            if (emitter.m_emitter)
            {
                emitter.m_emitter->StopSources();
                emitter.m_emitter->SetAutoRelease(true);
            }
        });
}

template <typename Visit>
void VirtualEmitterScene::ForEachEmitter(Visit visit)
{
    for (auto& entry : m_emitters)
    {
        for (UniquePtr<VirtualEmitter>& emitter : entry.second)
            visit(*emitter);
    }
}

void VirtualEmitterScene::QueuePlay(uint32_t playId, const SoundDef& def, Entity entity)
{
    m_pending.push_back(Addition{playId, entity, &def});
}

void VirtualEmitterScene::RemoveSound(uint32_t playId)
{
    for (auto& entry : m_emitters)
    {
        for (UniquePtr<VirtualEmitter>& emitter : entry.second)
        {
            if (emitter->RemoveSound(playId))
                return;
        }
    }
}

VirtualEmitterScene::Member VirtualEmitterScene::FindMember(uint32_t playId) const
{
    for (const auto& entry : m_emitters)
    {
        for (const UniquePtr<VirtualEmitter>& emitter : entry.second)
        {
            const Vector<uint32_t>& ids = emitter->GetPlayIds();
            for (size_t i = 0; i < ids.size(); ++i)
            {
                if (ids[i] == playId)
                    return Member{emitter->GetSound(), emitter->GetEntities()[i]};
            }
        }
    }
    return Member{IdString(), Entity()};
}

int64_t VirtualEmitterScene::FindNearest(const EmitterList& list, const Math::Vector3<float>& point,
                                         float& squared)
{
    int64_t nearest = -1;
    for (size_t i = 0; i < list.size(); ++i)
    {
        // A finished voice takes nobody in: its members leave at the next
        // update and a newcomer would never be heard.
        if (list[i]->IsFinished())
            continue;
        const float distance = list[i]->SquaredDistanceToCentre(point);
        if (nearest < 0 || distance < squared)
        {
            nearest = static_cast<int64_t>(i);
            squared = distance;
        }
    }
    return nearest;
}

void VirtualEmitterScene::AddPending()
{
    const SoundDb* db = SoundDb::Instance();
    for (const Addition& addition : m_pending)
    {
        Node* node = m_nodes->GetNode(addition.entity);
        if (node == nullptr)
            continue;
        const Math::Vector3<float> position = node->UpdateAndGetDerivedPosition();
        const IdString sound = addition.def->m_name;
        EmitterList& list = m_emitters[sound];
        if (!list.empty())
        {
            const float range = list.front()->GetRange();
            float squared = 0.0f;
            const int64_t nearest = FindNearest(list, position, squared);
            if (nearest >= 0 && range * range >= squared)
            {
                list[static_cast<size_t>(nearest)]->AddMember(addition.playId, addition.entity, position);
                continue;
            }
        }
        const float range = db != nullptr ? db->GetGroupDef(addition.def->m_group)->m_patternRange
                                          : SoundGroupDef().m_patternRange;
        list.push_back(MakeUnique<VirtualEmitter>(sound, position, range));
        list.back()->AddMember(addition.playId, addition.entity, position);
    }
    m_pending.clear();
}

void VirtualEmitterScene::Regroup(EmitterList& list)
{
    if (list.empty())
        return;
    const float range = list.front()->GetRange();
    // Emitters made here have one member and need no pass of their own.
    const size_t count = list.size();
    for (size_t e = 0; e < count; ++e)
    {
        VirtualEmitter& emitter = *list[e];
        if (emitter.GetMemberCount() < 2 || emitter.IsFinished())
            continue;
        for (size_t m = 0; m < emitter.GetMemberCount();)
        {
            const Math::Vector3<float> position = emitter.m_positions[m];
            float squared = 0.0f;
            const int64_t nearest = FindNearest(list, position, squared);
            VirtualEmitter* target = nullptr;
            if (nearest >= 0 && range * range >= squared)
            {
                if (list[static_cast<size_t>(nearest)].get() != &emitter)
                    target = list[static_cast<size_t>(nearest)].get();
            }
            else
            {
                list.push_back(MakeUnique<VirtualEmitter>(emitter.GetSound(), position, emitter.GetRange()));
                target = list.back().get();
            }
            if (target == nullptr)
            {
                ++m;
                continue;
            }
            target->AddMember(emitter.m_playIds[m], emitter.m_entities[m], position);
            // The last member takes the place: the same index is looked at again.
            emitter.RemoveAt(m);
        }
    }
}

void VirtualEmitterScene::Release(VirtualEmitter& emitter)
{
    if (emitter.m_emitter)
    {
        emitter.m_emitter->SetAutoRelease(true);
        if (emitter.m_source && emitter.m_source->IsLooping())
            emitter.m_emitter->StopSources();
    }
    emitter.m_emitter = nullptr;
    emitter.m_source = nullptr;
}

void VirtualEmitterScene::Update()
{
    for (auto& entry : m_emitters)
    {
        for (UniquePtr<VirtualEmitter>& emitter : entry.second)
        {
            for (size_t i = 0; i < emitter->m_entities.size(); ++i)
            {
                if (Node* node = m_nodes->GetNode(emitter->m_entities[i]))
                    emitter->m_positions[i] = node->UpdateAndGetDerivedPosition();
            }
        }
    }
    AddPending();
    for (auto& entry : m_emitters)
        Regroup(entry.second);

    Vector<VirtualEmitter*> toStart;
    for (auto entry = m_emitters.begin(); entry != m_emitters.end();)
    {
        EmitterList& list = entry->second;
        for (size_t i = 0; i < list.size();)
        {
            VirtualEmitter& emitter = *list[i];
            if (emitter.GetMemberCount() > 0)
            {
                emitter.UpdateCentre(*m_nodes);
                if (!emitter.m_source)
                    toStart.push_back(&emitter);
                ++i;
                continue;
            }
            Release(emitter);
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (list.empty())
            entry = m_emitters.erase(entry);
        else
            ++entry;
    }

    const IntrusivePtr<AudioBase>& audio = m_library->GetAudio();
    if (audio && audio->GetAvailableVoiceCount() != 0)
    {
        for (VirtualEmitter* emitter : toStart)
        {
            IntrusivePtr<AudioEmitter> shared;
            IntrusivePtr<AudioSource> source =
                m_library->PlayAt(emitter->GetSound(), shared, emitter->GetCentre());
            if (!source || !shared)
                continue;
            shared->SetAutoRelease(false);
            emitter->m_emitter = shared;
            emitter->m_source = source;
        }
    }

    ForEachEmitter(
        [](VirtualEmitter& emitter)
        {
            if (emitter.m_emitter)
                emitter.m_emitter->SetPosition(emitter.GetCentre());
        });
}

void VirtualEmitterScene::PostFinished(EventManager& events)
{
    Vector<uint32_t> finished;
    ForEachEmitter(
        [&finished](VirtualEmitter& emitter)
        {
            if (emitter.IsFinished())
                finished.insert(finished.end(), emitter.GetPlayIds().begin(), emitter.GetPlayIds().end());
        });
    PostPlayIds(events, finished);
}

void VirtualEmitterScene::RemoveFinished(EventManager& events)
{
    ForEachPostedPlayId(events, [this](uint32_t playId) { RemoveSound(playId); });
}

void VirtualEmitterScene::PauseAll()
{
    ForEachEmitter(
        [](VirtualEmitter& emitter)
        {
            if (emitter.m_source)
                emitter.m_source->SetState(AudioSource::PAUSE);
        });
}

void VirtualEmitterScene::ResumeAll()
{
    const IntrusivePtr<AudioBase>& audio = m_library->GetAudio();
    if (!audio)
        return;
    ForEachEmitter(
        [&audio](VirtualEmitter& emitter)
        {
            if (emitter.m_source)
                audio->ResumeSource(emitter.m_source);
        });
}

void VirtualEmitterScene::SetVolume(float factor)
{
    ForEachEmitter(
        [factor](VirtualEmitter& emitter)
        {
            if (emitter.m_source)
                ApplyVolumeFactor(*emitter.m_source, factor);
        });
}

const Vector<UniquePtr<VirtualEmitter>>* VirtualEmitterScene::GetEmitters(IdString sound) const
{
    const auto found = m_emitters.find(sound);
    return found != m_emitters.end() ? &found->second : nullptr;
}

size_t VirtualEmitterScene::GetEmitterCount() const
{
    size_t count = 0;
    for (const auto& entry : m_emitters)
        count += entry.second.size();
    return count;
}
} // namespace Varn
