// The ammunition manager's store of ammunition instances: one per entity in
// the table, and in the list of its kind.
#include "tarvik/gameplay/GameplayManagers.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/weapon/AmmoInstance.h"
#include "tarvik/gameplay/weapon/BeamInstance.h"
#include "varn/entity/DestroyedEntities.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/ArmamentComponents.h"

#include <utility>

namespace Tarvik
{
uint32_t AmmoManager::ListOfKind(int32_t ammoKind)
{
    switch (ammoKind)
    {
    case AMMO_PROJECTILE:
        return LIST_PROJECTILES;
    case AMMO_MISSILE:
        return LIST_MISSILES;
    case AMMO_BEAM:
        return LIST_BEAMS;
    case AMMO_FLAME:
        return LIST_FLAMES;
    case AMMO_INSTANT:
        return LIST_INSTANTS;
    case AMMO_FLAK:
        return LIST_FLAK;
    case AMMO_BOMB:
        return LIST_BOMBS;
    case AMMO_ARTILLERY:
        return LIST_ARTILLERY;
    default:
        return LIST_COUNT;
    }
}

void AmmoManager::RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex)
{
    // Before the base lets the component leave the store.
    AddAmmo(entity.id, state.Get<AmmoComp>(entity), state.Get<BeamComp>(entity), state.Get<FlameComp>(entity));
    GameplayManager::RegisterFromStore(entity, state, typeIndex);
}

void AmmoManager::RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                                        int32_t typeIndex)
{
    AddAmmo(entity.id, blueprint.FindComponent<AmmoComp>(), blueprint.FindComponent<BeamComp>(),
            blueprint.FindComponent<FlameComp>());
    GameplayManager::RegisterFromBlueprint(entity, blueprint, typeIndex);
}

void AmmoManager::Events(uint32_t /*pass*/)
{
    if (Varn::EventManager* events = m_world != nullptr ? m_world->GetEventManager() : nullptr)
        Varn::ForEachDestroyedEntity(*events, [this](Varn::Entity entity) { RemoveAmmo(entity.id); });
}

AmmoAbstract* AmmoManager::AddAmmo(uint32_t entity, const AmmoComp* ammo, const BeamComp* beam,
                                   const FlameComp* flame)
{
    // An entity made from a blueprint is registered twice: its first
    // instance stays.
    if (AmmoAbstract* held = GetAmmo(entity))
        return held;
    Varn::SharedPtr<AmmoAbstract> instance;
    uint32_t list = LIST_COUNT;
    if (ammo != nullptr)
    {
        instance = Varn::MakeShared<AmmoInstance>(m_world, this, *ammo, entity);
        list = ammo->m_definition ? ListOfKind(ammo->m_definition->m_ammoKind) : LIST_COUNT;
    }
    else if (beam != nullptr)
    {
        instance = Varn::MakeShared<BeamInstance>(m_world, this, *beam, entity);
        list = LIST_BEAMS;
    }
    else if (flame != nullptr)
    {
        instance = Varn::MakeShared<FlameInstance>(m_world, this, *flame, entity);
        list = LIST_FLAMES;
    }
    else
        return nullptr;
    AmmoAbstract* raw = instance.get();
    if (raw == nullptr)
        return nullptr;
    if (list < LIST_COUNT)
    {
        raw->SetListIndex(static_cast<uint32_t>(m_lists[list].size()));
        m_lists[list].push_back(raw);
    }
    m_instances[entity] = std::move(instance);
    return raw;
}

AmmoAbstract* AmmoManager::GetAmmo(uint32_t entity) const
{
    const auto found = m_instances.find(entity);
    return found == m_instances.end() ? nullptr : found->second.get();
}

bool AmmoManager::RemoveAmmo(uint32_t entity)
{
    const auto found = m_instances.find(entity);
    if (found == m_instances.end())
        return false;
    AmmoAbstract* instance = found->second.get();
    instance->Stop();
    const AmmoDef* definition = instance->GetDefinition();
    const uint32_t list = definition != nullptr ? ListOfKind(definition->m_ammoKind) : LIST_COUNT;
    if (list < LIST_COUNT)
    {
        Varn::Vector<AmmoAbstract*>& items = m_lists[list];
        const uint32_t index = instance->GetListIndex();
        if (index < items.size() && items[index] == instance)
        {
            AmmoAbstract* last = items.back();
            items[index] = last;
            last->SetListIndex(index);
            items.pop_back();
        }
    }
    m_instances.erase(found);
    return true;
}
} // namespace Tarvik
