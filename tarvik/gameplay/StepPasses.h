#pragma once
// The per-step work of a gameplay manager or system as the logic step sees
// it: numbered event passes, numbered updates and late passes. One object may
// be visited several times in a step (the Lua manager has three event passes,
// the turret manager two late passes); the number says which visit this is.
#include "varn/cms/Node.h"

#include <cstdint>

namespace Tarvik
{
class StepPasses
{
public:
    virtual ~StepPasses() = default;
    // Reads and clears this pass's channels of the world's event manager.
    virtual void Events(uint32_t /*pass*/) {}
    // dt: the simulated step; realDt: the real step (0 for every step of a
    // tick but the first), for those that measure real time.
    virtual void Update(float /*dt*/, float /*realDt*/, uint32_t /*pass*/) {}
};

// The gameplay objects that take part in routing are router nodes too.
class StepNode : public Varn::Cms::Node, public StepPasses
{
};
} // namespace Tarvik
