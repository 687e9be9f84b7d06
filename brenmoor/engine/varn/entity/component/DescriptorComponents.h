#pragma once
// The descriptor components and their records: physics bodies, renderable,
// sounds, skeleton, skeleton state and player controller, with their field
// registrations.
//
// The field lists of the physics descriptions, the renderable and its
// sub-meshes, the skeleton records and the sound records run during static
// initialisation; those of the player controller and its user data run first
// from the entity types' registration. Every list may run again without
// effect.
#include "varn/entity/component/PhysicsDescComp.h"
#include "varn/entity/component/PlayerControllerComp.h"
#include "varn/entity/component/RenderableDescComp.h"
#include "varn/entity/component/SkeletonComp.h"
#include "varn/entity/component/SkeletonDescComp.h"
#include "varn/entity/component/SoundComp.h"
#include "varn/serialization/TypeRegistry.h"

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<PhysicsDescComp>();
template <>
void TypeRegistry::RegisterFields<PhysicsObjectDesc>();
template <>
void TypeRegistry::RegisterFields<RenderableDescComp>();
template <>
void TypeRegistry::RegisterFields<RenderableDescComp::SubMesh>();
// Runs the lists of Sound and BoneSound first.
template <>
void TypeRegistry::RegisterFields<SoundComp>();
template <>
void TypeRegistry::RegisterFields<SoundComp::Sound>();
template <>
void TypeRegistry::RegisterFields<SoundComp::BoneSound>();
template <>
void TypeRegistry::RegisterFields<SkeletonComp>();
template <>
void TypeRegistry::RegisterFields<SkeletonDescComp>();
template <>
void TypeRegistry::RegisterFields<PlayerControllerComp>();
template <>
void TypeRegistry::RegisterFields<PlayerControllerUserData>();
} // namespace Varn
