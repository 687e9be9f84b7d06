#include "tarvik/app/GameplayState.h"

#include "tarvik/app/ControllerState.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/client/Vfs.h"
#include "varn/base/Errors.h"

namespace Tarvik
{
GameplayState::GameplayState(PlayerInfoCollection& players, const MissionUrl& mission, bool benchmark)
    : m_players(players), m_mission(mission), m_benchmark(benchmark), m_rendering(*this)
{
}

GameplayState::~GameplayState()
{
    LeaveAndJoin();
}

Varn::UtfString GameplayState::LevelFile(const Varn::UtfString& mission)
{
    return "maps/" + mission + "/" + mission + ".game";
}

void GameplayState::OnEnter()
{
    Varn::IntrusivePtr<Vfs> vfs = TarvikApp::GetVfs();
    Varn::UtfString path;
    if (!vfs || !vfs->FindFile(LevelFile(m_mission.GetMissionName()), path))
    {
        // A mission that cannot be played sends the players back to the menu.
        Varn::Log(("GameplayState: the level " + m_mission.GetMissionName() +
                   " is not in the game's data; back to the main menu")
                      .c_str(),
                  VARN_SOURCE, __LINE__);
        Send(
            Varn::Cms::LINK_ALL | Varn::GetTypeId<ControllerState>(),
            Varn::IntrusivePtr<Varn::Cms::Message>(new EnterMenuStateMsg(ControllerState::MAIN_MENU_SCREEN)));
        return;
    }
    if (Varn::enable_logs)
        Varn::Log(("GameplayState: mission " + m_mission.GetMissionName() + " from " + path).c_str(),
                  VARN_SOURCE, __LINE__);
}

void GameplayState::OnUpdate(float seconds)
{
    m_rendering.Update("one_player", seconds);
}

void GameplayState::OnLeave()
{
    m_rendering.Release();
}
} // namespace Tarvik
