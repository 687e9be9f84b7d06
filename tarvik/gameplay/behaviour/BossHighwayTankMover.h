#pragma once
// The highway tank boss roams a road network: at binding it turns the
// level's spline "boss_highway_tank/navigation" into a graph of waypoints
// (points close together become one), and on its script's word it plans a
// random walk over the graph and drives it leg by leg, turning on the spot
// before each leg (or backing up to a waypoint well behind it). It tells its
// script of every touch of the defended core and can show a cooldown on a
// player's HUD; with its script's `debug.enabled` it draws its route.
#include "tarvik/gameplay/behaviour/BossMoverCommon.h"
#include "varn/Containers.h"
#include "varn/UtfString.h"
#include "varn/math/Vector.h"

#include <cstdint>
#include <set>

namespace Tarvik
{
class BossHighwayTankMoverDef : public BehaviourDef
{
public:
    VARN_SELF_AWARE_TYPE("BossHighwayTankMoverDef")
};

class BossHighwayTankMover : public BossMover
{
public:
    VARN_SELF_AWARE_TYPE("BossHighwayTankMover")

    static constexpr uint64_t NONE = ~uint64_t(0);
    // Spline points this close to an earlier waypoint become that waypoint.
    static constexpr float MERGE_DISTANCE = 3.0f;
    // The route is extended while it holds this many entries or fewer.
    static constexpr size_t ROUTE_LENGTH = 40;

    struct Waypoint
    {
        Varn::Math::Vector3<float> position;
        std::set<uint64_t> neighbours;
    };

    BossHighwayTankMover() = default;
    BossHighwayTankMover(const BossHighwayTankMover& other) = default;

    void Update(float dt) override;
    // A touch of the core goes to the script ("OnCoreCollision").
    void OnContact(uint8_t ownGroup, uint32_t otherEntity, uint8_t otherGroup,
                   const Varn::Math::Vector3<float>& impulse, const Varn::Math::Vector3<float>& point,
                   const Varn::Math::Vector3<float>& normal) override;

    // ---- The script's methods ----
    void StartWaypointMovement();
    void StopWaypointMovement();
    void MoveToNextWaypoint();
    bool IsRotating();
    void ShowPlayerCooldown(unsigned player, const Varn::UtfString& name, float duration);

    // ---- The route ----
    // Appends random neighbours to the route until it holds more than 40
    // entries; stops (logged) when the last waypoint offers none that may
    // follow it.
    void ExtendRoute();
    // A random neighbour of the waypoint; NONE when it has none.
    uint64_t RandomNeighbour(uint64_t waypoint) const;
    // Hands the leg to the waypoint at the route position to the move system.
    void MoveToRouteIndex(uint64_t position, bool orient);

    // Builds the graph from a spline's points.
    void BuildWaypoints(const Varn::Vector<Varn::Math::Vector3<float>>& points);

    bool IsDebug() const noexcept { return m_debug; }
    uint64_t GetRoutePosition() const noexcept { return m_routePosition; }
    const Varn::Vector<Waypoint>& GetWaypoints() const noexcept { return m_waypoints; }
    const Varn::Vector<uint64_t>& GetRoute() const noexcept { return m_route; }

private:
    const char* GetBossName() const override { return "highway tank"; }
    void BindScriptMethods(const luabind::object& table) override;
    // The debug switch of the script and the road graph of the level.
    void OnBound(LuaInstance& record) override;
    void DrawRoute() const;
    void TurnOnTheSpot();
    // Logs the end of a turn on the spot: the way the tank faces its
    // waypoint, and so the way it drives the leg.
    void LogTurnDone(const char* facing, const char* driving) const;

    uint64_t m_routePosition = NONE;
    Varn::Vector<Waypoint> m_waypoints;
    Varn::Vector<uint64_t> m_route;
    const BossHighwayTankMoverDef* m_def = nullptr;
    bool m_debug = true;
};
} // namespace Tarvik
