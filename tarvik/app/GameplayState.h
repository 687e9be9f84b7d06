#pragma once
// Gameplay: the state that stands for the playing of one mission. It does no
// game work itself: its entry starts the local server on a thread of its own,
// it is ready when the local server is, and its exit stops the local server.
#include "tarvik/app/AppState.h"
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/core/PlayerInfo.h"

namespace Tarvik
{
class GameplayState : public AppState
{
public:
    VARN_SELF_AWARE_TYPE("GameplayState")

    // Reads `net_server` (default true): without it no local server runs.
    GameplayState(PlayerInfoCollection& players, const MissionUrl& mission, bool benchmark);
    ~GameplayState() override;

    const MissionUrl& GetMission() const { return m_mission; }
    bool IsBenchmark() const { return m_benchmark; }
    bool IsLocalServerEnabled() const { return m_localServerEnabled; }
    // Null before the entry and after the exit.
    const Varn::IntrusivePtr<AppState>& GetLocalServer() const { return m_localServer; }
    // The benchmark run beside the local server; null unless benchmarking.
    const Varn::IntrusivePtr<AppState>& GetBenchmarkState() const { return m_benchmarkState; }

    void OnEnter() override;
    void OnLeave() override;
    // Entered, and the local server (when there is one) is ready.
    bool IsReady() const override;

protected:
    // The local server of the mission (tests give a stand-in).
    virtual Varn::IntrusivePtr<AppState> MakeLocalServer();
    virtual Varn::IntrusivePtr<AppState> MakeBenchmarkState();

private:
    PlayerInfoCollection& m_players;
    Varn::IntrusivePtr<AppState> m_localServer;
    Varn::IntrusivePtr<AppState> m_benchmarkState;
    bool m_benchmark;
    bool m_localServerEnabled;
    MissionUrl m_mission;
};
} // namespace Tarvik
