#pragma once
// The reflected records of the entity core: their field registrations (most
// run once during static initialisation) and RegisterEntityTypes, which the
// game runs during its initialisation, before any blueprint is made.
#include "varn/entity/Entity.h"
#include "varn/entity/Primitive.h"
#include "varn/entity/WorldParams.h"
#include "varn/entity/component/AffectorComp.h"
#include "varn/entity/component/AnimationComp.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/CameraComp.h"
#include "varn/entity/component/Comp.h"
#include "varn/entity/component/IdComp.h"
#include "varn/entity/component/LightComp.h"
#include "varn/entity/component/LocalAabbComp.h"
#include "varn/entity/component/NetRepComp.h"
#include "varn/entity/component/NoSaveComp.h"
#include "varn/entity/component/NodeAnimationComp.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/entity/component/OrientComp.h"
#include "varn/entity/component/OwnershipComp.h"
#include "varn/entity/component/ParentComp.h"
#include "varn/entity/component/ParticleDescComp.h"
#include "varn/entity/component/PositionComp.h"
#include "varn/entity/component/ScaleComp.h"
#include "varn/entity/component/WorldAabbComp.h"
#include "varn/serialization/TypeRegistry.h"

namespace Varn
{
// Makes sure every record of the entity core is registered with its fields:
// runs, in a fixed order, the field registration of each record whose
// descriptor is absent or has none yet (records without fields get their
// flags again, which changes nothing), and the math and string registrations
// every time. Static initialisation has already run most lists; this adds
// the rest (NetRepComp's field, the math types, the routed and net records,
// the world parameters, the physics shapes, the Lua database records).
// Running it again changes nothing.
void RegisterEntityTypes();

// The name the engine's other layers call the same registration by.
inline void RegisterEngineTypes()
{
    RegisterEntityTypes();
}

// Keys of the math and string registrations. No type of these names is ever
// registered, so their registrations run on every call of RegisterEntityTypes;
// repeating them adds nothing.
struct MathTypesRegistrar
{
    VARN_TYPE_NAME("MathTypesRegistrar")
};
struct StringTypesRegistrar
{
    VARN_TYPE_NAME("StringTypesRegistrar")
};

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
template <>
void TypeRegistry::RegisterFields<Comp>();
template <>
void TypeRegistry::RegisterFields<PositionComp>();
template <>
void TypeRegistry::RegisterFields<ScaleComp>();
template <>
void TypeRegistry::RegisterFields<CameraComp>();
template <>
void TypeRegistry::RegisterFields<LightComp>();
template <>
void TypeRegistry::RegisterFields<WorldAabbComp>();
template <>
void TypeRegistry::RegisterFields<Primitive>();
template <>
void TypeRegistry::RegisterFields<BoxPrimitive>();
template <>
void TypeRegistry::RegisterFields<LinePrimitive>();
template <>
void TypeRegistry::RegisterFields<SpherePrimitive>();
template <>
void TypeRegistry::RegisterFields<CylinderPrimitive>();
template <>
void TypeRegistry::RegisterFields<SharedWorldParams>();
template <>
void TypeRegistry::RegisterFields<CustomWorldParams>();
// Vector2, Vector3, Vector4, Quaternion, Sphere and HollowSphere get their
// fields, Aabb its corner form ("min", "max").
template <>
void TypeRegistry::RegisterFields<MathTypesRegistrar>();
// The strings compare by text; IdString is unframed and written as its text.
template <>
void TypeRegistry::RegisterFields<StringTypesRegistrar>();
} // namespace Varn
