#pragma once
// The mission HUD's elements as the input side meets them: the action menu
// (element 2) that the pause key closes, the intermission panel (64), the
// markers, the minimap and the path units' windows. Each is a routed node of
// the server's router; the HUD manager keeps them and finds them by element
// id. The status elements, the money bar and the crosshair have headers of
// their own.
#include "tarvik/gameplay/hud/HudMsgs.h"
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/cms/Node.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class GuiGroup;
}

namespace Tarvik
{
class CreateUnitWindowMsg;
class HudManager;
class CurrentIntermissionInfoMsg;
class PathGraph;
class PlayerControllerCompound;
class World;
struct PathGraphNode;

// The base of every mission HUD element: its manager, its bit of the HUD
// element mask, the GUI group it draws into and whether it is shown. Show
// and hide requests go through ShowElement and HideElement, so that repeated
// requests reach the element's own Show and Hide at most once.
class Hud : public Varn::Cms::Node
{
public:
    Hud(HudManager* manager, uint32_t mask, Varn::GuiGroup* group) : m_group(group), m_manager(manager), m_mask(mask)
    {
    }
    explicit Hud(uint32_t mask) : Hud(nullptr, mask, nullptr) {}

    uint32_t GetItemBit() const noexcept { return m_mask; }
    HudManager* GetOwner() const noexcept { return m_manager; }
    Varn::GuiGroup* GetGuiGroup() const noexcept { return m_group; }
    bool IsShown() const noexcept { return m_shown != 0; }
    bool IsUpdatedWhileHidden() const noexcept { return m_updateHidden != 0; }
    // Show when hidden, then the flag.
    void ShowElement()
    {
        if (m_shown != 0)
            return;
        Show();
        m_shown = 1;
    }
    // Hide when shown, then the flag.
    void HideElement()
    {
        if (m_shown == 0)
            return;
        Hide();
        m_shown = 0;
    }
    // Each tick while shown (or updated while hidden), with the tick's
    // simulated and real seconds.
    virtual void Update(float /*dt*/, float /*realDt*/) {}

protected:
    // The element's own showing and hiding of its GUI; the elements without
    // a GUI of their own only keep the flag.
    virtual void Show() {}
    virtual void Hide() {}
    void SetUpdatedWhileHidden(bool updated) noexcept { m_updateHidden = updated ? 1 : 0; }
    // The element's own group shown or hidden; nothing without one.
    void SetGroupVisible(bool visible) const;

private:
    Varn::GuiGroup* m_group;
    uint8_t m_updateHidden = 0;
    HudManager* m_manager;
    uint8_t m_shown = 0;
    uint32_t m_mask;
};

// The intermission panel: which intermission runs, of how many, and the
// units the coming waves send along each path; in survival missions also
// the panel with the time left. It keeps what the panel is to show; the
// panel's drawing reads it from here.
class HudIntermission : public Hud
{
public:
    VARN_SELF_AWARE_TYPE("HudIntermission")
    static constexpr uint32_t ELEMENT_ID = 64;

    // Registers the handlers of the intermission messages.
    HudIntermission();

    // Between IntermissionStartMsg and IntermissionEndMsg.
    bool IsIntermissionRunning() const noexcept { return m_intermissionRunning; }
    // From CurrentIntermissionInfoMsg; -1 before the first.
    int32_t GetCurrentIntermission() const noexcept { return m_currentIntermission; }
    int32_t GetIntermissionCount() const noexcept { return m_intermissionCount; }
    // The last announcement of the coming waves; an intermission's end
    // clears it.
    const Varn::Vector<WaveInfo>& GetWavesInfo() const noexcept { return m_wavesInfo; }

    // ---- The survival panel ----
    void ShowSurvivalPanel() { m_survivalPanelShown = true; }
    void HideSurvivalPanel() { m_survivalPanelShown = false; }
    bool IsSurvivalPanelShown() const noexcept { return m_survivalPanelShown; }
    // "--." and "--".
    void ClearSurvivalTime();
    // The whole seconds as "%02i." and the hundredths as "%02i"; a time
    // below 0 shows as 0.
    void ShowSurvivalTime(float seconds);
    // "header_group.time" and "header_group.time2".
    const Varn::UtfString& GetSurvivalTimeText() const noexcept { return m_timeText; }
    const Varn::UtfString& GetSurvivalHundredthsText() const noexcept { return m_hundredthsText; }

private:
    void OnCurrentIntermissionInfo(const CurrentIntermissionInfoMsg& message);

    bool m_intermissionRunning = false;
    int32_t m_currentIntermission = -1;
    int32_t m_intermissionCount = -1;
    Varn::Vector<WaveInfo> m_wavesInfo;
    bool m_survivalPanelShown = false;
    Varn::UtfString m_timeText{"--."};
    Varn::UtfString m_hundredthsText{"--"};
};

// Marker items kept by entity id, each standing for the GUI item that shows
// one entity's marker; dropping an entity's item destroys it.
class HudMarkerItems
{
public:
    // An entity has at most one item: a second add changes nothing.
    void AddMarker(uint32_t entity);
    // False when the entity had no item.
    bool RemoveMarker(uint32_t entity);
    bool HasMarker(uint32_t entity) const;
    size_t GetMarkerCount() const noexcept { return m_entities.size(); }

private:
    // Sorted.
    Varn::Vector<uint32_t> m_entities;
};

// A player's world markers (element 4): the markers over the entities in
// that player's view.
class HudMarkers : public Hud, public HudMarkerItems
{
public:
    static constexpr uint32_t ELEMENT_ID = 4;
    HudMarkers() : Hud(ELEMENT_ID) {}
};

// A player's health bars over units, towers and bosses (element 256): the
// group the bars are drawn into, shown and hidden with the element.
class HudUnitHealthBar : public Hud
{
public:
    VARN_SELF_AWARE_TYPE("HudUnitHealthBar")
    static constexpr uint32_t ELEMENT_ID = 256;

    // The world and the controller are not owned.
    HudUnitHealthBar(HudManager* manager, Varn::GuiGroup* group, World* world, PlayerControllerCompound* controller);
    World* GetWorld() const noexcept { return m_world; }
    PlayerControllerCompound* GetController() const noexcept { return m_controller; }

protected:
    void Show() override;
    void Hide() override;

private:
    World* m_world;
    PlayerControllerCompound* m_controller;
};

// The minimap (element 32), shared by the players; it tracks the markers of
// the entities on the map and draws the paths that still have units to come.
class HudMinimap : public Hud, public HudMarkerItems
{
public:
    VARN_SELF_AWARE_TYPE("HudMinimap")
    static constexpr uint32_t ELEMENT_ID = 32;

    // One path line: from a start node of the graph, under the path it is
    // drawn for.
    struct PathLine
    {
        const PathGraphNode* start;
        Varn::IdString pathId;
    };

    HudMinimap() : Hud(ELEMENT_ID) {}
    // The entity's marker leaves the map.
    void RemoveEntityMarker(uint32_t entity) { RemoveMarker(entity); }
    // Keeps the graph (its owner outlives the HUD's use of it) and redraws
    // the path lines at once: one per start node that is on no transport
    // path and has a path with units to come, under its first shown path.
    void SetPathGraph(const PathGraph* graph);
    const PathGraph* GetPathGraph() const noexcept { return m_pathGraph; }
    const Varn::Vector<PathLine>& GetPathLines() const noexcept { return m_pathLines; }
    uint32_t GetPathRedrawCount() const noexcept { return m_pathRedraws; }

private:
    const PathGraph* m_pathGraph = nullptr;
    Varn::Vector<PathLine> m_pathLines;
    uint32_t m_pathRedraws = 0;
};

// The unit windows of an intermission (element 128): for each anchor entity
// the path graph manager keeps, the player it shows to and the units that
// will come along its paths.
class HudPathUnits : public Hud
{
public:
    VARN_SELF_AWARE_TYPE("HudPathUnits")
    static constexpr uint32_t ELEMENT_ID = 128;

    struct Window
    {
        uint32_t anchor;
        uint64_t playerId;
        // The window's paths that are not hidden, in the node's order.
        Varn::Vector<Varn::IdString> pathIds;
        // Units by blueprint summed over those paths.
        Varn::Map<Varn::IdString, uint32_t> units;
    };

    // Registers the handlers of the three window messages.
    HudPathUnits();
    const Varn::Vector<Window>& GetWindows() const noexcept { return m_windows; }

private:
    void OnCreateUnitWindow(const CreateUnitWindowMsg& message);

    Varn::Vector<Window> m_windows;
};
} // namespace Tarvik
