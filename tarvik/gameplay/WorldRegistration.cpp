// The game world's registration of entities by component mask: which engine
// and gameplay manager takes which component of an entity made from a
// blueprint, of an entity whose components are already in the store, and of
// an entity that is destroyed; with the child entities of ChildDescComp, the
// hit boxes of animated entities and the physics groups of owners.
#include "tarvik/gameplay/WorldRegistration.h"
#include "tarvik/gameplay/CameraManager.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/LifeTimeManager.h"
#include "tarvik/gameplay/NoSaveManager.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/VibrationManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/weapon/AmmoManager.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/core/EntityLoadPostprocess.h"
#include "tarvik/gameplay/DecalManager.h"
#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/system/MoveSystem.h"
#include "tarvik/gameplay/system/NodeCullerSystem.h"
#include "varn/base/Errors.h"
#include "varn/entity/AffectorManager.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/entity/SoundManager.h"
#include "varn/entity/TempEntityList.h"
#include "varn/entity/component/AffectorComp.h"
#include "varn/entity/component/BehaviourComp.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/CameraComp.h"
#include "varn/entity/component/LightComp.h"
#include "varn/entity/component/LocalAabbComp.h"
#include "varn/entity/component/NoSaveComp.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/entity/component/OrientComp.h"
#include "varn/entity/component/OwnershipComp.h"
#include "varn/entity/component/ParticleDescComp.h"
#include "varn/entity/component/PhysicsDescComp.h"
#include "varn/entity/component/PositionComp.h"
#include "varn/entity/component/RenderableDescComp.h"
#include "varn/entity/component/ScaleComp.h"
#include "varn/entity/component/SkeletonDescComp.h"
#include "varn/entity/component/SoundComp.h"
#include "varn/entity/game/DestroyPattern.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/physics/Physics.h"
#include "varn/physics/physx/PhysxMeshManager.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <string>

namespace Tarvik
{
namespace
{
template <class T>
uint64_t MaskOf()
{
    return Varn::Component<T>::s_type.mask;
}
template <class T>
int32_t IndexOf()
{
    return Varn::Component<T>::s_type.index;
}

std::atomic<uint32_t> s_physicsEntityGroups{0};

void LogError(const std::string& message, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(message.c_str(), VARN_SOURCE, line);
}

std::string Describe(uint32_t hash)
{
    const char* text = Varn::IdString::GetString(hash);
    return text != nullptr && text[0] != '\0' ? std::string(text) : std::to_string(hash);
}

// The blueprint chain of the child entities being made, outermost first:
// a child naming a blueprint already on it would recreate its own ancestor.
thread_local Varn::Vector<uint32_t>* t_childChain = nullptr;

// More nested children than this are cut as well, cycle or not.
constexpr size_t MAX_CHILD_DEPTH = 32;
} // namespace

uint64_t World::GetManagedMask()
{
    static const uint64_t mask =
        MaskOf<LuaDescComp>() | MaskOf<Varn::OrientComp>() | MaskOf<Varn::ScaleComp>() |
        MaskOf<Varn::PositionComp>() | MaskOf<Varn::SoundComp>() | MaskOf<LifeTimeComp>() |
        MaskOf<Varn::AffectorComp>() | MaskOf<Varn::PhysicsDescComp>() | MaskOf<Varn::OwnershipComp>() |
        MaskOf<Varn::ParticleDescComp>() | MaskOf<Varn::LightComp>() | MaskOf<Varn::CameraComp>() |
        MaskOf<Varn::SkeletonDescComp>() | MaskOf<Varn::LocalAabbComp>() |
        MaskOf<Varn::RenderableDescComp>() | MaskOf<TimeWarpComp>() | MaskOf<ShockWaveComp>() |
        MaskOf<FlameComp>() | MaskOf<BeamComp>() | MaskOf<AmmoComp>() | MaskOf<DecalDescComp>() |
        MaskOf<LaserFenceComp>() | MaskOf<TowerComp>() | MaskOf<TurretComp>() | MaskOf<WeaponComp>() |
        MaskOf<HealthComp>() | MaskOf<MarkerComp>() | MaskOf<CameraShakeComp>() | MaskOf<DecalComp>() |
        MaskOf<BehaviourComp>() | MaskOf<EffectDescComp>() | MaskOf<EffectComp>() | MaskOf<VibrateComp>();
    return mask;
}

uint32_t World::GetPhysicsEntityGroupCounter() noexcept
{
    return s_physicsEntityGroups.load(std::memory_order_relaxed);
}

// ---- creation variants ----------------------------------------------------------------------------

Varn::Entity World::CreateEntityFromBlueprint(uint32_t blueprintHash, Varn::Entity parent,
                                              const Varn::Math::Transform& transform, uint64_t excludeMask)
{
    const Varn::Entity entity = CreateNodeEntity(parent, transform);
    InitEntityFromBlueprint(entity, blueprintHash, excludeMask);
    return entity;
}

Varn::Entity World::CreateRootEntityFromBlueprint(uint32_t blueprintHash,
                                                  const Varn::Math::Transform& transform,
                                                  uint64_t excludeMask)
{
    const Varn::Entity entity = CreateRootNodeEntity(transform);
    InitEntityFromBlueprint(entity, blueprintHash, excludeMask);
    return entity;
}

Varn::Entity World::CreateBoneEntityFromBlueprint(uint32_t blueprintHash, Varn::Entity parent,
                                                  Varn::IdString bone, const Varn::Math::Transform& transform,
                                                  uint64_t excludeMask)
{
    const Varn::Entity entity = CreateNodeEntity(parent, transform);
    AttachToBone(parent, entity, bone);
    InitEntityFromBlueprint(entity, blueprintHash, excludeMask);
    return entity;
}

Varn::Entity World::CreateParentedEntityFromBlueprint(uint32_t blueprintHash, Varn::Entity parent,
                                                      const Varn::Math::Transform& transform,
                                                      uint64_t excludeMask)
{
    const Varn::Entity entity = CreateNodeEntity(parent, transform);
    SetParentEntity(parent, entity);
    InitEntityFromBlueprint(entity, blueprintHash, excludeMask);
    return entity;
}

Varn::Entity World::CreateNodeEntityOnBone(Varn::Entity parent, Varn::IdString bone,
                                           const Varn::Math::Transform& transform)
{
    Varn::SkeletonInstance* skeleton = GetSkeleton(parent);
    Varn::Bone* boneNode = skeleton != nullptr ? skeleton->FindNode(bone) : nullptr;
    Varn::Node* parentNode = GetNode(parent);
    // Bone names come from data and scripts: a missing one is reported and
    // nothing is made, rather than a node hung on nothing.
    if (boneNode == nullptr || parentNode == nullptr)
    {
        LogError("CreateNodeEntityOnBone: entity " + std::to_string(parent.id) +
                     " has no node, skeleton or bone " + Describe(bone.GetValue()),
                 __LINE__);
        return Varn::Entity();
    }
    const Varn::Entity entity = CreateEntity();
    Varn::Node* node = parentNode->CreateChild(false);
    if (node == nullptr)
        return entity;
    node->SetTransform(transform);
    boneNode->AttachNode(node);
    node->UpdateFromParent(Varn::Node::WHOLE_CHAIN);
    node->AttachEntity(entity);
    return entity;
}

Varn::Entity World::CreateBoneChildEntityFromBlueprint(uint32_t blueprintHash, Varn::Entity parent,
                                                       Varn::IdString bone,
                                                       const Varn::Math::Transform& transform,
                                                       uint64_t excludeMask)
{
    const Varn::Entity entity = CreateNodeEntityOnBone(parent, bone, transform);
    if (!entity.IsValid())
        return entity;
    if (Varn::Node* node = GetNode(entity))
        node->UpdateFromParent(Varn::Node::WHOLE_CHAIN);
    InitEntityFromBlueprint(entity, blueprintHash, excludeMask);
    return entity;
}

Varn::Entity World::CreateLightEntity(uint32_t blueprintHash, Varn::Entity parent,
                                      const Varn::Math::Transform& transform)
{
    const Varn::EntityBlueprint* blueprint = FindBlueprintForEntity(blueprintHash);
    const Varn::Entity entity = CreateNodeEntity(parent, transform);
    if (blueprint != nullptr)
    {
        const uint64_t mask = blueprint->GetComponentMask();
        if (mask & MaskOf<LifeTimeComp>())
            m_lifeTimeManager->RegisterFromBlueprint(entity, *blueprint, IndexOf<LifeTimeComp>());
        if (mask & MaskOf<Varn::ParticleDescComp>())
        {
            GetBoundsManager()->CreatePointBounds(entity);
            GetGraphicsProxyManager()->CreateParticleProxy(
                entity, *blueprint->FindComponent<Varn::ParticleDescComp>());
        }
        if (mask & MaskOf<Varn::LightComp>())
            GetGraphicsProxyManager()->CreateLightProxy(entity, *blueprint->FindComponent<Varn::LightComp>());
        if (mask & MaskOf<Varn::AffectorComp>())
            GetAffectorManager()->CreateAffectorsFromBlueprint(*blueprint, entity);
        if (mask & MaskOf<Varn::SoundComp>())
            GetSoundManager()->AddSoundsFromBlueprint(*blueprint, entity);
    }
    AddNoSaveEntity(entity);
    return entity;
}

Varn::Entity World::CreateOwnedLightEntity(uint32_t blueprintHash, Varn::Entity parent,
                                           const Varn::Math::Transform& transform)
{
    const Varn::Entity entity = CreateLightEntity(blueprintHash, parent, transform);
    SetParentEntity(parent, entity);
    GetOwnershipManager()->GetOwnershipMemMgr().SetOwner(parent, entity);
    return entity;
}

// ---- blueprint instantiation ------------------------------------------------------------------------

const Varn::EntityBlueprint* World::FindBlueprintForEntity(uint32_t blueprintHash) const
{
    const Varn::EntityBlueprints* blueprints = GetEntityBlueprints();
    const Varn::EntityBlueprint* blueprint =
        blueprints != nullptr ? blueprints->FindByHash(blueprintHash) : nullptr;
    if (blueprint == nullptr || (blueprint->GetComponentMask() & MaskOf<RandomBlueprintComp>()) == 0)
        return blueprint;
    // One choice only: a listed blueprint that is random itself is used as it is.
    const RandomBlueprintComp* random = blueprint->FindComponent<RandomBlueprintComp>();
    if (random == nullptr || random->m_blueprints.empty())
    {
        LogError("Error: blueprint " + std::string(blueprint->GetName().c_str()) +
                     " has an empty RandomBlueprintComp; the entity gets only its node",
                 __LINE__);
        return nullptr;
    }
    const uint32_t picked = random->PickBlueprint().GetValue();
    const Varn::EntityBlueprint* chosen = blueprints->FindByHash(picked);
    if (chosen == nullptr)
        LogError("Error: blueprint " + std::string(blueprint->GetName().c_str()) +
                     " picked the unknown blueprint " + Describe(picked) + "; the entity gets only its node",
                 __LINE__);
    return chosen;
}

void World::InitEntityComponents(const Varn::EntityBlueprint& blueprint, Varn::Entity entity,
                                 uint64_t excludeMask)
{
    const uint64_t managed = GetManagedMask();
    Varn::IntrusivePtr<Varn::EntitiesState> state = GetEntitiesState();
    if ((excludeMask & MaskOf<Varn::BlueprintComp>()) == 0)
    {
        Varn::BlueprintComp* named = state->GetOrAdd<Varn::BlueprintComp>(entity);
        if (named != nullptr && named->m_blueprint != blueprint.GetName())
            named->m_blueprint = blueprint.GetName();
    }
    const uint64_t mask = blueprint.GetComponentMask() & ~excludeMask;
    // The blueprint's own BlueprintComp names its parent blueprint: it is not copied.
    const uint64_t copied = mask & ~managed & ~MaskOf<Varn::BlueprintComp>();
    for (uint32_t index = 0; index < Varn::ComponentRegistry::CAPACITY; ++index)
    {
        if ((copied & (uint64_t(1) << index)) == 0)
            continue;
        if (const void* source = blueprint.FindComponent(static_cast<int32_t>(index)))
            state->SetComponent(entity, static_cast<int32_t>(index), source);
    }
    Varn::World::InitEntityComponents(blueprint, entity, excludeMask);
    if ((copied & MaskOf<DestroyComp>()) != 0)
        if (DestroyComp* destroy = state->Get<DestroyComp>(entity))
        {
            // The copied patterns are the blueprint's, never resolved: the
            // entity's death would find no pattern. Resolved now, against the
            // debris files loaded by this time.
            const Varn::RenderableDescComp* renderable = blueprint.FindComponent<Varn::RenderableDescComp>();
            const Varn::SkeletonDescComp* skeleton = blueprint.FindComponent<Varn::SkeletonDescComp>();
            EntityLoadPostprocess().RebuildDestroyCache(*destroy,
                                                        renderable != nullptr ? renderable->m_mesh.GetValue() : 0u,
                                                        skeleton != nullptr ? skeleton->m_handle : 0u);
        }
    RegisterGameplayFromBlueprint(blueprint, entity, mask);
}

void World::RegisterGameplayFromBlueprint(const Varn::EntityBlueprint& blueprint, Varn::Entity entity,
                                          uint64_t mask)
{
    const auto has = [mask](uint64_t bits) { return (mask & bits) != 0; };
    if (has(MaskOf<EffectComp>() | MaskOf<EffectDescComp>()))
        m_effectManager->RegisterFromBlueprint(entity, blueprint, IndexOf<EffectDescComp>());
    if (has(MaskOf<BehaviourComp>()))
        m_behaviourManager->RegisterFromBlueprint(entity, blueprint, IndexOf<BehaviourComp>());
    if (has(MaskOf<DecalComp>()))
        m_decalManager->RegisterFromBlueprint(entity, blueprint, IndexOf<DecalDescComp>());
    if (has(MaskOf<CameraShakeComp>()))
        m_cameraManager->RegisterFromBlueprint(entity, blueprint, IndexOf<CameraShakeComp>());
    if (has(MaskOf<MarkerComp>()))
        m_hudManager->RegisterFromBlueprint(entity, blueprint, IndexOf<MarkerComp>());
    if (has(MaskOf<HealthComp>()))
    {
        m_healthManager->RegisterFromBlueprint(entity, blueprint, IndexOf<HealthComp>());
        AddHealthTypeUnit(entity, has(MaskOf<TypeComp>()));
    }
    if (has(MaskOf<LifeTimeComp>()))
        m_lifeTimeManager->RegisterFromBlueprint(entity, blueprint, IndexOf<LifeTimeComp>());
    if (has(MaskOf<WeaponComp>()))
        m_weaponManager->RegisterFromBlueprint(entity, blueprint, IndexOf<WeaponComp>());
    if (has(MaskOf<TurretComp>()))
        m_turretManager->RegisterFromBlueprint(entity, blueprint, IndexOf<TurretComp>());
    if (has(MaskOf<TowerComp>()))
        m_towerManager->RegisterFromBlueprint(entity, blueprint, IndexOf<TowerComp>());
    if (has(MaskOf<LaserFenceComp>()))
        m_towerManager->RegisterFromBlueprint(entity, blueprint, IndexOf<LaserFenceComp>());
    if (has(MaskOf<DecalDescComp>()))
        m_decalManager->RegisterFromBlueprint(entity, blueprint, IndexOf<DecalDescComp>());
    if (has(MaskOf<AmmoComp>() | MaskOf<BeamComp>() | MaskOf<FlameComp>()))
        m_ammoManager->RegisterFromBlueprint(entity, blueprint, IndexOf<AmmoComp>());
    if (has(MaskOf<ShockWaveComp>()))
        m_worldFxManager->RegisterFromBlueprint(entity, blueprint, IndexOf<ShockWaveComp>());
    if (has(MaskOf<TimeWarpComp>()))
        m_worldFxManager->RegisterFromBlueprint(entity, blueprint, IndexOf<TimeWarpComp>());
    if (has(MaskOf<LuaDescComp>()))
        m_luaManager->RegisterFromBlueprint(entity, blueprint, IndexOf<LuaDescComp>());
    if (has(MaskOf<VibrateComp>()))
        m_vibrationManager->RegisterFromBlueprint(entity, blueprint, IndexOf<VibrateComp>());
    if (has(MaskOf<Varn::NoSaveComp>()))
        m_noSaveManager->RegisterFromBlueprint(entity, blueprint, IndexOf<Varn::NoSaveComp>());
}

void World::AddHealthTypeUnit(Varn::Entity entity, bool hasType)
{
    // An entity with health and a type is a unit the turrets and the AI see.
    if (!hasType || m_healthManager->GetHealth(entity.id) == nullptr)
        return;
    m_turretManager->AddTarget(entity);
    if (m_aiSystem != nullptr)
        m_aiSystem->AddUnit(entity.id);
}

void World::EnsureNode(Varn::Entity entity)
{
    if (GetNode(entity) == nullptr)
        CreateNodeAtRoot(entity, Varn::Math::Transform());
}

void World::InitEntityFromBlueprint(Varn::Entity entity, uint32_t blueprintHash, uint64_t excludeMask)
{
    const Varn::EntityBlueprint* blueprint = FindBlueprintForEntity(blueprintHash);
    if (blueprint == nullptr)
    {
        if (GetEntityBlueprints() == nullptr || GetEntityBlueprints()->FindByHash(blueprintHash) == nullptr)
            LogError("Error: no entity blueprint " + Describe(blueprintHash) + "; entity " +
                         std::to_string(entity.id) + " gets only its node",
                     __LINE__);
        EnsureNode(entity);
    }
    else
    {
        blueprint->InitEntity(*this, entity, excludeMask);
        EnsureNode(entity);
        RegisterWithSystems(entity, blueprint);
    }
    AssignPhysicsEntityGroup(entity);
}

// ---- registration of populated entities ---------------------------------------------------------------

void World::RegisterEntity(Varn::Entity entity, const Varn::EntityBlueprint* blueprint)
{
    EnsureNode(entity);
    RegisterPartsFromStore(entity, blueprint);
    RegisterWithSystems(entity, blueprint);
    AssignPhysicsEntityGroup(entity);
}

void World::RegisterPartsFromStore(Varn::Entity entity, const Varn::EntityBlueprint* blueprint)
{
    Varn::IntrusivePtr<Varn::EntitiesState> held = GetEntitiesState();
    Varn::EntitiesState& state = *held;
    const uint64_t stored = state.GetComponentMask(entity);
    const auto has = [stored](uint64_t bits) { return (stored & bits) != 0; };
    Varn::GraphicsProxyManager& proxies = *GetGraphicsProxyManager();

    if (has(MaskOf<Varn::RenderableDescComp>()))
        GetBoundsManager()->CreateBoundsForEntity(state, entity);
    if (has(MaskOf<Varn::LocalAabbComp>()))
        GetBoundsManager()->ApplyComponent(state, entity);
    if (has(MaskOf<Varn::SkeletonDescComp>()))
        GetSkeletonManager()->CreateFromComponents(state, entity);
    Varn::NodeManager::ApplyEntityNodeComponents(entity, state, GetNodeManager(), GetSkeletonManager());
    if (const Varn::RenderableDescComp* renderable = state.Get<Varn::RenderableDescComp>(entity))
    {
        proxies.CreateMeshProxy(entity, *renderable);
        state.RemoveComponent(entity, IndexOf<Varn::RenderableDescComp>());
    }
    if (const Varn::CameraComp* camera = state.Get<Varn::CameraComp>(entity))
        proxies.CreateCameraProxy(entity, *camera);
    if (const Varn::LightComp* light = state.Get<Varn::LightComp>(entity))
        proxies.CreateLightProxy(entity, *light);
    if (const Varn::ParticleDescComp* particles = state.Get<Varn::ParticleDescComp>(entity))
        proxies.CreateParticleProxy(entity, *particles);
    if (has(MaskOf<EffectComp>() | MaskOf<EffectDescComp>()))
        m_effectManager->RegisterFromStore(entity, state, IndexOf<EffectDescComp>());
    if (has(MaskOf<Varn::OwnershipComp>()))
        GetOwnershipManager()->ApplyComponent(entity, state);
    if (Varn::Node* node = GetNode(entity))
        node->UpdateFromParent(Varn::Node::WHOLE_CHAIN);
    if (has(MaskOf<Varn::SoundComp>()))
        GetSoundManager()->AddSoundsFromEntity(state, entity);
    if (has(MaskOf<Varn::PhysicsDescComp>()))
        GetPhysics()->CreateObjects(entity.id, state, GetNodeManager(), GetSkeletonManager());
    if (has(MaskOf<BehaviourComp>()))
        m_behaviourManager->RegisterFromStore(entity, state, IndexOf<BehaviourComp>());
    if (has(MaskOf<Varn::AffectorComp>()))
        GetAffectorManager()->CreateAffectorsFromState(state, entity);
    if (has(MaskOf<Varn::NoSaveComp>()))
        m_noSaveManager->RegisterFromStore(entity, state, IndexOf<Varn::NoSaveComp>());
    if (has(MaskOf<DecalComp>()))
        m_decalManager->RegisterFromStore(entity, state, IndexOf<DecalComp>());
    if (has(MaskOf<CameraShakeComp>()))
        m_cameraManager->RegisterFromStore(entity, state, IndexOf<CameraShakeComp>());
    if (has(MaskOf<MarkerComp>()))
        m_hudManager->RegisterFromStore(entity, state, IndexOf<MarkerComp>());
    if (has(MaskOf<HealthComp>()))
    {
        m_healthManager->RegisterFromStore(entity, state, IndexOf<HealthComp>());
        AddHealthTypeUnit(entity, has(MaskOf<TypeComp>()));
    }
    if (has(MaskOf<LuaDescComp>()))
        m_luaManager->RegisterFromStore(entity, state, IndexOf<LuaDescComp>());
    if (has(MaskOf<VibrateComp>()))
        m_vibrationManager->RegisterFromStore(entity, state, IndexOf<VibrateComp>());

    if (blueprint != nullptr)
    {
        const uint64_t mask = blueprint->GetComponentMask();
        const auto inBlueprint = [mask](uint64_t bits) { return (mask & bits) != 0; };
        // A system the store named is shown already: a second one from the
        // blueprint would draw the same effect twice on the same spot.
        if (inBlueprint(MaskOf<Varn::ParticleDescComp>()) && !has(MaskOf<Varn::PhysicsDescComp>()) &&
            !has(MaskOf<Varn::ParticleDescComp>()))
            proxies.CreateParticleProxy(entity, *blueprint->FindComponent<Varn::ParticleDescComp>());
        // A saved entity brought its behaviours in the store (restored above).
        if (inBlueprint(MaskOf<BehaviourComp>()) && !has(MaskOf<BehaviourComp>()))
            m_behaviourManager->RegisterFromBlueprint(entity, *blueprint, IndexOf<BehaviourComp>());
        if (inBlueprint(MaskOf<LifeTimeComp>()))
            m_lifeTimeManager->RegisterFromBlueprint(entity, *blueprint, IndexOf<LifeTimeComp>());
        if (inBlueprint(MaskOf<WeaponComp>()))
            m_weaponManager->RegisterFromBlueprint(entity, *blueprint, IndexOf<WeaponComp>());
        if (inBlueprint(MaskOf<TurretComp>()))
            m_turretManager->RegisterFromBlueprint(entity, *blueprint, IndexOf<TurretComp>());
        if (inBlueprint(MaskOf<TowerComp>()) && !has(MaskOf<TowerComp>()))
            m_towerManager->RegisterFromBlueprint(entity, *blueprint, IndexOf<TowerComp>());
        if (inBlueprint(MaskOf<LaserFenceComp>()) && !has(MaskOf<LaserFenceComp>()))
            m_towerManager->RegisterFromBlueprint(entity, *blueprint, IndexOf<LaserFenceComp>());
        if (inBlueprint(MaskOf<DecalDescComp>()) && !has(MaskOf<DecalComp>()))
            m_decalManager->RegisterFromBlueprint(entity, *blueprint, IndexOf<DecalDescComp>());
        if (inBlueprint(MaskOf<AmmoComp>() | MaskOf<BeamComp>() | MaskOf<FlameComp>()))
            m_ammoManager->RegisterFromBlueprint(entity, *blueprint, IndexOf<AmmoComp>());
        if (inBlueprint(MaskOf<ShockWaveComp>()))
            m_worldFxManager->RegisterFromBlueprint(entity, *blueprint, IndexOf<ShockWaveComp>());
        if (inBlueprint(MaskOf<TimeWarpComp>()))
            m_worldFxManager->RegisterFromBlueprint(entity, *blueprint, IndexOf<TimeWarpComp>());
        if (inBlueprint(MaskOf<VibrateComp>()) && !has(MaskOf<VibrateComp>()))
            m_vibrationManager->RegisterFromBlueprint(entity, *blueprint, IndexOf<VibrateComp>());
        if (inBlueprint(MaskOf<Varn::NoSaveComp>()))
            m_noSaveManager->Add(entity.id);
    }
    if (has(MaskOf<TowerComp>()))
        m_towerManager->RegisterFromStore(entity, state, IndexOf<TowerComp>());
    if (has(MaskOf<LaserFenceComp>()))
        m_towerManager->RegisterFromStore(entity, state, IndexOf<LaserFenceComp>());
}

void World::RegisterWithSystems(Varn::Entity entity, const Varn::EntityBlueprint* blueprint)
{
    const uint64_t stored = GetEntitiesState()->GetComponentMask(entity);
    if ((stored & MaskOf<Varn::NodeCullerComp>()) != 0 && m_nodeCullerSystem != nullptr)
        m_nodeCullerSystem->QueueForCulling(entity.id);
    if ((stored & MaskOf<AIComp>()) != 0 && m_aiSystem != nullptr)
        m_aiSystem->Register(entity.id);
    if ((stored & MaskOf<MovementComp>()) != 0 && m_moveSystem != nullptr)
        m_moveSystem->Register(entity.id);
    CreateChildEntities(entity);
    if (blueprint != nullptr)
        CreateHitBoxes(entity, *blueprint);
}

// ---- children ---------------------------------------------------------------------------------------

void World::CreateChildEntities(Varn::Entity parent)
{
    Varn::IntrusivePtr<Varn::EntitiesState> state = GetEntitiesState();
    const ChildDescComp* described = state->Get<ChildDescComp>(parent);
    if (described == nullptr)
        return;
    // The store grows while the children are made: work on a copy.
    const Varn::Vector<ChildDescComp::ChildDesc> children = described->m_children;
    const TeamComp* teamComp = state->Get<TeamComp>(parent);
    const uint32_t team = teamComp != nullptr ? teamComp->m_team : 0u;
    const Varn::BlueprintComp* named = state->Get<Varn::BlueprintComp>(parent);
    const uint32_t parentHash = named != nullptr ? Varn::HashString(named->m_blueprint.c_str()) : 0;

    Varn::Vector<uint32_t> chainHere;
    Varn::Vector<uint32_t>* outerChain = t_childChain;
    Varn::Vector<uint32_t>& chain = outerChain != nullptr ? *outerChain : chainHere;
    chain.push_back(parentHash);
    t_childChain = &chain;

    for (const ChildDescComp::ChildDesc& desc : children)
    {
        const uint32_t hash = desc.m_blueprint.GetValue();
        if (std::find(chain.begin(), chain.end(), hash) != chain.end() || chain.size() > MAX_CHILD_DEPTH)
        {
            LogError("Error: the child blueprint " + Describe(hash) + " of entity " +
                         std::to_string(parent.id) +
                         " leads back to an entity being made (a blueprint cycle through ChildDescComp); "
                         "the child is not made",
                     __LINE__);
            continue;
        }
        Varn::Math::Transform transform;
        transform.position = desc.m_offset;
        transform.orientation = desc.m_orientation;
        transform.scale = desc.m_scale;

        Varn::SkeletonInstance* skeleton = GetSkeleton(parent);
        Varn::Bone* bone =
            skeleton != nullptr && desc.m_bone.GetValue() != 0 ? skeleton->FindNode(desc.m_bone) : nullptr;
        Varn::Node* parentNode = GetNode(parent);
        Varn::Entity child;
        if (bone != nullptr && parentNode != nullptr)
        {
            child = CreateEntity();
            Varn::Node* node = parentNode->CreateChild(false);
            if (node != nullptr)
            {
                node->SetTransform(transform);
                bone->AttachNode(node);
                node->UpdateFromParent(Varn::Node::WHOLE_CHAIN);
                node->AttachEntity(child);
                node->UpdateFromParent(Varn::Node::WHOLE_CHAIN);
            }
            InitEntityFromBlueprint(child, hash, 0);
        }
        else
            child = CreateEntityFromBlueprint(hash, parent, transform, 0);
        if (team > 0)
            if (TeamComp* childTeam = state->GetOrAdd<TeamComp>(child))
                childTeam->m_team = team;
        GetOwnershipManager()->GetOwnershipMemMgr().SetNamedOwner(parent, child, desc.m_blueprint);
    }

    chain.pop_back();
    t_childChain = outerChain;
    state->RemoveComponent(parent, IndexOf<ChildDescComp>());
}

// ---- hit boxes --------------------------------------------------------------------------------------

uint32_t AddHitBoxObjects(Varn::PhysicsDescComp& desc, const AnimatedCollisionComp& collision,
                          const Varn::Vector<Varn::UtfString>& bones, uint8_t hitboxGroup,
                          const std::function<bool(const Varn::UtfString& mesh)>& isLoaded)
{
    const Varn::UtfString& skeleton = collision.m_skeleton;
    const size_t slash = skeleton.rfind('/');
    const Varn::UtfString folder = slash == Varn::UtfString::npos ? skeleton : skeleton.substr(0, slash);
    uint32_t added = 0;
    static const char* const SUFFIXES[] = {"_h", "_c"};
    for (const char* suffix : SUFFIXES)
    {
        const bool hitbox = suffix[1] == 'h';
        for (const Varn::UtfString& bone : bones)
        {
            if (std::find(collision.m_excludedBones.begin(), collision.m_excludedBones.end(), bone) !=
                collision.m_excludedBones.end())
                continue;
            for (uint32_t n = 1;; ++n)
            {
                const Varn::UtfString mesh =
                    folder + "/" + bone + suffix + Varn::UtfString::FromUInt(n) + ".nxs";
                if (!isLoaded(mesh))
                    break;
                Varn::PhysicsObjectDesc object;
                object.AddMeshShape(Varn::ResourceManager::MakeHandle(mesh));
                object.m_createFlags = 4;
                object.m_groupId = hitbox ? hitboxGroup : collision.m_collisionGroup;
                object.m_associatedBone = bone;
                desc.m_objects.push_back(object);
                ++added;
            }
        }
    }
    return added;
}

void World::CreateHitBoxes(Varn::Entity entity, const Varn::EntityBlueprint& blueprint)
{
    const AnimatedCollisionComp* collision = blueprint.FindComponent<AnimatedCollisionComp>();
    if (collision == nullptr)
        return;
    Varn::Vector<Varn::UtfString> bones;
    if (Varn::SkeletonResourceManager* skeletons = Varn::SkeletonResourceManager::Instance())
    {
        Varn::IntrusivePtr<Varn::Resource> loaded =
            skeletons->Load(Varn::ResourceManager::MakeHandle(collision->m_skeleton));
        if (auto* skeleton = dynamic_cast<Varn::Skeleton*>(loaded.get()))
            for (const Varn::BoneHierarchyDef::BoneRecord& bone : skeleton->GetHierarchy().GetBones())
                bones.push_back(Varn::UtfString(bone.nameId.GetString()));
    }
    if (bones.empty())
        LogError("Error: the hit-box skeleton " + std::string(collision->m_skeleton.c_str()) +
                     " of blueprint " + blueprint.GetName().c_str() + " has no bones (or does not load)",
                 __LINE__);
    Varn::IntrusivePtr<Varn::EntitiesState> state = GetEntitiesState();
    Varn::PhysicsDescComp* desc = state->GetOrAdd<Varn::PhysicsDescComp>(entity);
    if (desc == nullptr)
        return;
    Varn::ResourceManager* meshes = Varn::PhysxMeshManager::Instance();
    AddHitBoxObjects(*desc, *collision, bones, Varn::Physics::GroupIdFromName("hitbox"),
                     [meshes](const Varn::UtfString& mesh)
                     {
                         if (meshes == nullptr)
                             return false;
                         Varn::IntrusivePtr<Varn::Resource> found =
                             meshes->Find(Varn::ResourceManager::MakeHandle(mesh));
                         return found != nullptr && found->IsLoaded();
                     });
    GetPhysics()->CreateObjects(entity.id, *state, GetNodeManager(), GetSkeletonManager());
}

// ---- physics groups and destruction ----------------------------------------------------------------------

void World::AssignPhysicsEntityGroup(Varn::Entity entity)
{
    Varn::OwnershipMemMgr& owners = GetOwnershipManager()->GetOwnershipMemMgr();
    Varn::TempEntityList::Scope scope;
    Varn::Vector<Varn::Entity>& owned = scope.Get();
    owners.GetOwnedEntities(entity, owned, true);
    if (!owned.empty())
    {
        const uint32_t group = s_physicsEntityGroups.fetch_add(1, std::memory_order_relaxed) + 1;
        Varn::IntrusivePtr<Varn::EntitiesState> state = GetEntitiesState();
        for (const Varn::Entity member : owned)
            if (Varn::PhysicsDescComp* desc = state->Get<Varn::PhysicsDescComp>(member))
                for (Varn::PhysicsObjectDesc& object : desc->m_objects)
                    object.m_entGroupId = group;
        owners.SetEntityGroup(entity, group);
    }
}

void World::DestroyEntity(Varn::Entity entity)
{
    if (std::find(m_destroying.begin(), m_destroying.end(), entity.id) != m_destroying.end())
        return;
    m_destroying.push_back(entity.id);
    Varn::IntrusivePtr<Varn::EntitiesState> state = GetEntitiesState();
    const uint64_t stored = state->GetComponentMask(entity);
    if ((stored & MaskOf<Varn::NodeCullerComp>()) != 0 && m_nodeCullerSystem != nullptr)
        m_nodeCullerSystem->OnEntityRemoved(entity.id);
    if ((stored & MaskOf<AIComp>()) != 0 && m_aiSystem != nullptr)
        m_aiSystem->Unregister(entity.id);
    if ((stored & MaskOf<TypeComp>()) != 0 && m_aiSystem != nullptr)
        m_aiSystem->RemoveTarget(entity.id);

    // A copy: destroying the owned entities reuses the scratch lists.
    Varn::Vector<Varn::Entity> owned;
    GetOwnershipManager()->GetOwnershipMemMgr().GetOwnedEntities(entity, owned, true);
    for (const Varn::Entity member : owned)
        if (IsEntityAlive(member))
            DestroyEntity(member);
    if (m_effectManager)
        m_effectManager->RemoveEntityEffects(entity);
    if (m_healthManager)
        m_healthManager->Unregister(entity.id);
    Varn::World::DestroyEntity(entity);
    m_destroying.erase(std::find(m_destroying.begin(), m_destroying.end(), entity.id));
}
} // namespace Tarvik
