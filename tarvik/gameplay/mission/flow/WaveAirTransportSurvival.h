#pragma once
// The survival variant of the air-transport wave: one name drawn from
// "SpawnPoints" gives the air spawn point (the name), the drop point
// ("drop_point_" and the name) and the spline ("spline_" and the name).
#include "tarvik/gameplay/mission/flow/SurvivalWave.h"
#include "tarvik/gameplay/mission/flow/WaveAirTransport.h"

namespace Tarvik
{
class WaveAirTransportSurvival : public SurvivalWave<WaveAirTransport, WaveAirTransportSurvival>
{
public:
    VARN_SELF_AWARE_TYPE("WaveAirTransportSurvival")

    // The variant's order, as the ground survival wave's.
    static constexpr bool SURVIVAL_TIMER_FIRST = true;
    static constexpr bool SURVIVAL_LOG_BEFORE_RESERVE = true;
    static constexpr bool SURVIVAL_LOG_RELEASE = true;
    static constexpr bool SURVIVAL_LOG_EXIT = true;

    WaveAirTransportSurvival();
    WaveAirTransportSurvival(const WaveAirTransportSurvival& other) = default;
    // This unit's name in the reports.
    static const char* LogSource();

    // The air spawn point, "drop_point_" and "spline_" of the reserved name.
    void TakeReservedSpawnPoint();
};
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::WaveAirTransportSurvival>();
} // namespace Varn
