// The entity service's spawning: single entities, groups, air and ground
// formations; and the per-entity script objects, initial data and the
// navigation culler.
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/lua/LuaInstance.h"
#include "tarvik/gameplay/service/EntityServiceSupport.h"
#include "tarvik/gameplay/weapon/AmmoManager.h"

#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "tarvik/gameplay/weapon/AmmoInstance.h"
#include "varn/IdString.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/IdComp.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/entity/game/DamageOwner.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/math/Random.h"
#include "varn/math/Transform.h"
#include "varn/script/lua/LuaDatabase.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace Tarvik
{
using namespace EntityServiceSupport;

namespace
{
using Vec3 = Varn::Math::Vector3<float>;
using Quat = Varn::Math::Quaternion<float>;

// Seconds between two culling checks of a fresh entity's cullers.
constexpr float SPAWN_CULL_INTERVAL = 0.75f;
// The separation weights of assaulting and chasing air units.
constexpr float ASSAULT_SEPARATION = 10.5f;
constexpr float CHASE_SEPARATION = 2.5f;
// Air units of a spawned formation start up to this far beside its anchor.
constexpr float AIR_SPREAD = 10.0f;

LuaInstance* ScriptRecordOf(World* world, unsigned entity)
{
    World* living = LivingWorld(world, entity);
    LuaManager* manager = living != nullptr ? living->GetLuaManager() : nullptr;
    return manager != nullptr ? manager->FindInstance(entity) : nullptr;
}

// A timer's pause comes from the script: anything but a finite number of
// seconds >= 0 is its error.
void CheckTimerPause(float pause)
{
    RequireNotNegative("CreateSequence", "the pause", pause);
}

void PrimeCuller(Varn::EntitiesState& state, Varn::Entity entity)
{
    if (Varn::NodeCullerComp* culler = state.Get<Varn::NodeCullerComp>(entity))
    {
        culler->m_elapsed = 0.0f;
        culler->m_period = SPAWN_CULL_INTERVAL;
    }
}

// The world transform of the living entity's node; the default without one.
Varn::Math::Transform WorldTransformOf(World* world, unsigned entity, bool withScale)
{
    Varn::Math::Transform transform;
    if (const Varn::Node* node = NodeOf(world, entity))
    {
        transform.orientation = node->GetDerivedOrientation();
        transform.position = node->GetDerivedPosition();
        if (withScale)
            transform.scale = node->GetDerivedScale();
    }
    return transform;
}

// The world transform of the carrier's bone or attachment of the name into
// transform; false (logged) without skeleton or point.
bool BoneTransformOf(World* world, unsigned carrier, const Varn::UtfString& bone, Varn::Math::Transform& transform,
                     int line)
{
    Varn::SkeletonInstance* skeleton =
        LivingWorld(world, carrier) != nullptr ? world->GetSkeleton(Varn::Entity(carrier)) : nullptr;
    if (skeleton == nullptr)
    {
        Report("Error : There is no SkeletonInstance", line);
        return false;
    }
    Varn::Bone* point = skeleton->FindNode(Varn::IdString(bone));
    if (point == nullptr)
    {
        Report(std::string("Error : There is no such attachment '") + bone.c_str() + "'", line);
        return false;
    }
    // The carrier may have been made this tick: its pose is brought up to
    // date before the point is read.
    if (Varn::Node* node = NodeOf(world, carrier))
        node->UpdateAndGetDerivedTransform();
    skeleton->UpdatePose();
    transform.orientation = point->GetWorldTransform().orientation;
    transform.position = point->GetWorldTransform().position;
    return true;
}

// Every entity with an IdComp, in the entities state's order.
template <class F>
void ForEachNamed(World* world, F&& function)
{
    const Varn::IntrusivePtr<Varn::EntitiesState> state =
        world != nullptr ? world->GetEntitiesState() : Varn::IntrusivePtr<Varn::EntitiesState>();
    if (!state)
        return;
    Varn::Vector<Varn::Entity> named;
    state->GetEntities(named, Varn::Component<Varn::IdComp>::s_type.mask);
    for (const Varn::Entity entity : named)
        if (const Varn::IdComp* id = state->Get<Varn::IdComp>(entity))
            function(entity, *id);
}

uint32_t TeamOrNone(const Varn::UtfString& team)
{
    return team.empty() ? 0u : TeamFromName(team);
}
} // namespace

unsigned EntityService::SpawnFromBlueprint(uint32_t blueprint, const Vec3& position, const Quat& orientation)
{
    return SpawnFromBlueprint(blueprint, position, orientation, 0u);
}

unsigned EntityService::SpawnFromBlueprint(uint32_t blueprint, const Vec3& position, const Quat& orientation,
                                           uint32_t team)
{
    World* world = GetWorld();
    const Varn::EntityBlueprints* blueprints = world != nullptr ? world->GetEntityBlueprints() : nullptr;
    if (blueprints == nullptr || blueprints->FindByHash(blueprint) == nullptr)
    {
        const char* text = Varn::IdString::GetString(blueprint);
        Report(std::string("Error: There is no such blueprint: '") + (text != nullptr ? text : "") + "'", __LINE__);
        return Varn::Entity::INVALID_ID;
    }
    Varn::Math::Transform transform;
    transform.orientation = orientation;
    transform.position = position;
    const Varn::Entity made = world->CreateRootEntityFromBlueprint(blueprint, transform, 0);
    if (!made.IsValid())
        return Varn::Entity::INVALID_ID;
    if (Varn::Node* node = NodeOf(world, made.id))
        node->Update();
    // Team 0 stands for "the blueprint's own".
    if (team != 0)
        world->SetTeamOfTree(made, team);
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    if (state->Get<AIComp>(made) != nullptr)
        if (MovementComp* movement = state->Get<MovementComp>(made))
            movement->m_targetPosition = position;
    if (Varn::OwnershipManager* ownership = world->GetOwnershipManager())
    {
        Varn::Vector<Varn::Entity> descendants;
        ownership->GetOwnershipMemMgr().GetOwnedEntities(made, descendants, true);
        for (const Varn::Entity descendant : descendants)
            PrimeCuller(*state, descendant);
    }
    PrimeCuller(*state, made);
    return made.id;
}

unsigned EntityService::SpawnEntity(const Varn::UtfString& name1, float value1, float value2, float value3,
                                    const Varn::UtfString& name2)
{
    Record("SpawnEntity(const UtfString&, float, float, float, const UtfString&)", name1, value1, value2, value3,
           name2);
    RequireFinite("SpawnEntity", "x", value1);
    RequireFinite("SpawnEntity", "y", value2);
    RequireFinite("SpawnEntity", "z", value3);
    return SpawnFromBlueprint(Varn::IdString(name1).GetValue(), Vec3(value1, value2, value3), Quat(),
                              TeamFromName(name2));
}

unsigned EntityService::SpawnEntity(const Varn::UtfString& name1, const Varn::UtfString& name2,
                                    const Varn::UtfString& name3)
{
    Record("SpawnEntity(const UtfString&, const UtfString&, const UtfString&)", name1, name2, name3);
    World* world = GetWorld();
    Varn::Math::Transform transform;
    // Every match moves the place: the last one wins.
    ForEachNamed(world,
                 [&](Varn::Entity entity, const Varn::IdComp& id)
                 {
                     if (!(id.m_name == name2))
                         return;
                     if (NodeOf(world, entity.id) == nullptr)
                         Report("Error : There is no Node !", __LINE__);
                     else
                         transform = WorldTransformOf(world, entity.id, false);
                 });
    return SpawnFromBlueprint(Varn::IdString(name1).GetValue(), transform.position, transform.orientation,
                              TeamOrNone(name3));
}

unsigned EntityService::SpawnEntity(const Varn::UtfString& name1, unsigned entity, const Varn::UtfString& name2)
{
    Record("SpawnEntity(const UtfString&, unsigned, const UtfString&)", name1, entity, name2);
    const Varn::Math::Transform transform = WorldTransformOf(GetWorld(), entity, false);
    return SpawnFromBlueprint(Varn::IdString(name1).GetValue(), transform.position, transform.orientation,
                              TeamOrNone(name2));
}

unsigned EntityService::SpawnEntity(const Varn::UtfString& name1, unsigned entity, const Varn::UtfString& name2,
                                    const Varn::UtfString& name3)
{
    Record("SpawnEntity(const UtfString&, unsigned, const UtfString&, const UtfString&)", name1, entity, name2,
           name3);
    Varn::Math::Transform transform;
    // Without the point the entity is still made, at the origin.
    BoneTransformOf(GetWorld(), entity, name2, transform, __LINE__);
    return SpawnFromBlueprint(Varn::IdString(name1).GetValue(), transform.position, transform.orientation,
                              TeamOrNone(name3));
}

unsigned EntityService::SpawnAndAttachEntity(const Varn::UtfString& name1, unsigned entity,
                                             const Varn::UtfString& name2, const Varn::UtfString& name3)
{
    Record("SpawnAndAttachEntity(const UtfString&, unsigned, const UtfString&, const UtfString&)", name1, entity,
           name2, name3);
    World* world = GetWorld();
    Varn::Math::Transform ignored;
    if (!BoneTransformOf(world, entity, name2, ignored, __LINE__))
        return Varn::Entity::INVALID_ID;
    const unsigned made = SpawnFromBlueprint(Varn::IdString(name1).GetValue(), Vec3::ZERO, Quat(), TeamOrNone(name3));
    if (made != Varn::Entity::INVALID_ID)
        world->AttachToBone(Varn::Entity(entity), Varn::Entity(made), Varn::IdString(name2));
    return made;
}

void EntityService::SpawnEntities(const Varn::UtfString& name1, const Varn::UtfString& name2,
                                  const Varn::UtfString& name3)
{
    Record("SpawnEntities(const UtfString&, const UtfString&, const UtfString&)", name1, name2, name3);
    SpawnGroup(name1, name2, name3);
}

void EntityService::SpawnGroup(const Varn::UtfString& name1, const Varn::UtfString& name2,
                               const Varn::UtfString& name3)
{
    m_spawned.clear();
    World* world = GetWorld();
    const uint32_t blueprint = Varn::IdString(name1).GetValue();
    const uint32_t team = TeamOrNone(name3);
    // The members first: new entities may take the group's name themselves.
    Varn::Vector<Varn::Entity> members;
    ForEachNamed(world,
                 [&](Varn::Entity entity, const Varn::IdComp& id)
                 {
                     if (id.m_group == name2)
                         members.push_back(entity);
                 });
    Varn::Math::Transform transform;
    for (const Varn::Entity member : members)
    {
        if (NodeOf(world, member.id) == nullptr)
            Report("Error : There is no Node !", __LINE__);
        else
            transform = WorldTransformOf(world, member.id, false);
        m_spawned.push_back(SpawnFromBlueprint(blueprint, transform.position, transform.orientation, team));
    }
}

void EntityService::SpawnEntities(const Varn::UtfString& name1, const Varn::UtfString& name2,
                                  const Varn::UtfString& name3, const Varn::UtfString& name4)
{
    Record("SpawnEntities(const UtfString&, const UtfString&, const UtfString&, const UtfString&)", name1, name2,
           name3, name4);
    SpawnGroup(name1, name2, name3);
    for (const unsigned made : m_spawned)
        if (Varn::IdComp* id = GetOrAddComponentOf<Varn::IdComp>(GetWorld(), made))
        {
            id->m_name = Varn::UtfString();
            id->m_group = name4;
        }
}

Varn::Vector<unsigned> EntityService::SpawnFormationAt(const Varn::Math::Transform& transform,
                                                       const Varn::UtfString& blueprint,
                                                       const Varn::UtfString& formation, const Varn::UtfString& team)
{
    Varn::Vector<unsigned> units;
    World* world = GetWorld();
    FormationDb* formations = FormationDb::GetInstance();
    const Varn::SharedPtr<FormationDef> desc =
        world != nullptr && formations != nullptr ? formations->GetFormationDesc(formation) : nullptr;
    if (!desc)
        return units;
    const uint32_t blueprintId = Varn::IdString(blueprint).GetValue();
    const Varn::EntityBlueprints* blueprints = world->GetEntityBlueprints();
    if (blueprints == nullptr || blueprints->FindByHash(blueprintId) == nullptr)
    {
        Report(std::string("Error: There is no such blueprint: '") + blueprint.c_str() + "'", __LINE__);
        return units;
    }
    const uint32_t n = desc->GetOffsetCount();
    const uint32_t teamValue = TeamFromName(team);
    Varn::UtfString name("no_formation");
    Varn::Random::Engine& random = Varn::Random::GetEngine();
    for (uint32_t k = 0; k < n; ++k)
    {
        const Varn::Entity unit = world->CreateRootEntityFromBlueprint(blueprintId, transform, 0);
        if (!unit.IsValid())
            continue;
        world->SetTeamOfTree(unit, teamValue);
        if (k == 0)
        {
            name = Varn::UtfString("LUA_FORMATION");
            name += Varn::UtfString::FromUInt(unit.id);
            Send(Varn::GetTypeId<Varn::Cms::Node>(),
                 Varn::IntrusivePtr<Varn::Cms::Message>(
                     new CreateFormationMsg(name, formation, unit.id, Varn::Entity::INVALID_ID, 1)));
        }
        else
            Send(Varn::GetTypeId<Varn::Cms::Node>(),
                 Varn::IntrusivePtr<Varn::Cms::Message>(new AddToFormationMsg(name, unit.id, static_cast<int32_t>(k))));
        // Read after the messages: the AI system may have moved the store.
        const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
        MovementComp* movement = state->Get<MovementComp>(unit);
        if (movement != nullptr)
            movement->m_formationLeader = Varn::Entity::INVALID_ID;
        const AIComp* ai = state->Get<AIComp>(unit);
        if (movement != nullptr && ai != nullptr && !ai->m_behaviors.empty())
        {
            const uint32_t type = Behavior::GetOrDefault(*ai).m_type;
            if ((type & (Behavior::TYPE_CHASE | Behavior::TYPE_ASSAULT | Behavior::TYPE_KAMIKAZE)) != 0)
            {
                const float u1 = Varn::Math::RandomUnitFloat(random);
                const float u2 = Varn::Math::RandomUnitFloat(random);
                movement->m_targetPosition =
                    transform.position + Vec3(u2 * 2.0f * AIR_SPREAD - AIR_SPREAD, u1 * 2.0f * AIR_SPREAD - AIR_SPREAD, 0.0f);
                movement->m_types |= MovementComp::MOVE_HOMING_ENEMY | MovementComp::MOVE_KEEP_HEIGHT;
                movement->m_keepHeight = transform.position.z;
                if ((type & Behavior::TYPE_ASSAULT) != 0)
                {
                    movement->m_types |= MovementComp::MOVE_SEPARATION_REGION;
                    movement->m_separationWeight = ASSAULT_SEPARATION;
                }
                if ((type & Behavior::TYPE_CHASE) != 0)
                {
                    movement->m_types |= MovementComp::MOVE_SEPARATION_REGION;
                    movement->m_separationWeight = CHASE_SEPARATION;
                    movement->m_separation = true;
                }
                if ((type & Behavior::TYPE_ASSAULT) != 0)
                    movement->m_isInFormation = true;
            }
        }
        units.push_back(unit.id);
    }
    if (n > 1)
        Post(Varn::GetTypeId<Varn::Cms::Node>(),
             Varn::IntrusivePtr<Varn::Cms::Message>(new ValidateFormationAtSpawnMsg(name)));
    return units;
}

Varn::Vector<unsigned> EntityService::SpawnAirFormation(const Vec3& position, const Quat& orientation,
                                                        const Varn::UtfString& name1, const Varn::UtfString& name2,
                                                        const Varn::UtfString& name3)
{
    Record("SpawnAirFormation(const Vector3&, const Quaternion&, const UtfString&, const UtfString&, "
           "const UtfString&)",
           position, orientation, name1, name2, name3);
    RequireFinite("SpawnAirFormation", "the position", position.x);
    RequireFinite("SpawnAirFormation", "the position", position.y);
    RequireFinite("SpawnAirFormation", "the position", position.z);
    for (const float part : {orientation.w, orientation.x, orientation.y, orientation.z})
        RequireFinite("SpawnAirFormation", "the orientation", part);
    Varn::Math::Transform transform;
    transform.position = position;
    transform.orientation = orientation;
    return SpawnFormationAt(transform, name1, name2, name3);
}

Varn::Vector<unsigned> EntityService::SpawnAirFormation(const Varn::UtfString& name1, const Varn::UtfString& name2,
                                                        const Varn::UtfString& name3, const Varn::UtfString& name4)
{
    Record("SpawnAirFormation(const UtfString&, const UtfString&, const UtfString&, const UtfString&)", name1, name2,
           name3, name4);
    World* world = GetWorld();
    unsigned anchor = Varn::Entity::INVALID_ID;
    ForEachNamed(world,
                 [&](Varn::Entity entity, const Varn::IdComp& id)
                 {
                     if (anchor == Varn::Entity::INVALID_ID && id.m_name == name1)
                         anchor = entity.id;
                 });
    if (NodeOf(world, anchor) == nullptr)
        return Varn::Vector<unsigned>();
    return SpawnFormationAt(WorldTransformOf(world, anchor, true), name2, name3, name4);
}

Varn::Vector<unsigned> EntityService::SpawnAirFormation(unsigned entity, const Varn::UtfString& name1,
                                                        const Varn::UtfString& name2, const Varn::UtfString& name3)
{
    Record("SpawnAirFormation(unsigned, const UtfString&, const UtfString&, const UtfString&)", entity, name1, name2,
           name3);
    if (NodeOf(GetWorld(), entity) == nullptr)
        return Varn::Vector<unsigned>();
    return SpawnFormationAt(WorldTransformOf(GetWorld(), entity, true), name1, name2, name3);
}

unsigned EntityService::CreateGroundFormation(const Varn::UtfString& name1, const Varn::UtfString& name2,
                                              unsigned entity, const Varn::UtfString& name3,
                                              const Varn::UtfString& name4)
{
    Record("CreateGroundFormation(const UtfString&, const UtfString&, unsigned, const UtfString&, const "
           "UtfString&)",
           name1, name2, entity, name3, name4);
    Varn::Math::Transform transform;
    // Without the point the formation still starts, at the origin.
    BoneTransformOf(GetWorld(), entity, name3, transform, __LINE__);
    return CreateGroundFormationAt(name1, name2, transform.position, transform.orientation, TeamFromName(name4));
}

unsigned EntityService::CreateGroundFormation(const Varn::UtfString& name1, const Varn::UtfString& name2,
                                              const Vec3& position, const Quat& orientation, TeamMask team)
{
    Record("CreateGroundFormation(const UtfString&, const UtfString&, const Vector3&, const Quaternion&, "
           "TeamMask)",
           name1, name2, position, orientation, team);
    RequireFinite("CreateGroundFormation", "the position", position.x);
    RequireFinite("CreateGroundFormation", "the position", position.y);
    RequireFinite("CreateGroundFormation", "the position", position.z);
    for (const float part : {orientation.w, orientation.x, orientation.y, orientation.z})
        RequireFinite("CreateGroundFormation", "the orientation", part);
    return CreateGroundFormationAt(name1, name2, position, orientation, static_cast<uint32_t>(team));
}

unsigned EntityService::CreateGroundFormationAt(const Varn::UtfString& name1, const Varn::UtfString& name2,
                                                const Vec3& position, const Quat& orientation, uint32_t team)
{
    World* world = GetWorld();
    FormationDb* formations = FormationDb::GetInstance();
    const Varn::SharedPtr<FormationDef> desc =
        world != nullptr && formations != nullptr ? formations->GetFormationDesc(name2) : nullptr;
    if (!desc)
        return Varn::Entity::INVALID_ID;
    const uint32_t blueprintId = Varn::IdString(name1).GetValue();
    const Varn::EntityBlueprints* blueprints = world->GetEntityBlueprints();
    const Varn::EntityBlueprint* blueprint = blueprints != nullptr ? blueprints->FindByHash(blueprintId) : nullptr;
    if (blueprint == nullptr)
    {
        Report(std::string("Error: There is no such blueprint: '") + name1.c_str() + "'", __LINE__);
        return Varn::Entity::INVALID_ID;
    }
    // The formation moves its units through their movement: units that
    // cannot move make no formation.
    if (blueprint->FindComponent<MovementComp>() == nullptr)
    {
        Report(std::string("EntityService::CreateGroundFormation: blueprint `") + name1.c_str() +
                   "` has no MovementComp; no formation is made",
               __LINE__);
        return Varn::Entity::INVALID_ID;
    }
    Varn::Math::Transform transform;
    transform.position = position;
    transform.orientation = orientation;
    Varn::UtfString name("no_formation");
    unsigned leader = Varn::Entity::INVALID_ID;
    const uint32_t n = desc->GetOffsetCount();
    for (uint32_t k = 0; k < n; ++k)
    {
        const Varn::Entity unit = world->CreateRootEntityFromBlueprint(blueprintId, transform, 0);
        if (!unit.IsValid())
            continue;
        world->SetTeamOfTree(unit, team);
        Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
        if (MovementComp* movement = state->Get<MovementComp>(unit))
            movement->m_types |= MovementComp::MOVE_PATH_FOLLOW | MovementComp::MOVE_UNIT_SLOW_DOWN |
                                 MovementComp::MOVE_LOOK_FOR_SPOT;
        if (k == 0)
        {
            // Copies: making the leader may move the components of the store.
            const MovementComp* movement = state->Get<MovementComp>(unit);
            const AIComp* ai = state->Get<AIComp>(unit);
            const TeamComp* teamComp = state->Get<TeamComp>(unit);
            const MovementComp movementTemplate = movement != nullptr ? *movement : MovementComp();
            const AIComp aiTemplate = ai != nullptr ? *ai : AIComp();
            const TeamComp teamTemplate = teamComp != nullptr ? *teamComp : TeamComp();
            leader = SpawnFormationLeader(movement != nullptr ? &movementTemplate : nullptr,
                                          ai != nullptr ? &aiTemplate : nullptr,
                                          teamComp != nullptr ? &teamTemplate : nullptr, orientation, position, *world);
            name = Varn::UtfString("LUA_FORMATION");
            name += Varn::UtfString::FromUInt(unit.id);
            Send(Varn::GetTypeId<Varn::Cms::Node>(),
                 Varn::IntrusivePtr<Varn::Cms::Message>(new CreateFormationMsg(name, name2, unit.id, leader, 2)));
        }
        else
            Send(Varn::GetTypeId<Varn::Cms::Node>(),
                 Varn::IntrusivePtr<Varn::Cms::Message>(new AddToFormationMsg(name, unit.id, static_cast<int32_t>(k))));
        state = world->GetEntitiesState();
        if (MovementComp* movement = state->Get<MovementComp>(unit))
            movement->m_formationLeader = leader;
    }
    return leader;
}

Varn::LuaStateMachine* EntityService::CreateStateMachine(unsigned entity)
{
    Record("CreateStateMachine(unsigned)", entity);
    LuaInstance* record = ScriptRecordOf(GetWorld(), entity);
    return record != nullptr ? record->CreateStateMachine() : nullptr;
}

Varn::LuaStateMachine* EntityService::CreateStateMachine(unsigned entity, const luabind::object& argument)
{
    Record("CreateStateMachine(unsigned, const object&)", entity, argument);
    LuaInstance* record = ScriptRecordOf(GetWorld(), entity);
    return record != nullptr ? record->CreateStateMachine(argument) : nullptr;
}

Varn::LuaTimer* EntityService::CreateSequence(unsigned entity)
{
    Record("CreateSequence(unsigned)", entity);
    LuaInstance* record = ScriptRecordOf(GetWorld(), entity);
    return record != nullptr ? record->CreateSequence(false, 0.0f) : nullptr;
}

Varn::LuaTimer* EntityService::CreateSequence(unsigned entity, bool flag)
{
    Record("CreateSequence(unsigned, bool)", entity, flag);
    LuaInstance* record = ScriptRecordOf(GetWorld(), entity);
    return record != nullptr ? record->CreateSequence(flag, 0.0f) : nullptr;
}

Varn::LuaTimer* EntityService::CreateSequence(unsigned entity, bool flag, float value)
{
    Record("CreateSequence(unsigned, bool, float)", entity, flag, value);
    CheckTimerPause(value);
    LuaInstance* record = ScriptRecordOf(GetWorld(), entity);
    return record != nullptr ? record->CreateSequence(flag, value) : nullptr;
}

Varn::LuaTimer* EntityService::CreateSequence(unsigned entity, bool flag, float value,
                                              const luabind::object& argument)
{
    Record("CreateSequence(unsigned, bool, float, const object&)", entity, flag, value, argument);
    CheckTimerPause(value);
    LuaInstance* record = ScriptRecordOf(GetWorld(), entity);
    return record != nullptr ? record->CreateSequence(flag, value, argument) : nullptr;
}

void EntityService::DestroySequence(unsigned entity, Varn::LuaTimer* timer)
{
    Record("DestroySequence(unsigned, LuaTimer*)", entity, timer);
    if (LuaInstance* record = ScriptRecordOf(GetWorld(), entity))
        record->DestroySequence(timer);
}

// The script names the function its animation listener calls: one it could
// never have is its error.
void EntityService::CreateAnimationListener(unsigned entity, const char* name)
{
    Record("CreateAnimationListener(unsigned, const char*)", entity, name);
    const size_t length = name != nullptr ? std::strlen(name) : 0;
    if (length == 0 || length > LuaManager::MAX_SCRIPT_NAME_LENGTH)
        throw std::invalid_argument("CreateAnimationListener: the function name must have 1 to 255 bytes");
    if (LuaInstance* record = ScriptRecordOf(GetWorld(), entity))
        record->CreateSkeletonListener(Varn::UtfString(name));
}

void EntityService::DestroyAnimationListener(unsigned entity)
{
    Record("DestroyAnimationListener(unsigned)", entity);
    if (LuaInstance* record = ScriptRecordOf(GetWorld(), entity))
        record->DestroySkeletonListener();
}

Varn::LuaDatabase* EntityService::GetData(unsigned entity)
{
    Record("GetData(unsigned)", entity);
    LuaInstance* record = ScriptRecordOf(GetWorld(), entity);
    return record != nullptr ? &record->GetDatabase() : nullptr;
}

luabind::object EntityService::GetLuaObject(unsigned entity)
{
    Record("GetLuaObject(unsigned)", entity);
    LuaInstance* record = ScriptRecordOf(GetWorld(), entity);
    return record != nullptr && record->HasScriptObject() ? record->GetScriptRef().m_object : luabind::object();
}

void EntityService::SetInitialLuaState(unsigned entity, const Varn::UtfString& name)
{
    Record("SetInitialLuaState(unsigned, const UtfString&)", entity, name);
    if (LuaInstance* record = ScriptRecordOf(GetWorld(), entity))
        record->SetInitialState(Varn::IdString(name));
}

void EntityService::SetInitialDataFloat(unsigned entity, const Varn::UtfString& name, float value)
{
    Record("SetInitialDataFloat(unsigned, const UtfString&, float)", entity, name, value);
    RequireFinite("SetInitialDataFloat", "the value", value);
    if (LuaInstance* record = ScriptRecordOf(GetWorld(), entity))
        record->GetDatabase().SetFloat(name, value);
}

void EntityService::SetInitialDataInt(unsigned entity, const Varn::UtfString& name, int number)
{
    Record("SetInitialDataInt(unsigned, const UtfString&, int)", entity, name, number);
    if (LuaInstance* record = ScriptRecordOf(GetWorld(), entity))
        record->GetDatabase().SetInt(name, number);
}

void EntityService::SetInitialDataString(unsigned entity, const Varn::UtfString& name1,
                                         const Varn::UtfString& name2)
{
    Record("SetInitialDataString(unsigned, const UtfString&, const UtfString&)", entity, name1, name2);
    if (LuaInstance* record = ScriptRecordOf(GetWorld(), entity))
        record->GetDatabase().SetString(name1, name2);
}

unsigned EntityService::CullNavMeshUnderEntity(unsigned entity, float value)
{
    Record("CullNavMeshUnderEntity(unsigned, float)", entity, value);
    World* world = GetWorld();
    // A size that is no length makes no culler.
    if (world == nullptr || !std::isfinite(value) || value < 0.0f)
        return Varn::Entity::INVALID_ID;
    // At the entity's local position (the world's own for an entity hung
    // under the scene root), as wide as asked and 4 high.
    Varn::Math::Transform transform;
    if (const Varn::Node* node = NodeOf(world, entity))
        transform.position = node->GetPosition();
    transform.scale = Vec3(value, value, 4.0f);
    const Varn::Entity culler =
        world->CreateRootEntityFromBlueprint(Varn::IdString("misc/nav_mesh_culler").GetValue(), transform, 0);
    if (!culler.IsValid())
        return Varn::Entity::INVALID_ID;
    // The culler waits a second before it culls.
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    if (Varn::NodeCullerComp* comp = state ? state->Get<Varn::NodeCullerComp>(culler) : nullptr)
    {
        comp->m_elapsed = 0.0f;
        comp->m_period = 1.0f;
    }
    Send(Varn::GetTypeId<Varn::Cms::Node>(), Varn::IntrusivePtr<Varn::Cms::Message>(new ResetOnIntermissonMsg()));
    return culler.id;
}

void EntityService::SetAmmoDef(unsigned entity1, unsigned entity2, const Varn::UtfString& name)
{
    Record("SetAmmoDef(unsigned, unsigned, const UtfString&)", entity1, entity2, name);
    World* world = LivingWorld(GetWorld(), entity1);
    AmmoManager* ammo = world != nullptr ? world->GetAmmoManager() : nullptr;
    if (ammo == nullptr)
        return;
    // The owner may be gone already (a shot fired by a dying unit): the
    // ammunition then flies for no one.
    const uint32_t owner = LivingWorld(world, entity2) != nullptr ? entity2 : Varn::Entity::INVALID_ID;
    const Varn::IdString ammoName(name);

    // Shots of a player's ship are credited to the player.
    Varn::IntrusivePtr<DamageOwner> damageOwner;
    if (owner != Varn::Entity::INVALID_ID)
        if (const Player* player = world->FindPlayerByEntity(owner))
            if (const Varn::BlueprintComp* named =
                    world->GetEntitiesState()->Get<Varn::BlueprintComp>(Varn::Entity(owner)))
                damageOwner = new DamageOwner(player->GetInfo().id, ammoName, 0, owner,
                                              Varn::IdString(named->m_blueprint));

    const Varn::EntityBlueprints* blueprints = world->GetEntityBlueprints();
    const Varn::EntityBlueprint* blueprint =
        blueprints != nullptr ? blueprints->FindByHash(ammoName.GetValue()) : nullptr;
    const AmmoComp* ammoComp = blueprint != nullptr ? blueprint->FindComponent<AmmoComp>() : nullptr;
    if (ammoComp == nullptr)
        return;
    AmmoAbstract* instance = ammo->GetAmmo(entity1);
    if (instance == nullptr)
        instance = ammo->AddAmmo(entity1, ammoComp, blueprint->FindComponent<BeamComp>(),
                                 blueprint->FindComponent<FlameComp>());
    if (instance == nullptr)
        return;
    if (Varn::Node* node = world->GetNode(Varn::Entity(entity1)))
        node->UpdateFromParent(Varn::Node::WHOLE_CHAIN);
    instance->Launch(owner, Varn::Entity::INVALID_ID, damageOwner);
    instance->IgnoreFiringEntityInPhysics(owner);
}
} // namespace Tarvik
