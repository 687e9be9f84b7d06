#pragma once
// A menu: screens registered with it, one of them shown at a time in a GUI
// scene, its navigation machine on the GUI manager's navigation stack while
// it is shown. Screen changes asked for (show, back) are carried out by the
// next Update, on the thread that owns the scene.
#include "varn/Containers.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/gui/navigation/GuiNavMachine.h"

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
    explicit MenuScreen(const UtfString& name) : m_name(name), m_root(nullptr) {}
    ~MenuScreen() override = default;

    const UtfString& GetName() const { return m_name; }
    // The shown root; null while the screen is not shown.
    GuiGroup* GetRoot() const { return m_root; }
    GuiNavMachine* GetNavMachine() const { return m_machine.get(); }

    // Right after the screen's root was made, to fill it.
    virtual void Populate() {}

private:
    friend class Menu;
    UtfString m_name;
    GuiGroup* m_root;
    std::unique_ptr<GuiNavMachine> m_machine;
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
    // Closes the shown screen at the next Update.
    void RequestBack();
    void Update(float dt);

    MenuScreen* GetShownScreen() const { return m_shown; }
    // The added screen of that name; null when there is none.
    MenuScreen* FindScreen(const UtfString& name) const;
    // A back request waits for the next Update.
    bool IsBackRequested() const { return m_back; }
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
