#pragma once
// Turning a planned region path into the point list units walk, and
// publishing rebuilt point lists to the path renderers. The planner calls
// RebuildPoints for one queued path per frame and SendPathInfo for every
// rebuilt path once its rebuild queue has drained.
#include "tarvik/gameplay/system/PathPlannerHelperLogic.h"
#include "varn/RefCounter.h"
#include "varn/math/Vector.h"

namespace Varn
{
class EntitiesState;
class PhysicsInterface;
class SparseGraph;
} // namespace Varn

namespace Tarvik
{
class PathInfoDataMsg;
class PathPlannerHelperLogic;
class PathPlannerSingleData;
class PathPlannerSystem;

// What a rebuild reads besides the description and the graph.
struct PointListRebuildContext
{
    bool smoothPath = true;
    bool mergePath = true;
    bool checkPathMergeFix = true;
    // Ground casts and obstacle sweeps; without a scene no point is snapped
    // and no line is blocked by a body.
    Varn::PhysicsInterface* physics = nullptr;
    // Node cullers of swept bodies.
    Varn::EntitiesState* entities = nullptr;
    // Accepted paths per grid node key; null counts every node alike.
    const PathPlannerHelperLogic::CellUseMap* cellUse = nullptr;
    // Where the start and destination entities stand; a start that has no
    // place starts at the first region of the region path.
    bool hasStartPosition = false;
    Varn::Math::Vector3<float> startPosition{0.0f, 0.0f, 0.0f};
    Varn::Math::Vector3<float> destinationPosition{0.0f, 0.0f, 0.0f};
};

// The rebuild itself; false (the points unchanged) when the region path is
// empty or its start lies in no region.
bool RebuildPointList(const PointListRebuildContext& context, PathPlannerSingleData& path,
                      const Varn::SparseGraph& graph);
// The message SendPathInfo posts; null when nothing is sent.
Varn::IntrusivePtr<PathInfoDataMsg> MakePathInfo(const PathPlannerSingleData& path);

// Replaces the description's point list. Nothing changes when its region
// path is empty or its start lies in no region.
void RebuildPoints(PathPlannerSystem& system, PathPlannerSingleData& path, const PathPlannerHelperLogic& logic,
                   const Varn::SparseGraph& graph);
// Posts the description's points to every node as a PathInfoDataMsg; nothing
// for fewer than two points or a path that is not displayed.
void SendPathInfo(PathPlannerSystem& system, const PathPlannerSingleData& path);
} // namespace Tarvik
