// The operation tables of the game's armament, behaviour and destruction
// component types. ComponentTypes.cpp registers them by address.
#include "varn/entity/CompOps.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/BehaviourComp.h"
#include "varn/entity/game/DestroyPattern.h"

namespace Varn
{
template struct Component<Tarvik::WeaponComp>;
template struct Component<Tarvik::TurretComp>;
template struct Component<Tarvik::AmmoComp>;
template struct Component<Tarvik::EffectDescComp>;
template struct Component<Tarvik::BeamComp>;
template struct Component<Tarvik::FlameComp>;
template struct Component<Tarvik::BehaviourComp>;
template struct Component<Tarvik::DestroyComp>;
} // namespace Varn
