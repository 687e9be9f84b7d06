// The per-entity records of the gameplay managers (life times, towers and
// laser fences, turrets, weapons, links between entities) and what the
// managers give a mission save: the entities it leaves out and the records
// written back into the snapshot's components.
#include "tarvik/gameplay/GameplayManagers.h"

#include "tarvik/gameplay/EntityRecordSearch.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/behaviour/BehaviourManager.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"

#include <algorithm>

namespace Tarvik
{
// ---- Links between entities ----

void EntityLinks::Link(uint32_t entity, uint32_t linked)
{
    auto at = LowerBoundByEntity(m_records, entity);
    if (at == m_records.end() || at->entity != entity)
        at = m_records.insert(at, Record{entity, {}});
    if (std::find(at->linked.begin(), at->linked.end(), linked) == at->linked.end())
        at->linked.push_back(linked);
}

void EntityLinks::RemoveEntity(uint32_t entity)
{
    const auto at = FindByEntity(m_records, entity);
    if (at != m_records.end())
        m_records.erase(at);
}

void EntityLinks::GetLinkedEntities(uint32_t entity, Varn::Vector<uint32_t>& out) const
{
    const auto at = FindByEntity(m_records, entity);
    if (at != m_records.end())
        out.insert(out.end(), at->linked.begin(), at->linked.end());
}

void CollectWithOwnedAndLinked(World& world, uint32_t entity, ExcludedEntitySet& excluded)
{
    excluded.insert(entity);
    if (Varn::OwnershipManager* ownership = world.GetOwnershipManager())
    {
        Varn::Vector<Varn::Entity> owned;
        ownership->GetOwnershipMemMgr().GetOwnedEntities(Varn::Entity(entity), owned, true);
        for (const Varn::Entity& child : owned)
            excluded.insert(child.id);
    }
    Varn::Vector<uint32_t> linked;
    world.GetEntityLinks().GetLinkedEntities(entity, linked);
    excluded.insert(linked.begin(), linked.end());
}

void World::CollectSaveExcluded(ExcludedEntitySet& excluded) const
{
    if (m_noSaveManager)
        m_noSaveManager->CollectExcluded(excluded);
    if (m_lifeTimeManager)
        m_lifeTimeManager->CollectExcluded(excluded);
}

void World::WriteManagerSaveState(Varn::EntitiesState& snapshot) const
{
    // Where the entities stand lives in their scene nodes: without it a saved
    // game would put them all back at the origin.
    if (GetNodeManager() != nullptr)
        Varn::NodeManager::StoreNodeComponents(snapshot, GetNodeManager(), GetSkeletonManager());
    if (m_hudManager)
        m_hudManager->SaveMarkers(snapshot);
    if (m_towerManager)
        m_towerManager->SaveTowers(snapshot);
    if (m_healthManager)
        m_healthManager->StoreToComponents(snapshot);
    if (m_behaviourManager)
        m_behaviourManager->SaveAllBehaviours(snapshot);
    if (m_luaManager)
        m_luaManager->SaveInstances(snapshot);
}

// ---- No-save manager ----

void NoSaveManager::Remove(uint32_t entity)
{
    const auto at = std::lower_bound(m_entities.begin(), m_entities.end(), entity);
    if (at != m_entities.end() && *at == entity)
        m_entities.erase(at);
}

void NoSaveManager::CollectExcluded(ExcludedEntitySet& excluded) const
{
    for (uint32_t entity : m_entities)
        CollectWithOwnedAndLinked(*m_world, entity, excluded);
}

// ---- Life-time manager ----

void LifeTimeManager::RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex)
{
    if (const LifeTimeComp* lifeTime = state.Get<LifeTimeComp>(entity))
        SetRecord(entity.id, *lifeTime);
    GameplayManager::RegisterFromStore(entity, state, typeIndex);
}

void LifeTimeManager::RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                                            int32_t typeIndex)
{
    if (const LifeTimeComp* lifeTime = blueprint.FindComponent<LifeTimeComp>())
        SetRecord(entity.id, *lifeTime);
    GameplayManager::RegisterFromBlueprint(entity, blueprint, typeIndex);
}

void LifeTimeManager::SetRecord(uint32_t entity, const LifeTimeComp& lifeTime)
{
    for (Record& record : m_records)
    {
        if (record.entity == entity)
        {
            record.lifeTime = lifeTime;
            return;
        }
    }
    m_records.push_back(Record{entity, lifeTime});
}

void LifeTimeManager::RemoveEntity(uint32_t entity)
{
    m_records.erase(std::remove_if(m_records.begin(), m_records.end(),
                                   [entity](const Record& record) { return record.entity == entity; }),
                    m_records.end());
}

LifeTimeComp* LifeTimeManager::FindRecord(uint32_t entity)
{
    for (Record& record : m_records)
        if (record.entity == entity)
            return &record.lifeTime;
    return nullptr;
}

void LifeTimeManager::CollectExcluded(ExcludedEntitySet& excluded) const
{
    for (const Record& record : m_records)
        CollectWithOwnedAndLinked(*m_world, record.entity, excluded);
}

// Towers and laser fences: tower/TowerManager.cpp.

// Weapons: weapon/WeaponManager.cpp.

// ---- Markers and script instances ----

void HudManager::SaveMarkers(Varn::EntitiesState& snapshot) const
{
    for (const MarkerRecord& record : m_markers)
        *snapshot.GetOrAdd<MarkerComp>(Varn::Entity(record.entity)) = record.marker;
}
} // namespace Tarvik
