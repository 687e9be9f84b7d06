#pragma once
// The menu and the base of its screens. A menu hosts named screens and shows
// at most one at a time; it switches them through four states (idle,
// entering, shown, leaving) and waits in "leaving" until the leaving
// screen's GUI has really gone, since its hide script may still play. It
// keeps a history for going back, owns an optional full-screen background
// whose darkening follows the shown screen, owns the cursor image and hands
// its input devices to the shown screen's navigation machine.
//
// A screen is named after its GUI definition. Entered, it instantiates that
// definition, builds a navigation machine over it with itself as the
// machine's owner, pushes the machine on the navigation stack and shows the
// cursor; left, it destroys the GUI and removes the machine. Subclasses fill
// the GUI and react to input through the hooks. A screen can open a popup
// for one of its buttons: a menu of its own, without background, holding a
// popup screen; while it is open the screen updates it instead of itself.
//
// Menus and screens live on the thread that updates their GUI scene and
// take no locks; the navigation stack locks itself.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/gui/GuiInputQueue.h"
#include "varn/gui/GuiItem.h"
#include "varn/gui/navigation/GuiNavMachine.h"

#include <cstdint>
#include <utility>

namespace Varn
{
class GuiGroup;
class GuiRootGroupDef;
class GuiScene;
class Menu;
struct GuiTransformList;

class MenuScreen : public GuiNavMachineOwner, public GuiItemListener
{
public:
    explicit MenuScreen(const UtfString& name);
    ~MenuScreen() override;
    MenuScreen(const MenuScreen&) = delete;
    MenuScreen& operator=(const MenuScreen&) = delete;

    // ---- what the machine and its nodes tell the screen
    // Offered every pressed input first; true consumes it.
    bool OnInput(GuiInputCode code, const GuiInputDevice& device) override;
    // Every event a node of the screen plays.
    void OnNavEvent(GuiItem* item, GuiNavEvent event) override;
    // Logs the screen's new selection ("Menu selection: <screen> <path>",
    // the path from the GUI's root), whichever of its machines made it: a
    // scripted run steps through the screen by these lines.
    void OnNodeSelected(GuiNavNode& node) override;
    // Opens the popup of a button in a menu of its own; machine is not used.
    void ShowPopup(const UtfString& popupGuiId, const UtfString& confirmationNode, const UtfString& contentId,
                   GuiNavMachine& machine, GuiNavNode& node, const GuiInputDevice& device) override;
    // Closes the open popup (its GUI may still play its hide script).
    void ClosePopup(GuiInputCode code, const GuiInputDevice& device) override;
    // Confines the mouse pointer to the screen's parent group, if any.
    void UpdatePointer() override;

    // ---- hooks
    // The screen became its menu's pending screen.
    virtual void OnPending() {}
    // The GUI and the machine exist; nodes are refreshed and selected after.
    virtual void OnEnter() {}
    // Every shown-state update while no popup is open, before the input.
    virtual void OnUpdate(float dt, const GuiTransformList& view)
    {
        (void)dt;
        (void)view;
    }
    // The screen starts leaving; GUI and machine still exist.
    virtual void OnLeave() {}
    // Resources the screen wants loaded before the menu starts, beyond the
    // materials of its GUI definition.
    virtual void CollectResources(Vector<IdString>& out) { (void)out; }
    // Instantiates the GUI: inside the parent group scaled to it, or as a
    // root instance of the scene named "_menu_screen_#<n>".
    virtual GuiGroup* AttachGui(GuiGroup* parent, const GuiRootGroupDef& definition);
    // The machine on the navigation stack with the GUI root's priority.
    virtual void PushNavMachine();

    // ---- item listener: the GUI root tells the screen of its end
    void OnItemCreated(GuiItem* item) override { (void)item; }
    void OnItemShown(GuiItem* item) override { (void)item; }
    void OnItemHidden(GuiItem* item) override { (void)item; }
    void OnItemDestroyed(GuiItem* item) override;

    // ---- called by the menu
    void Enter(GuiScene& scene, GuiGroup* parent);
    void Leave();
    // The popup's update while one is open, else the hook and the input.
    void UpdateStep(float dt, const GuiTransformList& view);
    // The colour of the GUI's full-size "bg_fade_0" (else "background")
    // quad, which is hidden then: the menu's background draws it instead.
    // False (logged) when the screen has no such quad: its background
    // colour stays as it was.
    bool ReadBackgroundFade();

    // Null while not shown or when the path has no node.
    GuiNavNode* GetNavNode(IdString path) const;
    bool SelectNode(const UtfString& path);
    // The selected node, followed into scroll lists' own machines.
    GuiNavNode* GetInnermostSelectedNode() const;

    const UtfString& GetName() const { return m_name; }
    Menu* GetMenu() const { return m_menu; }
    void SetMenu(Menu* menu) { m_menu = menu; }
    GuiScene* GetScene() const { return m_scene; }
    GuiGroup* GetParentGroup() const { return m_parentGroup; }
    // Null while not shown.
    GuiGroup* GetRoot() const { return m_root; }
    // Red, green, blue and alpha.
    const float* GetBackgroundColour() const { return m_backgroundColour; }
    // Empty while not shown.
    const SharedPtr<GuiNavMachine>& GetNavMachine() const { return m_machine; }
    bool GetShowCursor() const { return m_showCursor; }
    void SetShowCursor(bool show) { m_showCursor = show; }
    bool IsCursorShown() const { return m_cursorShown; }
    uint32_t GetDeviceKindMask() const { return m_deviceKindMask; }
    void SetDeviceKindMask(uint32_t mask) { m_deviceKindMask = mask; }
    // Null while no popup is open.
    Menu* GetPopupMenu() const { return m_popupMenu.get(); }

private:
    GuiScene* m_scene;
    UtfString m_name;
    Menu* m_menu;
    GuiGroup* m_parentGroup;
    GuiGroup* m_root;
    float m_backgroundColour[4];
    SharedPtr<GuiNavMachine> m_machine;
    bool m_showCursor;
    bool m_cursorShown;
    uint32_t m_deviceKindMask;
    IntrusivePtr<Menu> m_popupMenu;
    // The machine of the last leave. A screen may leave while its machine
    // is still handling the input that made it leave, so the machine goes
    // only when the screen is entered again or destroyed.
    SharedPtr<GuiNavMachine> m_leftMachine;
};

class Menu : public RefCounter
{
public:
    static constexpr uint32_t STATE_IDLE = 0;
    static constexpr uint32_t STATE_ENTERING = 1;
    static constexpr uint32_t STATE_SHOWN = 2;
    static constexpr uint32_t STATE_LEAVING = 3;

    // With a background, "gui/menu_bg" is instantiated in the scene (which
    // outlives the menu). The cursor image is registered either way.
    Menu(GuiScene& scene, bool withBackground);
    ~Menu() override;
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // Registers the screen under its name (replacing one of that name).
    void AddScreen(const SharedPtr<MenuScreen>& screen);
    // The registered screen of that name, else a plain screen of that name
    // that is not registered, becomes pending.
    void ShowScreen(const UtfString& name);
    void SetPendingScreen(const SharedPtr<MenuScreen>& screen);
    // The top of the history becomes pending (it is popped when entered).
    void Back();
    bool GetHistoryTop(SharedPtr<MenuScreen>& out) const;
    MenuScreen* FindScreen(IdString name) const;
    // The registered screens, sorted by the id of their names.
    const Vector<std::pair<uint32_t, SharedPtr<MenuScreen>>>& GetScreens() const { return m_screens; }
    // Appends the materials of every registered screen's GUI definition,
    // each name once; a screen without a definition adds none.
    void CollectMaterials(Vector<UtfString>& out) const;
    void SetParentGroup(GuiGroup* group) { m_parentGroup = group; }
    // The shown screen closes at the next shown-state update.
    void RequestClose() { m_closeRequested = true; }
    // Leaves the current screen at once and drops the pending one.
    void CloseAll();
    void CloseAndHideBackground();
    void AddInputDevice(const GuiInputDevice& device);
    void ClearInputDevices();
    // One step of the state machine; view is the frame's GUI view.
    void Update(double dt, const GuiTransformList& view);
    virtual void EnterPendingScreen();
    virtual void LeaveCurrentScreen();

    uint32_t GetState() const { return m_state; }
    MenuScreen* GetCurrentScreen() const { return m_currentScreen.get(); }
    MenuScreen* GetPendingScreen() const { return m_pendingScreen.get(); }
    bool IsCloseRequested() const { return m_closeRequested; }
    size_t GetHistorySize() const { return m_history.size(); }
    const Vector<GuiInputDevice>& GetInputDevices() const { return m_inputDevices; }
    GuiScene& GetScene() const { return *m_scene; }
    GuiGroup* GetParentGroup() const { return m_parentGroup; }
    // Null without background.
    GuiGroup* GetBackground() const { return m_background; }
    int32_t GetCursorId() const { return m_cursorId; }
    // The GUI of the leaving screen has gone (its root told its screen).
    void SetLeaveFinished() { m_leaveFinished = true; }

private:
    // The pending screen's machine and device-kind mask from the devices.
    void GiveDevices(MenuScreen& screen) const;
    void SetBackgroundColour(const float* rgba);
    void SetBoxVisible(bool visible);

    GuiGroup* m_parentGroup;
    Vector<GuiInputDevice> m_inputDevices;
    uint32_t m_state;
    SharedPtr<MenuScreen> m_currentScreen;
    SharedPtr<MenuScreen> m_pendingScreen;
    bool m_pendingFromBack;
    bool m_closeRequested;
    // Sorted by the name's id.
    Vector<std::pair<uint32_t, SharedPtr<MenuScreen>>> m_screens;
    Vector<SharedPtr<MenuScreen>> m_history;
    GuiScene* m_scene;
    bool m_leaveFinished;
    int32_t m_cursorId;
    GuiGroup* m_background;
};
} // namespace Varn
