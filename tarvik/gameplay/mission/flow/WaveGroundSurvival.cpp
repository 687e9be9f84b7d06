#include "tarvik/gameplay/mission/flow/WaveGround.h"

#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "varn/base/Errors.h"

#include <string>

namespace Tarvik
{
WaveGroundSurvival::WaveGroundSurvival()
{
    m_type = WAVE_GROUND_SURVIVAL;
}

MissionChunk* WaveGroundSurvival::CopyForSave() const
{
    return new WaveGroundSurvival(*this);
}

// A survival level without spawn points for the wave is a data error: the
// wave runs without spawning, and says so.
void WaveGroundSurvival::InitWave(World* world)
{
    InitSurvival();
    WaveGround::InitWave(world);
}

void WaveGroundSurvival::Enter()
{
    LogInfo(std::string("[ENTER] WaveGroundSurvival ") + m_selfId.c_str(), __LINE__);
    ReserveSpawnPoint();
    m_warningShown = false;
}

bool WaveGroundSurvival::ReserveSpawnPoint()
{
    if (!BaseWave::ReserveSpawnPoint())
        return false;
    ResolveReservedSpawnPoint();
    WaveGround::Enter();
    return true;
}

void WaveGroundSurvival::ResolveReservedSpawnPoint()
{
    FindSpawnPointNode(m_spawnPoint, m_spawnPointEntity);
    if (!m_spawnPointEntity.IsValid())
        Varn::Log(
            (std::string("Missing spawn point : ") + m_spawnPoint.c_str() + " for wave : " + m_selfId.c_str())
                .c_str(),
            VARN_SOURCE, __LINE__);
}

void WaveGroundSurvival::Execute(float dt)
{
    RunSurvivalTick(
        dt, [this](float tick) { WaveGround::Execute(tick); }, true);
}

void WaveGroundSurvival::Exit()
{
    ReleaseSurvivalSpawnPointOnExit();
    WaveGround::Exit();
    LogInfo(std::string("[EXIT] WaveGroundSurvival ") + m_selfId.c_str(), __LINE__);
}

void WaveGroundSurvival::OnUnitSpawned(Varn::Entity unit)
{
    WaveGround::OnUnitSpawned(unit);
    ShowSurvivalWarning(unit);
}
} // namespace Tarvik
