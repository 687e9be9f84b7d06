#pragma once
// What the flow reads of every wave kind: the wave's share of units that
// must be gone before its children start, whether it shows its path, and
// how many of its units are alive.
#include "tarvik/gameplay/mission/flow/MissionChunk.h"

#include <cstdint>

namespace Tarvik
{
class BaseWave : public MissionChunk
{
public:
    BaseWave() = default;
    BaseWave(const BaseWave& other) = default;

    int32_t GetEndPercentage() override { return m_percentageUnitsToEndWave; }
    int32_t GetAliveUnits() const noexcept { return m_aliveUnits; }

    bool m_displayPath = true;
    int32_t m_percentageUnitsToEndWave = 100;

protected:
    int32_t m_aliveUnits = 0;
};
} // namespace Tarvik
