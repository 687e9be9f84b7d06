// The ammunition manager's store of ammunition instances.
#include "tarvik/gameplay/GameplayManagers.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/weapon/AmmoInstance.h"
#include "varn/entity/DestroyedEntities.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/ArmamentComponents.h"

namespace Tarvik
{
AmmoManager::AmmoManager(World* world) : GameplayManager(world, "AmmoManager") {}

AmmoManager::~AmmoManager() = default;

void AmmoManager::Add(uint32_t entity, const void* ammoComp)
{
    // An entity made from a blueprint is registered twice: its first
    // instance stays.
    if (m_instances.count(entity) != 0)
        return;
    const AmmoComp* ammo = static_cast<const AmmoComp*>(ammoComp);
    m_instances[entity] = new AmmoInstance(entity, ammo != nullptr ? ammo->m_definition.get() : nullptr);
}

void AmmoManager::RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex)
{
    // Before the base lets the component leave the store.
    Add(entity.id, state.Get<AmmoComp>(entity));
    GameplayManager::RegisterFromStore(entity, state, typeIndex);
}

void AmmoManager::RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                                        int32_t typeIndex)
{
    Add(entity.id, blueprint.FindComponent<AmmoComp>());
    GameplayManager::RegisterFromBlueprint(entity, blueprint, typeIndex);
}

void AmmoManager::Events(uint32_t /*pass*/)
{
    if (Varn::EventManager* events = m_world != nullptr ? m_world->GetEventManager() : nullptr)
        Varn::ForEachDestroyedEntity(*events, [this](Varn::Entity entity) { Remove(entity.id); });
}

AmmoInstance* AmmoManager::Find(uint32_t entity) const
{
    const auto found = m_instances.find(entity);
    return found == m_instances.end() ? nullptr : found->second.get();
}

bool AmmoManager::Remove(uint32_t entity)
{
    const auto found = m_instances.find(entity);
    if (found == m_instances.end())
        return false;
    m_instances.erase(found);
    return true;
}
} // namespace Tarvik
