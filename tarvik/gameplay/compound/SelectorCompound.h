#pragma once
// The build mode's selector: the cell the player points at and the tower
// selector that shows what would be built there. It exists only while the
// player's controller is in build mode.
#include "varn/RefCounter.h"
#include "varn/cms/Node.h"
#include "varn/math/Vector.h"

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

    // Bit of the flags byte: the build grid is shown around the selector.
    static constexpr uint8_t FLAG_SHOW_GRID = 0x10;

    SelectorCompound* GetSelector() const { return m_selector; }
    // 0 idle, 2 placing, 3 range preview, 4 connecting, 5 moving.
    uint32_t GetMode() const { return m_mode; }

    // Where the selector points (the grid is built around its x and y).
    const Varn::Math::Vector3<float>& GetPosition() const { return m_position; }
    void SetPosition(const Varn::Math::Vector3<float>& position) { m_position = position; }
    uint8_t GetFlags() const { return m_flags; }
    void SetFlags(uint8_t flags) { m_flags = flags; }

    // The tick's step, with the navigation node under the grid's snapped
    // origin (-1 when none).
    void Update(float dt, int32_t originNode);
    int32_t GetOriginNode() const { return m_originNode; }
    // Where the hologram of the chosen tower stands, and how it shows.
    void UpdateHologram(const Varn::Math::Vector3<float>& position, uint8_t flags);
    const Varn::Math::Vector3<float>& GetHologramPosition() const { return m_hologramPosition; }
    uint8_t GetHologramFlags() const { return m_hologramFlags; }

protected:
    SelectorCompound* m_selector;
    uint32_t m_mode = 0;
    Varn::Math::Vector3<float> m_position{0.0f, 0.0f, 0.0f};
    uint8_t m_flags = FLAG_SHOW_GRID;
    int32_t m_originNode = -1;
    Varn::Math::Vector3<float> m_hologramPosition{0.0f, 0.0f, 0.0f};
    uint8_t m_hologramFlags = 0;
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
