#pragma once
// The reflected records of the engine's components: their field
// registrations, run once during static initialisation, and the engine's
// register-all routine, which the game runs during its initialisation.
#include "varn/entity/Entity.h"
#include "varn/entity/component/AffectorComp.h"
#include "varn/entity/component/AnimationComp.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/IdComp.h"
#include "varn/entity/component/LocalAabbComp.h"
#include "varn/entity/component/NetRepComp.h"
#include "varn/entity/component/NoSaveComp.h"
#include "varn/entity/component/NodeAnimationComp.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/entity/component/OrientComp.h"
#include "varn/entity/component/OwnershipComp.h"
#include "varn/entity/component/ParentComp.h"
#include "varn/entity/component/ParticleDescComp.h"
#include "varn/serialization/TypeRegistry.h"

namespace Varn
{
// Registers the string and math types, installs the IdString form and runs
// the field registration of every engine record whose descriptor is absent or
// has no fields (NetRepComp gets its field only here). Running it again
// changes nothing.
void RegisterEngineTypes();

template <>
void TypeRegistry::RegisterFields<AffectorDesc>();
template <>
void TypeRegistry::RegisterFields<AffectorComp>();
template <>
void TypeRegistry::RegisterFields<AnimationComp>();
template <>
void TypeRegistry::RegisterFields<AnimationComp::Anim>();
template <>
void TypeRegistry::RegisterFields<BlueprintComp>();
template <>
void TypeRegistry::RegisterFields<IdComp>();
template <>
void TypeRegistry::RegisterFields<LocalAabbComp>();
template <>
void TypeRegistry::RegisterFields<NetRepComp>();
template <>
void TypeRegistry::RegisterFields<NoSaveComp>();
template <>
void TypeRegistry::RegisterFields<NodeAnimationComp>();
template <>
void TypeRegistry::RegisterFields<NodeCullerComp>();
template <>
void TypeRegistry::RegisterFields<OrientComp>();
template <>
void TypeRegistry::RegisterFields<OwnershipComp>();
template <>
void TypeRegistry::RegisterFields<ParentComp>();
template <>
void TypeRegistry::RegisterFields<ParticleDescComp>();
template <>
void TypeRegistry::RegisterFields<Entity>();
} // namespace Varn
