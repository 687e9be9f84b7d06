#pragma once
// The links the gameplay managers keep between entities, and the set of
// entities a mission save leaves out.
#include "varn/container/Map.h"
#include "varn/container/Vector.h"

#include <cstdint>

namespace Tarvik
{
class World;

// The entities a mission save leaves out, as the save collects them.
using ExcludedEntitySet = Varn::Set<uint32_t>;

// The links the gameplay managers keep between entities that go together (a
// tower and the parts it placed): records sorted by entity id, each with the
// ids linked to it.
class EntityLinks
{
public:
    // Adds linked to the entity's record, once.
    void Link(uint32_t entity, uint32_t linked);
    // The entity's record goes; nothing when it has none.
    void RemoveEntity(uint32_t entity);
    // Appends the ids linked to the entity; nothing when it has no record.
    void GetLinkedEntities(uint32_t entity, Varn::Vector<uint32_t>& out) const;

private:
    struct Record
    {
        uint32_t entity;
        Varn::Vector<uint32_t> linked;
    };
    Varn::Vector<Record> m_records;
};

// Puts the entity into the set with every entity it owns (all the way down)
// and every entity linked to it.
void CollectWithOwnedAndLinked(World& world, uint32_t entity, ExcludedEntitySet& excluded);
} // namespace Tarvik
