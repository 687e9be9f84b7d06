#pragma once
// Gameplay: the state that plays a mission for the signed-in players.
#include "tarvik/app/AppState.h"
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/core/PlayerInfo.h"

namespace Tarvik
{
class GameplayState : public AppState
{
public:
    VARN_SELF_AWARE_TYPE("GameplayState")

    GameplayState(PlayerInfoCollection& players, const MissionUrl& mission, bool benchmark);
    ~GameplayState() override;

    const MissionUrl& GetMission() const { return m_mission; }
    bool IsBenchmark() const { return m_benchmark; }
    // The level file of a mission, relative to the application directory.
    static Varn::UtfString LevelFile(const Varn::UtfString& mission);

    void OnEnter() override;
    void OnUpdate(float seconds) override;
    void OnLeave() override;

private:
    PlayerInfoCollection& m_players;
    MissionUrl m_mission;
    bool m_benchmark;
    RenderingStateClaim m_rendering;
};
} // namespace Tarvik
