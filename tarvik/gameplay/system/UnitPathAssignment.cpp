// Unit path assignment: a unit's route back onto its path and the curve the
// move system follows along it.
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/system/PathPlannerSystem.h"
#include "varn/math/Vector.h"

namespace Tarvik
{
void PathPlannerSystem::OnUpdateUnitMsg(const UpdateUnitMsg& message)
{
    (void)message;
}

bool PathPlannerSystem::SweepForBlocker(const Varn::Math::Vector3<float>& from, const Varn::Math::Vector3<float>& to,
                                        uint32_t typeMask, uint32_t movementMask,
                                        Varn::Math::Vector3<float>& hit) const
{
    (void)from;
    (void)to;
    (void)typeMask;
    (void)movementMask;
    (void)hit;
    return false;
}

void PathPlannerSystem::ComputeCornerTangents(const Varn::Math::Vector3<float>& p0,
                                              const Varn::Math::Vector3<float>& p1,
                                              const Varn::Math::Vector3<float>& p2,
                                              Varn::Math::Vector3<float>& handleIn,
                                              Varn::Math::Vector3<float>& handleOut, float radius)
{
    (void)p0;
    (void)p1;
    (void)p2;
    (void)radius;
    handleIn = Varn::Math::Vector3<float>();
    handleOut = Varn::Math::Vector3<float>();
}
} // namespace Tarvik
