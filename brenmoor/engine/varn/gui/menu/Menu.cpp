#include "varn/gui/menu/Menu.h"

#include "varn/base/Errors.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"

#include <algorithm>

namespace Varn
{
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

void Menu::RequestBack()
{
    m_back = true;
}

void Menu::Update(float dt)
{
    (void)dt;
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
    screen.m_machine.reset(new GuiNavMachine(*root, screen));
    screen.m_machine->Reset();
    screen.m_machine->SetActive(true);
    if (GuiManager* gui = GuiManager::Instance())
        gui->GetNavStack().Push(screen.m_machine.get(), root->m_priority,
                                GuiInputDevice{GUI_INPUT_DEVICE_NONE, 0xFFFFFFFFu});
    m_shown = &screen;
    screen.Populate();
}

void Menu::Close(MenuScreen& screen)
{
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
