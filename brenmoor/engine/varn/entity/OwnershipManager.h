#pragma once
// A world's ownership: turns ownership components into records when
// entities are made or loaded, writes the records back before a save and
// unlinks destroyed entities once per frame.
#include "varn/RefCounter.h"
#include "varn/entity/Entity.h"
#include "varn/entity/OwnershipMemMgr.h"

namespace Varn
{
class EntitiesState;
class EntityBlueprint;
class EventManager;
struct OwnershipComp;

class OwnershipManager : public RefCounter
{
public:
    OwnershipManager();

    OwnershipMemMgr& GetOwnershipMemMgr() noexcept { return *m_records; }

    void ProcessDestroyedEntities(EventManager& events);
    // Links the component's children to owner, named where a name is given.
    // Names and children of different counts come from broken data: logged,
    // and the children without a name are linked unnamed.
    void ApplyOwnershipComp(const OwnershipComp* component, Entity owner);
    void ApplyBlueprintComponent(const EntityBlueprint& blueprint, Entity owner);
    // The entity's own component, which is then removed.
    void ApplyComponent(Entity owner, EntitiesState& state);
    // The owner's direct list and its names (one per child) into its component.
    void StoreComponent(Entity owner, EntitiesState& state);
    // StoreComponent for every owner with a list, ascending.
    void StoreComponents(EntitiesState& state);

private:
    IntrusivePtr<OwnershipMemMgr> m_records;
};
} // namespace Varn
