// The per-entity records of the gameplay managers (life times, towers and
// laser fences, turrets, weapons, links between entities) and what the
// managers give a mission save: the entities it leaves out and the records
// written back into the snapshot's components.
#include "tarvik/gameplay/DecalManager.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/GameplayManager.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/LifeTimeManager.h"
#include "tarvik/gameplay/NoSaveManager.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/gameplay/EntityRecordSearch.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/graphics/GraphicsProxyManager.h"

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
    // Meshes, cameras and lights come back from their components as game
    // code and scripts left them, not as the level made them; a mesh's
    // component leaves the store once its proxy is made, so without this a
    // loaded game would show none.
    if (Varn::GraphicsProxyManager* proxies = GetGraphicsProxyManager())
    {
        proxies->SaveCameras(snapshot);
        proxies->SaveRenderables(snapshot);
        proxies->SaveLights(snapshot);
    }
    if (m_hudManager)
        m_hudManager->SaveMarkers(snapshot);
    // Attached effects come back under their parents only through the
    // parents' effect records.
    if (m_effectManager)
        m_effectManager->SaveEffects(snapshot);
    if (m_towerManager)
        m_towerManager->SaveTowers(snapshot);
    if (m_healthManager)
        m_healthManager->WriteBack(snapshot);
    if (m_behaviourManager)
        m_behaviourManager->WriteBack(snapshot);
    if (m_decalManager)
        m_decalManager->StoreDecalComps(snapshot);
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
        Add(entity.id, *lifeTime);
    GameplayManager::RegisterFromStore(entity, state, typeIndex);
}

void LifeTimeManager::RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                                            int32_t typeIndex)
{
    if (const LifeTimeComp* lifeTime = blueprint.FindComponent<LifeTimeComp>())
        Add(entity.id, *lifeTime);
    GameplayManager::RegisterFromBlueprint(entity, blueprint, typeIndex);
}

namespace
{
struct RecordBefore
{
    bool operator()(const LifeTimeManager::Record& record, uint32_t entity) const { return record.entity < entity; }
};
} // namespace

LifeTimeComp* LifeTimeManager::Add(uint32_t entity, const LifeTimeComp& lifeTime)
{
    const auto at = std::lower_bound(m_records.begin(), m_records.end(), entity, RecordBefore());
    if (at != m_records.end() && at->entity == entity)
    {
        at->lifeTime = lifeTime;
        return &at->lifeTime;
    }
    return &m_records.insert(at, Record{entity, lifeTime})->lifeTime;
}

void LifeTimeManager::Remove(uint32_t entity)
{
    const auto at = std::lower_bound(m_records.begin(), m_records.end(), entity, RecordBefore());
    if (at != m_records.end() && at->entity == entity)
        m_records.erase(at);
}

LifeTimeComp* LifeTimeManager::Find(uint32_t entity)
{
    const auto at = std::lower_bound(m_records.begin(), m_records.end(), entity, RecordBefore());
    return at != m_records.end() && at->entity == entity ? &at->lifeTime : nullptr;
}

bool LifeTimeManager::IsInView(uint32_t entity) const
{
    const Varn::Node* node = m_world->GetNode(Varn::Entity(entity));
    const Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    return node != nullptr && proxies != nullptr && proxies->IsSphereInAnyCamera(node->GetDerivedPosition(), 0.1f);
}

void LifeTimeManager::Update(float dt, float /*realDt*/, uint32_t pass)
{
    if (pass != 0 || m_world == nullptr)
        return;
    for (Record& record : m_records)
    {
        LifeTimeComp& lifeTime = record.lifeTime;
        if (!lifeTime.m_enabled)
            continue;
        // Time seen on screen does not count: what was counted out of view stays counted.
        if (lifeTime.m_type == LifeTimeComp::TYPE_CAMERA && IsInView(record.entity))
            lifeTime.m_time.timePassed = 0.0f;
        else
            lifeTime.m_time.timeLimit -= dt;
        if (lifeTime.m_time.timePassed >= lifeTime.m_time.timeLimit)
            m_expired.push_back(record.entity);
    }
    // Destroying reports to other managers, which may add or remove life
    // times: the expired ids are taken out first.
    Varn::Vector<uint32_t> expired;
    expired.swap(m_expired);
    for (const uint32_t entity : expired)
        if (m_world->IsEntityAlive(Varn::Entity(entity)))
            m_world->DestroyEntity(Varn::Entity(entity));
}

void LifeTimeManager::CollectExcluded(ExcludedEntitySet& excluded) const
{
    for (const Record& record : m_records)
        CollectWithOwnedAndLinked(*m_world, record.entity, excluded);
}

// Towers and laser fences: tower/TowerManager.cpp.

// Weapons: weapon/WeaponManager.cpp.

} // namespace Tarvik
