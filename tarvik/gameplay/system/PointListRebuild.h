#pragma once
// Turning a planned region path into the point list units walk, and
// publishing rebuilt point lists to the path renderers. The planner calls
// RebuildPoints for one queued path per frame and SendPathInfo for every
// rebuilt path once its rebuild queue has drained.
namespace Varn
{
class SparseGraph;
}

namespace Tarvik
{
class PathPlannerHelperLogic;
class PathPlannerSingleData;
class PathPlannerSystem;

// Replaces the description's point list. Nothing changes when its region
// path is empty or its start lies in no region.
void RebuildPoints(PathPlannerSystem& system, PathPlannerSingleData& path, const PathPlannerHelperLogic& logic,
                   const Varn::SparseGraph& graph);
// Posts the description's points to every node as a PathInfoDataMsg; nothing
// for fewer than two points or a path that is not displayed.
void SendPathInfo(PathPlannerSystem& system, const PathPlannerSingleData& path);
} // namespace Tarvik
