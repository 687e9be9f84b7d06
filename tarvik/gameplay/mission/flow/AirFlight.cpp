#include "tarvik/gameplay/mission/flow/AirFlight.h"

#include "tarvik/core/GameConstants.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "varn/base/Errors.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/math/Bezier.h"
#include "varn/math/Orientation.h"
#include "varn/math/Random.h"

namespace Tarvik
{
namespace
{
Varn::Math::Vector3<float> AirFlightCross(const Varn::Math::Vector3<float>& a,
                                          const Varn::Math::Vector3<float>& b)
{
    return Varn::Math::Vector3<float>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
} // namespace

Varn::Math::Quaternion<float> AirFlight::FacingRotation(const Varn::Math::Vector3<float>& from,
                                                        const Varn::Math::Vector3<float>& to)
{
    Varn::Math::Vector3<float> xAxis = to - from;
    xAxis.Normalise();
    Varn::Math::Vector3<float> yAxis = AirFlightCross(Varn::Math::Vector3<float>(0.0f, 0.0f, 1.0f), xAxis);
    yAxis.Normalise();
    Varn::Math::Vector3<float> zAxis = AirFlightCross(xAxis, yAxis);
    zAxis.Normalise();
    return Varn::Math::QuaternionFromAxes(xAxis, yAxis, zAxis);
}

bool AirFlight::FindSpawnTransform(World& world, Varn::Entity spawnPoint, const SplineRecord* spline,
                                   Varn::Math::Transform& transform)
{
    Varn::Node* node = spawnPoint.IsValid() ? world.GetNode(spawnPoint) : nullptr;
    if (node != nullptr)
    {
        const Varn::Math::Transform derived = node->UpdateAndGetDerivedTransform();
        transform.position = derived.position;
        transform.orientation = derived.orientation;
    }
    else if (spline != nullptr && !spline->m_points.empty())
    {
        transform.position = spline->m_points.front();
        transform.orientation = Varn::Math::Quaternion<float>();
    }
    else
        return false;
    // Starting on the first point itself there is no direction to face: the
    // orientation stays rather than becoming a rotation of no axes.
    if (spline != nullptr && spline->m_points.size() > 1 &&
        (spline->m_points.front() - transform.position).Length() > 1.1920929e-7f)
        transform.orientation = FacingRotation(transform.position, spline->m_points.front());
    return true;
}

std::string AirFlight::NoSpawnPlaceText(const char* wave, const Varn::UtfString& selfId,
                                        const Varn::UtfString& spawnPoint, const Varn::UtfString& spline)
{
    return std::string(wave) + selfId.c_str() + " has neither the spawn point \"" + spawnPoint.c_str() +
           "\" nor a point of the spline \"" + spline.c_str() + "\"; its groups are counted as gone";
}

void AirFlight::SetUpHunting(MovementComp& movement, const AIComp& ai, const SplineRecord* spline,
                             const Varn::Math::Vector3<float>& position)
{
    const Behavior& behavior = Behavior::GetOrDefault(ai);
    if (behavior.m_type == Behavior::TYPE_CHASE || behavior.m_type == Behavior::TYPE_ASSAULT ||
        behavior.m_type == Behavior::TYPE_KAMIKAZE)
    {
        if ((movement.m_types & MovementComp::MOVE_PATH_FOLLOW) == 0 && spline != nullptr &&
            !spline->m_points.empty())
        {
            Varn::Random::Engine& random = Varn::Random::GetEngine();
            const float b = Varn::Random::UniformFloat(random, -10.0f, 10.0f);
            const float a = Varn::Random::UniformFloat(random, -10.0f, 10.0f);
            movement.m_targetPosition =
                Varn::Math::Vector3<float>(position.x + a, position.y + b, position.z);
        }
        movement.m_types |= MovementComp::MOVE_HOMING_ENEMY | MovementComp::MOVE_KEEP_HEIGHT;
        movement.m_keepHeight = position.z;
    }
    if (behavior.m_type == Behavior::TYPE_ASSAULT)
        movement.m_isInFormation = true;
}

void AirFlight::FollowSpline(MovementComp& movement, const SplineRecord& spline)
{
    Varn::Math::Bezier curves;
    spline.BuildCurves(curves);
    for (size_t segment = 0; segment < curves.GetCurveCount(); ++segment)
    {
        const Varn::Math::BezierCurve& curve = curves.GetCurve(segment);
        // Summed in single precision as the samples always were: 0.05 to
        // 0.95, neither end of the segment.
        for (float t = 0.05f; t <= 1.0f; t += 0.05f)
        {
            PathPoint point;
            point.m_position = curve.Evaluate(t);
            point.m_kind = PathPoint::KIND_SAMPLED;
            movement.m_pathPoints.push_back(point);
        }
    }
    movement.m_pathLoop = spline.m_loop;
    movement.m_types &= ~(MovementComp::MOVE_HOMING_ENEMY | MovementComp::MOVE_KEEP_HEIGHT);
    movement.m_types |= MovementComp::MOVE_PATH_FOLLOW;
    movement.UpdateTargetOnPath();
}

Varn::UtfString AirFlight::PathSplineName(const Varn::UtfString& spline)
{
    return SplineLibrary::Instance().Find(spline) != nullptr ? spline : INVALID_SPLINE_NAME;
}

Varn::UtfString AirFlight::SurvivalSplineName(const Varn::UtfString& spawnPoint, const char* source,
                                              int32_t line)
{
    Varn::UtfString spline("spline_");
    spline += spawnPoint;
    if (SplineLibrary::Instance().Find(spline) == nullptr)
        Varn::Log((std::string("There is no such spline : ") + spline.c_str()).c_str(), source, line);
    return spline;
}
} // namespace Tarvik
