#pragma once
// The build mode's selector: the cell the player points at and the tower
// selector that shows what would be built there. It exists only while the
// player's controller is in build mode.
#include "varn/RefCounter.h"
#include "varn/cms/Node.h"

#include <cstdint>

namespace Tarvik
{
class PlayerControllerCompound;
class SelectorCompound;

// Shows the hologram, markers and range indicators of the chosen tower.
class TowerSelectorCompound : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("TowerSelectorCompound")

    explicit TowerSelectorCompound(SelectorCompound* selector);
    ~TowerSelectorCompound() override;

    SelectorCompound* GetSelector() const { return m_selector; }
    // 0 idle, 2 placing, 3 range preview, 4 connecting, 5 moving.
    uint32_t GetMode() const { return m_mode; }

protected:
    SelectorCompound* m_selector;
    uint32_t m_mode = 0;
};

class SelectorCompound : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("SelectorCompound")

    // Flag bits: 8 and 16 are the selector's visibility (the build grid is
    // shown while 16 is set).
    static constexpr uint32_t FLAG_ACTIVE = 1;
    static constexpr uint32_t FLAG_VISIBLE = 8;
    static constexpr uint32_t FLAG_GRID_VISIBLE = 16;

    explicit SelectorCompound(PlayerControllerCompound* owner);
    ~SelectorCompound() override;

    // Makes the tower selector (registered with this node's router).
    void CreateTowerSelector();
    TowerSelectorCompound* GetTowerSelector() const { return m_towerSelector.get(); }
    PlayerControllerCompound* GetOwner() const { return m_owner; }
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }

protected:
    PlayerControllerCompound* m_owner;
    uint32_t m_flags = 0;
    Varn::IntrusivePtr<TowerSelectorCompound> m_towerSelector;
};
} // namespace Tarvik
