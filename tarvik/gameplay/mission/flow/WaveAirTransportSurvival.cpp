#include "tarvik/gameplay/mission/flow/WaveAirTransportSurvival.h"

#include "tarvik/core/GameConstants.h"
#include "tarvik/gameplay/mission/flow/AirFlight.h"
#include "varn/base/Errors.h"

namespace Tarvik
{
WaveAirTransportSurvival::WaveAirTransportSurvival()
{
    m_type = WAVE_AIR_TRANSPORT_SURVIVAL;
}

const char* WaveAirTransportSurvival::LogSource()
{
    return VARN_SOURCE;
}

void WaveAirTransportSurvival::TakeReservedSpawnPoint()
{
    m_dropPointEntity = Varn::Entity();
    m_spawnPointAir = m_spawnPoint;
    m_spawnPointGround = Varn::UtfString("drop_point_");
    m_spawnPointGround += m_spawnPoint;
    m_spline = AirFlight::SurvivalSplineName(m_spawnPoint, VARN_SOURCE, __LINE__);
    FindSpawnPointNode(m_spawnPointAir, m_airSpawnPointEntity);
    FindSpawnPointNode(m_spawnPointGround, m_dropPointEntity);
    ReportMissingPoint("drop point", m_spawnPointGround, m_dropPointEntity, VARN_SOURCE, __LINE__);
    ReportMissingPoint("spawn point", m_spawnPointAir, m_airSpawnPointEntity, VARN_SOURCE, __LINE__);
}
} // namespace Tarvik
