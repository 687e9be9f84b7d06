#pragma once
// The survival variant of the air wave: it draws its spawn point from
// "SpawnPoints" and, with "use_spline", flies the spline named after that
// point ("spline_" and the name); without, it flies no spline.
#include "tarvik/gameplay/mission/flow/SurvivalWave.h"
#include "tarvik/gameplay/mission/flow/WaveAir.h"

namespace Tarvik
{
class WaveAirSurvival : public SurvivalWave<WaveAir, WaveAirSurvival>
{
public:
    VARN_SELF_AWARE_TYPE("WaveAirSurvival")

    // The variant's order: the kind's set-up before the retry timer, the
    // draw before the entry line, no line when the point is given back and
    // none of its own at exit.
    static constexpr bool SURVIVAL_TIMER_FIRST = false;
    static constexpr bool SURVIVAL_LOG_BEFORE_RESERVE = false;
    static constexpr bool SURVIVAL_LOG_RELEASE = false;
    static constexpr bool SURVIVAL_LOG_EXIT = false;

    WaveAirSurvival();
    WaveAirSurvival(const WaveAirSurvival& other) = default;
    // This unit's name in the reports.
    static const char* LogSource();

    // The reserved spawn point is resolved and the spline chosen for it.
    void TakeReservedSpawnPoint();
    // "spline_" and the spawn point with "use_spline", else no spline.
    void ChooseSurvivalSpline();

    bool m_useSpline = false;
};
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::WaveAirSurvival>();
} // namespace Varn
