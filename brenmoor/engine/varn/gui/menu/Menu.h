#pragma once
// A menu: screens registered with it, one of them shown at a time in a GUI
// scene, its navigation machine on the GUI manager's navigation stack while
// it is shown. Screen changes asked for (show, back) are carried out by the
// next Update, on the thread that owns the scene.
#include "varn/Containers.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/gui/GuiInputQueue.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiNavMachine.h"
#include "varn/gui/navigation/GuiNavNode.h"

#include <memory>

namespace Varn
{
class GuiGroup;
class GuiScene;
class Menu;

// One screen of a menu, showing the GUI definition of its name.
class MenuScreen : public RefCounter, public GuiNavMachineOwner
{
public:
    explicit MenuScreen(const UtfString& name);
    ~MenuScreen() override;

    const UtfString& GetName() const { return m_name; }
    // The shown root; null while the screen is not shown.
    GuiGroup* GetRoot() const { return m_root; }
    GuiNavMachine* GetNavMachine() const { return m_machine.get(); }

    // Right after the screen's root was made, to fill it.
    virtual void Populate() {}

    // One GUI input of a device for the screen's navigation; false when it
    // did nothing or the screen is not shown.
    bool HandleInput(GuiInputCode input, const GuiInputDevice& device);
    // A node played an event: an activation (positive or negative) of a
    // node is the node's action.
    void OnNavEvent(GuiItem* item, GuiNavEvent event) override;
    // The node's action, once any popup of it has confirmed. Screens that
    // act on their buttons override it.
    virtual void OnNodeAction(GuiNavNode& node, const GuiInputDevice& device)
    {
        (void)node;
        (void)device;
    }
    // Opens a popup screen of the definition in a menu of its own, above
    // this screen's navigation; its answer goes to the requesting node.
    void ShowPopup(const UtfString& popupGuiId, const UtfString& confirmationNode, const UtfString& contentId,
                   GuiNavMachine& machine, GuiNavNode& node, const GuiInputDevice& device) override;
    // The popup goes at the next update of this screen's menu.
    void ClosePopup(GuiInputCode code, const GuiInputDevice& device) override;
    // Puts the screen's machine on the GUI manager's navigation stack.
    virtual void ActivateNavigation();

    GuiNavNode* FindNode(const UtfString& name) const;
    Menu* GetPopupMenu() const { return m_popupMenu.get(); }

private:
    friend class Menu;

    UtfString m_name;
    GuiGroup* m_root;
    float m_priority;
    std::unique_ptr<GuiNavMachine> m_machine;
    // The device of the input being handled.
    GuiInputDevice m_inputDevice;
    IntrusivePtr<Menu> m_popupMenu;
    bool m_popupClosing;
};

class Menu : public RefCounter
{
public:
    // The menu shows its screens in the scene, which outlives it. A
    // background GUI is not drawn by this menu (the flag is kept for its
    // callers).
    Menu(GuiScene& scene, bool backgroundGui);
    // Closes the shown screen.
    ~Menu() override;

    void AddScreen(const IntrusivePtr<MenuScreen>& screen);
    // The screen shown from the next Update on; it must have been added.
    void ShowScreen(MenuScreen* screen);
    // ShowScreen, warned about when another screen is pending already.
    void SelectPendingScreen(MenuScreen* screen);
    // Closes the shown screen at the next Update.
    void RequestBack();
    void Update(float dt);

    MenuScreen* GetShownScreen() const { return m_shown; }
    // The added screen of that name; null when there is none.
    MenuScreen* FindScreen(const UtfString& name) const;
    // A back request waits for the next Update.
    bool IsBackRequested() const { return m_back; }
    GuiScene& GetScene() const { return m_scene; }
    // Nothing shown and nothing asked for.
    bool IsIdle() const { return m_shown == nullptr && m_next == nullptr && !m_back; }

private:
    void Open(MenuScreen& screen);
    void Close(MenuScreen& screen);

    GuiScene& m_scene;
    bool m_backgroundGui;
    Vector<IntrusivePtr<MenuScreen>> m_screens;
    MenuScreen* m_shown;
    MenuScreen* m_next;
    bool m_back;
};
} // namespace Varn
