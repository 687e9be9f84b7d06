#include "tarvik/gameplay/mission/flow/MissionFlow.h"

#include <limits>

namespace Tarvik
{
void MissionFlow::SetWaveAliveUnits(const Varn::UtfString& wave, uint32_t aliveUnits)
{
    m_runningWaves[wave] = aliveUnits;
}

void MissionFlow::EndWave(const Varn::UtfString& wave)
{
    m_runningWaves.erase(wave);
}

uint32_t MissionFlow::CountLiveEnemyUnits() const
{
    uint64_t total = 0;
    for (const auto& wave : m_runningWaves)
        total += wave.second;
    return total > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                        : static_cast<uint32_t>(total);
}
} // namespace Tarvik
