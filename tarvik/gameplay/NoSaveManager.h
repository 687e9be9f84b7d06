#pragma once
// The entities that saves leave out.
#include "tarvik/gameplay/EntityLinks.h"
#include "tarvik/gameplay/GameplayManager.h"
#include "varn/container/Vector.h"

#include <cstdint>
#include <utility>

namespace Tarvik
{
class World;

// The ids of the entities that saves leave out, sorted.
class NoSaveManager : public GameplayManager
{
public:
    explicit NoSaveManager(World* world) : GameplayManager(world, "NoSaveManager") {}
    // From the store the NoSaveComp goes as well.
    void RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex) override;
    void RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                               int32_t typeIndex) override;
    // Sorted unique insert: the id's place in the list, and whether it was
    // new (an id that is there already changes nothing).
    std::pair<Varn::Vector<uint32_t>::const_iterator, bool> Add(uint32_t entity);
    // An id that is not there changes nothing.
    void Remove(uint32_t entity);
    bool Contains(uint32_t entity) const;
    const Varn::Vector<uint32_t>& GetEntities() const noexcept { return m_entities; }
    // Pass 0: the destroyed entities leave the list.
    void Events(uint32_t pass) override;
    // Save hook: every listed entity, with what it owns and what is linked to it.
    void CollectExcluded(ExcludedEntitySet& excluded) const;

private:
    Varn::Vector<uint32_t> m_entities;
};
} // namespace Tarvik
