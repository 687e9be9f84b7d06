// The local server's in-mission menu: the pause menu with the settings, the
// help and its pages, the controls and the leaderboards, the lost mission's
// screen with its difficulty choice, the won mission's statistics, and the
// survival start-up, under the menus' shared header bar. The local server shows
// them through its pause, failure and success handlers.
#include "tarvik/app/ListenServerState.h"

#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/hud/SurvivalActionMenuScreen.h"
#include "tarvik/menu/Menu.h"
#include "tarvik/menu/MenuOverlay.h"
#include "tarvik/menu/screen/AboutScreen.h"
#include "tarvik/menu/screen/AchievementsScreen.h"
#include "tarvik/menu/screen/ControlsScreen.h"
#include "tarvik/menu/screen/CreditsScreen.h"
#include "tarvik/menu/screen/DifficultiesMenuScreen.h"
#include "tarvik/menu/screen/DownloadContentScreen.h"
#include "tarvik/menu/screen/GammaSizeScreen.h"
#include "tarvik/menu/screen/HelpAndOptionsScreen.h"
#include "tarvik/menu/screen/HowToPlayScreen.h"
#include "tarvik/menu/screen/IntroScreen.h"
#include "tarvik/menu/screen/LeaderboardsScreen.h"
#include "tarvik/menu/screen/MissionFailedMenuScreen.h"
#include "tarvik/menu/screen/MoreStatisticsMenuScreen.h"
#include "tarvik/menu/screen/PauseMenuScreen.h"
#include "tarvik/menu/screen/SettingsMenuScreen.h"
#include "tarvik/menu/screen/StatisticsMenuScreen.h"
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
    // The won mission's statistics and their detailed pages, and the lost
    // mission's screen.
    const Varn::SharedPtr<StatisticsMenuScreen> statistics =
        Varn::MakeShared<StatisticsMenuScreen>(m_world.get());
    addNode(statistics.get());
    menu->AddScreen(statistics);
    menu->AddScreen(Varn::MakeShared<MoreStatisticsMenuScreen>(m_world.get()));
    const Varn::SharedPtr<MissionFailedMenuScreen> failed = Varn::MakeShared<MissionFailedMenuScreen>(
        m_players, m_missionUrl.GetMissionName(), m_soundClient.get());
    addNode(failed.get());
    menu->AddScreen(failed);
    // The settings' gamma and border rows open these.
    for (const char* name : {GammaSizeScreen::GAMMA, GammaSizeScreen::SCREEN_SIZE})
        menu->AddScreen(Varn::MakeShared<GammaSizeScreen>(name));
    const Varn::SharedPtr<PauseMenuScreen> pause =
        Varn::MakeShared<PauseMenuScreen>(m_players, m_world.get());
    addNode(pause.get());
    menu->AddScreen(pause);
    // What the pause menu opens, in their in-mission form: the settings, the
    // help that returns to the pause menu, the controls (with the binding
    // editor on the state's router, which hears of changed bindings) and the
    // leaderboards.
    menu->AddScreen(Varn::MakeShared<SettingsMenuScreen>(*m_guiScene, *this, m_players, true));
    menu->AddScreen(Varn::MakeShared<HelpAndOptionsScreen>(PauseMenuScreen::NAME, m_players, true));
    const Varn::SharedPtr<ControlsScreen> controls = Varn::MakeShared<ControlsScreen>(*this, m_players);
    addNode(controls.get());
    menu->AddScreen(controls);
    menu->AddScreen(Varn::MakeShared<LeaderboardsScreen>(m_players));
    // The pages of the help and the pause menu that only show their text.
    menu->AddScreen(Varn::MakeShared<HowToPlayScreen>());
    menu->AddScreen(Varn::MakeShared<AboutScreen>());
    menu->AddScreen(Varn::MakeShared<CreditsScreen>());
    menu->AddScreen(Varn::MakeShared<DownloadContentScreen>());
    menu->AddScreen(Varn::MakeShared<AchievementsScreen>());
    menu->AddScreen(Varn::MakeShared<ControlsKeyboardScreen>());
    menu->AddScreen(Varn::MakeShared<ControlsPadScreen>());
    menu->AddScreen(Varn::MakeShared<ControlsPadScreenAsian>());
    menu->AddScreen(Varn::MakeShared<DifficultyMenuScreen>(m_players, *this));
    menu->AddScreen(Varn::MakeShared<IntroScreen>(m_players, *this));
    const Varn::SharedPtr<SurvivalActionMenuScreen> shop =
        Varn::MakeShared<SurvivalActionMenuScreen>(m_world.get());
    addNode(shop.get());
    menu->AddScreen(shop);
    menu->AddScreen(Varn::MakeShared<SurvivalStartupScreen>(m_world.get()));
    m_menu = menu;
    // The header bar of the screens that name one, over the mission.
    m_menuOverlay = std::make_unique<MenuOverlay>(*m_menu, *m_guiScene);
}

void ListenServerState::DestroyMissionMenu()
{
    m_menuOverlay.reset();
    if (m_menu)
        m_menu->CloseAll();
    if (Varn::Cms::Router* router = GetStateRouter())
        for (Varn::Cms::Node* node : m_menuNodes)
            router->UnregisterNode(node);
    m_menuNodes.clear();
    m_menu.reset();
}
} // namespace Tarvik
