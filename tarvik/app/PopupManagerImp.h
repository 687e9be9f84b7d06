#pragma once
// The game's popup manager. Any thread asks for popups and their closing;
// the render thread turns the requests into popups in its own GUI scene,
// answers them from the GUI inputs and closes them. A template with
// navigation nodes makes a menu popup (a small menu whose button answers and
// closes it); any other a plain popup, shown until the caller closes it.
#include "varn/RefCounter.h"
#include "varn/container/Vector.h"
#include "varn/gui/PopupManager.h"
#include "varn/menu/Menu.h"
#include "varn/gui/navigation/GuiNavMachine.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace Varn
{
class GuiGroup;
class GuiScene;
} // namespace Varn

namespace Tarvik
{
// A plain popup: the template's root in the scene and, when the request has
// buttons, a navigation machine on the navigation stack that holds the focus.
class GuiPopupImp : public Varn::GuiNavMachineOwner
{
public:
    GuiPopupImp(const Varn::PopupParams& request, Varn::GuiScene& scene);
    // Takes the machine off the stack and the root out of the scene.
    ~GuiPopupImp() override;
    GuiPopupImp(const GuiPopupImp&) = delete;
    GuiPopupImp& operator=(const GuiPopupImp&) = delete;

    const Varn::PopupParams& GetRequest() const { return m_request; }
    const Varn::UtfString& GetRootName() const { return m_rootName; }
    Varn::GuiNavMachine* GetNavMachine() const { return m_machine.get(); }
    // Takes the machine off the navigation stack; the popup stays shown.
    void ReleaseFocus();

private:
    Varn::PopupParams m_request;
    Varn::GuiScene& m_scene;
    Varn::UtfString m_rootName;
    Varn::GuiGroup* m_root;
    Varn::SharedPtr<Varn::GuiNavMachine> m_machine;
};

// The one screen of a menu popup: an activation of one of its buttons
// answers the popup with the button's path and closes it.
class DialogScreen : public Varn::MenuScreen
{
public:
    DialogScreen(const Varn::PopupParams& request, Varn::Menu& menu);
    void OnEnter() override;
    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;

private:
    Varn::PopupParams m_request;
    Varn::Menu& m_menu;
};

class PopupManagerImp : public Varn::PopupManager
{
public:
    PopupManagerImp();
    ~PopupManagerImp() override;

    Varn::PopupParams ShowPopup(const char* templateGui, const char* contentGui, bool flag) override;
    void ClosePopup(int32_t popupId) override;
    // Plain popups only: a menu popup keeps the focus its buttons answer by.
    void ReleasePopupFocus(int32_t popupId) override;

    // ---- render thread ----
    // Where popups are shown; set before the first ProcessRequests.
    void SetGuiScene(Varn::GuiScene* scene) { m_scene = scene; }
    // Turns the queued requests into popups.
    void ProcessRequests();
    // Gives the GUI inputs to the popup on top of the navigation stack,
    // updates the menus and carries out the closings asked for; a plain
    // popup goes only once every older one has gone.
    void Update(float dt);

    // Drops every request and popup, the scene still being there (when the
    // render thread has ended).
    void DropPopups();

    // Render thread: popups shown and not closed (menus that went back are
    // not counted).
    size_t GetShownCount() const;

private:
    struct MenuPopup
    {
        Varn::PopupParams m_request;
        Varn::IntrusivePtr<Varn::Menu> m_menu;
    };

    void OpenMenuPopup(const Varn::PopupParams& request);
    void DispatchInputs();
    // Caller holds m_mutex. True when the id was in the close list (now gone).
    bool TakeClose(int32_t id);
    // Caller holds m_mutex and m_pendingMutex: the plain popups shown whose
    // focus was given up lose it; a release for a popup not shown yet waits.
    void ApplyFocusReleases();

    Varn::GuiScene* m_scene;
    Varn::Vector<MenuPopup> m_menus;
    // Plain popups, oldest first. The deque keeps them in place: their
    // navigation machines point back at them.
    std::mutex m_pendingMutex;
    std::condition_variable m_pendingSignal;
    std::deque<GuiPopupImp> m_pending;
    // Guards the close and focus-release lists.
    std::mutex m_mutex;
    Varn::Vector<int32_t> m_closeList;
    Varn::Vector<int32_t> m_releaseList;
    // Callers on any thread take ids: two of them must never get one id.
    std::atomic<int32_t> m_lastId;
    std::mutex m_requestMutex;
    std::condition_variable m_requestSignal;
    std::deque<Varn::PopupParams> m_requests;
};
} // namespace Tarvik
