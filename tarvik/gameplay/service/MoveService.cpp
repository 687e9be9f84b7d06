// The move service: level and unit scripts steer units through it. Almost
// every method works on the unit's movement component and leaves the motion
// to the move system; a few hand work to the path planner and the AI system
// by routed messages. Scripts are not trusted: ids are checked by
// generation, numbers must be finite, and a refused call changes nothing.
#include "tarvik/gameplay/GameplayServices.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/MoveServiceJumps.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/RandomInt.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/PathPoints.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "tarvik/gameplay/mission/flow/WaveMsgs.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "tarvik/gameplay/service/ServiceCallText.h"
#include "tarvik/gameplay/system/PathEventRecords.h"
#include "tarvik/gameplay/system/path/PathInfo.h"
#include "varn/HashString.h"
#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/Entity.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/IdComp.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/math/Bezier.h"
#include "varn/math/Random.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>

namespace Tarvik
{
namespace
{
using Vec3 = Varn::Math::Vector3<float>;

constexpr const char* MOVE_SOURCE = "tarvik/gameplay/service/MoveService";
// What DistanceToTarget answers when there is no distance to measure.
constexpr float MOVE_LARGEST_FLOAT = 3.4028235e38f;
// How far ahead of an escaping unit its way out lies without exit triggers.
constexpr float ESCAPE_DISTANCE = 4000.0f;
constexpr float ESCAPE_MAX_SPEED = 80.0f;
// The sideways and forward reach of a random crash target.
constexpr float CRASH_SIDE_REACH = 4000.0f;
constexpr float CRASH_FORWARD_REACH = 100.0f;
constexpr float MOVE_DEFAULT_DISTANCE = 30.0f;
constexpr float MOVE_JUMP_NEAR = 5.0f;
constexpr uint32_t MOVE_JUMP_POINT_KIND = 2;
constexpr int MOVE_AIR_PATH_SKIP = 7;

template <class... Args>
void MoveRecord(const char* signature, const Args&... args)
{
    ServiceCallText::Record("MoveService", signature, args...);
}

void LogMove(const std::string& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(("MoveService: " + text).c_str(), MOVE_SOURCE, line);
}

std::string MoveText(const Varn::UtfString& text)
{
    return std::string(text.c_str(), text.size());
}

// Whether a script's number can be used; a refused one is logged.
bool MoveUsable(float value, const char* method, unsigned unit)
{
    if (std::isfinite(value))
        return true;
    LogMove(std::string(method) + ": the value for entity " + std::to_string(unit) +
                " is not a finite number; nothing changes",
            __LINE__);
    return false;
}

bool MoveUsable(const Vec3& value, const char* method, unsigned unit)
{
    return MoveUsable(value.x, method, unit) && MoveUsable(value.y, method, unit) && MoveUsable(value.z, method, unit);
}

Vec3 MoveForward(const Varn::Math::Quaternion<float>& orientation)
{
    Vec3 forward = orientation * Vec3(1.0f, 0.0f, 0.0f);
    forward.Normalise();
    return forward;
}

Vec3 MoveLateral(const Vec3& forward)
{
    return Vec3(-forward.y, forward.x, 0.0f);
}

// A falling unit heads for where its target stood (else where it aimed),
// steered off to the side by aimAside, and no longer turns to its course.
void MoveAimFall(MovementComp& movement, Varn::Node* target, const std::function<void(const Vec3&)>& aimAside)
{
    if (target != nullptr)
        movement.m_targetPosition = target->UpdateAndGetDerivedPosition();
    movement.m_targetEntity = -1;
    aimAside(movement.m_targetPosition);
    movement.m_updateOrientation = false;
}

float MoveEscapeSpeed(float speed)
{
    return std::min(std::max(2.0f * speed, 0.0f), ESCAPE_MAX_SPEED);
}
} // namespace

// ---- Looking units up ----

bool MoveService::IsLiving(unsigned entity) const
{
    World* world = GetWorld();
    return world != nullptr && entity != Varn::Entity::INVALID_ID && world->IsEntityAlive(Varn::Entity(entity));
}

MovementComp* MoveService::FindMovement(unsigned entity) const
{
    if (!IsLiving(entity) || Varn::EntitiesState::TypeIndexOf<MovementComp>() < 0)
        return nullptr;
    return GetWorld()->GetEntitiesState()->Get<MovementComp>(Varn::Entity(entity));
}

Varn::Node* MoveService::FindNode(unsigned entity) const
{
    return IsLiving(entity) ? GetWorld()->GetNode(Varn::Entity(entity)) : nullptr;
}

Varn::Node* MoveService::FindNode(int32_t entity) const
{
    return entity == -1 ? nullptr : FindNode(static_cast<unsigned>(entity));
}

void MoveService::RemoveAI(unsigned entity)
{
    if (!IsLiving(entity) || Varn::EntitiesState::TypeIndexOf<AIComp>() < 0)
        return;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = GetWorld()->GetEntitiesState();
    if (state->Get<AIComp>(Varn::Entity(entity)) != nullptr)
        state->RemoveComponent(Varn::Entity(entity), Varn::EntitiesState::TypeIndexOf<AIComp>());
}

void MoveService::SendToNodes(Varn::Cms::Message* message)
{
    Send(Varn::GetTypeId<Varn::Cms::Node>(), Varn::IntrusivePtr<Varn::Cms::Message>(message));
}

void MoveService::PostToNodes(Varn::Cms::Message* message, float delay)
{
    Post(Varn::GetTypeId<Varn::Cms::Node>(), Varn::IntrusivePtr<Varn::Cms::Message>(message), delay);
}

// ---- Speeds and flags ----

// The one-field accessors of scripts: the call is recorded under its
// signature; a setter's number must be finite (a refused one is logged) and
// goes to every field named; a reader answers its fallback for a unit
// without movement, and a setter then changes nothing.
#define MOVE_SERVICE_NUMBER_SETTER(METHOD, ...)                                                              \
    void MoveService::METHOD(unsigned entity, float value)                                                   \
    {                                                                                                        \
        MoveRecord(#METHOD "(unsigned, float)", entity, value);                                              \
        MovementComp* movement = FindMovement(entity);                                                       \
        if (movement != nullptr && MoveUsable(value, #METHOD, entity))                                       \
            for (float MovementComp::*field : {__VA_ARGS__})                                                 \
                movement->*field = value;                                                                    \
    }
// A step of the move system's own for a living unit.
#define MOVE_SERVICE_UNIT_STEP(METHOD, STEP)                                                                 \
    void MoveService::METHOD(unsigned entity)                                                                \
    {                                                                                                        \
        MoveRecord(#METHOD "(unsigned)", entity);                                                            \
        if (IsLiving(entity))                                                                                \
            STEP(GetWorld(), entity);                                                                        \
    }
#define MOVE_SERVICE_READER(TYPE, METHOD, FIELD, FALLBACK)                                                   \
    TYPE MoveService::METHOD(unsigned entity)                                                                \
    {                                                                                                        \
        MoveRecord(#METHOD "(unsigned)", entity);                                                            \
        const MovementComp* movement = FindMovement(entity);                                                 \
        return movement != nullptr ? movement->FIELD : FALLBACK;                                             \
    }

MOVE_SERVICE_UNIT_STEP(StartMove, StartUnitMove)

void MoveService::StopMove(unsigned entity)
{
    MoveRecord("StopMove(unsigned)", entity);
    if (MovementComp* movement = FindMovement(entity))
        movement->m_velocity = Vec3::ZERO;
}

MOVE_SERVICE_NUMBER_SETTER(SetSpeed, &MovementComp::m_speed, &MovementComp::m_currentSpeed)

MOVE_SERVICE_NUMBER_SETTER(SetGravity, &MovementComp::m_gravity)

MOVE_SERVICE_READER(float, GetSpeed, m_currentSpeed, 0.0f)

MOVE_SERVICE_READER(float, GetMaxSpeed, m_speed, 0.0f)

MOVE_SERVICE_NUMBER_SETTER(SetAngleSpeed, &MovementComp::m_angleSpeed)

MOVE_SERVICE_NUMBER_SETTER(SetAcceleration, &MovementComp::m_acceleration)

MOVE_SERVICE_NUMBER_SETTER(SetMaxSpeed, &MovementComp::m_speed)

MOVE_SERVICE_NUMBER_SETTER(SetCurrentSpeed, &MovementComp::m_currentSpeed)

void MoveService::SetMoveManual(unsigned entity, bool flag)
{
    MoveRecord("SetMoveManual(unsigned, bool)", entity, flag);
    if (MovementComp* movement = FindMovement(entity))
        movement->m_manualMove = flag;
}

void MoveService::UpdateOrientation(unsigned entity, const bool& flag)
{
    MoveRecord("UpdateOrientation(unsigned, const bool&)", entity, flag);
    if (MovementComp* movement = FindMovement(entity))
        movement->m_updateOrientation = flag;
}

MOVE_SERVICE_READER(float, GetAngleSpeed, m_angleSpeed, 0.0f)

bool MoveService::IsMoving(const unsigned& entity)
{
    MoveRecord("IsMoving(const unsigned&)", entity);
    const MovementComp* movement = FindMovement(entity);
    return movement != nullptr &&
           (movement->m_velocity.Length() >= 0.001f || (movement->m_types & MovementComp::MOVE_WRECK) != 0);
}

bool MoveService::HasPathEnd(unsigned entity)
{
    MoveRecord("HasPathEnd(unsigned)", entity);
    const MovementComp* movement = FindMovement(entity);
    return movement == nullptr ||
           (movement->m_types & (MovementComp::MOVE_PATH_FOLLOW | MovementComp::MOVE_FOLLOW_BEZIER)) == 0;
}

MOVE_SERVICE_READER(bool, IsJumping, m_jumping, false)

MOVE_SERVICE_READER(bool, IsCrawling, m_crawling, false)

#undef MOVE_SERVICE_NUMBER_SETTER
#undef MOVE_SERVICE_READER

void MoveService::SetMoveType(unsigned entity, const Varn::UtfString& name, const bool& flag)
{
    MoveRecord("SetMoveType(unsigned, const UtfString&, const bool&)", entity, name, flag);
    MovementComp* movement = FindMovement(entity);
    if (movement == nullptr)
        return;
    const uint32_t bits = MovementComp::MoveTypeFromName(name);
    if (flag)
        movement->m_types |= bits;
    else if ((movement->m_types & bits) == bits)
        movement->m_types &= ~bits;
}

bool MoveService::IsMoveTypeOn(unsigned entity, const Varn::UtfString& name)
{
    MoveRecord("IsMoveTypeOn(unsigned, const UtfString&)", entity, name);
    const MovementComp* movement = FindMovement(entity);
    if (movement == nullptr)
        return false;
    const uint32_t bits = MovementComp::MoveTypeFromName(name);
    return (movement->m_types & bits) == bits;
}

void MoveService::ClearAllMoveTypes(unsigned entity)
{
    MoveRecord("ClearAllMoveTypes(unsigned)", entity);
    if (MovementComp* movement = FindMovement(entity))
    {
        movement->m_velocity = Vec3::ZERO;
        movement->m_types = 0;
    }
}

// ---- Targets ----

void MoveService::SetHomingTarget(unsigned entity1, unsigned entity2)
{
    MoveRecord("SetHomingTarget(unsigned, unsigned)", entity1, entity2);
    MovementComp* movement = FindMovement(entity1);
    if (movement == nullptr || (movement->m_types & MovementComp::MOVE_HOMING) == 0)
        return;
    // INVALID_ID lets the target go; a stale id is no target.
    if (entity2 != Varn::Entity::INVALID_ID && !IsLiving(entity2))
        return;
    movement->m_targetEntity = static_cast<int32_t>(entity2);
}

unsigned MoveService::GetHomingTarget(unsigned entity)
{
    MoveRecord("GetHomingTarget(unsigned)", entity);
    const MovementComp* movement = FindMovement(entity);
    if (movement == nullptr || (movement->m_types & MovementComp::MOVE_HOMING) == 0)
        return Varn::Entity::INVALID_ID;
    return static_cast<unsigned>(movement->m_targetEntity);
}

void MoveService::RotateToTarget(unsigned entity1, unsigned entity2)
{
    MoveRecord("RotateToTarget(unsigned, unsigned)", entity1, entity2);
    MovementComp* movement = FindMovement(entity1);
    if (movement == nullptr || (entity2 != Varn::Entity::INVALID_ID && !IsLiving(entity2)))
        return;
    movement->m_types |= MovementComp::MOVE_ROTATE_TO_TARGET;
    movement->m_targetEntity = static_cast<int32_t>(entity2);
}

float MoveService::DistanceToTarget(unsigned entity)
{
    MoveRecord("DistanceToTarget(unsigned)", entity);
    const MovementComp* movement = FindMovement(entity);
    if (movement == nullptr || movement->m_targetEntity == -1)
        return MOVE_LARGEST_FLOAT;
    Varn::Node* node = FindNode(entity);
    Varn::Node* target = FindNode(movement->m_targetEntity);
    if (node == nullptr || target == nullptr)
        return MOVE_LARGEST_FLOAT;
    return (target->UpdateAndGetDerivedPosition() - node->UpdateAndGetDerivedPosition()).Length();
}

void MoveService::SetRandomTargetPoint(unsigned entity, Varn::Math::Vector3<float> position, int number)
{
    MoveRecord("SetRandomTargetPoint(unsigned, Vector3, int)", entity, position, number);
    if (!MoveUsable(position, "SetRandomTargetPoint", entity))
        return;
    MovementComp* movement = FindMovement(entity);
    Varn::Node* node = FindNode(entity);
    if (movement == nullptr || node == nullptr)
        return;
    const Varn::Math::Transform transform = node->GetTransform();
    movement->m_targetEntity = -1;
    const Vec3 forward = MoveForward(transform.orientation);
    const Vec3 lateral = MoveLateral(forward);
    Vec3 towards = position - transform.position;
    towards.Normalise();
    float s = -(forward.x * towards.y - forward.y * towards.x);
    // Straight ahead or behind: always the same side.
    if (std::fabs(s) < 0.1f)
        s = 0.2f;
    const float side = static_cast<float>(number);
    // An aim point off to the side, without the unit's position.
    movement->m_targetPosition.x = lateral.x * CRASH_SIDE_REACH * s * side + forward.x * CRASH_FORWARD_REACH;
    movement->m_targetPosition.y = lateral.y * CRASH_SIDE_REACH * s * side + forward.y * CRASH_FORWARD_REACH;
}

// ---- Splines and paths ----

void MoveService::ChangeSpline(unsigned entity, const Varn::UtfString& name)
{
    MoveRecord("ChangeSpline(unsigned, const UtfString&)", entity, name);
    MovementComp* movement = FindMovement(entity);
    if (movement == nullptr)
        return;
    if (const SplineRecord* spline = SplineLibrary::Instance().Find(name))
    {
        movement->m_pathPoints.clear();
        movement->m_types |= MovementComp::MOVE_PATH_FOLLOW;
        movement->m_pathLoop = spline->m_loop;
        movement->m_currentPathPoint = 0;
        movement->m_targetEntity = -1;
        Varn::Math::Bezier curves;
        spline->BuildCurves(curves);
        movement->m_pathCurve = curves;
        PathPoints::SampleSplineToPathPoints(curves, movement->m_pathPoints);
    }
    else
        LogMove("ChangeSpline: there is no spline " + MoveText(name) + "; the path of entity " +
                    std::to_string(entity) + " stays",
                __LINE__);
    movement->UpdateTargetOnPath();
}

void MoveService::ChangeLocalSpline(unsigned entity, const Varn::UtfString& name)
{
    MoveRecord("ChangeLocalSpline(unsigned, const UtfString&)", entity, name);
    MovementComp* movement = FindMovement(entity);
    const SplineRecord* spline = SplineLibrary::Instance().Find(name);
    if (movement == nullptr || spline == nullptr || FindNode(entity) == nullptr)
        return;
    movement->m_pathPoints.clear();
    movement->m_types |= MovementComp::MOVE_PATH_FOLLOW;
    movement->m_pathLoop = spline->m_loop;
    movement->m_currentPathPoint = 0;
    Varn::Math::Bezier curves;
    spline->BuildCurves(curves);
    // Nineteen points inside each segment; neither end is sampled.
    for (size_t i = 0; i < curves.GetCurveCount(); ++i)
    {
        const Varn::Math::BezierCurve& curve = curves.GetCurve(i);
        for (float t = 0.05f; t <= 1.0f; t += 0.05f)
        {
            PathPoint point;
            point.m_position = curve.Evaluate(t);
            point.m_kind = PathPoint::KIND_SAMPLED;
            movement->m_pathPoints.push_back(point);
        }
    }
    movement->m_pathCurve = curves;
}

void MoveService::AddUnitToSpline(const Varn::UtfString& name, unsigned entity)
{
    MoveRecord("AddUnitToSpline(const UtfString&, unsigned)", name, entity);
    if (!IsLiving(entity))
        return;
    const uint32_t record[3] = {::HashString(name.c_str()), PATH_UNIT_JOINED, entity};
    WritePathEventRecord(GetWorld(), PATH_UNIT_CHANNEL, record, 3);
}

void MoveService::ShowSpline(const Varn::UtfString& name1, int number, const Varn::UtfString& name2)
{
    MoveRecord("ShowSpline(const UtfString&, int, const UtfString&)", name1, number, name2);
    Varn::Vector<int32_t> widths;
    widths.push_back(number);
    Send(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new PathInfoDataMsg(
                                   name1, 3, 0, widths, name1, Varn::IdString(name2.c_str()))));
    const uint32_t record[2] = {::HashString(name1.c_str()), PATH_SHOWN};
    WritePathEventRecord(GetWorld(), PATH_DISPLAY_CHANNEL, record, 2);
    SendToNodes(new ShowTowersInDangerMsg(name1));
}

void MoveService::HideSpline(const Varn::UtfString& name)
{
    MoveRecord("HideSpline(const UtfString&)", name);
    const uint32_t record[2] = {::HashString(name.c_str()), PATH_REMOVED};
    WritePathEventRecord(GetWorld(), PATH_DISPLAY_CHANNEL, record, 2);
    SendToNodes(new HideTowersInDangerMsg(name));
}

void MoveService::BackToPath(unsigned entity)
{
    MoveRecord("BackToPath(unsigned)", entity);
    if (MovementComp* movement = FindMovement(entity))
    {
        movement->m_types =
            MovementComp::MOVE_LOOK_FOR_SPOT | MovementComp::MOVE_UNIT_SLOW_DOWN | MovementComp::MOVE_PATH_FOLLOW;
        movement->m_targetEntity = -1;
    }
    SendToNodes(new RemoveSpotOnMapMsg(entity));
}

void MoveService::MoveTo(const unsigned& entity1, const unsigned& entity2)
{
    MoveRecord("MoveTo(const unsigned&, const unsigned&)", entity1, entity2);
    MoveToEntity(entity1, entity2, MOVE_DEFAULT_DISTANCE);
}

void MoveService::MoveTo(const unsigned& entity, const Varn::UtfString& name)
{
    MoveRecord("MoveTo(const unsigned&, const UtfString&)", entity, name);
    MoveToMarker(entity, name, MOVE_DEFAULT_DISTANCE);
}

void MoveService::MoveTo(const unsigned& entity1, const unsigned& entity2, float value)
{
    MoveRecord("MoveTo(const unsigned&, const unsigned&, float)", entity1, entity2, value);
    MoveToEntity(entity1, entity2, value);
}

void MoveService::MoveTo(const unsigned& entity, const Varn::UtfString& name, float value)
{
    MoveRecord("MoveTo(const unsigned&, const UtfString&, float)", entity, name, value);
    MoveToMarker(entity, name, value);
}

void MoveService::MoveToEntity(unsigned unit, unsigned target, float distance)
{
    if (!IsLiving(unit) || !IsLiving(target) || !MoveUsable(distance, "MoveTo", unit))
        return;
    if (MovementComp* movement = FindMovement(unit))
    {
        movement->m_pathPoints.clear();
        movement->m_currentPathPoint = 0;
    }
    SendToNodes(new CreateDynamicPathMsg(unit, target, distance));
}

void MoveService::MoveToMarker(unsigned unit, const Varn::UtfString& name, float distance)
{
    if (!IsLiving(unit) || !MoveUsable(distance, "MoveTo", unit))
        return;
    if (MovementComp* movement = FindMovement(unit))
    {
        movement->m_pathPoints.clear();
        movement->m_currentPathPoint = 0;
    }
    if (Varn::EntitiesState::TypeIndexOf<Varn::IdComp>() < 0)
        return;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = GetWorld()->GetEntitiesState();
    Varn::Vector<Varn::Entity> named;
    state->GetEntities(named, Varn::Component<Varn::IdComp>::s_type.mask);
    for (const Varn::Entity marker : named)
    {
        const Varn::IdComp* id = state->Get<Varn::IdComp>(marker);
        if (id != nullptr && id->m_name.size() == name.size() &&
            std::equal(id->m_name.c_str(), id->m_name.c_str() + id->m_name.size(), name.c_str()))
        {
            PostToNodes(new CreateDynamicPathMsg(unit, marker.id, distance), 0.0f);
            return;
        }
    }
    LogMove("This marker does not exist : " + MoveText(name), __LINE__);
}

void MoveService::MoveStraightTo(const unsigned& entity1, const unsigned& entity2, bool flag)
{
    MoveRecord("MoveStraightTo(const unsigned&, const unsigned&, bool)", entity1, entity2, flag);
    MovementComp* movement = FindMovement(entity1);
    if (movement == nullptr)
        return;
    movement->m_pathPoints.clear();
    movement->m_types |= MovementComp::MOVE_PATH_FOLLOW;
    movement->m_pathLoop = false;
    movement->m_currentPathPoint = 0;
    movement->m_targetEntity = -1;
    Varn::Node* node = FindNode(entity1);
    Varn::Node* target = FindNode(entity2);
    if (node == nullptr || target == nullptr)
        return;
    const Vec3 from = node->UpdateAndGetDerivedPosition();
    Vec3 to = target->UpdateAndGetDerivedPosition();
    if (flag)
        to.z = from.z;
    Varn::Math::Bezier curves;
    curves.AddCurve(from, from, to, to);
    movement->m_pathCurve = curves;
    PathPoints::SampleSplineToPathPoints(curves, movement->m_pathPoints);
    movement->UpdateTargetOnPath();
}

// ---- Jumps, deployment and watching ----

MOVE_SERVICE_UNIT_STEP(JumpFinished, FinishUnitJump)

MOVE_SERVICE_UNIT_STEP(JumpStart, StartUnitJump)

#undef MOVE_SERVICE_UNIT_STEP

bool MoveService::JumpIncoming(unsigned entity)
{
    MoveRecord("JumpIncoming(unsigned)", entity);
    const MovementComp* movement = FindMovement(entity);
    Varn::Node* node = FindNode(entity);
    if (movement == nullptr || node == nullptr || movement->m_currentPathPoint >= movement->m_pathPoints.size())
        return false;
    const PathPoint& point = movement->m_pathPoints[movement->m_currentPathPoint];
    return point.m_kind == MOVE_JUMP_POINT_KIND &&
           (point.m_position - node->UpdateAndGetDerivedPosition()).Length() < MOVE_JUMP_NEAR;
}

void MoveService::GoingToDeploy(unsigned entity)
{
    MoveRecord("GoingToDeploy(unsigned)", entity);
    MovementComp* movement = FindMovement(entity);
    if (movement == nullptr)
        return;
    movement->m_goingToDeploy = true;
    PostToNodes(new DeployCheckMsg(entity), 10.0f);
}

void MoveService::DeployEnd(unsigned entity)
{
    MoveRecord("DeployEnd(unsigned)", entity);
    if (MovementComp* movement = FindMovement(entity))
        movement->m_goingToDeploy = false;
}

void MoveService::AddWatchUnitMovement(unsigned entity)
{
    MoveRecord("AddWatchUnitMovement(unsigned)", entity);
    if (FindMovement(entity) != nullptr)
        PostToNodes(new WatchUnitMovementMsg(entity), 3.0f);
}

void MoveService::FindArtillerySpot(unsigned entity1, unsigned entity2)
{
    MoveRecord("FindArtillerySpot(unsigned, unsigned)", entity1, entity2);
    // The planner answers for the units it knows; any other id finds nothing.
    SendToNodes(new FindArtillerySpotOnMapMsg(entity1, entity2));
}

void MoveService::FindSpot(unsigned entity1, unsigned entity2)
{
    MoveRecord("FindSpot(unsigned, unsigned)", entity1, entity2);
    SendToNodes(new FindSpotOnMapMsg(entity1, false, 10, entity2));
}

void MoveService::OutOfControl(unsigned entity, float value)
{
    MoveRecord("OutOfControl(unsigned, float)", entity, value);
    if (IsLiving(entity) && MoveUsable(value, "OutOfControl", entity))
        PostToNodes(new OutOfControlMsg(entity, value), 0.0f);
}

void MoveService::OutOfControlWithNoise(unsigned entity, float value)
{
    MoveRecord("OutOfControlWithNoise(unsigned, float)", entity, value);
    if (IsLiving(entity) && MoveUsable(value, "OutOfControlWithNoise", entity))
        PostToNodes(new OutOfControlWithNoiseMsg(entity, value), 0.0f);
}

// ---- Crashes and wrecks ----

void MoveService::HelicopterDown(unsigned entity)
{
    MoveRecord("HelicopterDown(unsigned)", entity);
    CrashHelicopter(entity, Varn::UtfString("default"));
}

void MoveService::HelicopterDown(unsigned entity, const Varn::UtfString& name)
{
    MoveRecord("HelicopterDown(unsigned, const UtfString&)", entity, name);
    CrashHelicopter(entity, name);
}

void MoveService::CrashHelicopter(unsigned entity, const Varn::UtfString& reason)
{
    // Neither step touches an id that names no living entity.
    RemoveAI(entity);
    MovementComp* movement = FindMovement(entity);
    if (movement == nullptr)
        return;
    Varn::Random::Engine& random = Varn::Random::GetEngine();
    if (reason != Varn::UtfString("emp"))
    {
        movement->m_targetEntity = -1;
        Vec3 forward(1.0f, 0.0f, 0.0f);
        if (Varn::Node* node = FindNode(entity))
            forward = MoveForward(node->GetTransform().orientation);
        const Vec3 lateral = MoveLateral(forward);
        const float side = static_cast<float>(RandomInt(0, 1) == 1 ? RandomInt(1500, 5500) : RandomInt(-5500, -1500));
        const float ahead = static_cast<float>(RandomInt(1000, 3000));
        Vec3 direction = lateral * side + forward * ahead;
        direction.Normalise();
        movement->m_wanderVector = direction;
        movement->m_jumpSpeed = Varn::Math::RandomUnitFloat(random) * 0.9f + 0.1f;
        if (const MovementComp* leader = FindMovement(movement->m_formationLeader))
            if (!leader->m_pathPoints.empty())
                movement->m_velocity = leader->m_velocity;
    }
    else if (FindNode(movement->m_targetEntity) != nullptr)
    {
        movement->m_velocity = Vec3::ZERO;
        movement->m_spinFactor = static_cast<float>(RandomInt(0, 1) * 2 - 1) *
                                 (Varn::Math::RandomUnitFloat(random) * 0.5f + 0.5f);
    }
    movement->m_types = MovementComp::MOVE_HELICOPTER_DOWN | MovementComp::MOVE_KEEP_HEIGHT;
    movement->m_targetEntity = -1;
    movement->m_updateOrientation = false;
    movement->m_angleSpeed = static_cast<float>(Varn::Random::UniformInt(random, 21) + 15);
    movement->m_angleTurnRate = 0.1f;
    SendToNodes(new RemoveUnitFromFormationMsg(entity));
}

void MoveService::FighterDown(unsigned entity)
{
    MoveRecord("FighterDown(unsigned)", entity);
    CrashFighter(entity, 10.0f);
}

void MoveService::FighterDown(unsigned entity, float value)
{
    MoveRecord("FighterDown(unsigned, float)", entity, value);
    if (MoveUsable(value, "FighterDown", entity))
        CrashFighter(entity, value);
}

void MoveService::CrashFighter(unsigned entity, float force)
{
    RemoveAI(entity);
    MovementComp* movement = FindMovement(entity);
    if (movement == nullptr)
        return;
    movement->m_types = MovementComp::MOVE_KEEP_HEIGHT | MovementComp::MOVE_FIGHTER_DOWN;
    if (force > 3.0f)
    {
        if (RandomInt(0, 1) == 1)
            movement->m_gravity = static_cast<float>(RandomInt(2, 10));
        else
        {
            movement->m_gravity = static_cast<float>(RandomInt(55, 180));
            movement->m_types |= MovementComp::MOVE_HOMING_ENEMY;
            movement->m_angleSpeed += static_cast<float>(RandomInt(0, 25));
        }
    }
    else
        movement->m_gravity = 1.0f + 2.0f * Varn::Math::RandomUnitFloat(Varn::Random::GetEngine());
    MoveAimFall(*movement, FindNode(movement->m_targetEntity),
                [this, entity](const Vec3& at) { SetRandomTargetPoint(entity, at, -1); });
    SendToNodes(new RemoveUnitFromFormationMsg(entity));
}

void MoveService::RocketDown(unsigned entity)
{
    MoveRecord("RocketDown(unsigned)", entity);
    RemoveAI(entity);
    MovementComp* movement = FindMovement(entity);
    if (movement == nullptr)
        return;
    movement->m_types = MovementComp::MOVE_FIGHTER_DOWN | MovementComp::MOVE_KEEP_HEIGHT;
    movement->m_gravity = static_cast<float>(Varn::Random::UniformInt(Varn::Random::GetEngine(), 6) + 5);
    MoveAimFall(*movement, FindNode(movement->m_targetEntity),
                [this, entity](const Vec3& at) { SetRandomTargetPoint(entity, at, -1); });
}

void MoveService::WreckExplosionForce(unsigned entity, float value)
{
    MoveRecord("WreckExplosionForce(unsigned, float)", entity, value);
    MovementComp* movement = FindMovement(entity);
    if (movement == nullptr || !MoveUsable(value, "WreckExplosionForce", entity))
        return;
    World* world = GetWorld();
    const Vec3 velocity = movement->m_velocity;
    if (HealthManager* health = world->GetHealthManager())
        health->ChangeToWreck(Varn::Entity(entity), velocity * 0.5f, false, 400.0f, Varn::IdString("wreck"));
    // The component may have moved while the entity became a wreck.
    movement = FindMovement(entity);
    if (movement == nullptr)
        return;
    const Varn::BoundsHandle bounds = world->GetBounds(Varn::Entity(entity));
    Varn::Physics* physics = world->GetPhysics();
    Varn::PhysicsObject* object = physics != nullptr ? physics->GetObject(entity) : nullptr;
    if (!bounds.IsNull() && object != nullptr)
    {
        Varn::Random::Engine& random = Varn::Random::GetEngine();
        const float up = 40.0f + static_cast<float>(Varn::Random::UniformInt(random, 41));
        // The physics layer pushes a body through its centre of mass.
        object->AddForce(Vec3(velocity.x, velocity.y, up) * (value * 120.0f), Varn::FORCE_MODE_IMPULSE);
    }
    movement->m_velocity = Vec3::ZERO;
    movement->m_types = MovementComp::MOVE_WRECK;
}

// ---- Formations ----

bool MoveService::HasFormation(unsigned entity)
{
    MoveRecord("HasFormation(unsigned)", entity);
    const MovementComp* movement = FindMovement(entity);
    return movement != nullptr && IsLiving(movement->m_formationLeader);
}

void MoveService::RemoveUnitFromFormation(unsigned entity)
{
    MoveRecord("RemoveUnitFromFormation(unsigned)", entity);
    MovementComp* movement = FindMovement(entity);
    const MovementComp* leader = movement != nullptr ? FindMovement(movement->m_formationLeader) : nullptr;
    const TypeComp* type =
        Varn::EntitiesState::TypeIndexOf<TypeComp>() >= 0 && movement != nullptr
            ? GetWorld()->GetEntitiesState()->Get<TypeComp>(Varn::Entity(entity))
            : nullptr;
    if (movement != nullptr && leader != nullptr && type != nullptr)
    {
        *movement = *leader;
        movement->m_formationLeader = Varn::Entity::INVALID_ID;
        const uint64_t air = uint64_t(1) << TypeIds::GetId(Varn::UtfString("air_unit"));
        if ((type->m_types & air) != 0)
        {
            const size_t last = movement->m_pathPoints.empty() ? 0 : movement->m_pathPoints.size() - 1;
            movement->m_currentPathPoint = static_cast<uint16_t>(std::min<size_t>(
                static_cast<size_t>(movement->m_currentPathPoint) + MOVE_AIR_PATH_SKIP, last));
            movement->m_curveParameter = 0.0f;
            movement->UpdateTargetOnPath();
        }
        else
            movement->m_currentPathPoint = static_cast<uint16_t>(movement->m_currentPathPoint + 1);
    }
    SendToNodes(new RemoveUnitFromFormationMsg(entity));
}

void MoveService::EscapePlayerAttackers()
{
    MoveRecord("EscapePlayerAttackers()");
    World* world = GetWorld();
    if (world == nullptr || Varn::EntitiesState::TypeIndexOf<MovementComp>() < 0 ||
        Varn::EntitiesState::TypeIndexOf<AIComp>() < 0)
        return;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();

    // The map's exits, by name.
    std::map<std::string, Vec3> triggers;
    if (Varn::EntitiesState::TypeIndexOf<Varn::IdComp>() >= 0)
    {
        static const char* const TRIGGER_NAMES[] = {
            "remove_entity_trigger_left", "remove_entity_trigger_right", "remove_entity_trigger_top",
            "remove_entity_trigger_bottom"};
        Varn::Vector<Varn::Entity> named;
        state->GetEntities(named, Varn::Component<Varn::IdComp>::s_type.mask);
        for (const Varn::Entity entity : named)
        {
            const Varn::IdComp* id = state->Get<Varn::IdComp>(entity);
            Varn::Node* node = world->GetNode(entity);
            if (id == nullptr || node == nullptr)
                continue;
            const std::string name = MoveText(id->m_name);
            for (const char* trigger : TRIGGER_NAMES)
                if (name == trigger)
                    triggers[name] = node->UpdateAndGetDerivedPosition();
        }
    }

    const uint64_t air = uint64_t(1) << TypeIds::GetId(Varn::UtfString("air_unit"));
    Varn::Vector<Varn::Entity> units;
    state->GetEntities(units, Varn::Component<MovementComp>::s_type.mask | Varn::Component<AIComp>::s_type.mask);
    bool escaped = false;
    for (const Varn::Entity unit : units)
    {
        AIComp* ai = state->Get<AIComp>(unit);
        MovementComp* movement = state->Get<MovementComp>(unit);
        Varn::Node* node = world->GetNode(unit);
        if (ai == nullptr || movement == nullptr || node == nullptr)
            continue;
        const size_t behaviours = ai->m_behaviors.size();
        for (size_t b = 0; b < behaviours; ++b)
        {
            if ((ai->m_behaviors[b].m_enemyType & air) == 0)
                continue;
            ai->m_registered = false;
            ai->m_enabled = false;
            const Vec3 position = node->UpdateAndGetDerivedPosition();
            Vec3 direction = movement->m_velocity;
            direction.Normalise();
            Vec3 escape = position + direction * ESCAPE_DISTANCE;
            const std::string* nearest = nullptr;
            float best = 0.0f;
            for (const auto& trigger : triggers)
            {
                const float d = (trigger.second - position).Length();
                if (nearest == nullptr || d < best)
                {
                    nearest = &trigger.first;
                    best = d;
                }
            }
            if (nearest != nullptr)
            {
                escape = triggers[*nearest];
                if (*nearest == "remove_entity_trigger_left" || *nearest == "remove_entity_trigger_right")
                    escape.y = position.y;
                else
                    escape.x = position.x;
            }
            const uint32_t types = MovementComp::MOVE_SEPARATION | MovementComp::MOVE_HOMING_ENEMY |
                                   MovementComp::MOVE_KEEP_HEIGHT | MovementComp::MOVE_SEPARATION_REGION;
            movement->m_targetPosition = escape;
            movement->m_targetEntity = -1;
            movement->m_acceleration = movement->m_speed;
            movement->m_speed = MoveEscapeSpeed(movement->m_speed);
            movement->m_types = types;
            SendToNodes(new RemoveFormationMsg(unit.id));
            if (MovementComp* companion = FindMovement(movement->m_formationLeader))
            {
                if (AIComp* companionAi = state->Get<AIComp>(Varn::Entity(movement->m_formationLeader)))
                {
                    companionAi->m_registered = false;
                    companionAi->m_enabled = false;
                }
                companion->m_targetPosition = escape;
                companion->m_targetEntity = -1;
                companion->m_types = types;
                companion->m_acceleration = movement->m_speed;
                companion->m_speed = MoveEscapeSpeed(companion->m_speed);
            }
            escaped = true;
        }
    }
    if (escaped)
        Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new PlayerAttakersEscapeMsg()));
}
} // namespace Tarvik
