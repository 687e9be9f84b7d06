// The air paths of the path planner: an air wave's route is its spline,
// sampled, cut short near its target unless the route is drawn past it. Air
// paths are never planned; they are registered once and announced.
#include "tarvik/gameplay/system/PathPlannerSystem.h"

#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/PathPoints.h"
#include "tarvik/gameplay/mission/SplineLibrary.h"
#include "tarvik/gameplay/mission/flow/WaveMsgs.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "tarvik/gameplay/system/path/PathInfo.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/math/Bezier.h"

namespace Tarvik
{
namespace
{
// Samples closer than this (in the ground plane) to the target end the path.
constexpr float AIR_PATH_TARGET_CUT = 8.0f;
// The point kind and class of every air path point.
constexpr uint16_t AIR_POINT_KIND = 1;
constexpr int32_t AIR_POINT_CLASS = 4;
// The edge size the announcement gives every point of an air path: the
// value start and end points of ground paths carry.
constexpr int32_t AIR_POINT_EDGE_SIZE = 4;
} // namespace

void PathPlannerSystem::RegisterAirPathHandler()
{
    RegisterHandler(Varn::GetTypeId<CreateAirPathMsg>(), [this](Varn::Cms::Message& message)
                    { OnCreateAirPathMsg(static_cast<const CreateAirPathMsg&>(message)); });
}

void PathPlannerSystem::OnCreateAirPathMsg(const CreateAirPathMsg& message)
{
    PathPlannerData* data = GetPathPlannerData();
    if (data == nullptr || data->FindPath(message.m_pathName) != nullptr)
        return;
    const SplineRecord* spline = SplineLibrary::Instance().Find(message.m_splineName);

    Varn::Vector<int32_t> sizes;
    sizes.push_back(message.m_unitSize);
    PathPlannerSingleData* path =
        data->AddPath(message.m_pathName, Varn::Entity::INVALID_ID, Varn::Entity::INVALID_ID, MovementRuleList(),
                      sizes, 0, false, PathPlannerHelperLogic::AIR_PATH_KIND, message.m_pathName);

    Varn::Vector<int32_t> widths;
    widths.push_back(message.m_unitSize);
    Varn::IntrusivePtr<PathInfoDataMsg> info(new PathInfoDataMsg(
        message.m_pathName, static_cast<int32_t>(PathPlannerHelperLogic::AIR_PATH_KIND), 0, widths,
        message.m_splineName));

    Varn::Vector<PathPlannerPathPointData> points;
    if (spline != nullptr)
    {
        Varn::Math::Bezier curves;
        spline->BuildCurves(curves);
        Varn::Vector<PathPoint> samples;
        PathPoints::SampleSplineToPathPoints(curves, samples);

        World* world = GetWorld();
        Varn::Node* targetNode =
            world != nullptr && message.m_target.IsValid() ? world->GetNode(message.m_target) : nullptr;
        size_t kept = samples.size();
        if (targetNode != nullptr && message.m_drawPathMode != MovementComp::DRAW_PATH_AFTER_CORE)
        {
            Varn::Math::Vector3<float> target = targetNode->UpdateAndGetDerivedPosition();
            target.z = 0.0f;
            for (size_t i = 0; i < samples.size(); ++i)
            {
                Varn::Math::Vector3<float> flat = samples[i].m_position;
                flat.z = 0.0f;
                if ((flat - target).Length() < AIR_PATH_TARGET_CUT)
                {
                    kept = i;
                    break;
                }
            }
        }
        points.reserve(kept);
        for (size_t i = 0; i < kept; ++i)
            points.push_back(
                PathPlannerPathPointData(0, samples[i].m_position, 0, AIR_POINT_KIND, AIR_POINT_CLASS));
    }

    PointInfo point;
    point.m_type = AIR_POINT_KIND;
    point.m_edgeSize = AIR_POINT_EDGE_SIZE;
    point.m_predicted = false;
    for (const PathPlannerPathPointData& pathPoint : points)
    {
        point.m_point = pathPoint.m_position;
        info->m_pathPoints.push_back(point);
    }
    // A looping spline closes its drawn path.
    if (spline != nullptr && spline->m_loop && !points.empty())
    {
        point.m_point = points.front().m_position;
        info->m_pathPoints.push_back(point);
    }
    path->SetPathPoints(points.data(), static_cast<uint32_t>(points.size()));
    Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(info.get()));
}
} // namespace Tarvik
