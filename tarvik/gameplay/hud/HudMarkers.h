#pragma once
// A player's world markers (element 0x4): for every shown entry of the HUD
// manager's marker list, an arrow at the screen border pointing at the
// entity while it is out of the player's view; entries with a marker count
// of -1 show at the entity's place all the time (at the border when it is
// off screen).
#include "tarvik/gameplay/hud/HudElements.h"
#include "varn/container/Map.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class CameraProxy;
class GuiItem;
} // namespace Varn

namespace Tarvik
{
struct MarkerComp;
class PlayerControllerCompound;
class World;

class HudMarkers : public Hud
{
public:
    VARN_SELF_AWARE_TYPE("HudMarkers")
    static constexpr uint32_t ELEMENT_ID = 0x4;
    static constexpr const char* ENABLED_KEY = "hud_markers_visible";
    // Item alignments the markers take.
    enum Alignment : uint8_t
    {
        TOP_LEFT = 0,
        TOP = 1,
        TOP_RIGHT = 2,
        RIGHT = 3,
        BOTTOM_RIGHT = 4,
        BOTTOM = 5,
        BOTTOM_LEFT = 6,
        LEFT = 7,
        CENTER = 8,
    };

    // The root item "HudMarkers" in the player's group, of the group's size
    // (the player's part of the screen).
    HudMarkers(HudManager* manager, Varn::GuiGroup* group, World* world, PlayerControllerCompound* controller);
    // Without a GUI: the element only keeps which entities have markers.
    HudMarkers() : HudMarkers(nullptr, nullptr, nullptr, nullptr) {}

    void Update(float dt, float realDt) override;

    // The point seen through the camera as pixels of a view of the size,
    // the far side of the entity's sphere (radius) taken; a point behind
    // the camera counts as mirrored in front of it. Off screen, the point
    // is moved to the border along the line from the centre, and offScreen
    // is set.
    static Varn::Math::Vector2<float> Project(const Varn::CameraProxy& camera,
                                              const Varn::Math::Vector3<float>& world, float radius,
                                              const Varn::Math::Vector2<float>& size, bool& offScreen);
    // The alignment of a marker at the pixel of a view of the size: the
    // border it lies on, a corner within one marker size of the view's
    // corner, or the centre for a point inside.
    static uint8_t ChooseAlignment(const Varn::Math::Vector2<float>& pixel, const Varn::Math::Vector2<float>& size,
                                   const Varn::Math::Vector2<float>& markerSize);

    // Keeps the item as the entity's marker (the update makes them).
    void AddMarker(uint32_t entity, Varn::GuiItem* item = nullptr);
    // The entity's marker item goes; false when it had none.
    bool RemoveMarker(uint32_t entity);
    bool HasMarker(uint32_t entity) const { return m_markers.find(entity) != m_markers.end(); }
    size_t GetMarkerCount() const noexcept { return m_markers.size(); }
    Varn::GuiItem* GetMarkerItem(uint32_t entity) const;
    Varn::GuiItem* GetRootItem() const noexcept { return m_root; }
    bool IsEnabled() const noexcept { return m_enabled.IsOn(); }

protected:
    void Show() override;
    void Hide() override;

private:
    Varn::GuiItem* CreateMarker(const MarkerComp& marker);
    void PlaceMarker(Varn::GuiItem& item, const MarkerComp& marker, const Varn::Math::Vector3<float>& position,
                     float radius, const Varn::CameraProxy* camera);
    // The size of the player's view in the HUD's units.
    Varn::Math::Vector2<float> ViewSize() const;

    World* m_world;
    PlayerControllerCompound* m_controller;
    Varn::GuiItem* m_root = nullptr;
    Varn::Map<uint32_t, Varn::GuiItem*> m_markers;
    HudSwitch m_enabled{ENABLED_KEY, true};
};
} // namespace Tarvik
