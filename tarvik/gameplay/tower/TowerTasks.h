#pragma once
// The steps the tower pipelines are built from: script callbacks that wait
// the durations the tower's script returns, the weapons turned back, the
// footprint of a move reserved and released, the move itself with its laser
// fences, the sale's preparation, the influence area and the in-place swap
// of an upgraded tower.
#include "tarvik/gameplay/tower/TowerScheduler.h"

#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class SparseGraph;
}

namespace Tarvik
{
// Sets or clears the reserved flag on the nine footprint nodes of a tower
// standing at the centre.
void MarkTowerFootprint(Varn::SparseGraph& graph, const Varn::Math::Vector3<float>& centre, bool reserve);

class TowerInstance;

// The script callbacks of a tower, one bit each.
enum TowerCallback : int32_t
{
    TOWER_ON_CREATE_ENTER = 1,
    TOWER_ON_CREATE_EXIT = 2,
    TOWER_ON_SELL_ENTER = 4,
    TOWER_ON_SELL_EXIT = 8,
    TOWER_ON_MOVE_START_ENTER = 16,
    TOWER_ON_MOVE_START_EXIT = 32,
    TOWER_ON_MOVE_END_ENTER = 64,
    TOWER_ON_MOVE_END_MIDDLE = 128,
    TOWER_ON_MOVE_END_EXIT = 256,
    TOWER_ON_UPGRADE_START_ENTER = 512,
    TOWER_ON_UPGRADE_START_EXIT = 1024,
    TOWER_ON_UPGRADE_END_ENTER = 2048,
    TOWER_ON_UPGRADE_END_EXIT = 4096,
    TOWER_ON_BONE_RESET = 8192,
};

// The script function of the callback id ("OnTowerCreateEnter" ...); the
// empty name for an id that names none.
const char* GetTowerCallbackName(int32_t callback);

// Calls a script function and waits the duration it returns.
class TowerCallbackTask : public TowerTask
{
public:
    explicit TowerCallbackTask(int32_t callback) : m_callback(callback) {}
    bool Execute(float dt, TowerScheduler& scheduler) override;

    int32_t GetCallback() const noexcept { return m_callback; }
    float GetDuration() const noexcept { return m_duration; }

protected:
    // The duration the script gives; the move callback passes its target.
    virtual float CallScript(TowerScheduler& scheduler);

    float m_elapsed = 0.0f;
    float m_duration = 0.0f;
    int32_t m_callback;
    bool m_started = false;
};

// A callback of a move: the script gets the target's x, y and z.
class TowerMoveCallbackTask : public TowerCallbackTask
{
public:
    TowerMoveCallbackTask(int32_t callback, const Varn::Math::Vector3<float>& target)
        : TowerCallbackTask(callback), m_target(target)
    {
    }

protected:
    float CallScript(TowerScheduler& scheduler) override;

private:
    Varn::Math::Vector3<float> m_target;
};

class TowerChangeStateTask : public TowerTask
{
public:
    explicit TowerChangeStateTask(int32_t newState) : m_newState(newState) {}
    bool Execute(float dt, TowerScheduler& scheduler) override;
    int32_t GetNewState() const noexcept { return m_newState; }

private:
    int32_t m_newState;
};

// Turns the tower's weapons back to their rest direction, a frame at a time.
class TowerBoneResetTask : public TowerTask
{
public:
    bool Execute(float dt, TowerScheduler& scheduler) override;
};

// Claims the place a tower moves to: fences there are split, destructibles
// cleared, the footprint's nodes reserved.
class TowerReserveGraphTask : public TowerTask
{
public:
    explicit TowerReserveGraphTask(const Varn::Math::Vector3<float>& target) : m_target(target) {}
    bool Execute(float dt, TowerScheduler& scheduler) override;

private:
    Varn::Math::Vector3<float> m_target;
};

// Releases the footprint of the move's target; the core's area stays reserved.
class TowerUnreserveGraphTask : public TowerTask
{
public:
    explicit TowerUnreserveGraphTask(const Varn::Math::Vector3<float>& target) : m_target(target) {}
    bool Execute(float dt, TowerScheduler& scheduler) override;

private:
    Varn::Math::Vector3<float> m_target;
};

// The tower lifts off: its fence partners are remembered, its fences go.
class TowerRequestMoveTask : public TowerTask
{
public:
    bool Execute(float dt, TowerScheduler& scheduler) override;
};

// The tower lands at the target and reconnects its laser fences.
class TowerFinalizeMoveTask : public TowerTask
{
public:
    TowerFinalizeMoveTask(const Varn::Math::Vector3<float>& target, bool connectToAll)
        : m_target(target), m_connectToAll(connectToAll)
    {
    }
    bool Execute(float dt, TowerScheduler& scheduler) override;

private:
    Varn::Math::Vector3<float> m_target;
    bool m_connectToAll;
};

// The tower can no longer be damaged; its fences go.
class TowerPrepareSell : public TowerTask
{
public:
    bool Execute(float dt, TowerScheduler& scheduler) override;
};

class TowerCreateInfluenceTask : public TowerTask
{
public:
    bool Execute(float dt, TowerScheduler& scheduler) override;
};

class TowerUpdateInfluenceTask : public TowerTask
{
public:
    bool Execute(float dt, TowerScheduler& scheduler) override;
};

class TowerRemoveInfluenceTask : public TowerTask
{
public:
    bool Execute(float dt, TowerScheduler& scheduler) override;
};

// Swaps the tower entity to the blueprint in place, keeping its id, team,
// node-culler data, script, transform and health flag 2.
class TowerUpgradeTask : public TowerTask
{
public:
    explicit TowerUpgradeTask(uint32_t blueprint) : m_blueprint(blueprint) {}
    bool Execute(float dt, TowerScheduler& scheduler) override;
    uint32_t GetBlueprint() const noexcept { return m_blueprint; }

private:
    uint32_t m_blueprint;
};

// After the swap: the entity joins the world's managers under the new
// blueprint and its weapons deal damage in the tower's name.
class TowerPostprocessTask : public TowerTask
{
public:
    explicit TowerPostprocessTask(uint32_t blueprint) : m_blueprint(blueprint) {}
    bool Execute(float dt, TowerScheduler& scheduler) override;
    uint32_t GetBlueprint() const noexcept { return m_blueprint; }

private:
    uint32_t m_blueprint;
};
} // namespace Tarvik
