#pragma once
// The virtual sound scene: plays the sounds of "virtual" groups, whose
// hearing the scene decides over all of them together rather than per
// emitter. Its sounds are known by request id, like the direct scene's.
#include "varn/IdString.h"
#include "varn/entity/Entity.h"
#include "varn/sound/SoundDb.h"
#include "varn/sound/SoundEmitterTable.h"

#include <cstdint>

namespace Varn
{
class EventManager;
class SoundScene;

// The emitter table is the scene's record of what plays.
class VirtualSoundScene : protected SoundEmitterTable
{
public:
    // The direct scene is where the virtual scene's chosen sounds will be
    // heard; the silent virtual scene places them itself.
    VirtualSoundScene(SoundLibrary* library, NodeManager* nodes, SkeletonManager* skeletons,
                      SoundScene* direct);
    VirtualSoundScene(const VirtualSoundScene&) = delete;
    VirtualSoundScene& operator=(const VirtualSoundScene&) = delete;

    // Plays the sound under the request id, following the entity's node or
    // bone while it has one. True when the sound could be placed there.
    bool Play(uint32_t requestId, const SoundDb::SoundDef& def, Entity entity, IdString bone);
    // Stops the sound's sources and forgets it; nothing for an unknown id.
    void Stop(uint32_t requestId);

    // No events of its own yet, as the direct scene.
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
