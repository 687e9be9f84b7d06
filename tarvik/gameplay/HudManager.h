#pragma once
// The mission's HUD: the "hud" GUI root, the elements every player shares
// and each player's own, kept by their element mask, shown and hidden by
// mask, updated once per simulation tick; the entities' marker records for
// the minimap and the world markers; and the small menu of the in-game
// controls screens. A routed node: scripts and game systems drive it with
// ShowHudMsg, HideHudMsg, ChangeMarkerVisibleMsg and ShowControlsScreenMsg.
#include "tarvik/gameplay/StepPasses.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "tarvik/gameplay/hud/HudMarkers.h"
#include "tarvik/gameplay/hud/HudMinimap.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/math/Vector.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace Varn
{
class EntitiesState;
class EntityBlueprint;
class EventManager;
class GuiGroup;
class GuiGroupDef;
class GuiItem;
class GuiScene;
class Menu;
struct GuiTransformList;
} // namespace Varn

namespace Tarvik
{
class Player;
class SoundClient;
class World;

class HudManager : public StepNode
{
public:
    VARN_SELF_AWARE_TYPE("HudManager")
    static constexpr const char* HUD_DEFINITION = "gui/hud/hud";
    static constexpr const char* ROOT_NAME = "hud";
    static constexpr const char* CONTROLS_SCREEN_KEYBOARD = "gui/hud/hud_controls_keyboard";
    static constexpr const char* CONTROLS_SCREEN_GAMEPAD = "gui/hud/hud_controls_gamepad";
    static constexpr const char* CONTROLS_SCREEN_GAMEPAD_ASIAN = "gui/hud/hud_controls_gamepad_asian";
    // "pad_a", the confirm button where confirm and cancel are not swapped.
    static constexpr uint32_t PAD_CONFIRM_BUTTON = 260;
    // The camera manager's view mode in which the split separators hide.
    static constexpr uint32_t SINGLE_VIEW_MODE = 1;

    using Element = std::pair<uint32_t, Varn::IntrusivePtr<Hud>>;
    // One player's elements, sorted by mask.
    struct PlayerElements
    {
        uint64_t playerId;
        Varn::Vector<Element> elements;
    };

    // One entity's marker: a copy of its MarkerComp, whose visible flag the
    // HUD flips.
    struct MarkerRecord
    {
        uint32_t entity;
        MarkerComp marker;
    };
    // What the choice of the controls help screen depends on.
    struct ControlsScreenInputs
    {
        int32_t platform;
        // Kind of the controller used last (0 keyboard, 1 pad, 2 mouse, 4 none).
        uint8_t lastControllerKind;
        // The code pad button 260 ("pad_a") maps to; 260 unless confirm and
        // cancel are swapped.
        uint32_t confirmButton;
    };
    using ControlsScreenInputsSource = std::function<ControlsScreenInputs()>;

    // Registers the handlers of ShowHudMsg, HideHudMsg, ChangeMarkerVisibleMsg,
    // CutsceneStripesChangedMsg and ShowControlsScreenMsg, and follows
    // "g_show_hud" (1 when unset).
    HudManager();
    ~HudManager() override;

    // ---- Building the HUD ----
    // The root, the controls menu and every element, on the scene (the
    // elements are made without GUI when there is none); the world has been
    // set before. Runs once per mission, after its level was loaded.
    void Init(Varn::GuiScene* scene, SoundClient* soundClient);
    bool IsInitialised() const noexcept { return m_initialised; }
    void SetWorld(World* world) noexcept { m_world = world; }
    World* GetWorld() const noexcept { return m_world; }
    Varn::GuiScene* GetScene() const noexcept { return m_guiScene; }
    SoundClient* GetSoundClient() const noexcept { return m_soundClient; }
    // The "hud" root and the two split separators (null when there are none).
    Varn::GuiGroup* GetRoot() const noexcept { return m_root; }
    Varn::GuiItem* GetSplitTop() const noexcept { return m_splitTop; }
    Varn::GuiItem* GetSplitBottom() const noexcept { return m_splitBottom; }
    // The GUI scene's size (width, height); zero without a scene.
    const Varn::Math::Vector2<float>& GetScreenSize() const;
    // When the game-logic stage ends: the players forget the HUD, the
    // markers and every element go, the "hud" root is removed and the HUD is
    // no longer initialised.
    void Release();
    // Release, and the menu, the marker elements and the scene let go too.
    void Shutdown();

    // ---- Elements ----
    // Registers the element with the world's router (once the manager has
    // one) and keeps it in the shared table under its mask, replacing and
    // releasing one kept there before.
    void AddElement(const Varn::IntrusivePtr<Hud>& element);
    // The same in the table of that player (made on first use).
    void AddPlayerElement(const Varn::IntrusivePtr<Hud>& element, uint64_t playerId);
    // The shared element of exactly that mask; null when none.
    Varn::IntrusivePtr<Hud> GetElement(uint32_t mask) const;
    // The player's own element of exactly that mask; null when none.
    Varn::IntrusivePtr<Hud> GetPlayerElement(uint32_t mask, uint64_t playerId) const;
    const Varn::Vector<Element>& GetSharedElements() const noexcept { return m_elements; }
    // In the order of the world's player list.
    const Varn::Vector<PlayerElements>& GetPlayerTables() const noexcept { return m_playerElements; }
    size_t GetScreenElementCount() const noexcept { return m_elements.size(); }
    size_t GetPlayerEntryCount() const noexcept { return m_playerElements.size(); }
    // Registers the elements with the router this manager is registered with
    // (after its own registration); elements added later register at once.
    void RegisterElements();

    // Shows (hides) the hidden (shown) elements whose mask has a bit of the
    // given one: the shared ones, then each player's, in table order.
    void ShowElements(uint32_t mask);
    void HideElements(uint32_t mask);
    // The masks of every shown element, shared and per player.
    uint32_t GetShownMask() const;
    // "g_show_hud": the root is drawn only while it is set.
    bool IsHudShown() const noexcept { return m_showHud.IsOn(); }

    // Each tick: the root's visibility, every element that is shown (or
    // updated while hidden) with the two times, and the separators, hidden
    // in the single view.
    void Update(float dt, float realDt, uint32_t pass) override;
    // Each GUI frame: the players' action menus, then the controls menu.
    void UpdateMenus(double dt, const Varn::GuiTransformList& view);

    // ---- Markers ----
    // Markers of the entities with a MarkerComp (which stays in the store).
    void RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex);
    void RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                               int32_t typeIndex);
    // Inserts or overwrites the entity's marker record.
    void RegisterMarkerInfo(uint32_t entity, const MarkerComp& marker);
    // The entity's marker material, icon and count; a new record keeps the
    // other fields' defaults, an existing one its visibility and z order.
    void SetMarker(uint32_t entity, Varn::IdString material, const Varn::UtfString& iconPath, uint32_t count);
    // The entity's MarkerComp into its record, when it has one.
    void AddMarkerFromEntity(uint32_t entity, World& world);
    // Null when the entity has no marker record.
    const MarkerRecord* FindMarker(uint32_t entity) const;
    const Varn::Vector<MarkerRecord>& GetMarkerRecords() const noexcept { return m_markerInfo; }
    // Stores the visibility; a marker just hidden leaves every marker element.
    void ChangeMarkerVisible(uint32_t entity, bool visible);
    // Pass 0 (run once the HUD is initialised): the markers of the destroyed
    // entities leave the minimap and the marker elements, and their records go.
    void Events(uint32_t pass) override;
    void RemoveDestroyedEntities(Varn::EventManager& events);
    // The entity's markers leave the minimap and every player's markers, and
    // its record goes; nothing for an entity without a record.
    void ForgetEntity(uint32_t entity);
    // Save hook: every marker record into its entity's MarkerComp of the snapshot.
    void SaveMarkers(Varn::EntitiesState& snapshot) const;
    const Varn::Vector<Varn::IntrusivePtr<HudMarkers>>& GetMarkerElements() const noexcept
    {
        return m_markerElements;
    }
    // A players' markers element that hears of the marker records' changes
    // (Init adds every player's own).
    void AddMarkerElement(const Varn::IntrusivePtr<HudMarkers>& markers) { m_markerElements.push_back(markers); }
    HudMinimap* GetMinimap() const noexcept { return m_minimap.get(); }

    // ---- The controls screens ----
    static const char* ChooseControlsScreen(const ControlsScreenInputs& inputs);
    // Shows the chosen screen in the controls menu (nothing without a menu).
    void ShowControlsScreen();
    // Where ShowControlsScreen reads its inputs; the default asks the
    // running application.
    void SetControlsScreenInputsSource(ControlsScreenInputsSource source)
    {
        m_controlsInputs = std::move(source);
    }
    // Null before Init (and without a scene).
    Varn::Menu* GetMenu() const noexcept { return m_menu.get(); }

private:
    template <class Visit>
    void ForEachElement(Visit&& visit) const;
    void RegisterElement(Varn::Cms::Node* node);
    void RegisterHandlers();
    void CreateControlsScreens();
    void CreateSharedElements(uint32_t playerCount);
    void CreateSplitItems(uint32_t playerCount);
    void CreatePlayerElements(Player& player, uint32_t playerCount);
    // A group under parent from the definition, renamed; null without a parent.
    Varn::GuiGroup* CreateGroup(Varn::GuiGroup* parent, Varn::GuiGroupDef& definition, const Varn::UtfString& name);
    // The z order of the reference child of "gui/hud/hud" (logged and the
    // fallback when it is missing).
    float GetReferenceDepth(const char* path, float fallback) const;
    void UnregisterAll();

    Varn::IntrusivePtr<Varn::Menu> m_menu;
    Varn::Vector<Element> m_elements;
    Varn::Vector<PlayerElements> m_playerElements;
    Varn::GuiGroup* m_root = nullptr;
    World* m_world = nullptr;
    Varn::GuiScene* m_guiScene = nullptr;
    bool m_initialised = false;
    Varn::GuiItem* m_splitTop = nullptr;
    Varn::GuiItem* m_splitBottom = nullptr;
    // Sorted by entity id.
    Varn::Vector<MarkerRecord> m_markerInfo;
    Varn::IntrusivePtr<HudMinimap> m_minimap;
    Varn::Vector<Varn::IntrusivePtr<HudMarkers>> m_markerElements;
    // "g_show_hud", on by default.
    HudSwitch m_showHud{"g_show_hud", true};
    SoundClient* m_soundClient = nullptr;
    ControlsScreenInputsSource m_controlsInputs;
};
} // namespace Tarvik
