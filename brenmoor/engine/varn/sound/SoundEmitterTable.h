#pragma once
// The sounds a sound scene plays, by request id: each on an emitter that
// follows an entity's node, or a bone of the entity's skeleton. All sources
// go back to the sound library that made them.
#include "varn/Containers.h"
#include "varn/IdString.h"
#include "varn/entity/Entity.h"
#include "varn/sound/SceneEmitter.h"
#include "varn/sound/SoundDb.h"

#include <cstdint>

namespace Varn
{
struct Node;
class NodeManager;
class SkeletonInstance;
class SkeletonManager;
class SoundLibrary;

class SoundEmitterTable
{
public:
    SoundEmitterTable(SoundLibrary* library, NodeManager* nodes, SkeletonManager* skeletons);
    // Stops and releases every source: the world that placed them is gone.
    ~SoundEmitterTable();
    SoundEmitterTable(const SoundEmitterTable&) = delete;
    SoundEmitterTable& operator=(const SoundEmitterTable&) = delete;

    // The node the sound of entity (at bone, unless empty) follows: the
    // entity's node or the bone's node; null when there is none.
    Node* FindAnchor(Entity entity, IdString bone) const;
    // The entity's skeleton instance, or null.
    SkeletonInstance* FindSkeleton(Entity entity) const;
    // Records the sound under the request id (replacing an older record of
    // that id), placed at the anchor and started through the library.
    void Start(uint32_t requestId, const SoundDb::SoundDef& def, Entity entity, IdString bone, Node* anchor);
    // Forgets the sound; with stop its sources stop at once, otherwise they
    // play to their end. Nothing for an unknown id.
    void Remove(uint32_t requestId, bool stop);
    // Null when no sound plays under the id.
    SceneEmitter* GetEmitter(uint32_t requestId);

    // Moves every emitter (and its sources) to its anchor's world position;
    // an emitter whose anchor is gone stays where it was.
    void Update();
    void ApplyFactor(float factor);
    void PauseAll();
    void ResumeAll();

    size_t GetCount() const noexcept { return m_sounds.size(); }

private:
    struct Record
    {
        Entity entity;
        IdString bone;
        SceneEmitter emitter;
    };

    void ReleaseSources(Record& record, bool stop);

    SoundLibrary* m_library;
    NodeManager* m_nodes;
    SkeletonManager* m_skeletons;
    Map<uint32_t, Record> m_sounds;
};
} // namespace Varn
