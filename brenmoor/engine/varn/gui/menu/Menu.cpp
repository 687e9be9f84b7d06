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
    : m_name(name), m_root(nullptr), m_priority(0.0f), m_machine(), m_nodes(),
      m_inputDevice(GuiInputDevice::Any()), m_popupMenu(), m_popupClosing(false)
{
}

// The popup's menu goes first: its screen points back at this one's nodes.
MenuScreen::~MenuScreen()
{
    m_popupMenu = nullptr;
}

bool MenuScreen::HandleInput(GuiNavInput input, const GuiInputDevice& device)
{
    // An open popup sits right after this screen on the navigation stack
    // and takes the screen's input until it closes.
    if (m_popupMenu && !m_popupClosing)
        if (MenuScreen* popup = m_popupMenu->GetShownScreen())
            return popup->HandleInput(input, device);
    if (!m_machine)
        return false;
    m_inputDevice = device;
    return m_machine->HandleInput(input);
}

void MenuScreen::OnNavigationEvent(const UtfString& node, GuiNavInput input)
{
    if (GuiNavNode* found = FindNode(node))
        found->Input(input, m_inputDevice);
}

GuiNavNode* MenuScreen::FindNode(const UtfString& name) const
{
    for (const std::unique_ptr<GuiNavNode>& node : m_nodes)
        if (node->GetName() == name)
            return node.get();
    return nullptr;
}

void MenuScreen::BuildNodes()
{
    m_nodes.clear();
    const GuiDatabase* database = GuiDatabase::Instance();
    const auto* definition =
        database != nullptr && database->HasDefinition(m_name)
            ? dynamic_cast<const GuiRootGroupDef*>(const_cast<GuiDatabase*>(database)->GetDefinition(m_name))
            : nullptr;
    if (definition == nullptr)
        return;
    const GuiNavigation& navigation = definition->GetNavigation();
    for (size_t i = 0; i < navigation.GetNodeCount(); ++i)
    {
        SharedPtr<GuiNavNodeDef> node = navigation.GetNode(i);
        if (!node)
            continue;
        GuiItem* item = m_root != nullptr ? m_root->GetItem(node->GetName()) : nullptr;
        m_nodes.push_back(std::unique_ptr<GuiNavNode>(new GuiNavNode(node, *this, item)));
    }
}

void MenuScreen::CreatePopup(const UtfString& name, const UtfString& confirmationNode, const UtfString& extra,
                             GuiNavNode& owner, const GuiInputDevice& device)
{
    GuiUtils::LogOptional("Create Popup: " + name, VARN_SOURCE, __LINE__);
    GuiScene* scene = owner.GetItem() != nullptr ? owner.GetItem()->GetScene()
                                                 : (m_root != nullptr ? m_root->GetScene() : nullptr);
    if (scene == nullptr)
    {
        Log(("Error: Menu: no GUI scene for popup " + name).c_str(), VARN_SOURCE, __LINE__);
        return;
    }
    IntrusivePtr<Menu> menu(new Menu(*scene, false));
    IntrusivePtr<MenuScreen> screen(
        new PopupScreen(name, confirmationNode, extra, m_machine.get(), &owner, device));
    menu->AddScreen(screen);
    menu->SelectPendingScreen(screen.get());
    owner.SetPopupOpen(true);
    m_popupMenu = menu;
    m_popupClosing = false;
}

void MenuScreen::ClosePopup()
{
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
        gui->GetNavStack().Push(m_machine.get(), m_priority, GuiInputDevice::Any());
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
    screen.m_machine.reset(new GuiNavMachine(*root, screen));
    screen.m_machine->Reset();
    screen.m_machine->SetActive(true);
    screen.BuildNodes();
    screen.ActivateNavigation();
    m_shown = &screen;
    screen.Populate();
}

void Menu::Close(MenuScreen& screen)
{
    screen.m_popupMenu = nullptr;
    screen.m_popupClosing = false;
    screen.m_nodes.clear();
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
