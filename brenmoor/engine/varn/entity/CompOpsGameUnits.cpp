// The operation tables of the game's unit components (GameComponents.h):
// health, team, type, movement, AI, towers, creeps, bosses, the player ship,
// lifetimes, laser fences and triggers. ComponentTypes.cpp registers them by
// address.
#include "varn/entity/CompOps.h"
#include "varn/entity/component/GameComponents.h"

namespace Varn
{
template struct Component<Tarvik::HealthComp>;
template struct Component<Tarvik::TypeComp>;
template struct Component<Tarvik::LifeTimeComp>;
template struct Component<Tarvik::MovementComp>;
template struct Component<Tarvik::AIComp>;
template struct Component<Tarvik::TowerComp>;
template struct Component<Tarvik::LaserFenceComp>;
template struct Component<Tarvik::TeamComp>;
template struct Component<Tarvik::SpaceshipDescComp>;
template struct Component<Tarvik::DamageHandicapComp>;
template struct Component<Tarvik::CreepCreatorComp>;
template struct Component<Tarvik::BossPathInfoComp>;
template struct Component<Tarvik::TriggerComp>;
} // namespace Varn
