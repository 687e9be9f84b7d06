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

const char* WaveGroundSurvival::LogSource()
{
    return VARN_SOURCE;
}

void WaveGroundSurvival::TakeReservedSpawnPoint()
{
    FindSpawnPointNode(m_spawnPoint, m_spawnPointEntity);
    ReportMissingPoint("spawn point", m_spawnPoint, m_spawnPointEntity, VARN_SOURCE, __LINE__);
}
} // namespace Tarvik
