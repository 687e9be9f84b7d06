#pragma once
// Entity streams: the entities of a world with their components as KVP text
// (the ".entities" files of levels and saved missions, the main menu's scene,
// the entity dump).
//
// A stream is an optional top-level "MaxEntityIndex" (written with the
// keep-ids flag: the largest index of the store) followed by one top-level
// "Entity" block per entity, holding the entity's "id" (keep-ids flag) and
// one block per component, in ascending component type index. Entities
// without a ParentComp come first, in ascending id order; then the parented
// ones by depth in the parent chain, then by index, so a reader always meets
// a parent before its children.
//
// With a blueprint registry, an entity made from a blueprint is written as
// its BlueprintComp plus the fields in which it differs from the blueprint;
// reading applies the blueprint first and reads the stored fields over it.
//
// One serializer lives for one read or write job; it takes no lock, and the
// store or manager must not change while it works.
#include "varn/RefCounter.h"
#include "varn/base/Streams.h"
#include "varn/container/Vector.h"
#include "varn/data/PTree.h"
#include "varn/entity/Entity.h"

#include <cstdint>

namespace Varn
{
class EntitiesState;
class EntityBlueprints;
class EntityLoaderCallback;
class EntityManager;

class EntitySceneSerializer
{
public:
    // Parent chains longer than this are cut there (with a log line): a chain
    // that loops back on itself would never end.
    static constexpr uint32_t MAX_PARENT_DEPTH = 64;

    // blueprints may be null; componentMask selects the component types that
    // are read and written. The loader callback starts as the shared default,
    // which does nothing.
    EntitySceneSerializer(const IntrusivePtr<EntityBlueprints>& blueprints, uint64_t componentMask,
                          bool keepIds, bool compact);

    // Told about every entity read; not owned. Null restores the default.
    void SetLoaderCallback(EntityLoaderCallback* callback);

    // Reads entity blocks from the stream's position to its end into the
    // manager's store. False, with a log line, at the first entity that
    // cannot be read and on malformed stream data (a bad "id" or
    // "MaxEntityIndex", a top-level entry that is neither, an id met twice,
    // no id left for an entity). A failed read leaves no half-read stream
    // behind: every entity it made is destroyed again (their callbacks were
    // made, and their ids are published as destroyed); entities that were
    // live before the read stay.
    bool Read(SeekableStream& stream, EntityManager& manager);
    // Writes every entity of the store. An entity whose components cannot all
    // be written is left out and the others are still written; the result is
    // then false.
    bool Write(IOStream& stream, const EntitiesState& state);
    // Writes one entity block; nothing, and false, when a component cannot be
    // written or the stream does not take the text.
    bool WriteEntity(IOStream& stream, const EntitiesState& state, Entity entity);

    // The entity's depth in its parent chain: 0 without a ParentComp, else
    // the depth of the entity its ParentComp names plus 1; cut at
    // MAX_PARENT_DEPTH.
    static uint32_t GetParentDepth(const EntitiesState& state, Entity entity);

private:
    // Read's work; the entities it made are listed in made.
    bool ReadEntities(SeekableStream& stream, EntityManager& manager, Vector<Entity>& made);
    bool WriteTree(IOStream& stream, const PTree& tree) const;
    // Writes the entities of list in order; false when any failed.
    bool WriteGroup(IOStream& stream, const EntitiesState& state, const Vector<Entity>& list);

    IntrusivePtr<EntityBlueprints> m_blueprints;
    EntityLoaderCallback* m_loaderCallback;
    uint64_t m_componentMask;
    bool m_keepIds;
    bool m_compact;
};
} // namespace Varn
