#include "varn/entity/ComponentTypes.h"

#include "varn/entity/CompOps.h"
#include "varn/entity/ComponentRegistry.h"
#include "varn/entity/component/AffectorComp.h"
#include "varn/entity/component/AnimationComp.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/CameraComp.h"
#include "varn/entity/component/ComponentPlaceholders.h"
#include "varn/entity/component/DescriptorComponents.h"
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
#include "varn/serialization/TypeId.h"
#include "varn/serialization/TypeRegistry.h"

namespace Varn
{
namespace
{
template <class T>
void RegisterComponentType()
{
    ComponentRegistry::Register(Component<T>::s_type, &Component<T>::s_ops, GetTypeId<T>());
}

// One initialiser for all types: the order of static initialisers across
// translation units is not fixed, the order of the indices must be.
void RegisterComponentTypes()
{
    RegisterComponentType<LightComp>();
    RegisterComponentType<PhysicsDescComp>();
    RegisterComponentType<PlayerControllerComp>();
    RegisterComponentType<Tarvik::MarkerComp>();
    RegisterComponentType<Tarvik::AnimatedCollisionComp>();
    RegisterComponentType<Tarvik::WeaponComp>();
    RegisterComponentType<Tarvik::DecalDescComp>();
    RegisterComponentType<Tarvik::TurretComp>();
    RegisterComponentType<NodeCullerComp>();
    RegisterComponentType<AnimationComp>();
    RegisterComponentType<ParticleDescComp>();
    RegisterComponentType<SkeletonDescComp>();
    RegisterComponentType<SoundComp>();
    RegisterComponentType<IdComp>();
    RegisterComponentType<BlueprintComp>();
    RegisterComponentType<Tarvik::HealthComp>();
    RegisterComponentType<Tarvik::AmmoComp>();
    RegisterComponentType<Tarvik::TypeComp>();
    RegisterComponentType<PositionComp>();
    RegisterComponentType<OrientComp>();
    RegisterComponentType<ScaleComp>();
    RegisterComponentType<LocalAabbComp>();
    RegisterComponentType<CameraComp>();
    RegisterComponentType<Tarvik::LifeTimeComp>();
    RegisterComponentType<Tarvik::MovementComp>();
    RegisterComponentType<Tarvik::ShockWaveComp>();
    RegisterComponentType<Tarvik::TimeWarpComp>();
    RegisterComponentType<Tarvik::BehaviourComp>();
    RegisterComponentType<Tarvik::DestroyComp>();
    RegisterComponentType<RenderableDescComp>();
    RegisterComponentType<Tarvik::ChildDescComp>();
    RegisterComponentType<Tarvik::DecalComp>();
    RegisterComponentType<Tarvik::EffectComp>();
    RegisterComponentType<Tarvik::EffectDescComp>();
    RegisterComponentType<Tarvik::BeamComp>();
    RegisterComponentType<Tarvik::FlameComp>();
    RegisterComponentType<Tarvik::AIComp>();
    RegisterComponentType<Tarvik::LuaDescComp>();
    RegisterComponentType<Tarvik::TowerComp>();
    RegisterComponentType<Tarvik::LaserFenceComp>();
    RegisterComponentType<Tarvik::CameraShakeComp>();
    RegisterComponentType<AffectorComp>();
    RegisterComponentType<OwnershipComp>();
    RegisterComponentType<Tarvik::RandomBlueprintComp>();
    RegisterComponentType<Tarvik::VibrateComp>();
    RegisterComponentType<NoSaveComp>();
    RegisterComponentType<Tarvik::TeamComp>();
    RegisterComponentType<Tarvik::SpaceshipDescComp>();
    RegisterComponentType<Tarvik::DamageHandicapComp>();
    RegisterComponentType<Tarvik::CreepCreatorComp>();
    RegisterComponentType<Tarvik::BossPathInfoComp>();
    RegisterComponentType<ParentComp>();
    RegisterComponentType<Tarvik::TriggerComp>();
    RegisterComponentType<NodeAnimationComp>();
    RegisterComponentType<WorldAabbComp>();
    RegisterComponentType<NetRepComp>();
}
} // namespace
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterComponentTypes)
