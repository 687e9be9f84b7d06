#include "tarvik/app/PopupManagerImp.h"

#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/definition/GuiRootGroupDef.h"

#include <algorithm>

namespace Tarvik
{
namespace
{
// The root definition of a popup template; null (logged) when there is none.
const Varn::GuiRootGroupDef* FindTemplate(const Varn::UtfString& name)
{
    Varn::GuiDatabase* database = Varn::GuiDatabase::Instance();
    if (database == nullptr || !database->HasDefinition(name))
    {
        Varn::Log(("Error: PopupManager: no GUI definition " + name).c_str(), VARN_SOURCE, __LINE__);
        return nullptr;
    }
    const auto* root = dynamic_cast<const Varn::GuiRootGroupDef*>(database->GetDefinition(name));
    if (root == nullptr)
        Varn::Log(("Error: PopupManager: " + name + " is no screen").c_str(), VARN_SOURCE, __LINE__);
    return root;
}

void SetContent(Varn::GuiGroup* root, const Varn::UtfString& content)
{
    if (root == nullptr || content.empty())
        return;
    auto* text = dynamic_cast<Varn::GuiTextLine*>(root->FindChild(Varn::IdString("content")));
    if (text == nullptr)
    {
        Varn::Log("Warning: popup without a text item \"content\"", VARN_SOURCE, __LINE__);
        return;
    }
    text->SetText(content);
}

std::atomic<int32_t> g_popupRootCounter{0};
} // namespace

GuiPopupImp::GuiPopupImp(const Varn::PopupParams& request, Varn::GuiScene& scene)
    : m_request(request), m_scene(scene),
      m_rootName(Varn::UtfString::Format("guiPopupId_%i", static_cast<int>(g_popupRootCounter++))),
      m_root(nullptr), m_machine()
{
    const Varn::GuiRootGroupDef* definition = FindTemplate(m_request.m_template);
    if (definition == nullptr)
        return;
    m_root = m_scene.CreateInstance(*definition, m_rootName, nullptr);
    if (m_request.m_buttons != 0 && m_root != nullptr && m_scene.HasInstance(m_rootName))
    {
        m_machine = Varn::MakeShared<Varn::GuiNavMachine>(definition->GetNavigation(),
                                                          definition->GetShortcuts(), *m_root, *this);
        m_machine->RefreshNodes();
        m_machine->SetActive(true);
        if (Varn::GuiManager* gui = Varn::GuiManager::Instance())
            gui->GetNavStack().Push(m_machine.get(), definition->m_priority);
    }
    SetContent(m_root, m_request.m_content);
}

void GuiPopupImp::ReleaseFocus()
{
    if (!m_machine)
        return;
    if (Varn::GuiManager* gui = Varn::GuiManager::Instance())
        gui->GetNavStack().Remove(m_machine.get());
    m_machine.Reset();
}

GuiPopupImp::~GuiPopupImp()
{
    if (m_machine)
        if (Varn::GuiManager* gui = Varn::GuiManager::Instance())
            gui->GetNavStack().Remove(m_machine.get());
    if (m_root != nullptr && m_scene.HasInstance(m_rootName))
        m_root->Destroy();
}

DialogScreen::DialogScreen(const Varn::PopupParams& request, Varn::Menu& menu)
    : Varn::MenuScreen(request.m_template), m_request(request), m_menu(menu)
{
}

void DialogScreen::OnEnter()
{
    SetContent(GetRoot(), m_request.m_content);
}

void DialogScreen::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    if (event != Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_POSITIVE &&
        event != Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE &&
        event != Varn::GUI_NAV_EVENT_ON_ACTIVE_ACTIVATE_POSITIVE &&
        event != Varn::GUI_NAV_EVENT_ON_ACTIVE_ACTIVATE_NEGATIVE)
        return;
    if (item == nullptr || m_menu.GetCurrentScreen() != this)
        return;
    if (m_request.m_result)
        m_request.m_result->Answer(Varn::IdString(item->GetPath(GetRoot())).GetValue());
    m_menu.CloseAll();
}

PopupManagerImp::PopupManagerImp()
    : m_scene(nullptr), m_menus(), m_pendingMutex(), m_pendingSignal(), m_pending(), m_mutex(), m_closeList(),
      m_releaseList(), m_lastId(0), m_requestMutex(), m_requestSignal(), m_requests()
{
    m_closeList.reserve(10);
}

PopupManagerImp::~PopupManagerImp()
{
    DropPopups();
}

void PopupManagerImp::DropPopups()
{
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        m_requests.clear();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closeList.clear();
        m_releaseList.clear();
    }
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        m_pending.clear();
    }
    m_menus.clear();
}

Varn::PopupParams PopupManagerImp::ShowPopup(const char* templateGui, const char* contentGui, bool flag)
{
    const int32_t id = m_lastId.fetch_add(1, std::memory_order_relaxed) + 1;
    Varn::PopupParams request(templateGui != nullptr ? templateGui : "",
                              contentGui != nullptr ? contentGui : "", id, flag ? 1 : 0);
    {
        std::lock_guard<std::mutex> lock(m_requestMutex);
        m_requests.push_back(request);
    }
    m_requestSignal.notify_one();
    return request;
}

void PopupManagerImp::ClosePopup(int32_t popupId)
{
    if (popupId == -1)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closeList.push_back(popupId);
}

void PopupManagerImp::ReleasePopupFocus(int32_t popupId)
{
    if (popupId == -1)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_releaseList.push_back(popupId);
}

void PopupManagerImp::ApplyFocusReleases()
{
    for (GuiPopupImp& popup : m_pending)
    {
        const auto found = std::find(m_releaseList.begin(), m_releaseList.end(), popup.GetRequest().m_id);
        if (found == m_releaseList.end())
            continue;
        m_releaseList.erase(found);
        popup.ReleaseFocus();
    }
}

void PopupManagerImp::ProcessRequests()
{
    for (;;)
    {
        Varn::PopupParams request;
        {
            std::lock_guard<std::mutex> lock(m_requestMutex);
            if (m_requests.empty())
                return;
            request = m_requests.front();
            m_requests.pop_front();
        }
        if (m_scene == nullptr)
        {
            Varn::Log("Error: PopupManager: no GUI scene to show popups in", VARN_SOURCE, __LINE__);
            continue;
        }
        const Varn::GuiRootGroupDef* definition = FindTemplate(request.m_template);
        if (definition != nullptr && definition->GetNavigation().GetNodeCount() > 0)
        {
            OpenMenuPopup(request);
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(m_pendingMutex);
            m_pending.emplace_back(request, *m_scene);
        }
        m_pendingSignal.notify_all();
    }
}

void PopupManagerImp::OpenMenuPopup(const Varn::PopupParams& request)
{
    Varn::IntrusivePtr<Varn::Menu> menu(new Varn::Menu(*m_scene, false));
    menu->AddScreen(Varn::MakeShared<DialogScreen>(request, *menu));
    menu->ShowScreen(request.m_template);
    m_menus.push_back(MenuPopup{request, menu});
}

void PopupManagerImp::DispatchInputs()
{
    // Menu popups take their input in their own update; a plain popup's
    // machine takes it here, when it is on top of the navigation stack.
    Varn::GuiManager* gui = Varn::GuiManager::Instance();
    if (gui == nullptr || m_scene == nullptr)
        return;
    for (const GuiPopupImp& popup : m_pending)
        if (Varn::GuiNavMachine* machine = popup.GetNavMachine())
            gui->GetNavStack().ProcessInput(machine, m_scene->GetLastTransforms());
}

bool PopupManagerImp::TakeClose(int32_t id)
{
    const auto found = std::find(m_closeList.begin(), m_closeList.end(), id);
    if (found == m_closeList.end())
        return false;
    m_closeList.erase(found);
    return true;
}

void PopupManagerImp::Update(float dt)
{
    DispatchInputs();
    for (MenuPopup& popup : m_menus)
    {
        // The update first: a menu opened this frame shows its screen before
        // a close asked for early takes it away again.
        popup.m_menu->Update(dt, m_scene->GetLastTransforms());
        std::lock_guard<std::mutex> lock(m_mutex);
        if (TakeClose(popup.m_request.m_id))
            popup.m_menu->CloseAll();
    }
    // Menus whose screen went are idle for good: nothing refers to them.
    m_menus.erase(std::remove_if(m_menus.begin(), m_menus.end(),
                                 [](const MenuPopup& popup)
                                 {
                                     const Varn::Menu& menu = *popup.m_menu;
                                     return menu.GetState() == Varn::Menu::STATE_IDLE &&
                                            menu.GetCurrentScreen() == nullptr &&
                                            menu.GetPendingScreen() == nullptr;
                                 }),
                  m_menus.end());
    std::lock_guard<std::mutex> lock(m_mutex);
    std::lock_guard<std::mutex> pendingLock(m_pendingMutex);
    ApplyFocusReleases();
    while (!m_pending.empty() && TakeClose(m_pending.front().GetRequest().m_id))
    {
        // A release asked for after the popup had gone is dropped with it.
        m_releaseList.erase(
            std::remove(m_releaseList.begin(), m_releaseList.end(), m_pending.front().GetRequest().m_id),
            m_releaseList.end());
        m_pending.pop_front();
    }
}

size_t PopupManagerImp::GetShownCount() const
{
    size_t shown = m_pending.size();
    for (const MenuPopup& popup : m_menus)
        if (popup.m_menu->GetCurrentScreen() != nullptr)
            ++shown;
    return shown;
}
} // namespace Tarvik
