// The operation tables of the engine's descriptor component types: what an
// entity's physics, controls, skeleton, sound, renderables, animations and
// particles are made from. ComponentTypes.cpp registers them by address.
#include "varn/entity/CompOps.h"
#include "varn/entity/component/AnimationComp.h"
#include "varn/entity/component/DescriptorComponents.h"
#include "varn/entity/component/ParticleDescComp.h"

namespace Varn
{
template struct Component<PhysicsDescComp>;
template struct Component<PlayerControllerComp>;
template struct Component<AnimationComp>;
template struct Component<ParticleDescComp>;
template struct Component<SkeletonDescComp>;
template struct Component<SoundComp>;
template struct Component<RenderableDescComp>;
} // namespace Varn
