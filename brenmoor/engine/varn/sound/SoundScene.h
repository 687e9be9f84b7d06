#pragma once
// The direct sound scene: plays entity sounds on emitters that follow the
// entity's node or a bone of its skeleton, known by request id.
#include "varn/IdString.h"
#include "varn/entity/Entity.h"
#include "varn/sound/SoundDb.h"
#include "varn/sound/SoundEmitterTable.h"

#include <cstdint>

namespace Varn
{
class EventManager;

// The emitter table is the scene's record of what plays.
class SoundScene : protected SoundEmitterTable
{
public:
    // The channel the scenes' events travel in between ticks.
    static constexpr uint32_t EVENT_CHANNEL = 7;

    SoundScene(SoundLibrary* library, NodeManager* nodes, SkeletonManager* skeletons);
    SoundScene(const SoundScene&) = delete;
    SoundScene& operator=(const SoundScene&) = delete;

    // Starts the sound under the request id on an emitter that follows the
    // entity's node, or the named bone (an empty bone: the entity itself).
    // False, with a log line, when the entity has no node, or the bone is
    // asked for and there is no skeleton or no such bone.
    bool AttachToBone(uint32_t requestId, const SoundDb::SoundDef& def, Entity entity, IdString bone);
    // A requested stop stops the sound's sources at once; a stop for the
    // entity's destruction lets them play to their end. Either way the
    // scene forgets the sound.
    void Stop(uint32_t requestId, bool requested);

    // The scene's events of the last tick, and those for the next one. The
    // direct scene has none of its own yet: the channel stays as it is.
    void ReadEvents(EventManager& events);
    void WriteEvents(EventManager& events);

    // The emitter of a request id (null when none), the per-tick move to the
    // anchors, the factor, pausing and resuming: as the emitter table does.
    using SoundEmitterTable::ApplyFactor;
    using SoundEmitterTable::GetEmitter;
    using SoundEmitterTable::PauseAll;
    using SoundEmitterTable::ResumeAll;
    using SoundEmitterTable::Update;
    size_t GetSoundCount() const noexcept { return GetCount(); }
};
} // namespace Varn
