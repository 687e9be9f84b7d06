// The field lists of the entity core's own records, the math and string
// registrations, the records registered at start-up and RegisterEntityTypes.
#include "varn/entity/component/ComponentRecords.h"

#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/cms/MessageFields.h"
#include "varn/entity/LightAccessors.h"
#include "varn/entity/component/DescriptorComponents.h"
#include "varn/math/Aabb.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Sphere.h"
#include "varn/math/Vector.h"
#include "varn/net/NetMessages.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/script/lua/LuaDatabase.h"
#include "varn/serialization/Serializer.h"
#include "varn/serialization/StringTypeRegistration.h"

namespace Varn
{
namespace
{
// The box as its two corners, "min" and "max". A corner absent from the
// block keeps the value it had.
bool SerializeAabb(Serializer* serializer, void* value, const char*, const TypeDesc*)
{
    Math::Aabb<float>& box = *static_cast<Math::Aabb<float>*>(value);
    Math::Vector3<float> low = box.GetMin();
    Math::Vector3<float> high = box.GetMax();
    const bool lowOk = serializer->SerializeValue("min", low);
    const bool highOk = serializer->SerializeValue("max", high);
    if (serializer->IsReading())
    {
        box.center = (low + high) * 0.5f;
        box.halfExtent = (high - low) * 0.5f;
    }
    // A real failure of the stream is passed on, not reported as success.
    return lowOk && highOk;
}

// Runs T's field registration unless T is registered with fields already.
template <class T>
void RegisterFieldsOnce(TypeRegistry& registry)
{
    const TypeDesc* type = registry.Find(GetTypeId<T>());
    if (type == nullptr || type->m_fields.empty())
        TypeRegistry::RegisterFields<T>();
}

// The records whose field lists run while the program's statics are
// initialised, in this order; the blueprint type, the descriptor components
// and the physics shapes do the same from their own units. NetRepComp's
// field, the math types and the records that only RegisterEntityTypes
// registers wait for it.
void RegisterStartupRecords()
{
    TypeRegistry::RegisterFields<StringTypesRegistrar>();
    TypeRegistry::RegisterFields<Entity>();
    TypeRegistry::RegisterFields<AnimationComp>();
    TypeRegistry::RegisterFields<AnimationComp::Anim>();
    TypeRegistry::RegisterFields<BlueprintComp>();
    TypeRegistry::RegisterFields<IdComp>();
    TypeRegistry::RegisterFields<LocalAabbComp>();
    TypeRegistry::RegisterFields<NoSaveComp>();
    TypeRegistry::RegisterFields<NodeAnimationComp>();
    TypeRegistry::RegisterFields<NodeCullerComp>();
    TypeRegistry::RegisterFields<OrientComp>();
    TypeRegistry::RegisterFields<OwnershipComp>();
    TypeRegistry::RegisterFields<ParentComp>();
    TypeRegistry::RegisterFields<ParticleDescComp>();
    TypeRegistry::RegisterFields<Primitive>();
    TypeRegistry::RegisterFields<LinePrimitive>();
    TypeRegistry::RegisterFields<BoxPrimitive>();
    TypeRegistry::RegisterFields<SpherePrimitive>();
    TypeRegistry::RegisterFields<CylinderPrimitive>();
    TypeRegistry::RegisterFields<PositionComp>();
    TypeRegistry::RegisterFields<ScaleComp>();
    TypeRegistry::RegisterFields<WorldAabbComp>();
    // The affector records.
    TypeRegistry::RegisterFields<AffectorDesc>();
    TypeRegistry::RegisterFields<AffectorComp>();
}
} // namespace

template <>
void TypeRegistry::RegisterFields<Comp>()
{
    Get().GetOrRegister<Comp>()->m_flags |= TYPE_INLINE | TYPE_POLYMORPHIC_BASE;
}

template <>
void TypeRegistry::RegisterFields<PositionComp>()
{
    TypeDesc* type = Get().GetOrRegister<PositionComp>();
    type->AddField("position", &PositionComp::m_position);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<ScaleComp>()
{
    TypeDesc* type = Get().GetOrRegister<ScaleComp>();
    type->AddField("scale", &ScaleComp::m_scale);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<CameraComp>()
{
    TypeDesc* type = Get().GetOrRegister<CameraComp>();
    type->AddField("name", &CameraComp::m_name);
    type->AddField("fov", &CameraComp::m_fov);
    type->AddField("nearClip", &CameraComp::m_nearClip);
    type->AddField("farClip", &CameraComp::m_farClip);
    type->AddField("aspectRatio", &CameraComp::m_aspectRatio);
    type->AddField("orthographic", &CameraComp::m_orthographic);
    type->AddField("orthoHeight", &CameraComp::m_orthoHeight);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<LightComp>()
{
    TypeDesc* type = Get().GetOrRegister<LightComp>();
    type->AddField("diffuse", &LightComp::m_diffuse);
    type->AddField("specular", &LightComp::m_specular);
    type->AddField("ambient", &LightComp::m_ambient);
    type->AddField("spotParams", &LightComp::m_spotParams);
    type->AddField("direction", &LightComp::m_direction);
    type->AddField("lightRange", &LightComp::m_lightRange);
    type->AddField("attenuationConst", &LightComp::m_attenuationConst);
    type->AddField("attenuationLinear", &LightComp::m_attenuationLinear);
    type->AddField("attenuationQuadratic", &LightComp::m_attenuationQuadratic);
    type->AddField("type", &LightComp::m_type);
    type->AddField("is_active", &LightComp::m_isActive);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<WorldAabbComp>()
{
    TypeDesc* type = Get().GetOrRegister<WorldAabbComp>();
    type->AddField("world_aabb", &WorldAabbComp::m_worldAabb);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Primitive>()
{
    Get().GetOrRegister<Primitive>()->m_flags |= TYPE_SELF_AWARE;
}

template <>
void TypeRegistry::RegisterFields<LinePrimitive>()
{
    TypeDesc* type = Get().GetOrRegister<LinePrimitive>();
    type->m_flags |= TYPE_SELF_AWARE;
    type->AddField("lineColor", &LinePrimitive::m_lineColor);
    type->AddField("p1", &LinePrimitive::m_p1);
    type->AddField("p2", &LinePrimitive::m_p2);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<BoxPrimitive>()
{
    TypeDesc* type = Get().GetOrRegister<BoxPrimitive>();
    type->m_flags |= TYPE_SELF_AWARE;
    type->AddField("solidColor", &BoxPrimitive::m_solidColor);
    type->AddField("lineColor", &BoxPrimitive::m_lineColor);
    type->AddField("position", &BoxPrimitive::m_position);
    type->AddField("orient", &BoxPrimitive::m_orient);
    type->AddField("extent", &BoxPrimitive::m_extent);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<SpherePrimitive>()
{
    TypeDesc* type = Get().GetOrRegister<SpherePrimitive>();
    type->m_flags |= TYPE_SELF_AWARE;
    type->AddField("center", &SpherePrimitive::m_center);
    type->AddField("solidColor", &SpherePrimitive::m_solidColor);
    type->AddField("secondColor", &SpherePrimitive::m_secondColor);
    type->AddField("radius", &SpherePrimitive::m_radius);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<CylinderPrimitive>()
{
    TypeDesc* type = Get().GetOrRegister<CylinderPrimitive>();
    type->m_flags |= TYPE_SELF_AWARE;
    type->AddField("axis", &CylinderPrimitive::m_axis);
    type->AddField("base", &CylinderPrimitive::m_base);
    type->AddField("radius", &CylinderPrimitive::m_radius);
    type->AddField("length", &CylinderPrimitive::m_length);
    type->AddField("solidColor", &CylinderPrimitive::m_solidColor);
    type->AddField("lineColor", &CylinderPrimitive::m_lineColor);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<SharedWorldParams>()
{
    TypeDesc* type = Get().GetOrRegister<SharedWorldParams>();
    type->AddField("customParams", &SharedWorldParams::m_customParams);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<CustomWorldParams>()
{
    Get().GetOrRegister<CustomWorldParams>()->m_flags |= TYPE_SELF_AWARE;
}

template <>
void TypeRegistry::RegisterFields<MathTypesRegistrar>()
{
    TypeRegistry& registry = Get();
    using Math::Vector;
    TypeDesc* vector2 = registry.GetOrRegister<Math::Vector2<float>>();
    vector2->AddField("x", &Vector<float, 2>::x);
    vector2->AddField("y", &Vector<float, 2>::y);
    TypeDesc* vector3 = registry.GetOrRegister<Math::Vector3<float>>();
    vector3->AddField("x", &Vector<float, 3>::x);
    vector3->AddField("y", &Vector<float, 3>::y);
    vector3->AddField("z", &Vector<float, 3>::z);
    TypeDesc* vector4 = registry.GetOrRegister<Math::Vector4<float>>();
    vector4->AddField("x", &Vector<float, 4>::x);
    vector4->AddField("y", &Vector<float, 4>::y);
    vector4->AddField("z", &Vector<float, 4>::z);
    vector4->AddField("w", &Vector<float, 4>::w);
    TypeDesc* quaternion = registry.GetOrRegister<Math::Quaternion<float>>();
    quaternion->AddField("x", &Math::Quaternion<float>::x);
    quaternion->AddField("y", &Math::Quaternion<float>::y);
    quaternion->AddField("z", &Math::Quaternion<float>::z);
    quaternion->AddField("w", &Math::Quaternion<float>::w);
    registry.GetOrRegister<Math::Aabb<float>>()->m_customFunction = &SerializeAabb;
    TypeDesc* sphere = registry.GetOrRegister<Math::Sphere<float>>();
    sphere->AddField("r", &Math::Sphere<float>::r);
    sphere->AddField("center", &Math::Sphere<float>::center);
    TypeDesc* hollowSphere = registry.GetOrRegister<Math::HollowSphere<float>>();
    hollowSphere->AddField("r_min", &Math::HollowSphere<float>::rMin);
    hollowSphere->AddField("r_max", &Math::HollowSphere<float>::rMax);
    hollowSphere->AddField("center", &Math::HollowSphere<float>::center);
    for (TypeDesc* type : {vector2, vector3, vector4, quaternion, sphere, hollowSphere})
        type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<StringTypesRegistrar>()
{
    AdjustStringTypes();
}

void RegisterEntityTypes()
{
    TypeRegistry& registry = TypeRegistry::Get();
    RegisterFieldsOnce<Comp>(registry);
    RegisterFieldsOnce<ParentComp>(registry);
    RegisterFieldsOnce<OwnershipComp>(registry);
    RegisterFieldsOnce<LightComp>(registry);
    RegisterFieldsOnce<CameraComp>(registry);
    RegisterFieldsOnce<OrientComp>(registry);
    RegisterFieldsOnce<PositionComp>(registry);
    RegisterFieldsOnce<ScaleComp>(registry);
    RegisterFieldsOnce<RenderableDescComp>(registry);
    RegisterFieldsOnce<SkeletonComp>(registry);
    RegisterFieldsOnce<BlueprintComp>(registry);
    RegisterFieldsOnce<PhysicsDescComp>(registry);
    RegisterFieldsOnce<ParticleDescComp>(registry);
    RegisterFieldsOnce<SkeletonDescComp>(registry);
    RegisterFieldsOnce<AnimationComp::Anim>(registry);
    RegisterFieldsOnce<AnimationComp>(registry);
    RegisterFieldsOnce<LocalAabbComp>(registry);
    RegisterFieldsOnce<WorldAabbComp>(registry);
    RegisterFieldsOnce<NetRepComp>(registry);
    RegisterFieldsOnce<IdComp>(registry);
    RegisterFieldsOnce<Entity>(registry);
    RegisterFieldsOnce<MathTypesRegistrar>(registry);
    RegisterFieldsOnce<StringTypesRegistrar>(registry);
    RegisterFieldsOnce<PhysicsShape>(registry);
    RegisterFieldsOnce<PhysicsBoxShape>(registry);
    RegisterFieldsOnce<PhysicsSphereShape>(registry);
    RegisterFieldsOnce<PhysicsPlaneShape>(registry);
    RegisterFieldsOnce<PhysicsMeshShape>(registry);
    RegisterFieldsOnce<Primitive>(registry);
    RegisterFieldsOnce<LinePrimitive>(registry);
    RegisterFieldsOnce<BoxPrimitive>(registry);
    RegisterFieldsOnce<SpherePrimitive>(registry);
    RegisterFieldsOnce<CylinderPrimitive>(registry);
    RegisterFieldsOnce<SoundComp>(registry);
    RegisterFieldsOnce<NetPacketHeader>(registry);
    RegisterFieldsOnce<Cms::RoutableMessage>(registry);
    RegisterFieldsOnce<Cms::Message>(registry);
    RegisterFieldsOnce<NetServerWelcome>(registry);
    RegisterFieldsOnce<NetJoinPlayerReq>(registry);
    RegisterFieldsOnce<NetJoinPlayerRes>(registry);
    RegisterFieldsOnce<NetPlayerInputs>(registry);
    RegisterFieldsOnce<SharedWorldParams>(registry);
    RegisterFieldsOnce<CustomWorldParams>(registry);
    RegisterFieldsOnce<PlayerControllerComp>(registry);
    RegisterFieldsOnce<PlayerControllerUserData>(registry);
    RegisterFieldsOnce<LuaDatabase>(registry);
    RegisterFieldsOnce<LuaDatabase::IntData>(registry);
    RegisterFieldsOnce<LuaDatabase::StringData>(registry);
    RegisterFieldsOnce<LuaDatabase::FloatData>(registry);
    RegisterFieldsOnce<LightDiffuseColorAccessor>(registry);
    RegisterFieldsOnce<LightSpecularColorAccessor>(registry);
    RegisterFieldsOnce<LightActivityAccessor>(registry);
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterStartupRecords)
