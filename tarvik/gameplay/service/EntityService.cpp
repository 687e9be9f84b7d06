// The entity service object and the ends of an entity's normal life: wrecks,
// destroy requests, removals and dissolves.
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/service/EntityServiceSupport.h"
#include "tarvik/gameplay/WeaponManager.h"

#include "tarvik/gameplay/DebrisManager.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/Chunk.h"
#include "tarvik/gameplay/behaviour/Tree.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/MissionMsgs.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/service/DamageService.h"
#include "tarvik/gameplay/system/EntitySystem.h"
#include "varn/IdString.h"
#include "varn/entity/ComponentRegistry.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/TempEntityList.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/math/Random.h"
#include "varn/math/Sphere.h"
#include "varn/math/Vector.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/serialization/TextSplit.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <limits>

namespace Tarvik
{
using namespace EntityServiceSupport;

namespace
{
// The glow of a dissolving entity's edge.
const Varn::Math::Vector4<float> ENTITY_DISSOLVE_COLOUR(0.0f, 2.5f, 10.0f, 6.0f);

// The mass and material of a shot-down unit falling as a wreck.
constexpr float FALLING_WRECK_MASS = 400.0f;

void WriteWreckRequest(World& world, unsigned entity, const Varn::Math::Vector3<float>& velocity, uint8_t flags,
                       float mass, const char* material)
{
    Varn::EventManager* events = world.GetEventManager();
    if (events == nullptr)
        return;
    void* memory = events->BeginWrite(WreckRequestRecord::CHANNEL, sizeof(WreckRequestRecord));
    WreckRequestRecord record{};
    record.entity = entity;
    record.velocity[0] = velocity.x;
    record.velocity[1] = velocity.y;
    record.velocity[2] = velocity.z;
    record.flags = flags;
    record.mass = mass;
    record.material = Varn::IdString(material).GetValue();
    if (memory != nullptr)
        std::memcpy(memory, &record, sizeof(record));
    events->EndWrite(WreckRequestRecord::CHANNEL);
}

// Every physics object of the entity, in chain order.
template <class F>
void ForEachPhysicsObject(World& world, unsigned entity, F&& function)
{
    Varn::Physics* physics = world.GetPhysics();
    for (Varn::PhysicsObject* object = physics != nullptr ? physics->GetObject(entity) : nullptr; object != nullptr;
         object = object->next)
        function(*object);
}

// The wreck's physics objects join the group and push others aside.
void MakeWreckBodies(World& world, unsigned entity, const Varn::UtfString& group)
{
    const uint8_t id = Varn::Physics::GetGroupId(group);
    ForEachPhysicsObject(world, entity,
                         [id](Varn::PhysicsObject& object)
                         {
                             object.SetGroupId(id);
                             object.SetDominanceGroup(1);
                         });
}

// The script a wreck of the blueprint runs: its script path up to the first
// "." and "_wreck.lua".
Varn::UtfString WreckScriptOf(const LuaDescComp& desc)
{
    const char* path = desc.m_script.GetString();
    const Varn::Vector<Varn::UtfString> pieces = Varn::detail::SplitText(Varn::UtfString(path != nullptr ? path : ""), '.');
    Varn::UtfString script = pieces.empty() ? Varn::UtfString() : pieces.front();
    script += "_wreck.lua";
    return script;
}

void StartWreckScript(World& world, unsigned entity, const Varn::UtfString& script,
                      const Varn::UtfString& damageType, float damageValue)
{
    LuaManager* lua = world.GetLuaManager();
    if (lua == nullptr)
        return;
    LuaDescComp desc;
    desc.m_script = Varn::IdString(script);
    desc.SetText(Varn::UtfString("damage_type"), damageType);
    desc.SetNumber(Varn::UtfString("damage_value"), damageValue);
    lua->AddEntityFromDesc(entity, desc);
}

uint64_t SingleTypeMask(const char* name)
{
    return TypeMaskOf(Varn::UtfString(name));
}

MissionFlow* FlowOf(World& world)
{
    MissionService* missions = world.GetMissionService();
    Mission* mission = missions != nullptr ? missions->GetMission() : nullptr;
    return mission != nullptr ? &mission->GetMissionFlow() : nullptr;
}
} // namespace

uint64_t EntityServiceSupport::TypeMaskOf(const Varn::UtfString& text)
{
    uint64_t mask = 0;
    for (const Varn::UtfString& name : Varn::detail::SplitText(text, '|'))
        mask |= TypeIds::GetMask(name);
    return mask;
}

EntityService::EntityService(World* world) : RoutedWorldService(world)
{
    RegisterHandler(Varn::GetTypeId<RequestDestroyPatternMsg>(),
                      [this](Varn::Cms::Message& message)
                      {
                          const auto& request = static_cast<RequestDestroyPatternMsg&>(message);
                          WriteDestroyRequest(request.m_entity, request.m_pattern, DestroyRequestRecord::EFFECTS);
                      });
    AddMessageHandler(Varn::GetTypeId<DissolveEntityMsg>(), &EntityService::OnDissolveEntity);
    RegisterHandler(Varn::GetTypeId<DissolveEntitiesInRadiusMsg>(),
                      [this](Varn::Cms::Message& message)
                      {
                          const auto& dissolve = static_cast<DissolveEntitiesInRadiusMsg&>(message);
                          // Messages come from game code; a radius that is no
                          // length dissolves nothing rather than raising.
                          if (std::isfinite(dissolve.m_radius) && dissolve.m_radius >= 0.0f)
                              DissolveEntitiesInRadius(dissolve.m_centre.id, dissolve.m_radius);
                      });
    // The type index of every registered component type, by its name's hash.
    for (uint32_t slot = 0; slot < Varn::ComponentRegistry::CAPACITY; ++slot)
    {
        const uint32_t typeId = Varn::ComponentRegistry::GetTypeId(slot);
        if (typeId == 0)
            continue;
        auto found = std::find_if(m_componentSlots.begin(), m_componentSlots.end(),
                                  [typeId](const std::pair<uint32_t, uint32_t>& e) { return e.first == typeId; });
        if (found != m_componentSlots.end())
            found->second = slot;
        else
            m_componentSlots.push_back(std::make_pair(typeId, slot));
    }
    std::sort(m_componentSlots.begin(), m_componentSlots.end());
}

int32_t EntityService::FindComponentIndex(uint32_t nameHash) const
{
    const auto found = std::lower_bound(m_componentSlots.begin(), m_componentSlots.end(),
                                        std::make_pair(nameHash, uint32_t(0)));
    return found != m_componentSlots.end() && found->first == nameHash ? static_cast<int32_t>(found->second) : -1;
}

void EntityService::OnDissolveEntity(DissolveEntityMsg& message)
{
    DissolveOne(message.m_entity, message.m_time, message.m_flag);
}

void EntityService::WriteDestroyRequest(unsigned entity, uint32_t key, uint32_t flags)
{
    World* world = LivingWorld(GetWorld(), entity);
    Varn::EventManager* events = world != nullptr ? world->GetEventManager() : nullptr;
    if (events == nullptr)
        return;
    void* memory = events->BeginWrite(DestroyRequestRecord::CHANNEL, sizeof(DestroyRequestRecord));
    const DestroyRequestRecord record{entity, key, flags};
    if (memory != nullptr)
        std::memcpy(memory, &record, sizeof(record));
    events->EndWrite(DestroyRequestRecord::CHANNEL);
}

void EntityService::DissolveEntity(unsigned entity, float time, bool flag)
{
    Record("DissolveEntity(unsigned, float, bool)", entity, time, flag);
    DissolveOne(entity, time, flag);
}

void EntityService::DissolveOne(unsigned entity, float time, bool flag)
{
    World* world = LivingWorld(GetWorld(), entity);
    WorldFxManager* fx = world != nullptr ? world->GetWorldFxManager() : nullptr;
    if (fx == nullptr)
        return;
    // A dissolve that never ends would keep the entity for good.
    if (!std::isfinite(time) || time < 0.0f)
    {
        Report("EntityService::DissolveEntity: the time of entity " + std::to_string(entity) +
                   " is not a number of seconds; it does not dissolve",
               __LINE__);
        return;
    }
    if (BehaviourManager* behaviours = world->GetBehaviourManager())
    {
        static const uint32_t TREE_DEF = Varn::HashString("TreeDef");
        if (Tree* tree = dynamic_cast<Tree*>(behaviours->FindBehaviour(entity, TREE_DEF)))
            if (tree->IsFallen())
                tree->RemoveRoot();
    }
    fx->StartDissolve(entity, time, flag, ENTITY_DISSOLVE_COLOUR);
}

void EntityService::DissolveEntitiesInRadius(unsigned entity, float value)
{
    Record("DissolveEntitiesInRadius(unsigned, float)", entity, value);
    RequireNotNegative("DissolveEntitiesInRadius", "the radius", value);
    World* world = GetWorld();
    Varn::Node* centreNode = NodeOf(world, entity);
    Varn::EntityOctree* octree = centreNode != nullptr ? world->GetEntityOctree() : nullptr;
    const Varn::IntrusivePtr<Varn::EntitiesState> state =
        octree != nullptr ? world->GetEntitiesState() : Varn::IntrusivePtr<Varn::EntitiesState>();
    if (!state)
        return;
    const Varn::Math::Vector3<float> centre = centreNode->GetPosition();
    Varn::Math::Sphere<float> sphere;
    sphere.r = value;
    sphere.center = centre;
    Varn::Vector<Varn::Entity>& found = Varn::TempEntityList::Acquire();
    found.clear();
    octree->QuerySphere(found, sphere);
    // Units, towers, players and the core have a team and never dissolve
    // here, nor do decals.
    Varn::Vector<Varn::Entity> kept;
    const uint64_t excluded = Varn::Component<DecalDescComp>::s_type.mask | Varn::Component<DecalComp>::s_type.mask |
                              Varn::Component<TeamComp>::s_type.mask;
    state->FilterEntities(kept, found, 0, excluded);
    Varn::TempEntityList::Release();

    static const uint32_t TREE_DEF = Varn::HashString("TreeDef");
    const uint8_t road = Varn::Physics::GetGroupId(Varn::UtfString("road"));
    const uint8_t ground = Varn::Physics::GetGroupId(Varn::UtfString("world"));
    const uint8_t water = Varn::Physics::GetGroupId(Varn::UtfString("water"));
    uint8_t blocker = 0;
    const bool hasBlocker = Varn::Physics::FindGroupId(Varn::UtfString("world_blocker"), blocker);
    BehaviourManager* behaviours = world->GetBehaviourManager();
    DebrisManager* debris = world->GetDebrisManager();
    EffectManager* effects = world->GetEffectManager();
    Varn::Physics* physics = world->GetPhysics();
    for (const Varn::Entity piece : kept)
    {
        if (piece.id == entity)
            continue;
        Varn::Node* node = NodeOf(world, piece.id);
        if (node == nullptr || (node->GetDerivedPosition() - centre).Length() > value)
            continue;
        if (Tree* tree = behaviours != nullptr ? dynamic_cast<Tree*>(behaviours->FindBehaviour(piece.id, TREE_DEF))
                                               : nullptr)
        {
            // A standing tree is cut down by its own destruction.
            if (!tree->IsFallen())
            {
                tree->OnDestroyEvent(Varn::IdString("default"));
                continue;
            }
            tree->DissolveRoot();
        }
        if (Varn::PhysicsObject* object = physics != nullptr ? physics->GetObject(piece.id) : nullptr)
        {
            const uint8_t group = object->GetGroupId();
            if (group != road && group != ground && group != water)
            {
                const float time = 2.0f + 0.6f * Varn::Math::RandomUnitFloat(Varn::Random::GetEngine()) - 0.3f;
                DissolveOne(piece.id, time, false);
                if (hasBlocker && group == blocker)
                    physics->DestroyObject(object);
            }
            if (debris != nullptr)
            {
                debris->RemoveOrdinaryPart(piece.id);
                debris->RemovePart(piece.id);
            }
            if (effects != nullptr)
                effects->RemoveEntityEffects(piece);
        }
        else if (effects != nullptr)
        {
            const bool isEffect = effects->FindParent(piece).IsValid();
            effects->RemoveEntityEffects(piece);
            if (isEffect)
                world->DestroyEntity(piece);
        }
    }
}

void EntityService::DestroyEntity(unsigned entity)
{
    Record("DestroyEntity(unsigned)", entity);
    WriteDestroyRequest(entity, Varn::IdString("default").GetValue(),
                        DestroyRequestRecord::EFFECTS | DestroyRequestRecord::REMOVE);
}

void EntityService::DestroyEntity(unsigned entity, bool flag)
{
    Record("DestroyEntity(unsigned, bool)", entity, flag);
    WriteDestroyRequest(entity, Varn::IdString("default").GetValue(),
                        DestroyRequestRecord::EFFECTS | (flag ? DestroyRequestRecord::REMOVE : 0u));
}

void EntityService::DestroyEntity(unsigned entity, const Varn::UtfString& name, bool flag)
{
    Record("DestroyEntity(unsigned, const UtfString&, bool)", entity, name, flag);
    WriteDestroyRequest(entity, Varn::IdString(name).GetValue(),
                        DestroyRequestRecord::EFFECTS | (flag ? DestroyRequestRecord::REMOVE : 0u));
}

void EntityService::RequestDestroyPattern(unsigned entity, const Varn::UtfString& name)
{
    Record("RequestDestroyPattern(unsigned, const UtfString&)", entity, name);
    WriteDestroyRequest(entity, Varn::IdString(name).GetValue(), DestroyRequestRecord::EFFECTS);
}

void EntityService::RequestDestroyPattern(unsigned entity, const Varn::UtfString& name, float value)
{
    Record("RequestDestroyPattern(unsigned, const UtfString&, float)", entity, name, value);
    RequireNotNegative("RequestDestroyPattern", "the delay", value);
    if (LivingWorld(GetWorld(), entity) == nullptr)
        return;
    Post(GetId(),
         Varn::IntrusivePtr<Varn::Cms::Message>(new RequestDestroyPatternMsg(entity, Varn::IdString(name).GetValue())),
         value);
}

void EntityService::RemoveEntity(unsigned entity)
{
    Record("RemoveEntity(unsigned)", entity);
    if (LivingWorld(GetWorld(), entity) != nullptr)
        Post(Varn::GetTypeId<EntitySystem>(), Varn::IntrusivePtr<Varn::Cms::Message>(new RemoveEntityMsg(entity)));
}

void EntityService::RemoveEntity(unsigned entity, float value)
{
    Record("RemoveEntity(unsigned, float)", entity, value);
    RequireNotNegative("RemoveEntity", "the delay", value);
    if (LivingWorld(GetWorld(), entity) != nullptr)
        Post(Varn::GetTypeId<EntitySystem>(), Varn::IntrusivePtr<Varn::Cms::Message>(new RemoveEntityMsg(entity)),
             value);
}

void EntityService::RemoveSeparationRegion(unsigned entity)
{
    Record("RemoveSeparationRegion(unsigned)", entity);
    if (LivingWorld(GetWorld(), entity) != nullptr)
        Post(Varn::GetTypeId<Varn::Cms::Node>(),
             Varn::IntrusivePtr<Varn::Cms::Message>(new RemoveSeparationRegionMsg(entity)));
}

void EntityService::ResetPathPlanner()
{
    Record("ResetPathPlanner()");
    if (GetWorld() != nullptr)
        Send(Varn::GetTypeId<Varn::Cms::Node>(), Varn::IntrusivePtr<Varn::Cms::Message>(new ResetOnIntermissonMsg()));
}

void EntityService::ActivateWreck(unsigned entity, const Varn::UtfString& name1, const Varn::UtfString& name2,
                                  float value)
{
    Record("ActivateWreck(unsigned, const UtfString&, const UtfString&, float)", entity, name1, name2, value);
    RequireFinite("ActivateWreck", "the damage value", value);
    ActivateWreckIn(entity, name1, name2, value, Varn::UtfString("wreck"));
}

void EntityService::ActivateWreck(unsigned entity, const Varn::UtfString& name, float value)
{
    Record("ActivateWreck(unsigned, const UtfString&, float)", entity, name, value);
    RequireFinite("ActivateWreck", "the damage value", value);
    ActivateWreckIn(entity, name, Varn::UtfString(), value, Varn::UtfString("wreck"));
}

void EntityService::ActivateWreck(unsigned entity, const Varn::UtfString& name1, const Varn::UtfString& name2,
                                  float value, const Varn::UtfString& name3)
{
    Record("ActivateWreck(unsigned, const UtfString&, const UtfString&, float, const UtfString&)", entity, name1,
           name2, value, name3);
    RequireFinite("ActivateWreck", "the damage value", value);
    ActivateWreckIn(entity, name1, name2, value, name3);
}

void EntityService::ActivateWreckIn(unsigned entity, const Varn::UtfString& damageType,
                                    const Varn::UtfString& scriptPath, float damageValue,
                                    const Varn::UtfString& collisionGroup)
{
    World* world = GetWorld();
    const Varn::BlueprintComp* blueprintComp = ComponentOf<Varn::BlueprintComp>(world, entity);
    if (blueprintComp == nullptr)
        return;
    const Varn::UtfString blueprintName = blueprintComp->m_blueprint;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    const Varn::Entity id(entity);

    // The entity leaves its live roles.
    if (HudManager* hud = world->GetHudManager())
        hud->ForgetEntity(entity);
    if (LuaManager* lua = world->GetLuaManager())
        lua->RemoveEntity(entity);
    state->RemoveComponent(id, Varn::Component<AIComp>::s_type.index);
    if (WeaponManager* weapons = world->GetWeaponManager())
        weapons->RemoveEntityWeapons(entity);
    if (TurretManager* turrets = world->GetTurretManager())
        turrets->RemoveTurrets(entity);
    if (HealthManager* health = world->GetHealthManager())
        health->Unregister(entity);
    if (BehaviourManager* behaviours = world->GetBehaviourManager())
        behaviours->RemoveBehaviours(entity);
    Send(Varn::GetTypeId<Varn::Cms::Node>(),
         Varn::IntrusivePtr<Varn::Cms::Message>(new FindAndRemoveUnitFromPathMsg(entity)));
    if (MissionFlow* flow = FlowOf(*world))
        flow->RemoveUnitFromWave(id);
    state->RemoveComponent(id, Varn::Component<TeamComp>::s_type.index);

    // How far off screen a wreck may still be seen.
    TypeComp* type = state->GetOrAdd<TypeComp>(id);
    float radius = 5.0f;
    if (type != nullptr)
    {
        if ((type->m_types & SingleTypeMask("air_unit")) != 0)
            radius = 30.0f;
        else if ((type->m_types & SingleTypeMask("ground_unit")) != 0)
            radius = 10.0f;
        type->m_types = SingleTypeMask("wreck");
    }
    Varn::Node* node = NodeOf(world, entity);
    Varn::GraphicsProxyManager* proxies = world->GetGraphicsProxyManager();
    const bool visible = node != nullptr && proxies != nullptr &&
                         proxies->IsSphereInAnyCamera(node->GetDerivedPosition(), radius);

    const Varn::EntityBlueprints* blueprints = world->GetEntityBlueprints();
    const Varn::EntityBlueprint* blueprint = blueprints != nullptr ? blueprints->Find(blueprintName) : nullptr;
    if (blueprint == nullptr)
    {
        Report(std::string("EntityService::ActivateWreck: trying to use non-existing blueprint: `") +
                   blueprintName.c_str() + "`",
               __LINE__);
        return;
    }
    const LuaDescComp* desc = blueprint->FindComponent<LuaDescComp>();
    if (desc == nullptr)
    {
        Report(std::string("EntityService::ActivateWreck: blueprint: `") + blueprintName.c_str() +
                   "` does NOT have LuaDescComp, but is required!",
               __LINE__);
        return;
    }
    StartWreckScript(*world, entity, scriptPath.empty() ? WreckScriptOf(*desc) : scriptPath,
                     visible ? damageType : Varn::UtfString("out_of_screen"), damageValue);
    MakeWreckBodies(*world, entity, collisionGroup);
}

void EntityService::ActivatePropWreck(unsigned entity, const Varn::UtfString& name, float value)
{
    Record("ActivatePropWreck(unsigned, const UtfString&, float)", entity, name, value);
    RequireFinite("ActivatePropWreck", "the damage value", value);
    World* world = GetWorld();
    const Varn::BlueprintComp* blueprintComp = ComponentOf<Varn::BlueprintComp>(world, entity);
    if (blueprintComp == nullptr)
        return;
    const Varn::UtfString blueprintName = blueprintComp->m_blueprint;
    if (LuaManager* lua = world->GetLuaManager())
        lua->RemoveEntity(entity);
    if (HealthManager* health = world->GetHealthManager())
        health->Unregister(entity);
    if (BehaviourManager* behaviours = world->GetBehaviourManager())
        behaviours->RemoveBehaviours(entity);
    const Varn::EntityBlueprints* blueprints = world->GetEntityBlueprints();
    const Varn::EntityBlueprint* blueprint = blueprints != nullptr ? blueprints->Find(blueprintName) : nullptr;
    if (blueprint == nullptr)
    {
        Report(std::string("EntityService::ActivatePropWreck: trying to use non-existing blueprint: `") +
                   blueprintName.c_str() + "`",
               __LINE__);
        return;
    }
    const LuaDescComp* desc = blueprint->FindComponent<LuaDescComp>();
    if (desc == nullptr)
    {
        Report(std::string("EntityService::ActivatePropWreck: blueprint: `") + blueprintName.c_str() +
                   "` does NOT have LuaDescComp, but is required!",
               __LINE__);
        return;
    }
    StartWreckScript(*world, entity, WreckScriptOf(*desc), name, value);
    if (TypeComp* type = world->GetEntitiesState()->GetOrAdd<TypeComp>(Varn::Entity(entity)))
        type->m_types = SingleTypeMask("wreck");
    MakeWreckBodies(*world, entity, Varn::UtfString("wreck"));
}

void EntityService::ActivateFallingDownWreck(unsigned entity1, unsigned entity2)
{
    Record("ActivateFallingDownWreck(unsigned, unsigned)", entity1, entity2);
    World* world = GetWorld();
    if (ComponentOf<MovementComp>(world, entity1) == nullptr)
        return;
    if (NodeOf(world, entity1) != nullptr)
        world->ResetNodeToRoot(Varn::Entity(entity1));
    // A source without movement gives the wreck no push.
    const MovementComp* source = ComponentOf<MovementComp>(world, entity2);
    const Varn::Math::Vector3<float> velocity = source != nullptr ? source->m_velocity : Varn::Math::Vector3<float>::ZERO;
    WriteWreckRequest(*world, entity1, velocity, WreckRequestRecord::SPIN, FALLING_WRECK_MASS, "wreck_falling_down");
    // Re-read: the node change may have moved the store.
    if (MovementComp* movement = ComponentOf<MovementComp>(world, entity1))
    {
        movement->m_types = MovementComp::MOVE_WRECK;
        movement->m_updateOrientation = false;
        movement->m_velocity = Varn::Math::Vector3<float>::ZERO;
    }
    if (DamageService* damage = world->GetDamageService())
        damage->AddDamageWithOwner(entity1, FLT_MAX, Varn::IdString("falling_down"),
                                   Varn::IntrusivePtr<DamageOwner>());
}

void EntityService::ChangeToDynamic(unsigned entity, float value)
{
    Record("ChangeToDynamic(unsigned, float)", entity, value);
    RequireNotNegative("ChangeToDynamic", "the mass", value);
    World* world = LivingWorld(GetWorld(), entity);
    if (world == nullptr)
        return;
    if (MovementComp* movement = ComponentOf<MovementComp>(world, entity))
    {
        WriteWreckRequest(*world, entity, movement->m_velocity * 0.5f, 0, value, "wreck");
        movement->m_types = MovementComp::MOVE_WRECK;
        movement->m_velocity = Varn::Math::Vector3<float>::ZERO;
    }
    else
        WriteWreckRequest(*world, entity, Varn::Math::Vector3<float>::ZERO, 0, value, "wreck");
}
} // namespace Tarvik
