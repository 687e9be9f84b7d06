#pragma once
// The running mission's flow as far as the local server reads it: the waves
// now running and how many of their units are alive. The flow's blocks and
// their scripts come with the mission-flow code.
#include "varn/Containers.h"
#include "varn/UtfString.h"

#include <cstdint>

namespace Tarvik
{
class MissionFlow
{
public:
    // The named wave runs with that many units alive (a new wave starts
    // running; a running one changes its count).
    void SetWaveAliveUnits(const Varn::UtfString& wave, uint32_t aliveUnits);
    // The named wave no longer runs; nothing when it did not.
    void EndWave(const Varn::UtfString& wave);
    // The units still alive in the running waves; saturates rather than wraps.
    uint32_t CountLiveEnemyUnits() const;

    // Whether the flow stands in its survival intermission block (between
    // the waves of a survival mission, while its shop may be open). The
    // block sets it on entering and clears it on leaving.
    bool IsInSurvivalIntermission() const noexcept { return m_inSurvivalIntermission; }
    void SetInSurvivalIntermission(bool inside) noexcept { m_inSurvivalIntermission = inside; }

private:
    Varn::Map<Varn::UtfString, uint32_t> m_runningWaves;
    bool m_inSurvivalIntermission = false;
};
} // namespace Tarvik
