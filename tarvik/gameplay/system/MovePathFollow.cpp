// Path following: a unit walks the point list the path planner gave it,
// hands jumps and crawls over to its script, and reports the end of a ground
// unit's route. Bezier flight: an air unit flies the curve of its component.
#include "tarvik/gameplay/system/MoveSystem.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/World.h"
#include "varn/base/Errors.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/DebugPrimitiveRenderer.h"
#include "varn/math/Bezier.h"
#include "varn/math/Orientation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <string>

namespace Tarvik
{
namespace
{
using FollowVec3 = Varn::Math::Vector3<float>;

// Point kinds of a route.
constexpr uint32_t FOLLOW_JUMP_OVER_APEX = 2;
constexpr uint32_t FOLLOW_JUMP = 4;
constexpr uint32_t FOLLOW_LANDING = 8;
constexpr uint32_t FOLLOW_CRAWL_START = 16;
constexpr uint32_t FOLLOW_CRAWL_END = 32;

constexpr float FOLLOW_START_RADIUS = 4.0f;
constexpr float FOLLOW_NEAR_RADIUS = 0.5f;
constexpr float FOLLOW_JUMP_RADIUS = 6.0f;
constexpr float FOLLOW_FAR = 10.0f;
constexpr float FOLLOW_LANDING_SKIP = 5.0f;
constexpr float FOLLOW_CRAWL_REACH = 6.0f;
// A jumping unit flies at its jump speed and seeks with a pull of that speed
// squared: it turns no tighter than a radius of about 1 at any speed, the
// landing's own radius. Flying by a point a little off, it would circle it for
// ever; a point it has passed (behind it and this near) counts as reached.
constexpr float FOLLOW_JUMP_PASSED = 3.0f;
// A flight on its way down to its landing for this long, plus twice the
// time the straight way from where it is takes, is set down on the landing:
// something (a unit pushing it off, the landing out of its reach) holds it.
constexpr float FOLLOW_JUMP_SLACK = 3.0f;

float FollowDistance(const FollowVec3& a, const FollowVec3& b)
{
    return (a - b).Length();
}

// The position of the route's point, or of its last point when the index
// lies past the end: a special point near the end of a short route never
// sends the unit past it.
const FollowVec3& FollowPointOrLast(const MovementComp& movement, size_t index)
{
    const size_t last = movement.m_pathPoints.size() - 1;
    return movement.m_pathPoints[std::min(index, last)].m_position;
}

void FollowStop(MovementComp& movement)
{
    movement.m_velocity = FollowVec3::ZERO;
    movement.m_steeringForce = FollowVec3::ZERO;
}

// Whether a jumping unit at pos has flown past the point: near it, with the
// point behind the way it flies.
bool FollowJumpPassed(const MovementComp& movement, const FollowVec3& pos, const FollowVec3& point)
{
    const FollowVec3 d = point - pos;
    return movement.m_jumping && d.Length() < FOLLOW_JUMP_PASSED && movement.m_velocity.Length() >= 0.001f &&
           movement.m_velocity.Dot(d) < 0.0f;
}

// Whether a moving unit's seek cannot take it onto the point: the point lies
// inside the circle of its tightest turn on that side. Below the speed of the
// steering by difference the seek pulls with its speed squared times k, and
// the unit turns on a circle of radius 1 / k whatever its speed; a point
// inside it, seen at the angle whose cosine is c from its way, is circled at
// that radius for good. Such a point counts as reached.
bool FollowInsideTurn(const MovementComp& movement, float v, float c)
{
    if (movement.m_speed >= MoveSystem::SEEK_BY_DIFFERENCE_SPEED || movement.m_velocity.Length() < 0.001f)
        return false;
    const float k = MoveSystem::SeekGain(movement);
    const float side = std::sqrt(std::max(0.0f, 1.0f - c * c));
    return v < 2.0f / k * side;
}

// The unit takes off: its flight time counts from here.
void FollowTakeOff(MovementComp& movement)
{
    FollowStop(movement);
    movement.m_jumping = true;
    movement.m_jumpTime = 0.0f;
}
// The rest of the route, for one frame, raised above the ground.
void FollowDrawPath(const MovementComp& m, const FollowVec3& pos)
{
    Varn::DebugPrimitiveRenderer& primitives = Varn::DebugPrimitiveRenderer::GetInstance();
    const Varn::Math::Vector4<float> colour(0.0f, 0.0f, 1.0f, 1.0f);
    const FollowVec3 lift(0.0f, 0.0f, 2.0f);
    const size_t count = m.m_pathPoints.size();
    const size_t first = m.m_currentPathPoint;
    const size_t curves = m.m_pathCurve.GetCurveCount();
    if (curves == 0)
    {
        if (first < count)
            primitives.AddLine(pos + lift, m.m_pathPoints[first].m_position + lift, colour, 0);
        for (size_t i = first; i + 1 < count; ++i)
            primitives.AddLine(m.m_pathPoints[i].m_position + lift, m.m_pathPoints[i + 1].m_position + lift, colour,
                               0);
        return;
    }
    for (size_t i = first; i < curves; ++i)
    {
        const Varn::Math::BezierCurve& curve = m.m_pathCurve.GetCurve(i);
        for (int step = 0; step < 5; ++step)
            primitives.AddLine(curve.Evaluate(0.2f * static_cast<float>(step)) + lift,
                               curve.Evaluate(0.2f * static_cast<float>(step + 1)) + lift, colour, 0);
    }
}

} // namespace

void MoveSystem::PathFollow(UnitFrame& frame)
{
    MovementComp& m = frame.movement;
    const FollowVec3 pos = frame.transform.position;

    if (m.m_targetEntity != -1)
    {
        // A target that is gone no longer holds the unit.
        const World* world = GetWorld();
        if (world != nullptr && world->IsEntityAlive(Varn::Entity(static_cast<uint32_t>(m.m_targetEntity))))
            return;
        m.m_targetEntity = -1;
    }
    if (m.m_pathPoints.empty())
    {
        m.m_velocity = FollowVec3::ZERO;
        return;
    }

    if (m.m_jumping && m.m_currentPathPoint < m.m_pathPoints.size() &&
        m.m_pathPoints[m.m_currentPathPoint].m_kind == FOLLOW_LANDING)
        m.m_jumpTime += frame.dt;
    const size_t count = m.m_pathPoints.size();
    if (m.m_currentPathPoint < count)
        m.m_steeringForce += SeekForce(frame, m.m_currentTarget);
    else if (m.m_pathLoop)
        m.m_currentPathPoint = 0;
    else
    {
        m.m_types &= ~(MovementComp::MOVE_PATH_FOLLOW | MovementComp::MOVE_WANDER_2D | MovementComp::MOVE_SEPARATION);
        FollowStop(m);
        if (IsGroundUnit(frame.entity))
            PostToScript<ArrivedMsg>(frame.entity);
    }

    float r = FOLLOW_START_RADIUS;
    while (m.m_currentPathPoint < count)
    {
        const size_t i = m.m_currentPathPoint;
        const FollowVec3 point = m.m_pathPoints[i].m_position;
        const uint32_t kind = m.m_pathPoints[i].m_kind;
        const FollowVec3 d = point - pos;
        const float v = d.Length();

        // A jump whose landing is the next point. Without a landing in the
        // route the point is walked as any other.
        if (kind == FOLLOW_JUMP && !m.m_jumping && i + 1 < count)
        {
            FollowTakeOff(m);
            PostToScript<JumpReadyMsg>(frame.entity);
            m.m_types &= ~MovementComp::MOVE_PATH_FOLLOW;
            m.m_types |= MovementComp::MOVE_ROTATE_TO_TARGET;
            m.m_targetPosition = m.m_pathPoints[i + 1].m_position;
            return;
        }
        // Only a unit in the air over its landing asks whether its flight has
        // lasted well past what the distance needs.
        const bool landing = kind == FOLLOW_LANDING && m.m_jumping;
        const bool overdue =
            landing && m.m_jumpTime > FOLLOW_JUMP_SLACK + 2.0f * v / std::max(m.m_currentSpeed, 1.0f);
        if (landing && (v < 1.0f || FollowJumpPassed(m, pos, point) || overdue))
        {
            // Flown past the landing or held off it: set down on it, where
            // the rest of the route starts.
            if (v >= 1.0f)
            {
                if (Varn::enable_logs && overdue)
                    Varn::Log(("MoveSystem: unit " + std::to_string(frame.entity) +
                               " has not come down on its landing in " + std::to_string(m.m_jumpTime) +
                               " s, " + std::to_string(v) + " off it: it is set down on it")
                                  .c_str(),
                              VARN_SOURCE, __LINE__);
                frame.transform.position = point;
            }
            m.m_types &= ~MovementComp::MOVE_PATH_FOLLOW;
            FollowStop(m);
            PostToScript<JumpLandedMsg>(frame.entity);
            // The script clears the jump and resumes following.
            if (i + 1 < count && FollowDistance(m.m_pathPoints[i + 1].m_position, pos) < FOLLOW_LANDING_SKIP)
            {
                m.m_currentPathPoint = static_cast<uint16_t>(i + 2);
                m.m_targetPosition = FollowPointOrLast(m, i + 3);
            }
            else
            {
                m.m_currentPathPoint = static_cast<uint16_t>(i + 1);
                m.m_targetPosition = FollowPointOrLast(m, i + 2);
            }
            return;
        }
        if (v < FOLLOW_CRAWL_REACH && kind == FOLLOW_CRAWL_START && !m.m_crawling)
        {
            m.m_crawling = true;
            if (CountFormationOthers(frame.entity) == 0)
                PostToScript<CrawlStartMsg>(frame.entity);
            else
                for (const uint32_t member : FormationFollowers(frame.entity))
                    if (MovementComp* other = FindMovement(member))
                    {
                        other->m_crawling = true;
                        PostToScript<CrawlStartMsg>(member);
                    }
        }
        else if (v < 1.0f && kind == FOLLOW_CRAWL_END && m.m_crawling)
        {
            m.m_crawling = false;
            if (CountFormationOthers(frame.entity) == 0)
                PostToScript<CrawlEndMsg>(frame.entity);
            else
                for (const uint32_t member : FormationFollowers(frame.entity))
                    if (MovementComp* other = FindMovement(member))
                    {
                        other->m_crawling = false;
                        PostToScript<CrawlEndMsg>(member);
                    }
        }

        // The radius within which the point counts as passed.
        r = std::min(std::max(r, 2.0f), 4.0f);
        if (!m.m_updateOrientation)
            r = FOLLOW_NEAR_RADIUS;
        if (kind == FOLLOW_JUMP_OVER_APEX || kind == FOLLOW_CRAWL_START || kind == FOLLOW_CRAWL_END)
            r = FOLLOW_NEAR_RADIUS;
        const float next = i + 1 < count ? FollowDistance(pos, m.m_pathPoints[i + 1].m_position) : FLT_MAX;
        if (m.m_jumping && kind != FOLLOW_LANDING && next > FOLLOW_JUMP_RADIUS)
            r = FOLLOW_JUMP_RADIUS;
        const float c = Varn::Math::Normalised(m.m_velocity).Dot(Varn::Math::Normalised(d));

        // Along a curve the target slides on while it is near or behind.
        const size_t curves = m.m_pathCurve.GetCurveCount();
        if (curves > 0 && i < curves)
        {
            const float s = FollowDistance(m.m_currentTarget, pos);
            float step = 0.05f;
            if ((m.m_types & MovementComp::MOVE_JUMP) != 0)
                step = 0.2f;
            if (m.m_jumping)
                step = 0.5f;
            if (s < r || (m.m_updateOrientation && c < 0.0f) || FollowJumpPassed(m, pos, m.m_currentTarget))
            {
                m.m_curveParameter += step;
                m.UpdateTargetOnPath();
            }
        }

        if (v >= r && !FollowJumpPassed(m, pos, point) && !FollowInsideTurn(m, v, c) &&
            (!m.m_updateOrientation || (c > 0.0f && m.m_angleTurnRateToleration != 1.0f) || v >= FOLLOW_FAR ||
             next >= FOLLOW_FAR))
            break;

        m.m_currentPathPoint = static_cast<uint16_t>(i + 1);
        const size_t n = i + 1;
        // A jump over an obstacle: its landing is two points on.
        if (n < count && n + 2 < count && m.m_pathPoints[n].m_kind == FOLLOW_JUMP_OVER_APEX && !m.m_jumping &&
            FollowDistance(m.m_pathPoints[n].m_position, pos) < FOLLOW_START_RADIUS)
        {
            FollowTakeOff(m);
            PostToScript<JumpReadyMsg>(frame.entity);
            m.m_types &= ~MovementComp::MOVE_PATH_FOLLOW;
            m.m_types |= MovementComp::MOVE_ROTATE_TO_TARGET;
            m.m_targetPosition = m.m_pathPoints[n + 2].m_position;
        }
        m.m_curveParameter = 0.0f;
        m.UpdateTargetOnPath();
    }

    if (m_showUnitPath)
        FollowDrawPath(m, pos);
    RequestSpotAtPathEnd(m, pos, frame.entity, frame.node);
}

void MoveSystem::FollowBezier(UnitFrame& frame)
{
    MovementComp& m = frame.movement;
    const FollowVec3 pos = frame.transform.position;
    const size_t curves = m.m_pathCurve.GetCurveCount();
    // Nothing to fly: the flight is over.
    if (curves == 0)
    {
        m.m_types &= ~MovementComp::MOVE_FOLLOW_BEZIER;
        FollowStop(m);
        return;
    }
    if (m.m_curveLength <= 0.0f)
    {
        float length = 0.0f;
        FollowVec3 previous = pos;
        for (size_t i = 0; i < curves; ++i)
        {
            const Varn::Math::BezierCurve& curve = m.m_pathCurve.GetCurve(i);
            for (int step = 0; step <= 100; ++step)
            {
                const FollowVec3 sample = curve.Evaluate(0.01f * static_cast<float>(step));
                length += FollowDistance(sample, previous);
                previous = sample;
            }
        }
        m.m_curveLength = length;
        m.m_curveParameter = 0.0f;
    }
    if (m.m_targetEntity != -1)
        return;
    if (m.m_curveParameter <= m.m_curveLength)
    {
        m.m_curveParameter += m.m_currentSpeed * frame.dt;
        const float fraction = m.m_curveLength > 0.0f ? m.m_curveParameter / m.m_curveLength : 1.0f;
        const FollowVec3 q = m.m_pathCurve.Evaluate(fraction);
        m.m_velocity = FollowVec3::ZERO;
        m.m_steeringForce = Varn::Math::Normalised(q - pos) * m.m_currentSpeed;
    }
    else
    {
        m.m_types &= ~MovementComp::MOVE_FOLLOW_BEZIER;
        FollowStop(m);
    }
}
} // namespace Tarvik
