#include "tarvik/gameplay/behaviour/Tree.h"

#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/Octree.h"
#include "tarvik/gameplay/ScenePrecache.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/gameplay/behaviour/BehaviourEvents.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/WindWater.h"
#include "tarvik/gameplay/component/movement/MovementIgnore.h"
#include "tarvik/gameplay/system/NodeCullerMsgs.h"
#include "tarvik/gameplay/system/NodeCullerSystem.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/entity/component/PhysicsDescComp.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/math/Random.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/serialization/Serializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace Tarvik
{
namespace
{
using TreeVec3 = Varn::Math::Vector3<float>;

constexpr float TREE_EPSILON = 1.1920929e-7f;
constexpr float TREE_HALF_PI = 1.5707964f;
const TreeVec3 TREE_UP(0.0f, 0.0f, 1.0f);

float TreeRandom()
{
    return Varn::Math::RandomUnitFloat(Varn::Random::GetEngine());
}

TreeVec3 NormalisedIfLong(const TreeVec3& v)
{
    const float length = v.Length();
    return length > TREE_EPSILON ? v * (1.0f / length) : v;
}

float TreeDot(const TreeVec3& a, const TreeVec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

BehaviourManager* TreeBehaviours(World* world)
{
    return world != nullptr ? world->GetBehaviourManager() : nullptr;
}

// The shader constant names, made once.
struct TreeConstantNames
{
    Varn::IdString tipDisplacement{"cTipDisplacement"};
    Varn::IdString glowFactor{"cGlowFactor"};
    Varn::IdString dissolveAmount{"cDissolveAmount"};
    Varn::IdString treeHeight{"cTreeHeight"};
};
const TreeConstantNames& TreeConstants()
{
    static const TreeConstantNames names;
    return names;
}

// The blueprint the entity was made from, or null.
const Varn::EntityBlueprint* FindTreeBlueprint(const World& world, uint32_t entity)
{
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world.GetEntitiesState();
    const Varn::BlueprintComp* named =
        state ? state->Get<Varn::BlueprintComp>(Varn::Entity(entity)) : nullptr;
    const Varn::EntityBlueprints* blueprints = world.GetEntityBlueprints();
    return named != nullptr && blueprints != nullptr ? blueprints->Find(named->m_blueprint) : nullptr;
}

bool SpawnTreeEffect(World* world, Varn::Entity entity, const Varn::UtfString& name,
                     const Varn::Math::Transform& transform = Varn::Math::Transform())
{
    EffectManager* effects = world != nullptr ? world->GetEffectManager() : nullptr;
    if (effects == nullptr || name.empty())
        return false;
    Varn::Entity made;
    return effects->CreateEffect(made, entity, Varn::IdString(name.c_str()), Varn::IdString(),
                                 Varn::IdString(), transform, 0);
}

// "spread_fire_frequency": a frequency that is not a number, infinite,
// negative or past the largest a tree can make sense of is a data error;
// the definition keeps the value it had.
bool SerializeSpreadFireFrequency(Varn::Serializer* serializer, void* field, const char* name)
{
    float& frequency = *static_cast<float*>(field);
    if (serializer->IsWriting())
        return serializer->SerializeValue(name, frequency);
    float read = frequency;
    if (!serializer->SerializeValue(name, read))
        return false;
    if (read >= 0.0f && read <= TreeDef::MAX_SPREAD_FIRE_FREQUENCY)
        frequency = read;
    else
        Varn::Log(("Tree definition: spread_fire_frequency " + std::to_string(read) + " is refused (0 to " +
                   std::to_string(TreeDef::MAX_SPREAD_FIRE_FREQUENCY) + " per second); it stays " +
                   std::to_string(frequency))
                      .c_str(),
                  VARN_SOURCE, __LINE__);
    return true;
}
} // namespace

// ---- The definition ----

TreeDef::TreeDef(const TreeDef& other) = default;

void TreeDef::OnResolve()
{
    m_trunkMesh = Varn::IdString((m_meshPrefix + "_trunk.mesh").c_str());
    m_rootMesh = Varn::IdString((m_meshPrefix + "_root.mesh").c_str());
    m_material = Varn::IdString(m_materialPrefix.c_str());
    m_burnedMaterial = Varn::IdString((m_materialPrefix + "_burned").c_str());
    m_influencedMaterial = Varn::IdString((m_materialPrefix + "_influenced").c_str());
    m_dissolveBurnedMaterial = Varn::IdString((m_materialPrefix + "_dissolve_burned").c_str());
    m_dissolveInfluencedMaterial = Varn::IdString((m_materialPrefix + "_dissolve_influenced").c_str());
}

void TreeDef::CollectBlueprintNames(ScenePrecache& precache) const
{
    precache.m_meshes.push_back(m_meshPrefix + "_trunk.mesh");
    precache.m_meshes.push_back(m_meshPrefix + "_root.mesh");
    precache.m_materials.push_back(m_materialPrefix);
    for (const char* suffix : {"_burned", "_influenced", "_dissolve_burned", "_dissolve_influenced"})
        precache.m_materials.push_back(m_materialPrefix + suffix);
    precache.m_blueprints.push_back(m_birdEffect);
    precache.m_blueprints.push_back(m_fallTreeEffect);
}

// ---- The tree ----

Tree::Tree()
{
    RegisterTreeHandlers();
}

Tree::Tree(const Tree& other)
    : TarvikBehaviour(other), m_restDisplacement(other.m_restDisplacement),
      m_tipDisplacement(other.m_tipDisplacement), m_tipVelocity(other.m_tipVelocity),
      m_accumulatedForce(other.m_accumulatedForce), m_fallPush(other.m_fallPush),
      m_fallPushTime(other.m_fallPushTime), m_rootEntity(other.m_rootEntity), m_treeFlags(other.m_treeFlags),
      m_smoothedWindForce(other.m_smoothedWindForce), m_changeMeshTimer(other.m_changeMeshTimer),
      m_burnTimer(other.m_burnTimer), m_spreadFireTimer(other.m_spreadFireTimer),
      m_glowTimer(other.m_glowTimer), m_treeHeight(other.m_treeHeight), m_rootMade(other.m_rootMade)
{
    // The copied handlers are bound to the source: this copy binds its own.
    RegisterTreeHandlers();
}

Tree::~Tree() = default;

void Tree::RegisterTreeHandlers()
{
    UnregisterHandlers(Varn::GetTypeId<InfluenceEvent>());
    UnregisterHandlers(Varn::GetTypeId<DamageEvent>());
    UnregisterHandlers(Varn::GetTypeId<SpreadFireEvent>());
    UnregisterHandlers(Varn::GetTypeId<WindEvent>());
    RegisterHandler(Varn::GetTypeId<InfluenceEvent>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const InfluenceEvent& event = static_cast<InfluenceEvent&>(message);
                        OnInfluenceEvent(event.m_position, event.m_added);
                    });
    RegisterHandler(Varn::GetTypeId<DamageEvent>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const DamageEvent& event = static_cast<DamageEvent&>(message);
                        OnDamageEvent(event.m_amount, event.m_type, event.m_kind);
                    });
    RegisterHandler(Varn::GetTypeId<SpreadFireEvent>(), [this](Varn::Cms::Message&) { OnSpreadFireEvent(); });
    RegisterHandler(Varn::GetTypeId<WindEvent>(), [this](Varn::Cms::Message& message)
                    { OnWindEvent(static_cast<WindEvent&>(message).m_entity); });
}

const TreeDef* Tree::GetTreeDef() const
{
    return static_cast<const TreeDef*>(GetDefinition());
}

bool Tree::HandlesOwnDestruction() const
{
    return true;
}

float Tree::GetHeight() const
{
    if (m_world == nullptr || m_world->GetBoundsMemMgr() == nullptr)
        return 0.0f;
    const Varn::BoundsHandle bounds = m_world->GetBoundsMemMgr()->GetBounds(Varn::Entity(m_entity));
    if (bounds.IsNull())
        return 0.0f;
    Varn::Math::Aabb<float> box;
    bounds.GetLocalAabb(box);
    if (box.IsEmpty())
        return 0.0f;
    return std::fabs(box.GetMax().z - box.GetMin().z);
}

Varn::Math::Vector3<float> Tree::GetLocalBoundsCentre() const
{
    if (m_world == nullptr || m_world->GetBoundsMemMgr() == nullptr)
        return TreeVec3(0, 0, 0);
    const Varn::BoundsHandle bounds = m_world->GetBoundsMemMgr()->GetBounds(Varn::Entity(m_entity));
    if (bounds.IsNull())
        return TreeVec3(0, 0, 0);
    Varn::Math::Aabb<float> box;
    bounds.GetLocalAabb(box);
    return box.IsEmpty() ? TreeVec3(0, 0, 0) : box.center;
}

Varn::Math::Vector3<float> Tree::GetTreePosition() const
{
    const Varn::Node* node = m_node != nullptr
                                 ? m_node
                                 : (m_world != nullptr ? m_world->GetNode(Varn::Entity(m_entity)) : nullptr);
    return node != nullptr ? node->GetDerivedPosition() : TreeVec3(0, 0, 0);
}

bool Tree::InsertIntoOctree()
{
    if (m_world == nullptr || m_world->GetTreeOctree() == nullptr || m_world->GetBoundsMemMgr() == nullptr)
        return false;
    const Varn::BoundsHandle bounds = m_world->GetBoundsMemMgr()->GetBounds(Varn::Entity(m_entity));
    Varn::Node* node = m_world->GetNode(Varn::Entity(m_entity));
    if (bounds.IsNull() || node == nullptr)
        return false;
    Varn::Math::Aabb<float> box;
    bounds.GetLocalAabb(box);
    if (box.IsEmpty())
        return false;
    const TreeVec3 at = node->UpdateAndGetDerivedPosition() + box.center;
    m_world->GetTreeOctree()->Remove(this);
    m_world->GetTreeOctree()->Insert(this, at);
    m_inOctree = true;
    return true;
}

void Tree::InstallProxyCallback(Varn::Entity entity)
{
    Varn::GraphicsProxyManager* proxies = m_world != nullptr ? m_world->GetGraphicsProxyManager() : nullptr;
    if (proxies == nullptr || !entity.IsValid())
        return;
    if (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(entity))
        proxy->SetSyncCallback([this](Varn::RenderableProxy& target) { SetProxyConstants(target); });
}

void Tree::SetTreeHeightConstant()
{
    Varn::GraphicsProxyManager* proxies = m_world != nullptr ? m_world->GetGraphicsProxyManager() : nullptr;
    if (proxies == nullptr)
        return;
    for (const Varn::Entity entity : {Varn::Entity(m_entity), m_rootEntity})
    {
        if (!entity.IsValid())
            continue;
        if (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(entity))
            proxy->SetShaderConstants(TreeConstants().treeHeight, &m_treeHeight, sizeof(float));
    }
}

void Tree::OnStart()
{
    m_treeHeight = GetHeight();
    m_tipVelocity.x = TreeRandom() * 0.1f - 0.05f;
    m_tipVelocity.y = TreeRandom() * 0.1f - 0.05f;
    m_tipDisplacement.x = TreeRandom() * 0.1f - 0.05f;
    m_tipDisplacement.y = TreeRandom() * 0.1f - 0.05f;
    const TreeDef* definition = GetTreeDef();
    const float frequency = definition != nullptr ? definition->m_spreadFireFrequency : 3.0f;
    m_spreadFireTimer = frequency != 0.0f ? TreeRandom() / frequency : 0.0f;
    InstallProxyCallback(Varn::Entity(m_entity));
    SetTreeHeightConstant();
    if (m_world != nullptr && m_world->GetPhysics() != nullptr)
        if (Varn::PhysicsObject* body = m_world->GetPhysics()->GetObject(m_entity))
            body->SetDominanceGroup(2);
    InsertIntoOctree();
    m_node = m_world != nullptr ? m_world->GetNode(Varn::Entity(m_entity)) : nullptr;
}

void Tree::OnRestore()
{
    m_treeHeight = GetHeight();
    InstallProxyCallback(Varn::Entity(m_entity));
    InstallProxyCallback(m_rootEntity);
    SetTreeHeightConstant();
    InsertIntoOctree();
    m_node = m_world != nullptr ? m_world->GetNode(Varn::Entity(m_entity)) : nullptr;
}

void Tree::OnEntityDestroyed()
{
    if (m_world != nullptr && m_world->GetTreeOctree() != nullptr)
        m_world->GetTreeOctree()->Remove(this);
    m_inOctree = false;
    // The stump may outlive the tree: its constants no longer come from here.
    Varn::GraphicsProxyManager* proxies = m_world != nullptr ? m_world->GetGraphicsProxyManager() : nullptr;
    if (proxies != nullptr && m_rootEntity.IsValid())
        if (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(m_rootEntity))
            proxy->SetSyncCallback(Varn::RenderableProxy::SyncCallback());
    m_node = nullptr;
}

// ---- Wind, shockwaves and contacts ----

void Tree::ApplyWind(const Wind* wind)
{
    if (wind == nullptr || m_node == nullptr)
        return;
    const TreeVec3 tip = m_node->GetDerivedPosition() + TREE_UP * m_treeHeight;
    const WindDef* definition = static_cast<const WindDef*>(wind->GetDefinition());
    const TreeVec3 force = definition != nullptr && definition->m_type == WindDef::TYPE_RADIAL
                               ? wind->ComputeRadialForce(tip)
                               : wind->ComputeDirectionalForce(tip);
    m_accumulatedForce += force;
    if (BehaviourManager* behaviours = TreeBehaviours(m_world))
        behaviours->AddActiveTree(this);
}

void Tree::OnWindEvent(uint32_t windEntity)
{
    BehaviourManager* behaviours = TreeBehaviours(m_world);
    if (behaviours == nullptr)
        return;
    ApplyWind(static_cast<const Wind*>(behaviours->FindBehaviour(windEntity, Varn::HashString("WindDef"))));
}

float Tree::DistanceToTrunk(const Varn::Math::Vector3<float>& point) const
{
    const TreeVec3 base = GetTreePosition();
    const TreeVec3 axis = m_node != nullptr ? m_node->GetDerivedOrientation() * TREE_UP : TREE_UP;
    const float t = std::min(std::max(TreeDot(point - base, axis), 0.0f), m_treeHeight);
    return (point - base - axis * t).Length();
}

void Tree::OnShockwave(const Varn::Math::Vector3<float>& position, float power, float radius)
{
    if (IsFallen())
        return;
    const TreeVec3 direction = NormalisedIfLong(GetTreePosition() - position);
    const float g = DistanceToTrunk(position);
    const TreeDef* definition = GetTreeDef();
    const float mass = definition != nullptr ? definition->m_fakeTipMass : 1.0f;
    // A radius of 0 reaches nothing rather than dividing by it.
    const float strength = radius > 0.0f ? power - power / radius * std::min(g, radius) : 0.0f;
    m_tipVelocity += direction * (strength / mass);
    EmitBirds();
    if (BehaviourManager* behaviours = TreeBehaviours(m_world))
        behaviours->AddActiveTree(this);
}

void Tree::OnContact(uint8_t, uint32_t otherEntity, uint8_t, const Varn::Math::Vector3<float>&,
                     const Varn::Math::Vector3<float>&, const Varn::Math::Vector3<float>&)
{
    if (IsFallen() || m_world == nullptr)
        return;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    if (!state)
        return;
    const MovementComp* movement = state->Get<MovementComp>(Varn::Entity(otherEntity));
    const Varn::NodeCullerComp* culler = state->Get<Varn::NodeCullerComp>(Varn::Entity(m_entity));
    if (movement == nullptr || culler == nullptr)
        return;
    const uint32_t destroyMask = movement->FindIgnore(MovementIgnore::KIND_DESTROY).m_typeMask;
    if ((destroyMask & culler->m_costTypes) == 0)
        return;
    const Varn::Node* other = m_world->GetNode(Varn::Entity(otherEntity));
    const TreeVec3 from = other != nullptr ? other->GetDerivedPosition() : TreeVec3(0, 0, 0);
    const TreeDef* definition = GetTreeDef();
    Fall(NormalisedIfLong(GetTreePosition() - from),
         definition != nullptr ? definition->m_fallingForce : 100.0f);
    EmitBirds();
}

// ---- The spring and the fall ----

void Tree::UpdateSpring(float dt)
{
    const TreeDef* definition = GetTreeDef();
    if (definition == nullptr)
        return;
    const TreeVec3 force = m_accumulatedForce;
    m_accumulatedForce = TreeVec3(0, 0, 0);
    if (m_tipDisplacement.Length() > definition->m_bendBreakThreshold)
        Fall(NormalisedIfLong(m_tipDisplacement),
             m_tipVelocity.Length() * definition->m_fakeTipMass * definition->m_fallImpulseScale +
                 definition->m_fallingForce);
    float k = definition->m_springConstant;
    float c = definition->m_dampingConstant;
    if ((m_treeFlags & FLAG_BURNED) != 0)
    {
        k *= definition->m_burnedSpringScaler;
        c *= definition->m_burnedSpringScaler;
    }
    else if ((m_treeFlags & FLAG_INFLUENCED) != 0)
    {
        k *= definition->m_influencedSpringScaler;
        c *= definition->m_influencedSpringScaler;
    }
    if (IsFallen())
    {
        const TreeVec3 up = m_node != nullptr ? m_node->GetDerivedOrientation() * TREE_UP : TREE_UP;
        const float angle =
            std::min(std::acos(std::min(std::max(TreeDot(up, TREE_UP), -1.0f), 1.0f)), TREE_HALF_PI);
        m_tipDisplacement = m_restDisplacement * (1.0f - angle / TREE_HALF_PI);
        return;
    }
    const TreeVec3 acceleration =
        (m_tipDisplacement * -k - m_tipVelocity * c + force) * (1.0f / definition->m_fakeTipMass);
    m_tipVelocity += acceleration * dt;
    m_tipDisplacement += m_tipVelocity * dt;
    m_restDisplacement = m_tipDisplacement;
    m_smoothedWindForce = 0.1f * force.Length() + 0.9f * m_smoothedWindForce;
}

void Tree::Fall(const Varn::Math::Vector3<float>& direction, float magnitude)
{
    Varn::Physics* physics = m_world != nullptr ? m_world->GetPhysics() : nullptr;
    if (physics == nullptr || (m_treeFlags & (FLAG_FALLEN | FLAG_DESTROYED)) != 0)
        return;
    if (physics->GetObject(m_entity) == nullptr)
    {
        // Such a tree only sways, however far it is bent.
        if (Varn::enable_logs)
            Varn::Log("Tree without a physics body does not fall", VARN_SOURCE, __LINE__);
        return;
    }
    const TreeDef* definition = GetTreeDef();
    const Varn::EntityBlueprint* blueprint = FindTreeBlueprint(*m_world, m_entity);
    const Varn::PhysicsDescComp* description =
        blueprint != nullptr ? blueprint->FindComponent<Varn::PhysicsDescComp>() : nullptr;
    if (description == nullptr || description->m_objects.empty())
    {
        // Blueprint data, not a program fault: logged, and the tree keeps
        // its static body and its flags.
        Varn::Log("pdComp->m_physicsObjectDescVec.size() > 0", "tarvik/gameplay/behaviour/Tree",
                  EMPTY_PHYSICS_REPORT_LINE);
        return;
    }
    const Varn::PhysicsObjectDesc objectDesc = description->m_objects.front();
    Varn::SharedPtr<Varn::PhysicsCompoundShape> compound = Varn::MakeShared<Varn::PhysicsCompoundShape>();
    for (const Varn::SharedPtr<Varn::PhysicsShape>& shape : objectDesc.m_shapes)
        if (shape != nullptr)
            compound->m_shapes.push_back(shape);
    Varn::Node* node = m_world->GetNode(Varn::Entity(m_entity));
    const Varn::Math::Transform transform =
        node != nullptr ? node->UpdateAndGetDerivedTransform() : Varn::Math::Transform();

    physics->LockWrite();
    physics->DestroyObjects(m_entity);
    Varn::PhysicsObject* body =
        physics->CreateObject(m_entity, compound, objectDesc.m_groupId, Varn::PhysicsObject::CREATE_DYNAMIC,
                              Varn::Physics::MaterialIdFromName(Varn::UtfString("tree")), transform.position,
                              transform.orientation, TreeVec3(1, 1, 1), objectDesc.m_entGroupId);
    if (body != nullptr)
    {
        body->SetMass(definition != nullptr ? definition->m_fallingMass : 100.0f);
        TreeVec3 inertia = body->GetInertia();
        inertia.z *= 10.0f;
        body->SetInertia(inertia);
    }
    physics->UnlockWrite();

    m_fallPush = direction * magnitude * FALL_PUSH_SCALE;
    m_fallPushTime = 0.0f;
    if (Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager())
    {
        proxies->DestroyEntityProxies(Varn::Entity(m_entity));
        if (definition != nullptr && !definition->m_trunkMesh.IsEmpty())
            proxies->CreateMeshProxy(Varn::Entity(m_entity), definition->m_trunkMesh);
        InstallProxyCallback(Varn::Entity(m_entity));
    }
    CreateRoot(transform);
    m_treeFlags |= FLAG_FALLEN;
    if (BehaviourManager* behaviours = TreeBehaviours(m_world))
        behaviours->AddFallenTree(this);
    SetMaterial(GetMaterialByState());
    SetTreeHeightConstant();
    if (definition != nullptr)
        SpawnTreeEffect(m_world, Varn::Entity(m_entity), definition->m_fallTreeEffect);
    PostNavMeshRelease();
    if (Varn::enable_logs)
        Varn::Log(("Tree " + std::to_string(m_entity) + " falls").c_str(), VARN_SOURCE, __LINE__);
}

void Tree::PostNavMeshRelease()
{
    if (m_world != nullptr)
        m_world->Post(Varn::GetTypeId<NodeCullerSystem>(),
                      Varn::IntrusivePtr<Varn::Cms::Message>(new ManualNavMeshReleaseMsg(m_entity)));
}

void Tree::PushFallen(float dt)
{
    if (!IsFallen() || m_fallPushTime > FALL_PUSH_SECONDS || m_world == nullptr ||
        m_world->GetPhysics() == nullptr)
        return;
    Varn::PhysicsObject* body = m_world->GetPhysics()->GetObject(m_entity);
    if (body == nullptr)
        return;
    const Varn::Math::Aabb<float> box = body->GetWorldBounds();
    const TreeVec3 point = GetTreePosition() + TREE_UP * std::fabs(box.GetMax().z - box.GetMin().z);
    body->AddForceAtPosition(point, m_fallPush * m_fallPushTime * dt, Varn::FORCE_MODE_IMPULSE);
    m_fallPushTime += dt;
}

// ---- Fire and influence ----

void Tree::OnDamageEvent(float, Varn::IdString type, int32_t)
{
    static const Varn::IdString FIRE("fire");
    static const Varn::IdString FIRE_PROBABLE("fire_probable");
    static const Varn::IdString WRECK_EXPLOSION("wreck_explosion");
    if (type == FIRE)
        Ignite(1.0f);
    else if (type == FIRE_PROBABLE || type == WRECK_EXPLOSION)
    {
        float probability = 0.2f;
        if (const Varn::Config* config = Varn::Config::Instance())
            config->GetValue<float>("tree_fire_probability", probability, 0.2f);
        Ignite(probability);
    }
}

void Tree::Ignite(float probability)
{
    const float r = TreeRandom();
    if (!(probability > r) || (m_treeFlags & (FLAG_INFLUENCED | FLAG_BURNED | FLAG_BURNING)) != 0)
        return;
    const TreeDef* definition = GetTreeDef();
    if (definition == nullptr)
        return;
    if (m_world != nullptr)
    {
        const Varn::EntityBlueprint* blueprint = FindTreeBlueprint(*m_world, m_entity);
        const EffectDescComp* effects =
            blueprint != nullptr ? blueprint->FindComponent<EffectDescComp>() : nullptr;
        if (effects != nullptr)
        {
            static const Varn::IdString FIRE("fire");
            for (const EffectDesc& effect : effects->m_effects)
            {
                if (effect.m_group != FIRE)
                    continue;
                Varn::Math::Transform at;
                at.position = GetLocalBoundsCentre();
                const RandomEffect picked = effect.PickRandom();
                if (EffectManager* manager = m_world->GetEffectManager())
                {
                    Varn::Entity made;
                    manager->CreateEffect(made, Varn::Entity(m_entity), picked.m_blueprint, Varn::IdString(),
                                          Varn::IdString(), at, 0);
                }
                break;
            }
        }
    }
    m_treeFlags = static_cast<uint16_t>((m_treeFlags & ~FLAG_BURNED) | FLAG_BURNING);
    if (Varn::enable_logs)
        Varn::Log(("Tree " + std::to_string(m_entity) + " catches fire").c_str(), VARN_SOURCE, __LINE__);
    m_burnTimer = definition->m_burningTime;
    m_glowTimer = definition->m_burningTime;
    m_changeMeshTimer = definition->m_burnedMeshChangeDelay;
    SetMaterial(definition->m_dissolveBurnedMaterial);
    if (BehaviourManager* behaviours = TreeBehaviours(m_world))
    {
        behaviours->AddChangingMeshTree(this);
        behaviours->AddBurningTree(this);
    }
}

void Tree::UpdateFire(float dt)
{
    const TreeDef* definition = GetTreeDef();
    if (definition == nullptr)
        return;
    if ((m_treeFlags & FLAG_BURNING) != 0)
    {
        if (m_burnTimer <= 0.0f)
            m_treeFlags = static_cast<uint16_t>((m_treeFlags & ~FLAG_BURNING) | FLAG_BURNED);
        // A frequency of 0 never spreads (the period would be endless).
        if (definition->m_spreadFireFrequency > 0.0f)
        {
            const float period = 1.0f / definition->m_spreadFireFrequency;
            int32_t spreads = 0;
            while (m_spreadFireTimer > period && spreads < MAX_FIRE_SPREADS_PER_STEP)
            {
                SpreadFire();
                m_spreadFireTimer -= period;
                ++spreads;
            }
            if (m_spreadFireTimer > period)
                m_spreadFireTimer = 0.0f;
        }
        m_burnTimer -= dt;
        m_spreadFireTimer += dt;
    }
    else if ((m_treeFlags & FLAG_BURNED) != 0 && m_glowTimer >= 0.0f)
        m_glowTimer -= dt;
}

void Tree::SpreadFire()
{
    const TreeDef* definition = GetTreeDef();
    if (BehaviourManager* behaviours = TreeBehaviours(m_world))
        behaviours->SpreadFire(GetTreePosition(),
                               definition != nullptr ? definition->m_spreadFireRadius : 3.0f);
}

void Tree::OnSpreadFireEvent()
{
    const TreeDef* definition = GetTreeDef();
    Ignite(definition != nullptr ? definition->m_receiveFireProbability : 0.1f);
}

void Tree::OnInfluenceEvent(const Varn::Math::Vector3<float>&, bool added)
{
    if ((m_treeFlags & FLAG_ROOT_REMOVED) != 0)
        return;
    if (added)
    {
        StartInfluence();
        return;
    }
    if ((m_treeFlags & FLAG_INFLUENCED) != 0)
        m_treeFlags |= FLAG_BURNED;
    m_treeFlags = static_cast<uint16_t>(m_treeFlags & ~FLAG_INFLUENCED);
    SetMaterial(GetMaterialByState());
}

void Tree::StartInfluence()
{
    const TreeDef* definition = GetTreeDef();
    DissolveRoot();
    m_treeFlags |= FLAG_INFLUENCED;
    m_changeMeshTimer = definition != nullptr ? definition->m_influencedMeshChangeDelay : 0.0f;
    if (BehaviourManager* behaviours = TreeBehaviours(m_world))
        behaviours->AddChangingMeshTree(this);
    if (definition != nullptr)
        SetMaterial(definition->m_dissolveInfluencedMaterial);
}

void Tree::UpdateMeshChange(float dt)
{
    if (m_changeMeshTimer > 0.0f)
    {
        m_changeMeshTimer -= dt;
        if (m_changeMeshTimer < 0.0f)
            RefreshMaterial();
    }
}

Varn::IdString Tree::GetMaterialByState() const
{
    const TreeDef* definition = GetTreeDef();
    if (definition == nullptr)
        return Varn::IdString();
    Varn::IdString material = definition->m_material;
    if ((m_treeFlags & FLAG_BURNED) != 0)
        material = definition->m_burnedMaterial;
    else if ((m_treeFlags & FLAG_BURNING) != 0 && m_changeMeshTimer <= 0.0f)
        material = definition->m_burnedMaterial;
    if ((m_treeFlags & FLAG_INFLUENCED) != 0)
        material = definition->m_influencedMaterial;
    return material;
}

void Tree::RefreshMaterial()
{
    SetMaterial(GetMaterialByState());
}

void Tree::SetMaterial(Varn::IdString material)
{
    Varn::GraphicsProxyManager* proxies = m_world != nullptr ? m_world->GetGraphicsProxyManager() : nullptr;
    if (proxies == nullptr)
        return;
    for (const Varn::Entity entity : {Varn::Entity(m_entity), m_rootEntity})
    {
        if (!entity.IsValid())
            continue;
        if (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(entity))
            proxy->SetMaterialParam(Varn::RenderableProxy::MATERIAL_PARAM, material);
    }
}

void Tree::EmitBirds()
{
    const TreeDef* definition = GetTreeDef();
    const float r = TreeRandom();
    if (definition == nullptr || !(definition->m_birdEmissionProbability > r) ||
        (m_treeFlags & (FLAG_BURNED | FLAG_INFLUENCED | FLAG_FALLEN)) != 0)
        return;
    SpawnTreeEffect(m_world, Varn::Entity(m_entity), definition->m_birdEffect);
}

// ---- Destruction and the stump ----

void Tree::OnDestroyEvent(Varn::IdString kind)
{
    if ((m_treeFlags & FLAG_DESTROYED) != 0 || m_world == nullptr)
        return;
    const char* variant = "default";
    if ((m_treeFlags & FLAG_INFLUENCED) != 0)
        variant = "influenced";
    else if ((m_treeFlags & FLAG_BURNED) != 0)
        variant = "burned";
    if (Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager())
        proxies->DestroyEntityProxies(Varn::Entity(m_entity));
    if (Varn::EventManager* events = m_world->GetEventManager())
    {
        static const Varn::IdString GRAVITY("gravity");
        const DestroyRequestRecord request{m_entity, Varn::IdString(variant).GetValue(),
                                           kind == GRAVITY ? 0u : 2u};
        void* out = events->BeginWrite(DestroyRequestRecord::CHANNEL, sizeof(request));
        if (out != nullptr)
            std::memcpy(out, &request, sizeof(request));
        events->EndWrite(DestroyRequestRecord::CHANNEL);
    }
    PostNavMeshRelease();
    Varn::Node* node = m_world->GetNode(Varn::Entity(m_entity));
    const Varn::Math::Transform transform =
        node != nullptr ? node->UpdateAndGetDerivedTransform() : Varn::Math::Transform();
    if (Varn::Physics* physics = m_world->GetPhysics())
    {
        physics->LockWrite();
        physics->DestroyObjects(m_entity);
        physics->UnlockWrite();
    }
    CreateRoot(transform);
    m_treeFlags |= FLAG_DESTROYED;
    SetMaterial(GetMaterialByState());
    if (Varn::enable_logs)
    {
        const char* how = kind.GetString();
        Varn::Log(("Tree " + std::to_string(m_entity) + " is cut down (" + (how != nullptr ? how : "?") + ")").c_str(),
                  VARN_SOURCE, __LINE__);
    }
}

bool Tree::CreateRoot(const Varn::Math::Transform& transform)
{
    if ((m_treeFlags & (FLAG_FALLEN | FLAG_DESTROYED)) != 0 || m_rootMade || m_world == nullptr)
        return false;
    const TreeDef* definition = GetTreeDef();
    const Varn::Entity root = m_world->CreateRootNodeEntity(transform);
    if (!root.IsValid())
        return false;
    if (Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager())
    {
        if (definition != nullptr && !definition->m_rootMesh.IsEmpty())
        {
            proxies->CreateMeshProxy(root, definition->m_rootMesh);
            if (Varn::BoundsManager* bounds = proxies->GetBoundsManager())
                bounds->CreateBoundsFromMesh(definition->m_rootMesh, root);
        }
    }
    m_rootEntity = root;
    m_rootMade = true;
    InstallProxyCallback(root);
    return true;
}

void Tree::DissolveRoot()
{
    if (!m_rootEntity.IsValid())
        return;
    if (m_world != nullptr)
        if (WorldFxManager* fx = m_world->GetWorldFxManager())
            fx->StartDamageHighlight(m_rootEntity.id, 1.0f,
                                     Varn::Math::Vector4<float>(0.0f, 2.5f, 10.0f, 6.0f));
    m_rootEntity = Varn::Entity();
}

void Tree::RemoveRoot()
{
    if ((m_treeFlags & FLAG_ROOT_REMOVED) != 0)
        return;
    DissolveRoot();
    m_treeFlags |= FLAG_ROOT_REMOVED;
}

void Tree::SetProxyConstants(Varn::RenderableProxy& proxy) const
{
    const TreeDef* definition = GetTreeDef();
    const Varn::Math::Quaternion<float> orientation =
        m_node != nullptr ? m_node->GetDerivedOrientation() : Varn::Math::Quaternion<float>();
    const TreeVec3 local = orientation.Conjugate() * m_tipDisplacement;
    const float tip[4] = {local.x, local.y, local.z, m_smoothedWindForce};
    proxy.SetShaderConstants(TreeConstants().tipDisplacement, tip, sizeof(tip));
    if (definition == nullptr)
        return;
    // Always written: a renderable without its own "cGlowFactor" is drawn
    // with the effects' neutral 1, which on a tree is embers at full glow.
    float glow = 0.0f;
    if ((m_treeFlags & FLAG_BURNED) != 0 && m_glowTimer >= 0.0f && definition->m_burningTime != 0.0f)
        glow = std::min(std::max(m_glowTimer / definition->m_burningTime, 0.0f), 1.0f);
    proxy.SetShaderConstants(TreeConstants().glowFactor, &glow, sizeof(float));
    if (m_changeMeshTimer > 0.0f)
    {
        float amount = 1.0f;
        float delay = 0.0f;
        if ((m_treeFlags & FLAG_INFLUENCED) != 0)
            delay = definition->m_influencedMeshChangeDelay;
        else if ((m_treeFlags & FLAG_BURNING) != 0)
            delay = definition->m_burnedMeshChangeDelay;
        if ((m_treeFlags & (FLAG_INFLUENCED | FLAG_BURNING)) != 0)
            amount = delay != 0.0f ? std::min(std::max(1.0f - m_changeMeshTimer / delay, 0.0f), 1.0f) : 1.0f;
        proxy.SetShaderConstants(TreeConstants().dissolveAmount, &amount, sizeof(float));
    }
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::TreeDef>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::TreeDef, Tarvik::BehaviourDef>();
    type->AddField("fake_tip_mass", &Tarvik::TreeDef::m_fakeTipMass);
    type->AddField("spring_constant", &Tarvik::TreeDef::m_springConstant);
    type->AddField("damping_constant", &Tarvik::TreeDef::m_dampingConstant);
    type->AddField("falling_force", &Tarvik::TreeDef::m_fallingForce);
    type->AddField("falling_mass", &Tarvik::TreeDef::m_fallingMass);
    type->AddField("fall_impulse_scale", &Tarvik::TreeDef::m_fallImpulseScale);
    type->AddField("bend_break_threshold", &Tarvik::TreeDef::m_bendBreakThreshold);
    type->AddField("mesh_prefix", &Tarvik::TreeDef::m_meshPrefix);
    type->AddField("material_prefix", &Tarvik::TreeDef::m_materialPrefix);
    type->AddField("burned_mesh_change_delay", &Tarvik::TreeDef::m_burnedMeshChangeDelay);
    type->AddField("influenced_mesh_change_delay", &Tarvik::TreeDef::m_influencedMeshChangeDelay);
    type->AddField("bird_effect", &Tarvik::TreeDef::m_birdEffect);
    type->AddField("fall_tree_effect", &Tarvik::TreeDef::m_fallTreeEffect);
    type->AddField("bird_emission_probability", &Tarvik::TreeDef::m_birdEmissionProbability);
    type->AddField("influenced_spring_scaler", &Tarvik::TreeDef::m_influencedSpringScaler);
    type->AddField("burned_spring_scaler", &Tarvik::TreeDef::m_burnedSpringScaler);
    type->AddField("spread_fire_frequency", &Tarvik::TreeDef::m_spreadFireFrequency).m_function =
        &Tarvik::SerializeSpreadFireFrequency;
    type->AddField("spread_fire_radius", &Tarvik::TreeDef::m_spreadFireRadius);
    type->AddField("receive_fire_probability", &Tarvik::TreeDef::m_receiveFireProbability);
    type->AddField("burning_time", &Tarvik::TreeDef::m_burningTime);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::Tree>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::Tree, Tarvik::TarvikBehaviour>();
    type->AddField("tip_displacement", &Tarvik::Tree::m_tipDisplacement);
    type->AddField("tip_velocity", &Tarvik::Tree::m_tipVelocity);
    type->AddField("root_entity", &Tarvik::Tree::m_rootEntity);
    type->AddField("tree_flags", &Tarvik::Tree::m_treeFlags);
    type->AddField("smoothed_wind_force", &Tarvik::Tree::m_smoothedWindForce);
    type->AddField("change_mesh_timer", &Tarvik::Tree::m_changeMeshTimer);
    type->AddField("burn_timer", &Tarvik::Tree::m_burnTimer);
    type->AddField("spread_fire_timer", &Tarvik::Tree::m_spreadFireTimer);
    type->UpdateCompoundFlag();
}

void RegisterTreeTypes()
{
    TypeRegistry::RegisterFields<Tarvik::TreeDef>();
    TypeRegistry::RegisterFields<Tarvik::Tree>();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterTreeTypes)
