#include "tarvik/gameplay/mission/flow/WaveGround.h"

#include "tarvik/gameplay/GameplayManagers.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "varn/base/Errors.h"

#include <string>

namespace Tarvik
{
namespace
{
void LogSurvivalWave(const std::string& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}
} // namespace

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
    m_survivalTimer = FlowTimer{0.0f, m_reserveInterval};
    if (m_spawnPoints.empty())
        Varn::Log(
            (std::string("No spawn points in wave : ") + m_selfId.c_str() + ". Please add at least one.")
                .c_str(),
            VARN_SOURCE, __LINE__);
    InitGroundWave(world);
}

void WaveGroundSurvival::Enter()
{
    LogSurvivalWave(std::string("[ENTER] WaveGroundSurvival ") + m_selfId.c_str(), __LINE__);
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
    m_survivalTimer.elapsed += dt;
    if (!m_spawnPointReserved)
    {
        if (m_survivalTimer.HasRunOut())
        {
            ReserveSpawnPoint();
            FindSpawnPointNode(m_spawnPoint, m_spawnPointEntity);
            m_survivalTimer.elapsed = 0.0f;
        }
        return;
    }
    WaveGround::Execute(dt);
    if (GetUnspawnedCount() > 0)
        m_survivalTimer.elapsed = 0.0f;
    if (m_spawnPointReleased || GetUnspawnedCount() > 0)
        return;
    if (m_survivalTimer.HasRunOut())
    {
        m_spawnPointReleased = true;
        if (m_flow != nullptr)
            m_flow->ReleaseSpawnPointName(m_spawnPoint);
        LogSurvivalWave(std::string("Unreserving spawn point : ") + m_spawnPoint.c_str() +
                            " by : " + m_selfId.c_str(),
                        __LINE__);
    }
}

void WaveGroundSurvival::Exit()
{
    if (!m_spawnPointReleased && GetUnspawnedCount() == 0)
    {
        if (m_spawnPointReserved && m_flow != nullptr)
            m_flow->ReleaseSpawnPointName(m_spawnPoint);
    }
    else if (FlowSkipMode() && !m_spawnPointReleased)
    {
        if (m_spawnPointReserved && m_flow != nullptr)
            m_flow->ReleaseSpawnPointName(m_spawnPoint);
        LogSurvivalWave(std::string("Unreserving from skip mode : ") +
                            std::to_string(m_spawnPointReleased ? 1 : 0),
                        __LINE__);
    }
    WaveGround::Exit();
    LogSurvivalWave(std::string("[EXIT] WaveGroundSurvival ") + m_selfId.c_str(), __LINE__);
}

void WaveGroundSurvival::OnUnitSpawned(Varn::Entity unit)
{
    WaveGround::OnUnitSpawned(unit);
    ShowSurvivalWarning(unit);
}
} // namespace Tarvik
