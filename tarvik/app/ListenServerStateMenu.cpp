// The local server's in-mission menu: the pause menu with the settings and
// the help, the lost mission's screen with its difficulty choice, and the
// survival start-up. The local server shows them through its pause and
// failure handlers.
#include "tarvik/app/ListenServerState.h"

#include "tarvik/gameplay/World.h"
#include "tarvik/menu/Menu.h"
#include "tarvik/menu/screen/ControlsScreen.h"
#include "tarvik/menu/screen/DifficultiesMenuScreen.h"
#include "tarvik/menu/screen/HelpAndOptionsScreen.h"
#include "tarvik/menu/screen/MissionFailedMenuScreen.h"
#include "tarvik/menu/screen/PauseMenuScreen.h"
#include "tarvik/menu/screen/SettingsMenuScreen.h"
#include "tarvik/menu/screen/SurvivalStartupScreen.h"
#include "tarvik/sound/SoundClient.h"
#include "varn/cms/Router.h"
#include "varn/gui/GuiScene.h"

namespace Tarvik
{
void ListenServerState::CreateMissionMenu()
{
    if (m_menu || !m_guiScene)
        return;
    // The mission's world is not the menu's scene: no entities to clear.
    std::shared_ptr<Menu> menu = std::make_shared<Menu>(*m_guiScene, true, nullptr);
    menu->SetLogName("ListenServerState");
    Varn::Cms::Router* router = GetStateRouter();
    const auto addNode = [this, router](Varn::Cms::Node* node)
    {
        if (router != nullptr)
        {
            router->RegisterNode(node);
            m_menuNodes.push_back(node);
        }
    };
    const Varn::SharedPtr<PauseMenuScreen> pause = Varn::MakeShared<PauseMenuScreen>(m_players, m_world.get());
    addNode(pause.get());
    menu->AddScreen(pause);
    const Varn::SharedPtr<MissionFailedMenuScreen> failed =
        Varn::MakeShared<MissionFailedMenuScreen>(m_players, m_missionUrl.GetMissionName(), m_soundClient.get());
    addNode(failed.get());
    menu->AddScreen(failed);
    menu->AddScreen(Varn::MakeShared<DifficultyMenuScreen>(m_players, *this));
    menu->AddScreen(Varn::MakeShared<SurvivalStartupScreen>(m_world.get()));
    // The settings and the help reached from the pause menu, in their
    // in-mission form.
    menu->AddScreen(Varn::MakeShared<SettingsMenuScreen>(*m_guiScene, *this, m_players, true));
    menu->AddScreen(Varn::MakeShared<HelpAndOptionsScreen>("gui/menu/pause", m_players, true));
    // The controls reached from the help, and the binding editor on the
    // state's router, which hears of changed bindings.
    const Varn::SharedPtr<ControlsScreen> controls = Varn::MakeShared<ControlsScreen>(*this, m_players);
    addNode(controls.get());
    menu->AddScreen(controls);
    menu->AddScreen(Varn::MakeShared<ControlsKeyboardScreen>());
    menu->AddScreen(Varn::MakeShared<ControlsPadScreen>());
    menu->AddScreen(Varn::MakeShared<ControlsPadScreenAsian>());
    m_menu = menu;
}

void ListenServerState::DestroyMissionMenu()
{
    if (m_menu)
        m_menu->CloseAll();
    if (Varn::Cms::Router* router = GetStateRouter())
        for (Varn::Cms::Node* node : m_menuNodes)
            router->UnregisterNode(node);
    m_menuNodes.clear();
    m_menu.reset();
}
} // namespace Tarvik
