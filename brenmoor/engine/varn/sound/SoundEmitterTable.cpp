#include "varn/sound/SoundEmitterTable.h"

#include "varn/entity/NodeManager.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/sound/SoundLibrary.h"

namespace Varn
{
SoundEmitterTable::SoundEmitterTable(SoundLibrary* library, NodeManager* nodes, SkeletonManager* skeletons)
    : m_library(library), m_nodes(nodes), m_skeletons(skeletons)
{
}

SoundEmitterTable::~SoundEmitterTable()
{
    for (auto& entry : m_sounds)
        ReleaseSources(entry.second, true);
}

Node* SoundEmitterTable::FindAnchor(Entity entity, IdString bone) const
{
    Node* node = m_nodes->GetNode(entity);
    if (node == nullptr || bone.IsEmpty())
        return node;
    SkeletonInstance* skeleton = FindSkeleton(entity);
    if (skeleton == nullptr)
        return nullptr;
    Bone* found = skeleton->FindNode(bone);
    return found != nullptr ? skeleton->GetBoneNode(bone) : nullptr;
}

SkeletonInstance* SoundEmitterTable::FindSkeleton(Entity entity) const
{
    return m_skeletons->GetSkeleton(entity);
}

void SoundEmitterTable::Start(uint32_t requestId, const SoundDb::SoundDef& def, Entity entity, IdString bone,
                              Node* anchor)
{
    Remove(requestId, true);
    Record& record = m_sounds[requestId];
    record.entity = entity;
    record.bone = bone;
    if (anchor != nullptr)
        record.emitter.SetPosition(anchor->UpdateAndGetDerivedPosition());
    if (AudioSource* source = m_library->Play(def, record.emitter.GetPosition()))
        record.emitter.AddSource(source);
}

void SoundEmitterTable::Remove(uint32_t requestId, bool stop)
{
    const auto found = m_sounds.find(requestId);
    if (found == m_sounds.end())
        return;
    ReleaseSources(found->second, stop);
    m_sounds.erase(found);
}

SceneEmitter* SoundEmitterTable::GetEmitter(uint32_t requestId)
{
    const auto found = m_sounds.find(requestId);
    return found != m_sounds.end() ? &found->second.emitter : nullptr;
}

void SoundEmitterTable::Update()
{
    for (auto& entry : m_sounds)
    {
        Record& record = entry.second;
        const Node* anchor = FindAnchor(record.entity, record.bone);
        if (anchor == nullptr)
            continue;
        record.emitter.SetPosition(anchor->GetDerivedPosition());
        for (AudioSource* source : record.emitter.GetSources())
            m_library->SetPosition(source, record.emitter.GetPosition());
    }
}

void SoundEmitterTable::ApplyFactor(float factor)
{
    for (auto& entry : m_sounds)
        for (AudioSource* source : entry.second.emitter.GetSources())
            m_library->SetFactor(source, factor);
}

void SoundEmitterTable::PauseAll()
{
    for (auto& entry : m_sounds)
        for (AudioSource* source : entry.second.emitter.GetSources())
            m_library->Pause(source);
}

void SoundEmitterTable::ResumeAll()
{
    for (auto& entry : m_sounds)
        for (AudioSource* source : entry.second.emitter.GetSources())
            m_library->Resume(source);
}

void SoundEmitterTable::ReleaseSources(Record& record, bool stop)
{
    for (AudioSource* source : record.emitter.GetSources())
    {
        if (stop)
            m_library->Stop(source);
        m_library->Release(source);
    }
    record.emitter.ClearSources();
}
} // namespace Varn
