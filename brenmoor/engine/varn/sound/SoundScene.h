#pragma once
// The bone-emitter scene: every entity sound that is not grouped plays on an
// emitter of its own that follows the entity's scene node, or one bone of its
// skeleton. Sounds are known by play id (the sound manager's request id).
//
// Finished sounds leave one update after they were found stopped: the scene
// posts their play ids into event channel 7 and removes them when it reads
// the channel in the next update.
//
// No lock: the thread that drives the world uses it.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/entity/EventManager.h"
#include "varn/math/Vector.h"
#include "varn/sound/AudioEmitter.h"
#include "varn/sound/AudioSource.h"

#include <cstdint>

namespace Varn
{
class AudioBase;
class NodeManager;
class SkeletonInstance;
class SkeletonManager;
class SoundDef;
class SoundLibrary;

// One sound of the scene. It always holds both an emitter and a source.
struct EmitterSound
{
    uint32_t m_playId;
    IdString m_sound;
    Entity m_entity;
    // Empty when the sound sits at the entity's node.
    IdString m_bone;
    IntrusivePtr<AudioEmitter> m_emitter;
    IntrusivePtr<AudioSource> m_source;
};

class SoundScene
{
public:
    // The channel the play ids of finished sounds wait in until the next update.
    static constexpr uint32_t EVENT_CHANNEL = 7;

    // The library (and the back end it plays through) outlive the scene.
    SoundScene(SoundLibrary* library, NodeManager* nodes, SkeletonManager* skeletons);
    // Every sound stops, looping or not.
    ~SoundScene();
    SoundScene(const SoundScene&) = delete;
    SoundScene& operator=(const SoundScene&) = delete;

    // Starts the definition's sound on a new emitter at the entity's node,
    // or at the bone (a bone the skeleton lacks, or a missing skeleton, is
    // logged and the sound plays at the node). Null when no voice is free
    // (silently), the entity has no node ("lack of entity") or nothing played.
    EmitterSound* AttachToBone(uint32_t playId, const SoundDef& def, Entity entity, IdString bone);
    // The sound of the play id, or null.
    EmitterSound* Find(uint32_t playId);
    // Forgets the sound; its emitter goes once its sounds have ended. A
    // looping sound, or any with stop, stops at once; a one-shot removed
    // without stop plays to its end. Nothing for an unknown id.
    void RemoveSound(uint32_t playId, bool stop);

    // Moves every emitter to its node or bone; sounds that have stopped, and
    // those whose entity has no node, stay where they are.
    void Update();

    // The two halves of the finished-sound step (see above).
    void PostFinished(EventManager& events);
    void RemoveFinished(EventManager& events);

    void PauseAll();
    void ResumeAll();
    // The factor on every source's own gain.
    void SetVolume(float factor);

    size_t GetSoundCount() const noexcept { return m_sounds.size(); }
    const Vector<EmitterSound*>& GetSounds() const noexcept { return m_sounds; }

private:
    // Where the bone of the entity's skeleton is now; false (with a log
    // line) when the skeleton or the bone is missing.
    bool FindBonePosition(Entity entity, IdString bone, Math::Vector3<float>& position,
                          bool placeBoneNodes) const;
    void Destroy(size_t index);

    Vector<EmitterSound*> m_sounds;
    SoundLibrary* m_library;
    AudioBase* m_audio;
    NodeManager* m_nodes;
    SkeletonManager* m_skeletons;
};

// The factor on the source's own (definition) gain; the voice hears it when
// the source holds one. An unchanged volume changes nothing.
void ApplyVolumeFactor(AudioSource& source, float factor);
// Reads the play ids of channel 7 (whole ids only) and hands each to remove.
template <typename Remove>
void ForEachPostedPlayId(EventManager& events, Remove remove);
// Writes the ids to channel 7; nothing when there are none.
void PostPlayIds(EventManager& events, const Vector<uint32_t>& playIds);
} // namespace Varn

namespace Varn
{
template <typename Remove>
void ForEachPostedPlayId(EventManager& events, Remove remove)
{
    ForEachEventRecord<uint32_t>(events, SoundScene::EVENT_CHANNEL, remove);
}
} // namespace Varn
