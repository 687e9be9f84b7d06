#include "tarvik/gameplay/behaviour/BossHighwayTankMover.h"
#include "tarvik/gameplay/behaviour/BossMoverCommon.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/CollisionGroupNames.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/hud/HudStatus.h"
#include "tarvik/gameplay/lua/LuaInstance.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "tarvik/gameplay/weapon/WeaponMsgs.h"
#include "tarvik/graphics/DebugOverlayInjector.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/DebugPrimitiveRenderer.h"
#include "varn/math/Orientation.h"
#include "varn/math/Random.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace Tarvik
{
namespace
{
using TankVec3 = Varn::Math::Vector3<float>;

void TankLog(const std::string& text, int32_t line)
{
    Varn::Log(text.c_str(), VARN_SOURCE, line);
}
} // namespace

void BossHighwayTankMover::OnBound(LuaInstance& record)
{
    m_debug = BossMovers::ReadDebugEnabled(record);
    m_def = static_cast<const BossHighwayTankMoverDef*>(GetDefinition());
    if (const SplineRecord* spline =
            SplineLibrary::Instance().Find(Varn::UtfString("boss_highway_tank/navigation")))
        BuildWaypoints(spline->m_points);
}

void BossHighwayTankMover::BuildWaypoints(const Varn::Vector<Varn::Math::Vector3<float>>& points)
{
    uint64_t previous = 0;
    for (const TankVec3& point : points)
    {
        uint64_t found = NONE;
        for (uint64_t i = 0; i < m_waypoints.size(); ++i)
        {
            if ((point - m_waypoints[i].position).Length() <= MERGE_DISTANCE)
            {
                found = i;
                break;
            }
        }
        if (found == NONE)
        {
            found = m_waypoints.size();
            Waypoint created;
            created.position = point;
            m_waypoints.push_back(created);
        }
        if (found != previous && previous < m_waypoints.size())
        {
            m_waypoints[previous].neighbours.insert(found);
            m_waypoints[found].neighbours.insert(previous);
        }
        previous = found;
    }
}

void BossHighwayTankMover::Update(float /*dt*/)
{
    if (!Bind())
        return;
    if (m_debug)
        DrawRoute();
    if (m_routePosition == NONE)
        return;
    TurnOnTheSpot();
}

void BossHighwayTankMover::DrawRoute() const
{
    const Varn::Math::Vector4<float> red(1.0f, 0.0f, 0.0f, 1.0f);
    std::map<uint64_t, std::string> labels;
    for (size_t i = 1; i < m_route.size(); ++i)
    {
        if (m_route[i - 1] >= m_waypoints.size() || m_route[i] >= m_waypoints.size())
            continue;
        TankVec3 from = m_waypoints[m_route[i - 1]].position;
        TankVec3 to = m_waypoints[m_route[i]].position;
        from.z = 5.0f;
        to.z = 5.0f;
        Varn::DebugPrimitiveRenderer::GetInstance().AddLine(from, to, red, 0);
        labels[m_route[i]] += std::to_string(i) + ",";
    }
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (const auto& label : labels)
        DebugOverlayInjector::GetInstance().AddLabel(m_waypoints[label.first].position,
                                                     Varn::UtfString(label.second.c_str()), white);
}

void BossHighwayTankMover::TurnOnTheSpot()
{
    MovementComp* c = GetMovement();
    if (c == nullptr || m_node == nullptr || (c->m_types & MovementComp::MOVE_PATH_FOLLOW) == 0 ||
        !c->m_manualMove)
        return;
    const Varn::Math::Quaternion<float> q = m_node->UpdateAndGetDerivedOrientation();
    const TankVec3 forward = q * TankVec3(1.0f, 0.0f, 0.0f);
    const TankVec3 position = m_node->GetDerivedPosition();
    const TankVec3 to = Varn::Math::Normalised(c->m_targetPosition - position);
    const TankVec3 away = Varn::Math::Normalised(position - c->m_targetPosition);
    const float a1 = std::acos(std::clamp(forward.Dot(to), -1.0f, 1.0f)) * BossMovers::DEGREES_PER_RADIAN;
    const float a2 = std::acos(std::clamp(forward.Dot(away), -1.0f, 1.0f)) * BossMovers::DEGREES_PER_RADIAN;
    const float tolerance = c->m_angleTurnRateToleration;
    if (tolerance >= a1)
    {
        c->m_manualMove = false;
        LogTurnDone("faces", "forwards");
        return;
    }
    const TankVec3 direction = std::fabs(a1 - a2) <= 30.0f ? to : (a1 <= a2 ? to : away);
    if (tolerance >= a2)
    {
        c->m_manualMove = false;
        LogTurnDone("turns its back to", "in reverse");
        return;
    }
    m_node->SetOrientation(
        Varn::Math::Slerp(q, Varn::Math::LookRotation(direction), c->m_angleTurnRate, true));
}

void BossHighwayTankMover::LogTurnDone(const char* facing, const char* driving) const
{
    if (!Varn::enable_logs || m_routePosition >= m_route.size())
        return;
    TankLog(std::string("BossHighwayTankMover: the tank ") + facing + " waypoint " +
                std::to_string(m_route[m_routePosition]) + " and drives " + driving,
            __LINE__);
}

void BossHighwayTankMover::OnContact(uint8_t /*ownGroup*/, uint32_t /*otherEntity*/, uint8_t otherGroup,
                                     const Varn::Math::Vector3<float>& /*impulse*/,
                                     const Varn::Math::Vector3<float>& /*point*/,
                                     const Varn::Math::Vector3<float>& /*normal*/)
{
    if (m_script == nullptr || !IsCollisionGroup(otherGroup, "core"))
        return;
    BossMovers::CallScriptFunction(*m_script, "OnCoreCollision");
}

void BossHighwayTankMover::StartWaypointMovement()
{
    if (m_node == nullptr)
        return;
    if (m_waypoints.empty())
    {
        // Without the road network there is nowhere to roam.
        TankLog("BossHighwayTankMover: no waypoints (the level has no spline boss_highway_tank/navigation)",
                __LINE__);
        return;
    }
    const TankVec3 position = m_node->GetDerivedPosition();
    uint64_t nearest = NONE;
    float best = 3.4028235e38f;
    for (uint64_t i = 0; i < m_waypoints.size(); ++i)
    {
        const TankVec3 offset = m_waypoints[i].position - position;
        const float distance = offset.Dot(offset);
        if (distance <= best)
        {
            nearest = i;
            best = distance;
        }
    }
    m_routePosition = 0;
    m_route.push_back(nearest);
    ExtendRoute();
    MoveToRouteIndex(0, true);
}

void BossHighwayTankMover::ExtendRoute()
{
    if (!m_route.empty())
    {
        if (m_routePosition != NONE)
            m_route.erase(m_route.begin(), m_route.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(
                                                                 m_routePosition, m_route.size())));
        m_routePosition = 0;
    }
    if (m_route.empty())
    {
        TankLog("BossHighwayTankMover: the route is empty, there is no waypoint to go on from", __LINE__);
        return;
    }
    while (m_route.size() <= ROUTE_LENGTH)
    {
        const uint64_t last = m_route.back();
        const size_t window = std::min<size_t>(4, m_route.size());
        const auto occurrences = [this, window](uint64_t waypoint)
        { return std::count(m_route.end() - static_cast<std::ptrdiff_t>(window), m_route.end(), waypoint); };
        // A dead end (or a lone waypoint) offers nothing that may follow:
        // the draws below would never end.
        bool possible = false;
        if (last < m_waypoints.size())
            for (const uint64_t neighbour : m_waypoints[last].neighbours)
                possible = possible || occurrences(neighbour) <= 1;
        if (!possible)
        {
            TankLog("BossHighwayTankMover: waypoint " + std::to_string(last) +
                        " has no neighbour the route may take next",
                    __LINE__);
            return;
        }
        const uint64_t next = RandomNeighbour(last);
        if (occurrences(next) > 1)
            continue;
        m_route.push_back(next);
    }
}

uint64_t BossHighwayTankMover::RandomNeighbour(uint64_t waypoint) const
{
    if (waypoint >= m_waypoints.size() || m_waypoints[waypoint].neighbours.empty())
        return NONE;
    const std::set<uint64_t>& neighbours = m_waypoints[waypoint].neighbours;
    auto it = neighbours.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(Varn::Random::UniformInt64(0, neighbours.size() - 1)));
    return *it;
}

void BossHighwayTankMover::MoveToRouteIndex(uint64_t position, bool orient)
{
    m_routePosition = position;
    if (position + 3 >= m_route.size())
        ExtendRoute();
    MovementComp* c = GetMovement();
    if (c == nullptr || m_node == nullptr)
        return;
    if (m_routePosition >= m_route.size() || m_route[m_routePosition] >= m_waypoints.size())
    {
        TankLog("BossHighwayTankMover: no waypoint at route position " + std::to_string(m_routePosition) +
                    ", the tank stops",
                __LINE__);
        m_routePosition = NONE;
        return;
    }
    c->m_types = MovementComp::MOVE_PATH_FOLLOW;
    c->m_pathLoop = false;
    c->m_currentPathPoint = 0;
    c->m_targetEntity = -1;
    c->m_manualMove = !orient;
    c->m_updateOrientation = orient;
    c->m_pathPoints.clear();
    const TankVec3 target = m_waypoints[m_route[m_routePosition]].position;
    c->m_targetPosition = target;
    PathPoint from;
    from.m_position = m_node->GetDerivedPosition();
    from.m_kind = PathPoint::KIND_SAMPLED;
    PathPoint to;
    to.m_position = target;
    to.m_kind = PathPoint::KIND_SAMPLED;
    c->m_pathPoints.push_back(from);
    c->m_pathPoints.push_back(to);
    c->m_currentPathPoint = 0;
}

void BossHighwayTankMover::MoveToNextWaypoint()
{
    m_routePosition = m_routePosition + 1;
    MoveToRouteIndex(m_routePosition, false);
}

void BossHighwayTankMover::StopWaypointMovement()
{
    m_routePosition = NONE;
    if (MovementComp* c = GetMovement())
    {
        c->m_manualMove = false;
        c->m_updateOrientation = true;
        c->m_types = MovementComp::MOVE_NONE;
    }
}

bool BossHighwayTankMover::IsRotating()
{
    if (m_routePosition == NONE)
        return false;
    const MovementComp* c = GetMovement();
    return c != nullptr && (c->m_types & MovementComp::MOVE_PATH_FOLLOW) != 0 && c->m_manualMove;
}

void BossHighwayTankMover::ShowPlayerCooldown(unsigned player, const Varn::UtfString& name, float duration)
{
    const Player* found = m_world->FindPlayerByEntity(player);
    const PlayerControllerCompound* controller = found != nullptr ? found->GetGameController() : nullptr;
    if (controller == nullptr)
        return;
    m_world->Post(Varn::GetTypeId<HudCooldowns>(),
                  Varn::IntrusivePtr<Varn::Cms::Message>(new CommonCooldownStartMsg(
                      duration, controller->GetPlayerHud(), Varn::IdString(name))));
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::BossHighwayTankMoverDef>()
{
    Get().GetOrRegisterDerived<Tarvik::BossHighwayTankMoverDef, Tarvik::BehaviourDef>();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(
    (Tarvik::BossMovers::RegisterTypes<Tarvik::BossHighwayTankMover, Tarvik::BossHighwayTankMoverDef>))
