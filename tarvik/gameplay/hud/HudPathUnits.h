#pragma once
// A player's holographic unit windows (element 0x80, "HOLOTAGS"): for each
// path start the path graph manager announces, a small window beside the
// start on screen lists the enemy units that will come along its paths, tied
// to a dot at the start by a line. Windows keep inside the screen, off the
// clear spots and off each other, glide after the camera, and hide when they
// find no place. While windows are up, every tower shows its marker icon.
#include "tarvik/gameplay/hud/HudElements.h"
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/gui/GuiItem.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class GuiDef;
class GuiGroup;
} // namespace Varn

namespace Tarvik
{
class CreateClearSpotMsg;
class CreateUnitWindowMsg;
class PlayerControllerCompound;
class World;

// Kept by the unit windows for items that are to stay up: an item of its
// table that is hidden shows again.
class MarkerEventListenr : public Varn::GuiItemListener
{
public:
    void OnItemCreated(Varn::GuiItem* item) override;
    void OnItemShown(Varn::GuiItem* /*item*/) override {}
    void OnItemHidden(Varn::GuiItem* item) override;
    void OnItemDestroyed(Varn::GuiItem* item) override;
    void Clear() { m_items.clear(); }
    const Varn::Vector<Varn::GuiItem*>& GetItems() const noexcept { return m_items; }

private:
    Varn::Vector<Varn::GuiItem*> m_items;
};

class HudPathUnits : public Hud
{
public:
    VARN_SELF_AWARE_TYPE("HudPathUnits")
    static constexpr uint32_t ELEMENT_ID = 0x80;
    using Vec2 = Varn::Math::Vector2<float>;
    using Vec3 = Varn::Math::Vector3<float>;

    // The window's corner its line ends at.
    enum Corner : uint8_t
    {
        TOP_LEFT = 0,
        TOP_RIGHT = 1,
        BOTTOM_LEFT = 2,
        BOTTOM_RIGHT = 3,
    };

    struct UnitCount
    {
        Varn::IdString blueprint;
        uint32_t count;
    };
    struct Window
    {
        uint32_t anchor = 0;
        // Heaviest units first (by the blueprint's maximum health).
        Varn::Vector<UnitCount> units;
        int32_t columns = 0;
        int32_t rows = 0;
        Varn::GuiItem* window = nullptr;
        Varn::GuiItem* line = nullptr;
        Varn::GuiItem* dot = nullptr;
        Vec3 anchorPosition;
        Vec2 target;
        Vec2 dotPosition;
        // The window's size as placed (cells times the grid).
        Vec2 size;
    };
    struct Motion
    {
        uint32_t anchor;
        Varn::Vector<Vec2> targets;
        Vec2 start;
        // Where the window is on its way, to the fraction of a pixel; the
        // item stands at the whole pixel, so slow steps add up.
        Vec2 position;
    };
    struct Rect
    {
        Vec2 min;
        Vec2 max;
    };

    // The element draws into the player's "p%d_path_units" group through the
    // player's camera; only messages for playerId make windows.
    HudPathUnits(HudManager* manager, Varn::GuiGroup* group, World* world,
                 PlayerControllerCompound* controller, uint64_t playerId);
    // Without a GUI or world: windows are only kept as records.
    HudPathUnits() : HudPathUnits(nullptr, nullptr, nullptr, nullptr, 0) {}
    ~HudPathUnits() override;

    void Update(float dt, float realDt) override;

    const Varn::Map<uint32_t, Window>& GetWindows() const noexcept { return m_windows; }
    const Window* FindWindow(uint32_t anchor) const;
    const Varn::Vector<Motion>& GetMotions() const noexcept { return m_motions; }
    const Varn::Vector<Rect>& GetClearSpots() const noexcept { return m_clearSpots; }
    const Rect& GetInset() const noexcept { return m_inset; }
    float GetJumpDistance() const noexcept { return m_jumpDistance; }
    bool AreWindowsActive() const noexcept { return m_windowsActive; }
    size_t GetTowerMarkerCount() const noexcept { return m_towerMarkers.size(); }
    Varn::GuiItem* GetTowerMarker(uint32_t tower) const;

    // The step of a moving window at progress t of its way: 0.1 pixel at the
    // start, 40 on the way, easing to 8 near its end.
    static float StepSpeed(float t);
    // Where a window's line ends: the corner nearest the dot (for an even or
    // single unit count), else the top left, each with its inset.
    static Vec2 AttachmentPoint(const Vec2& position, const Vec2& size, const Vec2& dot, int32_t unitCount);
    // The inset offset of a corner of a window of the size.
    static Vec2 CornerOffset(uint8_t corner, const Vec2& size);

protected:
    void Show() override;
    void Hide() override;

private:
    void OnCreateUnitWindow(const CreateUnitWindowMsg& message);
    void OnClearSpot(const CreateClearSpotMsg& message);
    void RemoveAll();
    void RemoveWindow(uint32_t anchor);
    void DestroyItems(Window& window);
    void SetWindowVisible(Window& window, bool visible);
    Varn::Vector<UnitCount> CollectUnits(const CreateUnitWindowMsg& message) const;
    bool Project(const Vec3& world, Vec2& pixel) const;
    Vec2 GroupSize() const;
    // False when the record needs no new place this update.
    bool ComputeTargets(Window& window, const Vec3& camera);
    void Settle(const Varn::Vector<uint32_t>& anchors);
    // Up to 12 attempts to move the target clear; true when one left it in
    // place.
    bool MakeFree(Window& window, Vec2& target, const Vec2& dot) const;
    bool KeepInside(const Vec2& size, Vec2& target, const Vec2& dot) const;
    // False when the motion has ended.
    bool Move(Motion& motion);
    void UpdateLine(Window& window);
    void UpdateTowerMarkers();

    World* m_world;
    PlayerControllerCompound* m_controller;
    uint64_t m_playerId;
    const Varn::GuiDef* m_windowDef = nullptr;
    const Varn::GuiDef* m_unitDef = nullptr;
    const Varn::GuiDef* m_lineDef = nullptr;
    const Varn::GuiDef* m_dotDef = nullptr;
    const Varn::GuiDef* m_towerMarkersDef = nullptr;
    Varn::Map<uint32_t, Window> m_windows;
    Varn::Vector<Motion> m_motions;
    Varn::Vector<Rect> m_clearSpots;
    struct TowerMarker
    {
        Varn::GuiItem* item;
        Varn::UtfString definition;
    };
    Varn::Map<uint32_t, TowerMarker> m_towerMarkers;
    Varn::Vector<uint32_t> m_pendingRemovals;
    MarkerEventListenr m_listener;
    Rect m_inset;
    float m_jumpDistance = 0.0f;
    Vec2 m_aspect;
    Vec3 m_lastCamera;
    float m_margin = 15.0f;
    int32_t m_maxDeep = 20;
    int32_t m_mean = 5;
    bool m_windowsActive = false;
};

} // namespace Tarvik
