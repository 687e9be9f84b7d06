#include "varn/sound/SoundScene.h"

#include "varn/base/Errors.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/sound/AudioBase.h"
#include "varn/sound/SoundDef.h"
#include "varn/sound/SoundLibrary.h"

#include <string>

namespace Varn
{
void ApplyVolumeFactor(AudioSource& source, float factor)
{
    const float gain = source.GetDef() != nullptr ? source.GetDef()->m_gain : 1.0f;
    const float volume = gain * factor;
    if (volume == source.GetVolume())
        return;
    source.SetVolume(volume);
    if (source.GetVoice())
        source.ApplyVolume();
}

void PostPlayIds(EventManager& events, const Vector<uint32_t>& playIds)
{
    if (playIds.empty())
        return;
    const uint64_t bytes = static_cast<uint64_t>(playIds.size()) * 4;
    void* out = events.BeginWrite(SoundScene::EVENT_CHANNEL, bytes);
    std::memcpy(out, playIds.data(), static_cast<size_t>(bytes));
    events.EndWrite(SoundScene::EVENT_CHANNEL);
}

SoundScene::SoundScene(SoundLibrary* library, NodeManager* nodes, SkeletonManager* skeletons)
    : m_library(library), m_audio(library->GetAudio().get()), m_nodes(nodes), m_skeletons(skeletons)
{
    m_sounds.reserve(256);
}

SoundScene::~SoundScene()
{
    for (EmitterSound* sound : m_sounds)
    {
        sound->m_source->SetState(AudioSource::STOP);
        sound->m_emitter->SetAutoRelease(true);
        delete sound;
    }
}

bool SoundScene::FindBonePosition(Entity entity, IdString bone, Math::Vector3<float>& position,
                                  bool placeBoneNodes) const
{
    SkeletonInstance* skeleton = m_skeletons != nullptr ? m_skeletons->GetSkeleton(entity) : nullptr;
    if (skeleton == nullptr)
    {
        if (enable_logs)
            Log("lack of skeleton", VARN_SOURCE, __LINE__);
        return false;
    }
    Node* boneNode = skeleton->GetBoneNode(bone);
    if (boneNode == nullptr)
    {
        if (enable_logs)
            Log((std::string("lack of bone: ") + bone.GetString()).c_str(), VARN_SOURCE, __LINE__);
        return false;
    }
    // A bone node made just now has not been posed by the skeleton pass yet.
    if (placeBoneNodes)
        skeleton->UpdateBoneNodes();
    position = boneNode->UpdateAndGetDerivedPosition();
    return true;
}

EmitterSound* SoundScene::AttachToBone(uint32_t playId, const SoundDef& def, Entity entity, IdString bone)
{
    if (m_audio == nullptr || m_audio->GetAvailableVoiceCount() == 0)
        return nullptr;
    Node* node = m_nodes->GetNode(entity);
    if (node == nullptr)
    {
        if (enable_logs)
            Log("lack of entity", VARN_SOURCE, __LINE__);
        return nullptr;
    }
    Math::Vector3<float> position = node->UpdateAndGetDerivedPosition();
    IdString attachedBone;
    if (!bone.IsEmpty() && FindBonePosition(entity, bone, position, true))
        attachedBone = bone;

    IntrusivePtr<AudioEmitter> emitter;
    IntrusivePtr<AudioSource> source = m_library->PlayAt(def.m_name, emitter, position);
    if (!emitter || !source)
        return nullptr;
    // The scene lets the emitter go, not the back end.
    emitter->SetAutoRelease(false);
    EmitterSound* sound = new EmitterSound{playId, def.m_name, entity, attachedBone, emitter, source};
    m_sounds.push_back(sound);
    return sound;
}

EmitterSound* SoundScene::Find(uint32_t playId)
{
    for (EmitterSound* sound : m_sounds)
    {
        if (sound->m_playId == playId)
            return sound;
    }
    return nullptr;
}

void SoundScene::RemoveSound(uint32_t playId, bool stop)
{
    for (size_t i = 0; i < m_sounds.size(); ++i)
    {
        if (m_sounds[i]->m_playId != playId)
            continue;
        EmitterSound* sound = m_sounds[i];
        sound->m_emitter->SetAutoRelease(true);
        if (stop || sound->m_source->IsLooping())
            sound->m_source->SetState(AudioSource::STOP);
        Destroy(i);
        return;
    }
}

void SoundScene::Destroy(size_t index)
{
    delete m_sounds[index];
    m_sounds[index] = m_sounds.back();
    m_sounds.pop_back();
}

void SoundScene::Update()
{
    for (EmitterSound* sound : m_sounds)
    {
        Node* node = m_nodes->GetNode(sound->m_entity);
        if (node == nullptr || sound->m_source->GetState() == AudioSource::STOPPED)
            continue;
        if (sound->m_bone.IsEmpty())
        {
            sound->m_emitter->SetPosition(node->UpdateAndGetDerivedPosition());
            continue;
        }
        Math::Vector3<float> position;
        if (FindBonePosition(sound->m_entity, sound->m_bone, position, false))
            sound->m_emitter->SetPosition(position);
    }
}

void SoundScene::PostFinished(EventManager& events)
{
    Vector<uint32_t> finished;
    for (const EmitterSound* sound : m_sounds)
    {
        if (sound->m_source->GetState() == AudioSource::STOPPED)
            finished.push_back(sound->m_playId);
    }
    PostPlayIds(events, finished);
}

void SoundScene::RemoveFinished(EventManager& events)
{
    ForEachPostedPlayId(events, [this](uint32_t playId) { RemoveSound(playId, false); });
}

void SoundScene::PauseAll()
{
    for (EmitterSound* sound : m_sounds)
        m_audio->PauseSource(sound->m_source);
}

void SoundScene::ResumeAll()
{
    for (EmitterSound* sound : m_sounds)
        m_audio->ResumeSource(sound->m_source);
}

void SoundScene::SetVolume(float factor)
{
    for (EmitterSound* sound : m_sounds)
        ApplyVolumeFactor(*sound->m_source, factor);
}
} // namespace Varn
