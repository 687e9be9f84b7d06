#include "tarvik/gameplay/tower/TowerManager.h"

#include "tarvik/gameplay/EntityRecordSearch.h"
#include "tarvik/gameplay/GameplayManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/definition/TowerDb.h"
#include "tarvik/gameplay/tower/BuildingsInfoKeeper.h"
#include "tarvik/gameplay/tower/InfluenceMap.h"
#include "tarvik/gameplay/tower/TowerInstance.h"

#include "varn/entity/DestroyedEntities.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/GameComponents.h"

#include <algorithm>
#include <cstdio>

namespace Tarvik
{
// ---- Records ----

TowerInstance& TowerMemMgr::GetOrCreate(uint32_t entity, TowerManager* manager, World* world,
                                      const Varn::UtfString& blueprint)
{
    if (TowerInstance* record = Find(entity))
        return *record;
    m_records.push_back(Varn::MakeUnique<TowerInstance>(entity, manager, world, blueprint));
    m_index[entity] = m_records.back().get();
    return *m_records.back();
}

TowerInstance* TowerMemMgr::Find(uint32_t entity) const
{
    const auto found = m_index.find(entity);
    return found == m_index.end() ? nullptr : found->second;
}

bool TowerMemMgr::Remove(uint32_t entity)
{
    const auto at = std::find_if(m_records.begin(), m_records.end(),
                                 [entity](const Varn::UniquePtr<TowerInstance>& record)
                                 { return record->GetEntityId() == entity; });
    if (at == m_records.end())
        return false;
    // Torn down while it can still be found (its fences are matched at the
    // partners' ends), then out of the list before it goes.
    (*at)->Teardown();
    const auto still = std::find_if(m_records.begin(), m_records.end(),
                                    [entity](const Varn::UniquePtr<TowerInstance>& record)
                                    { return record->GetEntityId() == entity; });
    if (still == m_records.end())
        return true;
    Varn::UniquePtr<TowerInstance> gone = std::move(*still);
    m_records.erase(still);
    m_index.erase(entity);
    gone.reset();
    return true;
}

// ---- Manager ----

TowerManager::TowerManager(World* world)
    : GameplayManager(world, "TowerManager"), m_keeper(new BuildingsInfoKeeper(world, this)),
      m_ownInfluenceMap(Varn::MakeUnique<InfluenceMap>(world)), m_influenceMap(m_ownInfluenceMap.get())
{
    // The scripts' influence calls reach the map through the world.
    if (world != nullptr)
        world->SetInfluenceMap(m_influenceMap);
}

TowerManager::~TowerManager()
{
    // The records' teardown goes through the keeper and the influence map.
    while (m_records.GetSize() > 0)
        m_records.Remove(m_records.GetAt(m_records.GetSize() - 1)->GetEntityId());
    if (m_world != nullptr && m_world->GetInfluenceMap() == m_ownInfluenceMap.get())
        m_world->SetInfluenceMap(nullptr);
}

void TowerManager::RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex)
{
    if (typeIndex == Varn::EntitiesState::TypeIndexOf<TowerComp>())
    {
        // A live tower (registered again after an upgrade) keeps its record.
        const TowerComp* tower = state.Get<TowerComp>(entity);
        if (tower != nullptr && GetTower(entity.id) == nullptr)
            RestoreTower(entity.id, *tower);
    }
    else if (typeIndex == Varn::EntitiesState::TypeIndexOf<LaserFenceComp>())
    {
        if (const LaserFenceComp* fence = state.Get<LaserFenceComp>(entity))
            SetLaserFence(entity.id, *fence);
    }
    GameplayManager::RegisterFromStore(entity, state, typeIndex);
}

void TowerManager::RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                                         int32_t typeIndex)
{
    if (typeIndex == Varn::EntitiesState::TypeIndexOf<TowerComp>())
    {
        if (blueprint.FindComponent<TowerComp>() != nullptr)
            AddTower(entity.id, blueprint.GetName());
    }
    else if (typeIndex == Varn::EntitiesState::TypeIndexOf<LaserFenceComp>())
    {
        if (const LaserFenceComp* fence = blueprint.FindComponent<LaserFenceComp>())
            SetLaserFence(entity.id, *fence);
    }
    GameplayManager::RegisterFromBlueprint(entity, blueprint, typeIndex);
}

void TowerManager::Events(uint32_t /*pass*/)
{
    Varn::ForEachDestroyedEntity(*m_world->GetEventManager(),
                                 [this](Varn::Entity entity) { RemoveEntity(entity.id); });
}

void TowerManager::Update(float dt, float /*realDt*/, uint32_t /*pass*/)
{
    // By index: a script called from a task may add a tower.
    for (size_t i = 0; i < m_records.GetSize(); ++i)
        m_records.GetAt(i)->Update(dt);
    m_keeper->Update(dt);
    if (m_influenceMap != nullptr)
        m_influenceMap->Update(dt);
}

TowerInstance& TowerManager::AddTower(uint32_t entity, const Varn::UtfString& blueprint)
{
    return m_records.GetOrCreate(entity, this, m_world, blueprint);
}

TowerInstance& TowerManager::RestoreTower(uint32_t entity, const TowerComp& saved)
{
    TowerInstance& record = AddTower(entity);
    record.SetSavedDefName(saved.m_towerDefName);
    // A component that never held a state (a level's tower) leaves it building.
    if (saved.m_towerState != 0)
        record.SetState(static_cast<int32_t>(saved.m_towerState));
    const TowerDef* current = record.GetDef();
    if (record.GetState() == TOWER_STATE_UPGRADING && !saved.m_towerDefName.empty() &&
        (current == nullptr || current->m_name != saved.m_towerDefName))
    {
        TowerDb* towers = TowerDb::GetInstance();
        const TowerDef* target = towers != nullptr ? towers->GetTowerDef(saved.m_towerDefName) : nullptr;
        // An upgrade that cannot be made is logged; the tower is then only built.
        if (record.CheckUpgradeTarget(target))
        {
            record.GetScheduler()->Clear();
            record.StartUpgrade(target);
        }
    }
    else if (record.GetState() == TOWER_STATE_SELLING)
    {
        record.StartSell();
    }
    for (const LaserFenceData& fence : saved.m_laserFences)
    {
        if (fence.m_fenceStatus == BuildingsInfoKeeper::CONNECTION_ESTABLISHED)
            record.AddFence(fence.m_towerEnt, fence.m_fenceEnt);
        else
            record.AddPendingFence(fence.m_towerEnt, fence.m_fenceEnt);
    }
    record.SetUpgradeLock(saved.m_upgradeLock);
    return record;
}

void TowerManager::SetLaserFence(uint32_t entity, const LaserFenceComp& fence)
{
    SetByEntity(m_fences, LaserFenceRecord{entity, fence});
}

const LaserFenceComp* TowerManager::GetLaserFence(uint32_t entity) const
{
    const auto at = FindByEntity(m_fences, entity);
    return at != m_fences.end() ? &at->fence : nullptr;
}

void TowerManager::RemoveEntity(uint32_t entity)
{
    m_records.Remove(entity);
    const auto at = FindByEntity(m_fences, entity);
    if (at != m_fences.end())
        m_fences.erase(at);
}

// ---- Influence ----

void TowerManager::RecordInfluence(const char* call, uint32_t tower)
{
    char line[64];
    std::snprintf(line, sizeof(line), "%s %u", call, tower);
    m_influenceCalls.push_back(Varn::UtfString(line));
}

void TowerManager::CreateInfluence(uint32_t tower)
{
    RecordInfluence("CreateInfluence", tower);
    if (m_influenceMap != nullptr)
        m_influenceMap->CreateInfluence(tower);
}

void TowerManager::UpdateInfluence(uint32_t tower)
{
    RecordInfluence("UpdateInfluence", tower);
    if (m_influenceMap != nullptr)
        m_influenceMap->UpdateInfluence(tower);
}

void TowerManager::RemoveInfluence(uint32_t tower)
{
    RecordInfluence("RemoveInfluence", tower);
    if (m_influenceMap != nullptr)
        m_influenceMap->RemoveInfluence(tower);
}

// ---- Save ----

void TowerManager::SaveTowers(Varn::EntitiesState& snapshot) const
{
    for (const LaserFenceRecord& record : m_fences)
        *snapshot.GetOrAdd<LaserFenceComp>(Varn::Entity(record.entity)) = record.fence;
    for (size_t i = 0; i < m_records.GetSize(); ++i)
    {
        const TowerInstance& record = *m_records.GetAt(i);
        TowerComp* saved = snapshot.GetOrAdd<TowerComp>(Varn::Entity(record.GetEntityId()));
        if (saved == nullptr)
            continue;
        saved->m_laserFences = record.GetFences();
        saved->m_towerState = static_cast<uint32_t>(record.GetState());
        saved->m_upgradeLock = record.GetUpgradeLock();
        saved->m_towerDefName = record.GetDefName();
    }
}

TowerInstance* World::FindTower(uint32_t entity) const
{
    return m_towerManager ? m_towerManager->GetTower(entity) : nullptr;
}
void TowerManager::SetDamageHandicap(float factor)
{
    World* world = GetWorld();
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world != nullptr ? world->GetEntitiesState() : nullptr;
    if (!state)
        return;
    for (size_t i = 0; i < m_records.GetSize(); ++i)
    {
        const Varn::Entity tower(m_records.GetAt(i)->GetEntityId());
        DamageHandicapComp* handicap = state->Get<DamageHandicapComp>(tower);
        if (handicap == nullptr)
            handicap = state->Add<DamageHandicapComp>(tower);
        if (handicap != nullptr)
            handicap->m_multiplayer = factor;
    }
}
} // namespace Tarvik
