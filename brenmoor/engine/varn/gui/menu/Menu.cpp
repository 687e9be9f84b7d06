#include "varn/gui/menu/Menu.h"

#include "varn/base/Errors.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/PopupScreen.h"
#include "varn/gui/navigation/GuiNavNodeDef.h"

#include <algorithm>

namespace Varn
{
MenuScreen::MenuScreen(const UtfString& name)
    : m_name(name), m_root(nullptr), m_priority(0.0f), m_machine(), m_inputDevice(GuiInputDevice::Any()),
      m_popupMenu(), m_popupClosing(false)
{
}

// The popup's menu goes first: its screen points back at this one's nodes.
MenuScreen::~MenuScreen()
{
    m_popupMenu = nullptr;
}

bool MenuScreen::HandleInput(GuiInputCode input, const GuiInputDevice& device)
{
    // An open popup sits right above this screen on the navigation stack
    // and takes the screen's input until it closes.
    if (m_popupMenu && !m_popupClosing)
        if (MenuScreen* popup = m_popupMenu->GetShownScreen())
            return popup->HandleInput(input, device);
    if (!m_machine)
        return false;
    m_inputDevice = device;
    return m_machine->OnInput(input, device, true);
}

void MenuScreen::OnNavEvent(GuiItem* item, GuiNavEvent event)
{
    if (event != GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_POSITIVE &&
        event != GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE)
        return;
    if (!m_machine || item == nullptr)
        return;
    for (const SharedPtr<GuiNavNode>& node : m_machine->GetNodes())
        if (&node->GetItem() == item)
        {
            OnNodeAction(*node, m_inputDevice);
            return;
        }
}

GuiNavNode* MenuScreen::FindNode(const UtfString& name) const
{
    return m_machine ? m_machine->FindNode(name) : nullptr;
}

void MenuScreen::ShowPopup(const UtfString& popupGuiId, const UtfString& confirmationNode,
                           const UtfString& contentId, GuiNavMachine& machine, GuiNavNode& node,
                           const GuiInputDevice& device)
{
    GuiUtils::LogOptional("Create Popup: " + popupGuiId, VARN_SOURCE, __LINE__);
    GuiScene* scene = node.GetItem().GetScene();
    if (scene == nullptr)
    {
        Log(("Error: Menu: no GUI scene for popup " + popupGuiId).c_str(), VARN_SOURCE, __LINE__);
        return;
    }
    IntrusivePtr<Menu> menu(new Menu(*scene, false));
    IntrusivePtr<MenuScreen> screen(
        new PopupScreen(popupGuiId, confirmationNode, contentId, &machine, &node, device));
    menu->AddScreen(screen);
    menu->SelectPendingScreen(screen.get());
    m_popupMenu = menu;
    m_popupClosing = false;
}

void MenuScreen::ClosePopup(GuiInputCode code, const GuiInputDevice& device)
{
    (void)code;
    (void)device;
    // The popup's own input handling is what closes it: the menu and its
    // screen stay until this screen's menu updates next.
    if (m_popupMenu)
    {
        m_popupMenu->RequestBack();
        m_popupClosing = true;
    }
}

void MenuScreen::ActivateNavigation()
{
    if (GuiManager* gui = GuiManager::Instance())
        gui->GetNavStack().Push(m_machine.get(), m_priority);
}

Menu::Menu(GuiScene& scene, bool backgroundGui)
    : m_scene(scene), m_backgroundGui(backgroundGui), m_screens(), m_shown(nullptr), m_next(nullptr),
      m_back(false)
{
}

Menu::~Menu()
{
    if (m_shown != nullptr)
        Close(*m_shown);
}

void Menu::AddScreen(const IntrusivePtr<MenuScreen>& screen)
{
    if (screen)
        m_screens.push_back(screen);
}

MenuScreen* Menu::FindScreen(const UtfString& name) const
{
    for (const IntrusivePtr<MenuScreen>& screen : m_screens)
        if (screen->GetName() == name)
            return screen.get();
    return nullptr;
}

void Menu::ShowScreen(MenuScreen* screen)
{
    const bool known =
        std::any_of(m_screens.begin(), m_screens.end(),
                    [screen](const IntrusivePtr<MenuScreen>& held) { return held.get() == screen; });
    if (!known)
    {
        Log("Error: Menu: a screen that was not added cannot be shown", VARN_SOURCE, __LINE__);
        return;
    }
    m_next = screen;
}

void Menu::SelectPendingScreen(MenuScreen* screen)
{
    if (m_next != nullptr)
        GuiUtils::LogOptional("Warning: Pending screen already selected", VARN_SOURCE, __LINE__);
    ShowScreen(screen);
}

void Menu::RequestBack()
{
    m_back = true;
}

void Menu::Update(float dt)
{
    // A back request closes what is shown; a screen asked for afterwards is
    // opened in the same update.
    if (m_back)
    {
        m_back = false;
        if (m_shown != nullptr)
            Close(*m_shown);
    }
    if (m_next != nullptr)
    {
        MenuScreen* next = m_next;
        m_next = nullptr;
        if (m_shown != nullptr)
            Close(*m_shown);
        Open(*next);
    }
    if (m_shown != nullptr && m_shown->m_popupMenu)
    {
        IntrusivePtr<Menu> popup = m_shown->m_popupMenu;
        popup->Update(dt);
        if (m_shown->m_popupClosing && popup->IsIdle())
        {
            m_shown->m_popupMenu = nullptr;
            m_shown->m_popupClosing = false;
        }
    }
}

void Menu::Open(MenuScreen& screen)
{
    GuiDatabase* database = GuiDatabase::Instance();
    if (database == nullptr || !database->HasDefinition(screen.GetName()))
    {
        Log(("Error: Menu: no GUI definition " + screen.GetName()).c_str(), VARN_SOURCE, __LINE__);
        return;
    }
    const GuiDef& definition = *database->GetDefinition(screen.GetName());
    const auto* root = dynamic_cast<const GuiRootGroupDef*>(&definition);
    if (root == nullptr)
    {
        Log(("Error: Menu: " + screen.GetName() + " is no screen").c_str(), VARN_SOURCE, __LINE__);
        return;
    }
    screen.m_root = m_scene.CreateAnonymousInstance(definition);
    screen.m_priority = root->m_priority;
    if (screen.m_root == nullptr)
        return;
    screen.m_machine.reset(
        new GuiNavMachine(root->GetNavigation(), root->GetShortcuts(), *screen.m_root, screen));
    screen.m_machine->RefreshNodes();
    screen.m_machine->SetActive(true);
    screen.ActivateNavigation();
    m_shown = &screen;
    screen.Populate();
}

void Menu::Close(MenuScreen& screen)
{
    screen.m_popupMenu = nullptr;
    screen.m_popupClosing = false;
    if (screen.m_machine)
    {
        if (GuiManager* gui = GuiManager::Instance())
            gui->GetNavStack().Remove(screen.m_machine.get());
        screen.m_machine.reset();
    }
    if (screen.m_root != nullptr)
        screen.m_root->Destroy();
    screen.m_root = nullptr;
    if (m_shown == &screen)
        m_shown = nullptr;
}
} // namespace Varn
