#pragma once
// The build mode's cursor: the cell the player points at with its flags, the
// tower selector that shows what would be built there, and the build keys
// turned into actions (hologram, build, action menu, move, fence choice,
// cancel). It exists only while the player's controller is in build mode.
// Runs on the simulation thread.
#include "tarvik/gameplay/compound/TowerSelectorCompound.h"

#include "varn/RefCounter.h"
#include "varn/cms/Node.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
struct GraphNode;
class SparseGraph;
} // namespace Varn

namespace Tarvik
{
class PlayerControllerCompound;
class TowerDef;
class World;

class SelectorCompound : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("SelectorCompound")

    // Flag bits.
    static constexpr uint32_t FLAG_ACTIVE = 1;
    static constexpr uint32_t FLAG_VALID = 2;
    static constexpr uint32_t FLAG_TOWER_BUSY = 4;
    static constexpr uint32_t FLAG_VISIBLE = 8;
    static constexpr uint32_t FLAG_GRID_VISIBLE = 16;
    // How long Accept is held before the action menu opens.
    static constexpr float HOLD_TIME = 0.5f;
    // Node flags that forbid a tower, and those that keep a node out of the
    // fallback height.
    static constexpr uint16_t NODE_FLAGS_NO_TOWER = 0x2CB2;
    static constexpr uint16_t NODE_FLAGS_NO_HEIGHT = 0x2010;
    static constexpr uint16_t NODE_FLAG_ADMITS_TOWER = 0x40;

    // Finds the basic tower (the last definition by name whose upgrade cost
    // is 0); without one the selector refuses every build.
    explicit SelectorCompound(PlayerControllerCompound* owner);
    ~SelectorCompound() override;

    // Makes the tower selector (registered with this node's router).
    void CreateTowerSelector();
    TowerSelectorCompound* GetTowerSelector() const { return m_towerSelector.get(); }
    PlayerControllerCompound* GetOwner() const { return m_playerController; }
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    const TowerDef* GetBasicTower() const { return m_basicTower; }

    // The per-frame cursor step, then the hold timers.
    void Update();
    void CheckHoldTimers();
    void OnInputPressed(uint32_t pressed);
    void OnInputReleased(uint32_t released);
    void StartMovingTower(uint32_t tower);
    bool IsTowerUnderCursorSelectable() const;
    void SetGridShown(bool shown);
    // After a build on the cursor cell: the cell is no longer valid.
    void ForgetValidCell();

    // Evaluates the node as the cursor cell; true when a selectable tower is
    // under the cursor or the cell is valid. required: the node id the cell
    // must have (all ones for any).
    bool TrySelectNode(const Varn::GraphNode& node, const Varn::Math::Vector3<float>& point,
                       const Varn::Math::Vector3<float>& aim, int32_t required);
    // Towers at the eight probe points 4 units around the point.
    bool FindTowersAround(Varn::SparseGraph& graph, const Varn::Math::Vector3<float>& point,
                          Varn::Vector<uint32_t>& towers) const;
    void UpdateSelectedTower();

    const Varn::Math::Vector3<float>& GetCell() const { return m_cell; }
    void SetCell(const Varn::Math::Vector3<float>& cell) { m_cell = cell; }
    uint32_t GetTowerUnderCursor() const { return m_towerUnderCursor; }
    void SetTowerUnderCursor(uint32_t tower) { m_towerUnderCursor = tower; }
    uint32_t GetTowerToMove() const { return m_towerToMove; }
    void SetTargetEntity(uint32_t entity) { m_targetEntity = entity; }
    bool IsConnectorHeld() const { return m_connectorHeld; }
    bool IsBuildPressPending() const { return m_buildPressPending; }
    bool IsGhostPressPending() const { return m_ghostPressPending; }

private:
    struct HoldTimer
    {
        float start;
        float end;
        // start := now, end := now + the old length.
        void Restart(float now);
    };

    bool IsActionMenuOpen() const;
    void ShowActionMenuForBuild();
    void PlaySound(const char* name) const;
    void LowerCameraHold() const;
    void RaiseCameraHold() const;
    void StopCollector() const;
    bool CursorPosition(Varn::Math::Vector2<float>& cursor);

    uint32_t m_towerUnderCursor;
    uint32_t m_towerToMove;
    Varn::Math::Vector3<float> m_cell{0.0f, 0.0f, 0.0f};
    uint32_t m_targetEntity;
    uint32_t m_flags = 0;
    const TowerDef* m_basicTower = nullptr;
    World* m_world;
    PlayerControllerCompound* m_playerController;
    Varn::IntrusivePtr<TowerSelectorCompound> m_towerSelector;
    Varn::Math::Vector2<float> m_lastCursor{0.0f, 0.0f};
    bool m_connectorHeld = false;
    Varn::Math::Quaternion<float> m_shipOrientation;
    bool m_buildPressPending = false;
    HoldTimer m_buildPressTimer;
    bool m_ghostPressPending = false;
    HoldTimer m_ghostPressTimer;
};
} // namespace Tarvik
