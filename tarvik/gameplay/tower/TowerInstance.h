#pragma once
// The live record of one tower: its state, its task scheduler, its laser-fence
// connections, its definition and the reach over which a moved tower
// reconnects its fences.
#include "tarvik/gameplay/tower/TowerScheduler.h"

#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Tarvik
{
class TowerDef;
class TowerManager;
class World;

// Gives the entity a DamageHandicapComp when it has none and a mission is
// running: the flow's current damage handicap.
void EnsureDamageHandicap(World& world, uint32_t entity);

// Credits the damage of every weapon of the tower to the tower: no player,
// the blueprint as the source (under which its kills are counted), the
// weapon's name, the tower entity.
void PointWeaponsAtTower(World& world, uint32_t entity, uint32_t blueprint);

class TowerInstance
{
public:
    // The fence reach of a tower before the campaign's rewards.
    static constexpr float BASE_CONNECT_RANGE = 40.0f;
    // FindFence's answer when no connection has the partner.
    static constexpr int32_t NO_FENCE = 2;

    // Hides the tower until its script shows it, points its weapons' damage
    // at it, lets the node culler take its nodes at once and queues the build
    // pipeline.
    // The definition is the tower database's for the blueprint name; an empty
    // name stands for the entity's BlueprintComp.
    TowerInstance(uint32_t entity, TowerManager* manager, World* world, const Varn::UtfString& blueprint);
    ~TowerInstance();
    // Before the record goes: removes the tower's fences and influence and
    // takes it out of the danger zones; the queued tasks are dropped.
    void Teardown();
    TowerInstance(const TowerInstance&) = delete;
    TowerInstance& operator=(const TowerInstance&) = delete;

    // Runs the head task of the scheduler for the frame; nothing while the
    // tower's script is not attached.
    void Update(float dt);

    // The pipelines, appended behind whatever is queued.
    void StartMove(const Varn::Math::Vector3<float>& target, bool connectToAll);
    void StartSell();
    // False, logged and nothing queued when the definition is missing or its
    // blueprint is not loaded.
    bool StartUpgrade(const TowerDef* target);
    // Whether the tower can be upgraded to the definition; logs why not.
    bool CheckUpgradeTarget(const TowerDef* target) const;

    // Laser-fence connections, one per partner, matched on the partner (or,
    // to remove, on the fence): an established fence (state 0) or one being
    // built (state 1); FindFence answers NO_FENCE (2) for another partner.
    void AddFence(uint32_t partner, uint32_t fence);
    void AddPendingFence(uint32_t partner, uint32_t fence);
    void RemoveFence(uint32_t fence);
    int32_t FindFence(uint32_t partner, uint32_t& fence) const;
    bool IsConnectedTo(uint32_t partner) const;

    uint32_t GetEntityId() const noexcept { return m_entity; }
    int32_t GetState() const noexcept { return m_state; }
    void SetState(int32_t state) noexcept { m_state = state; }
    TowerScheduler* GetScheduler() const noexcept { return m_scheduler.get(); }
    const Varn::Vector<LaserFenceData>& GetFences() const noexcept { return m_fences; }
    Varn::Vector<LaserFenceData>& GetFences() noexcept { return m_fences; }
    Varn::Vector<uint32_t>& GetReconnect() noexcept { return m_reconnect; }
    bool GetUpgradeLock() const noexcept { return m_upgradeLock; }
    void SetUpgradeLock(bool lock) noexcept { m_upgradeLock = lock; }
    const TowerDef* GetDef() const noexcept { return m_def; }
    // The definition's name; without a definition, the name a save gave.
    const Varn::UtfString& GetDefName() const noexcept;
    void SetSavedDefName(const Varn::UtfString& name) { m_savedDefName = name; }
    TowerManager* GetManager() const noexcept { return m_manager; }
    World* GetWorld() const noexcept { return m_world; }
    float GetConnectRange() const noexcept { return m_connectRange; }
    // A longer fence bought while the tower stands.
    void AddConnectRange(float distance) noexcept { m_connectRange += distance; }
    bool IsSelectable() const noexcept { return m_selectable; }
    void SetSelectable(bool selectable) noexcept { m_selectable = selectable; }

private:
    void SetFence(uint32_t partner, uint32_t fence, int32_t state);

    uint32_t m_entity;
    int32_t m_state = TOWER_STATE_BUILDING;
    Varn::IntrusivePtr<TowerScheduler> m_scheduler;
    Varn::Vector<LaserFenceData> m_fences;
    Varn::Vector<uint32_t> m_reconnect;
    bool m_upgradeLock = false;
    const TowerDef* m_def = nullptr;
    Varn::UtfString m_savedDefName;
    TowerManager* m_manager;
    World* m_world;
    float m_connectRange = BASE_CONNECT_RANGE;
    bool m_selectable = true;
};
} // namespace Tarvik
