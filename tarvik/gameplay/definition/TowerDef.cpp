// The aim ranges a tower's range markers show.
#include "tarvik/gameplay/definition/TowerDef.h"

#include "varn/base/Errors.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/ArmamentComponents.h"

#include <algorithm>
#include <cfloat>

namespace Tarvik
{
bool TowerDef::GetAimRanges(const Varn::EntityBlueprints& blueprints, float& rangeMin, float& rangeMax) const
{
    rangeMax = 0.0f;
    rangeMin = FLT_MAX;
    const Varn::EntityBlueprint* blueprint = blueprints.FindByHash(m_blueprint.GetValue());
    const TurretComp* turrets = blueprint != nullptr ? blueprint->FindComponent<TurretComp>() : nullptr;
    if (turrets == nullptr)
        return false;
    for (const Varn::SharedPtr<Turret>& turret : turrets->m_turrets)
    {
        const AimVolume* volume = turret ? turret->m_aimVolume.get() : nullptr;
        if (volume == nullptr)
            return false;
        if (const auto* sphere = dynamic_cast<const SphericalAimVolume*>(volume))
        {
            rangeMax = std::max(rangeMax, sphere->m_rangeMax);
            rangeMin = std::min(rangeMin, sphere->m_rangeMin);
        }
        else if (const auto* cylinder = dynamic_cast<const CylindricalAimVolume*>(volume))
        {
            rangeMax = std::max(rangeMax, cylinder->m_rangeMax);
            rangeMin = std::min(rangeMin, cylinder->m_rangeMin);
        }
        else if (Varn::enable_logs)
        {
            Varn::Log("Cannot visualize cone aim volume", VARN_SOURCE, __LINE__);
        }
    }
    return true;
}
} // namespace Tarvik
