#include "tarvik/gameplay/behaviour/Chunk.h"

#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/ScenePrecache.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/Building.h"
#include "tarvik/gameplay/service/EffectService.h"
#include "tarvik/gameplay/system/NodeCullerSystem.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/math/Random.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsJoint.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/serialization/TypeRegistry.h"

#include <cstring>

namespace Tarvik
{
namespace
{
bool ChunkIsGroup(uint8_t group, const char* name)
{
    uint8_t id = 0;
    return Varn::Physics::FindGroupId(Varn::UtfString(name), id) && id == group;
}

float ChunkDraw()
{
    return Varn::Math::RandomUnitFloat(Varn::Random::GetEngine());
}
} // namespace

// ---- Effects of a blueprint's list ----

const EffectDescComp* FindBlueprintEffects(World* world, uint32_t entity)
{
    if (world == nullptr || world->GetEntityBlueprints() == nullptr)
        return nullptr;
    const Varn::BlueprintComp* named =
        world->GetEntitiesState()->Get<Varn::BlueprintComp>(Varn::Entity(entity));
    const Varn::EntityBlueprint* blueprint =
        named != nullptr ? world->GetEntityBlueprints()->Find(named->m_blueprint) : nullptr;
    return blueprint != nullptr ? blueprint->FindComponent<EffectDescComp>() : nullptr;
}

void AttachChunkEffects(World* world, uint32_t entity, const EffectDescComp* effects, Varn::IdString group,
                        const Varn::Math::Vector3<float>& offset, Varn::IdString bone)
{
    EffectManager* manager = world != nullptr ? world->GetEffectManager() : nullptr;
    if (manager == nullptr || effects == nullptr || group.IsEmpty())
        return;
    const Varn::IdString wanted = group;
    for (const EffectDesc& effect : effects->m_effects)
    {
        if (effect.m_group != wanted || !effect.m_enabled)
            continue;
        const RandomEffect pick = effect.PickRandom();
        if (pick.m_blueprint.IsEmpty())
            continue;
        Varn::Math::Transform transform;
        transform.position = bone.IsEmpty() ? offset + effect.m_offset : effect.m_offset;
        transform.orientation = effect.m_orientation;
        Varn::Entity made(Varn::Entity::INVALID_ID);
        manager->CreateEffect(made, Varn::Entity(entity), pick.m_blueprint,
                              bone.IsEmpty() ? pick.m_bone : bone, wanted, transform, 0);
    }
}

// ---- ChunkDef ----

void ChunkDef::CollectBlueprintNames(ScenePrecache& precache) const
{
    precache.m_blueprints.push_back(m_hitEffect);
}

// ---- Chunk ----

Building* Chunk::FindBuilding() const
{
    if (m_world == nullptr || m_world->GetOwnershipManager() == nullptr ||
        m_world->GetBehaviourManager() == nullptr)
        return nullptr;
    const Varn::Entity owner =
        m_world->GetOwnershipManager()->GetOwnershipMemMgr().GetOwner(Varn::Entity(m_entity));
    if (owner.id == Varn::Entity::INVALID_ID)
        return nullptr;
    return static_cast<Building*>(
        m_world->GetBehaviourManager()->FindBehaviour(owner.id, Varn::HashString("BuildingDef")));
}

void Chunk::WriteDestroyRequest() const
{
    Varn::EventManager* events = m_world != nullptr ? m_world->GetEventManager() : nullptr;
    if (events == nullptr)
        return;
    const DestroyRequestRecord request{m_entity, Varn::IdString("default").GetValue(),
                                       DestroyRequestRecord::REMOVE | DestroyRequestRecord::EFFECTS};
    if (void* out = events->BeginWrite(DestroyRequestRecord::CHANNEL, sizeof(request)))
        std::memcpy(out, &request, sizeof(request));
    events->EndWrite(DestroyRequestRecord::CHANNEL);
}

void Chunk::OnEntityDestroyed()
{
    if (m_world != nullptr)
        ReleaseJoints();
}

void Chunk::OnContact(uint8_t ownGroup, uint32_t, uint8_t otherGroup,
                      const Varn::Math::Vector3<float>& impulse, const Varn::Math::Vector3<float>& point,
                      const Varn::Math::Vector3<float>& normal)
{
    const ChunkDef* definition = GetChunkDef();
    if (m_world == nullptr || definition == nullptr)
        return;
    if (!ChunkIsGroup(ownGroup, "world_blocker") && !ChunkIsGroup(ownGroup, "world") &&
        !ChunkIsGroup(otherGroup, "wreck") && !ChunkIsGroup(otherGroup, "wreck_unit_ground"))
    {
        const float push = impulse.Dot(normal);
        if (push > definition->m_breakForce)
            WriteDestroyRequest();
        if (push > definition->m_hitEffectForce)
            SpawnHitEffect(point);
    }
    // Thrown too far from its building (only the ground plane counts).
    const Varn::BoundsHandle bounds = m_world->GetBounds(Varn::Entity(m_entity));
    if (bounds.IsNull())
        return;
    Varn::Math::Aabb<float> box;
    bounds.GetWorldAabb(box);
    if (box.IsEmpty())
        return;
    const float dx = box.center.x - m_buildingOrigin.x;
    const float dy = box.center.y - m_buildingOrigin.y;
    if (dx * dx + dy * dy > m_chunkExtinctRadius * m_chunkExtinctRadius)
        WriteDestroyRequest();
}

void Chunk::SpawnHitEffect(const Varn::Math::Vector3<float>& point)
{
    const ChunkDef* definition = GetChunkDef();
    if (m_world == nullptr || definition == nullptr)
        return;
    Varn::Math::Transform transform;
    transform.position = point;
    const Varn::Entity at = m_world->CreateRootNodeEntity(transform);
    if (EffectService* effects = m_world->GetEffectService())
        effects->SpawnEffect(at.id, definition->m_hitEffect.c_str());
}

void Chunk::OnJointBroken(uint32_t otherEntity)
{
    Building* building = FindBuilding();
    const ChunkDef* definition = GetChunkDef();
    if (building == nullptr || definition == nullptr)
        return;
    building->OnChunkJointBroken();
    Varn::Physics* physics = m_world->GetPhysics();
    Varn::PhysicsObject* body = physics != nullptr ? physics->GetObject(m_entity) : nullptr;
    if (body != nullptr && m_smallChunk)
    {
        const Varn::Vector<Varn::PhysicsJoint*>* joints = physics->GetJoints(body);
        if (joints == nullptr || joints->empty())
            if (BehaviourManager* behaviours = m_world->GetBehaviourManager())
                behaviours->AddTimedChunk(this);
    }
    if (m_world->GetEntitiesState()->Get<Varn::BlueprintComp>(Varn::Entity(m_entity)) == nullptr)
        return;
    const float now = GetLogicTime();
    const float elapsed = now - m_lastJointBreakTime;
    const float r = ChunkDraw();
    const bool fire = !m_hadJointBreak && r < definition->m_onFireProbability;
    const bool effects = elapsed > definition->m_breakJointEffectTimeout;
    if (effects || fire)
    {
        Varn::Math::Vector3<float> centre(0.0f, 0.0f, 0.0f);
        const Varn::BoundsHandle bounds = m_world->GetBounds(Varn::Entity(m_entity));
        if (!bounds.IsNull())
        {
            Varn::Math::Aabb<float> box;
            bounds.GetLocalAabb(box);
            if (!box.IsEmpty())
                centre = box.center;
        }
        const EffectDescComp* list = FindBlueprintEffects(m_world, m_entity);
        if (effects)
            AttachChunkEffects(m_world, m_entity, list, "joint_break", centre, Varn::IdString());
        if (fire)
            AttachChunkEffects(m_world, m_entity, list, "chunk_on_fire", centre, Varn::IdString());
    }
    m_hadJointBreak = true;
    m_lastJointBreakTime = now;
    if (Varn::EventManager* events = m_world->GetEventManager())
    {
        constexpr uint32_t JOINT_BREAK_CHANNEL = 113;
        if (void* out = events->BeginWrite(JOINT_BREAK_CHANNEL, sizeof(otherEntity)))
            std::memcpy(out, &otherEntity, sizeof(otherEntity));
        events->EndWrite(JOINT_BREAK_CHANNEL);
    }
}

void Chunk::OnWake(Varn::PhysicsObject*)
{
    if (m_world == nullptr || m_world->GetNodeCullerSystem() == nullptr)
        return;
    // A woken chunk may fall off the nodes it blocks: the culler watches it
    // until it rests again (and releases them once it moves fast).
    if (m_world->GetEntitiesState()->Get<Varn::NodeCullerComp>(Varn::Entity(m_entity)) != nullptr)
        m_world->GetNodeCullerSystem()->AddChunkToCheckPoolDelayed(m_entity);
}

bool Chunk::TickSuicide(float dt)
{
    const ChunkDef* definition = GetChunkDef();
    m_suicideTime += dt;
    if (definition == nullptr || !(m_suicideTime > definition->m_smallChunkSuicideTimeout))
        return false;
    WriteDestroyRequest();
    return true;
}

void Chunk::OnDestroyEvent(Varn::IdString kind)
{
    const ChunkDef* definition = GetChunkDef();
    if (m_world == nullptr)
        return;
    Building* building = FindBuilding();
    if (building != nullptr && definition != nullptr)
    {
        const float r = ChunkDraw();
        building->OnChunkDestroyed(
            m_entity, GetLogicTime() - m_lastJointBreakTime > definition->m_breakJointEffectTimeout,
            r < definition->m_onFireProbability);
    }
    ReleaseJoints();
    if (Varn::Physics* physics = m_world->GetPhysics())
        physics->DestroyObjects(m_entity);
    if (building != nullptr && m_world->GetOwnershipManager() != nullptr)
        m_world->GetOwnershipManager()->GetOwnershipMemMgr().RemoveOwned(Varn::Entity(building->GetEntity()),
                                                                         Varn::Entity(m_entity));
    static const Varn::IdString PATH_BLOCKED("path_blocked");
    if (kind == PATH_BLOCKED)
        m_world->Post(Varn::HashString("Node"),
                      Varn::IntrusivePtr<Varn::Cms::Message>(new DissolveEntityMsg(m_entity, 1.0f, false)));
    else
        WriteDestroyRequest();
    if (m_smallChunk)
        if (BehaviourManager* behaviours = m_world->GetBehaviourManager())
            behaviours->RemoveTimedChunk(this);
}

void Chunk::ReleaseJoints()
{
    Varn::Physics* physics = m_world != nullptr ? m_world->GetPhysics() : nullptr;
    Varn::PhysicsObject* body = physics != nullptr ? physics->GetObject(m_entity) : nullptr;
    const Varn::Vector<Varn::PhysicsJoint*>* attached = body != nullptr ? physics->GetJoints(body) : nullptr;
    if (attached == nullptr)
        return;
    // Releasing a joint takes it off the list: walk a copy, last to first.
    const Varn::Vector<Varn::PhysicsJoint*> joints = *attached;
    BehaviourManager* behaviours = m_world->GetBehaviourManager();
    for (auto at = joints.rbegin(); at != joints.rend(); ++at)
    {
        Varn::PhysicsJoint* joint = *at;
        Varn::PhysicsObject* ends[2] = {nullptr, nullptr};
        joint->GetObjects(ends[0], ends[1]);
        for (Varn::PhysicsObject* end : ends)
            if (end != nullptr)
                end->WakeUp();
        Varn::PhysicsObject* other = ends[0] == body ? ends[1] : ends[0];
        if (other != nullptr && behaviours != nullptr)
        {
            Behaviour* neighbour =
                behaviours->FindBehaviour(other->GetEntity(), Varn::HashString("ChunkDef"));
            if (Chunk* chunk = dynamic_cast<Chunk*>(neighbour))
                chunk->OnJointBroken(m_entity);
        }
        physics->DestroyJoint(joint);
    }
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::ChunkDef>()
{
    using Def = Tarvik::ChunkDef;
    TypeDesc* type = Get().GetOrRegisterDerived<Def, Tarvik::BehaviourDef>();
    type->AddField("break_force", &Def::m_breakForce);
    type->AddField("hit_effect_force", &Def::m_hitEffectForce);
    type->AddField("hit_effect", &Def::m_hitEffect);
    type->AddField("on_fire_probability", &Def::m_onFireProbability);
    type->AddField("break_joint_effect_timeout", &Def::m_breakJointEffectTimeout);
    type->AddField("small_chunk_suicide_timeout", &Def::m_smallChunkSuicideTimeout);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::Chunk>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::Chunk, Tarvik::TarvikBehaviour>();
    type->AddField("chunk_extinct_radius", &Tarvik::Chunk::m_chunkExtinctRadius);
    type->AddField("building_origin", &Tarvik::Chunk::m_buildingOrigin);
    type->AddField("small_chunk", &Tarvik::Chunk::m_smallChunk);
    type->UpdateCompoundFlag();
}

void RegisterChunkTypes()
{
    TypeRegistry::RegisterFields<Tarvik::ChunkDef>();
    TypeRegistry::RegisterFields<Tarvik::Chunk>();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterChunkTypes)
