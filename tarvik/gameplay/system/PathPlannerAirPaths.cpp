// The air paths of the path planner: an air wave's route is its spline,
// sampled, cut short near its target unless the route is drawn past it.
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
// Samples closer than this (horizontally) to the target end the path.
constexpr float AIR_PATH_TARGET_CUT = 8.0f;
} // namespace

void PathPlannerSystem::RegisterAirPathHandler()
{
    RegisterHandler(Varn::GetTypeId<CreateAirPathMsg>(), [this](Varn::Cms::Message& message)
                    { CreateAirPath(static_cast<const CreateAirPathMsg&>(message)); });
}

void PathPlannerSystem::CreateAirPath(const CreateAirPathMsg& message)
{
    PathPlannerData* data = GetPathPlannerData();
    World* world = GetWorld();
    if (data == nullptr || data->FindPath(message.m_pathName) != nullptr)
        return;
    Varn::Vector<int32_t> sizes;
    sizes.push_back(message.m_unitSize);
    PathPlannerSingleData* path =
        data->AddPath(message.m_pathName, Varn::Entity::INVALID_ID, message.m_target.id, MovementRuleList(),
                      sizes, 0, false, PathPlannerSingleData::KIND_UNITS, message.m_pathName);

    Varn::Vector<Varn::Math::Vector3<float>> samples;
    if (const SplineRecord* spline = SplineLibrary::Instance().Find(message.m_splineName))
    {
        Varn::Math::Bezier curves;
        spline->BuildCurves(curves);
        PathPoints::SampleSpline(samples, curves, SplineLibrary::SAMPLE_MAX_ANGLE,
                                 SplineLibrary::SAMPLE_MIN_SPACING, SplineLibrary::SAMPLE_MAX_SQUARED_GAP);
        Varn::Node* targetNode =
            world != nullptr && message.m_target.IsValid() ? world->GetNode(message.m_target) : nullptr;
        if (message.m_drawPathMode != MovementComp::DRAW_PATH_AFTER_CORE && targetNode != nullptr)
        {
            Varn::Math::Vector3<float> target = targetNode->UpdateAndGetDerivedPosition();
            target.z = 0.0f;
            for (size_t i = 0; i < samples.size(); ++i)
            {
                Varn::Math::Vector3<float> flat = samples[i];
                flat.z = 0.0f;
                if ((flat - target).Length() < AIR_PATH_TARGET_CUT)
                {
                    samples.resize(i);
                    break;
                }
            }
        }
        if (spline->m_loop && !spline->m_points.empty())
            samples.push_back(spline->m_points.front());
    }
    Varn::Vector<PathPlannerPathPointData> points;
    for (size_t i = 0; i < samples.size(); ++i)
        points.push_back(PathPlannerPathPointData(static_cast<int32_t>(i), samples[i], 0, 0, 0));
    path->SetPathPoints(points.data(), static_cast<uint32_t>(points.size()));

    Varn::Vector<int32_t> widths = path->m_unitSizes;
    Varn::IntrusivePtr<PathInfoDataMsg> info(new PathInfoDataMsg(
        message.m_pathName, static_cast<int32_t>(path->m_kind), 0, widths, message.m_splineName));
    for (const Varn::Math::Vector3<float>& sample : samples)
    {
        PointInfo point;
        point.m_point = sample;
        point.m_type = 0;
        point.m_edgeSize = 0;
        point.m_predicted = false;
        info->m_pathPoints.push_back(point);
    }
    Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(info.get()));
}
} // namespace Tarvik
