#include "tarvik/gameplay/mission/flow/WaveAirSurvival.h"

#include "tarvik/core/GameConstants.h"
#include "tarvik/gameplay/mission/flow/AirFlight.h"
#include "varn/base/Errors.h"

namespace Tarvik
{
WaveAirSurvival::WaveAirSurvival()
{
    m_type = WAVE_AIR_SURVIVAL;
}

const char* WaveAirSurvival::LogSource()
{
    return VARN_SOURCE;
}

void WaveAirSurvival::ChooseSurvivalSpline()
{
    m_spline = m_useSpline ? AirFlight::SurvivalSplineName(m_spawnPoint, VARN_SOURCE, __LINE__)
                           : Varn::UtfString(INVALID_SPLINE_NAME);
}

void WaveAirSurvival::TakeReservedSpawnPoint()
{
    FindSpawnPointNode(m_spawnPoint, m_spawnPointEntity);
    ChooseSurvivalSpline();
    ReportMissingPoint("spawn point", m_spawnPoint, m_spawnPointEntity, VARN_SOURCE, __LINE__);
}
} // namespace Tarvik
