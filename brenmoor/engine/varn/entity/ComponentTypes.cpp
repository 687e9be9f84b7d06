#include "varn/entity/ComponentTypes.h"

#include "varn/entity/CompOps.h"
#include "varn/entity/ComponentRegistry.h"
#include "varn/entity/component/AffectorComp.h"
#include "varn/entity/component/AnimationComp.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/BehaviourComp.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/CameraComp.h"
#include "varn/entity/component/DescriptorComponents.h"
#include "varn/entity/component/GameComponents.h"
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
#include "varn/entity/game/DestroyPattern.h"
#include "varn/serialization/TypeId.h"
#include "varn/serialization/TypeRegistry.h"

// Every component type, in the order of registration (the order of the
// indices).
#define VARN_COMPONENT_TYPES(X)                                                                              \
    X(LightComp)                                                                                             \
    X(PhysicsDescComp)                                                                                       \
    X(PlayerControllerComp)                                                                                  \
    X(Tarvik::MarkerComp)                                                                                    \
    X(Tarvik::AnimatedCollisionComp)                                                                         \
    X(Tarvik::WeaponComp)                                                                                    \
    X(Tarvik::DecalDescComp)                                                                                 \
    X(Tarvik::TurretComp)                                                                                    \
    X(NodeCullerComp)                                                                                        \
    X(AnimationComp)                                                                                         \
    X(ParticleDescComp)                                                                                      \
    X(SkeletonDescComp)                                                                                      \
    X(SoundComp)                                                                                             \
    X(IdComp)                                                                                                \
    X(BlueprintComp)                                                                                         \
    X(Tarvik::HealthComp)                                                                                    \
    X(Tarvik::AmmoComp)                                                                                      \
    X(Tarvik::TypeComp)                                                                                      \
    X(PositionComp)                                                                                          \
    X(OrientComp)                                                                                            \
    X(ScaleComp)                                                                                             \
    X(LocalAabbComp)                                                                                         \
    X(CameraComp)                                                                                            \
    X(Tarvik::LifeTimeComp)                                                                                  \
    X(Tarvik::MovementComp)                                                                                  \
    X(Tarvik::ShockWaveComp)                                                                                 \
    X(Tarvik::TimeWarpComp)                                                                                  \
    X(Tarvik::BehaviourComp)                                                                                 \
    X(Tarvik::DestroyComp)                                                                                   \
    X(RenderableDescComp)                                                                                    \
    X(Tarvik::ChildDescComp)                                                                                 \
    X(Tarvik::DecalComp)                                                                                     \
    X(Tarvik::EffectComp)                                                                                    \
    X(Tarvik::EffectDescComp)                                                                                \
    X(Tarvik::BeamComp)                                                                                      \
    X(Tarvik::FlameComp)                                                                                     \
    X(Tarvik::AIComp)                                                                                        \
    X(Tarvik::LuaDescComp)                                                                                   \
    X(Tarvik::TowerComp)                                                                                     \
    X(Tarvik::LaserFenceComp)                                                                                \
    X(Tarvik::CameraShakeComp)                                                                               \
    X(AffectorComp)                                                                                          \
    X(OwnershipComp)                                                                                         \
    X(Tarvik::RandomBlueprintComp)                                                                           \
    X(Tarvik::VibrateComp)                                                                                   \
    X(NoSaveComp)                                                                                            \
    X(Tarvik::TeamComp)                                                                                      \
    X(Tarvik::SpaceshipDescComp)                                                                             \
    X(Tarvik::DamageHandicapComp)                                                                            \
    X(Tarvik::CreepCreatorComp)                                                                              \
    X(Tarvik::BossPathInfoComp)                                                                              \
    X(ParentComp)                                                                                            \
    X(Tarvik::TriggerComp)                                                                                   \
    X(NodeAnimationComp)                                                                                     \
    X(WorldAabbComp)                                                                                         \
    X(NetRepComp)

namespace Varn
{
// The operation tables are instantiated in the sources of their component
// families (CompOpsEngine.cpp, CompOpsArmament.cpp, CompOpsGame.cpp): this
// source only takes their addresses, and compiling 56 tables in one unit
// costs more than any other engine source.
#define VARN_COMPONENT_OPS_ELSEWHERE(T) extern template struct Component<T>;
VARN_COMPONENT_TYPES(VARN_COMPONENT_OPS_ELSEWHERE)
#undef VARN_COMPONENT_OPS_ELSEWHERE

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
#define VARN_REGISTER_COMPONENT_TYPE(T) RegisterComponentType<T>();
    VARN_COMPONENT_TYPES(VARN_REGISTER_COMPONENT_TYPE)
#undef VARN_REGISTER_COMPONENT_TYPE
}
} // namespace
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterComponentTypes)
