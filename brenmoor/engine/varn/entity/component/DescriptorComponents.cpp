// The field registrations of the descriptor components and their records.
#include "varn/entity/component/DescriptorComponents.h"

#include "varn/entity/component/CompSerialization.h"

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<PhysicsDescComp>()
{
    TypeDesc* type = Get().GetOrRegister<PhysicsDescComp>();
    type->AddField("objects", &PhysicsDescComp::m_objects);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<PhysicsObjectDesc>()
{
    TypeDesc* type = Get().GetOrRegister<PhysicsObjectDesc>();
    type->AddField("group_id", &PhysicsObjectDesc::m_groupId).m_function =
        &CompSerialization::SerializeCollisionGroup;
    type->AddField("ent_group_id", &PhysicsObjectDesc::m_entGroupId);
    type->AddField("create_flags", &PhysicsObjectDesc::m_createFlags).m_function =
        &PhysicsObjectDesc::SerializeCreateFlags;
    type->AddField("physics_material", &PhysicsObjectDesc::m_physicsMaterial).m_function =
        &PhysicsObjectDesc::SerializePhysicsMaterial;
    type->AddField("Shapes", &PhysicsObjectDesc::m_shapes);
    type->AddField("initial_force", &PhysicsObjectDesc::m_initialForce);
    type->AddField("density", &PhysicsObjectDesc::m_density);
    type->AddField("mass", &PhysicsObjectDesc::m_mass);
    type->AddField("associated_bone", &PhysicsObjectDesc::m_associatedBone);
    type->AddField("contact_offset", &PhysicsObjectDesc::m_contactOffset);
    type->AddField("rest_offset", &PhysicsObjectDesc::m_restOffset);
    type->AddField("linear_damping", &PhysicsObjectDesc::m_linearDamping);
    type->AddField("angular_damping", &PhysicsObjectDesc::m_angularDamping);
    type->AddField("sleep_threshold", &PhysicsObjectDesc::m_sleepThreshold);
    type->AddField("min_velocity_iteration_count", &PhysicsObjectDesc::m_minVelocityIterationCount);
    type->AddField("min_position_iteration_count", &PhysicsObjectDesc::m_minPositionIterationCount);
    type->AddField("dominance", &PhysicsObjectDesc::m_dominance);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<RenderableDescComp>()
{
    TypeDesc* type = Get().GetOrRegister<RenderableDescComp>();
    type->AddField("mesh", &RenderableDescComp::m_mesh);
    type->AddField("material", &RenderableDescComp::m_material);
    type->AddField("SubMeshes", &RenderableDescComp::m_subMeshes);
    type->AddField("flags", &RenderableDescComp::m_flags);
    type->m_differs = &RenderableDescComp::Compare;
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<RenderableDescComp::SubMesh>()
{
    TypeDesc* type = Get().GetOrRegister<RenderableDescComp::SubMesh>();
    type->AddField("id", &RenderableDescComp::SubMesh::m_id);
    type->AddField("material", &RenderableDescComp::SubMesh::m_material);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<SoundComp::Sound>()
{
    TypeDesc* type = Get().GetOrRegister<SoundComp::Sound>();
    type->AddField("name", &SoundComp::Sound::m_name);
    type->AddField("start_name", &SoundComp::Sound::m_startName);
    type->AddField("end_name", &SoundComp::Sound::m_endName);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<SoundComp::BoneSound>()
{
    TypeDesc* type = Get().GetOrRegister<SoundComp::BoneSound>();
    type->AddField("bone", &SoundComp::BoneSound::m_bone);
    type->AddField("soundName", &SoundComp::BoneSound::m_soundName);
    type->AddField("start_name", &SoundComp::BoneSound::m_startName);
    type->AddField("end_name", &SoundComp::BoneSound::m_endName);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<SoundComp>()
{
    RegisterFields<SoundComp::Sound>();
    RegisterFields<SoundComp::BoneSound>();
    TypeDesc* type = Get().GetOrRegister<SoundComp>();
    type->AddField("sounds", &SoundComp::m_sounds);
    type->AddField("boneSounds", &SoundComp::m_boneSounds);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<SkeletonComp>()
{
    TypeDesc* type = Get().GetOrRegister<SkeletonComp>();
    type->m_customFunction = &SkeletonComp::Serialize;
    type->m_differs = &SkeletonComp::Compare;
}

template <>
void TypeRegistry::RegisterFields<SkeletonDescComp>()
{
    Get().GetOrRegister<SkeletonDescComp>()->m_customFunction = &SkeletonDescComp::Serialize;
}

template <>
void TypeRegistry::RegisterFields<PlayerControllerComp>()
{
    TypeDesc* type = Get().GetOrRegister<PlayerControllerComp>();
    type->AddField("controlledEnt", &PlayerControllerComp::m_controlledEnt);
    type->AddField("userData", &PlayerControllerComp::m_userData);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<PlayerControllerUserData>()
{
    Get().GetOrRegister<PlayerControllerUserData>()->m_flags |= TYPE_SELF_AWARE;
}

namespace
{
// The lists that run during static initialisation; the player controller's
// wait for the entity types' registration.
void RegisterDescriptorRecords()
{
    TypeRegistry::RegisterFields<PhysicsDescComp>();
    TypeRegistry::RegisterFields<PhysicsObjectDesc>();
    TypeRegistry::RegisterFields<RenderableDescComp>();
    TypeRegistry::RegisterFields<RenderableDescComp::SubMesh>();
    TypeRegistry::RegisterFields<SkeletonComp>();
    TypeRegistry::RegisterFields<SkeletonDescComp>();
    TypeRegistry::RegisterFields<SoundComp>();
}
} // namespace
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterDescriptorRecords)
