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

private:
    Varn::Map<Varn::UtfString, uint32_t> m_runningWaves;
};
} // namespace Tarvik
