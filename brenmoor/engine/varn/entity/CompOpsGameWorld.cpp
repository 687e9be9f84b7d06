// The operation tables of the game's world components (GameComponents.h):
// markers, children and random blueprints, decals, effects, scripts, shock
// waves, time warps, camera shakes and vibrations. ComponentTypes.cpp
// registers them by address.
#include "varn/entity/CompOps.h"
#include "varn/entity/component/GameComponents.h"

namespace Varn
{
template struct Component<Tarvik::MarkerComp>;
template struct Component<Tarvik::AnimatedCollisionComp>;
template struct Component<Tarvik::DecalDescComp>;
template struct Component<Tarvik::ShockWaveComp>;
template struct Component<Tarvik::TimeWarpComp>;
template struct Component<Tarvik::ChildDescComp>;
template struct Component<Tarvik::DecalComp>;
template struct Component<Tarvik::EffectComp>;
template struct Component<Tarvik::LuaDescComp>;
template struct Component<Tarvik::CameraShakeComp>;
template struct Component<Tarvik::RandomBlueprintComp>;
template struct Component<Tarvik::VibrateComp>;
} // namespace Varn
