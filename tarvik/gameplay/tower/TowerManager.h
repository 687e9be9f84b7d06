#pragma once
// The towers' live records, the laser fences between towers, the towers'
// fence keeper and the slot of their influence map. Every frame the manager
// steps each tower's scheduler in record order, then the fence keeper, then
// the influence map.
#include "tarvik/gameplay/GameplayManager.h"
#include "tarvik/gameplay/tower/BuildingsInfoKeeper.h"
#include "tarvik/gameplay/tower/TowerInstance.h"

#include "varn/UniquePtr.h"
#include "varn/container/UnorderedMap.h"
#include "varn/container/Vector.h"

#include <cstdint>

namespace Tarvik
{
class InfluenceMap;

// The tower records in the order they were made.
class TowerMemMgr
{
public:
    // The entity's record, made (with its build pipeline) when it has none.
    TowerInstance& GetOrCreate(uint32_t entity, TowerManager* manager, World* world,
                             const Varn::UtfString& blueprint = Varn::UtfString());
    TowerInstance* Find(uint32_t entity) const;
    // Whether the entity had a record; the record is destroyed.
    bool Remove(uint32_t entity);
    size_t GetSize() const noexcept { return m_records.size(); }
    TowerInstance* GetAt(size_t index) const { return m_records[index].get(); }

private:
    // In creation order; the update walks it.
    Varn::Vector<Varn::UniquePtr<TowerInstance>> m_records;
    // The same records by entity id.
    Varn::UnorderedMap<uint32_t, TowerInstance*> m_index;
};

// The towers and the laser fences between them. Both components stay in the
// store: the tower manager copies them.
class TowerManager : public GameplayManager
{
public:
    struct LaserFenceRecord
    {
        uint32_t entity;
        LaserFenceComp fence;
    };

    explicit TowerManager(World* world);
    ~TowerManager() override;
    // From the store: a tower restored from a save (its state, a pending
    // upgrade or sale, its fences and upgrade lock).
    void RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex) override;
    // From a blueprint: a new tower.
    void RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                               int32_t typeIndex) override;
    // Pass 0: the towers and fences of the destroyed entities go.
    void Events(uint32_t pass) override;
    // Every tower's scheduler in record order, the fence keeper, the influence map.
    void Update(float dt, float realDt, uint32_t pass) override;
    void RemoveEntity(uint32_t entity);

    // The entity's record, made (a new tower) when it has none; its
    // definition is the blueprint's (empty: the entity's BlueprintComp).
    TowerInstance& AddTower(uint32_t entity, const Varn::UtfString& blueprint = Varn::UtfString());
    // The entity's record restored from its saved component.
    TowerInstance& RestoreTower(uint32_t entity, const TowerComp& saved);
    // Null when the entity has no record.
    TowerInstance* GetTower(uint32_t entity) const { return m_records.Find(entity); }
    // Inserts or overwrites the entity's fence record.
    void SetLaserFence(uint32_t entity, const LaserFenceComp& fence);
    // Null when the entity has no fence record.
    const LaserFenceComp* GetLaserFence(uint32_t entity) const;
    const Varn::Vector<LaserFenceRecord>& GetLaserFences() const noexcept { return m_fences; }
    TowerMemMgr& GetTowerMemMgr() noexcept { return m_records; }
    // Every existing tower's damage handicap takes the factor (towers built
    // later take the mission flow's current handicap).
    void SetDamageHandicap(float factor);
    const TowerMemMgr& GetTowerMemMgr() const noexcept { return m_records; }
    // The routed node of the towers' fences; whoever runs the world registers
    // it with the world's router.
    BuildingsInfoKeeper& GetBuildingsInfoKeeper() const noexcept { return *m_keeper; }

    // The towers' influence area: the manager's own map unless another is
    // set; the calls the tower tasks make on it are also kept in order as
    // text lines ("CreateInfluence 12").
    void SetInfluenceMap(InfluenceMap* map) noexcept { m_influenceMap = map; }
    InfluenceMap* GetInfluenceMap() const noexcept { return m_influenceMap; }
    void CreateInfluence(uint32_t tower);
    void UpdateInfluence(uint32_t tower);
    void RemoveInfluence(uint32_t tower);
    const Varn::Vector<Varn::UtfString>& GetInfluenceCalls() const noexcept { return m_influenceCalls; }
    void ClearInfluenceCalls() { m_influenceCalls.clear(); }

    // Save hook: every fence record into its entity's LaserFenceComp of the
    // snapshot, then every tower record into its entity's TowerComp.
    void SaveTowers(Varn::EntitiesState& snapshot) const;

private:
    void RecordInfluence(const char* call, uint32_t tower);

    TowerMemMgr m_records;
    Varn::IntrusivePtr<BuildingsInfoKeeper> m_keeper;
    Varn::UniquePtr<InfluenceMap> m_ownInfluenceMap;
    InfluenceMap* m_influenceMap = nullptr;
    Varn::Vector<Varn::UtfString> m_influenceCalls;
    // Sorted by entity id.
    Varn::Vector<LaserFenceRecord> m_fences;
};
} // namespace Tarvik
