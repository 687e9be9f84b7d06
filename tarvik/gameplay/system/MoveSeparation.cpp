// Separation regions (the places steered units keep away from) and queueing
// behind slower friends.
#include "tarvik/gameplay/system/MoveSystem.h"

#include "tarvik/gameplay/system/MoveSystemMsgs.h"

namespace Tarvik
{
void MoveSystem::OnAddSeparationRegionMsg(const AddSeparationRegionMsg&) {}
void MoveSystem::UpdateSeparationRegions() {}
void MoveSystem::SeparationRegionAvoidance(UnitFrame&) {}
void MoveSystem::UnitSlowDown(UnitFrame&, const Varn::BoundsHandle*) {}
} // namespace Tarvik
