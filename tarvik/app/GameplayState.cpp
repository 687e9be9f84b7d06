#include "tarvik/app/GameplayState.h"

#include "tarvik/app/BenchmarkState.h"
#include "tarvik/app/ListenServerState.h"
#include "varn/app/AppMsm.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"

namespace Tarvik
{
GameplayState::GameplayState(PlayerInfoCollection& players, const MissionUrl& mission, bool benchmark)
    : m_players(players), m_benchmark(benchmark), m_localServerEnabled(true), m_mission(mission)
{
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetValue("net_server", m_localServerEnabled, true);
}

GameplayState::~GameplayState()
{
    LeaveAndJoin();
}

Varn::IntrusivePtr<AppState> GameplayState::MakeLocalServer()
{
    return Varn::IntrusivePtr<AppState>(new ListenServerState(m_players, m_mission, m_benchmark));
}

Varn::IntrusivePtr<AppState> GameplayState::MakeBenchmarkState()
{
    return Varn::IntrusivePtr<AppState>(new BenchmarkState());
}

void GameplayState::OnEnter()
{
    if (Varn::enable_logs)
        Varn::Log(("GameplayState: mission " + m_mission.GetMissionName() +
                   (m_localServerEnabled ? "" : " without a local server"))
                      .c_str(),
                  VARN_SOURCE, __LINE__);
    if (m_localServerEnabled)
    {
        m_localServer = MakeLocalServer();
        // The state machine starts it from the main thread, on a thread of its own.
        if (GetOwner() != nullptr)
            GetOwner()->Start(m_localServer);
    }
    if (m_benchmark)
    {
        // Ticked on the main thread beside the local server.
        m_benchmarkState = MakeBenchmarkState();
        if (GetOwner() != nullptr)
            GetOwner()->Start(m_benchmarkState);
    }
}

bool GameplayState::IsReady() const
{
    if (!AppState::IsReady())
        return false;
    return !m_localServer || m_localServer->IsReady();
}

void GameplayState::OnLeave()
{
    // A run that has not ended writes no results.
    if (m_benchmarkState)
    {
        m_benchmarkState->CancelPendingStart();
        if (m_benchmarkState->GetPhase() != Phase::LEAVE && GetOwner() != nullptr)
            GetOwner()->Stop(m_benchmarkState);
        m_benchmarkState = nullptr;
    }
    if (m_localServer)
    {
        // A server the machine has not started yet never will be; one that
        // is leaving already is not stopped twice.
        m_localServer->CancelPendingStart();
        if (m_localServer->GetPhase() != Phase::LEAVE && GetOwner() != nullptr)
            GetOwner()->Stop(m_localServer);
        m_localServer = nullptr;
    }
}
} // namespace Tarvik
