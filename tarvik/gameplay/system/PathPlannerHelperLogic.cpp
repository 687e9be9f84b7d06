// The planner logic: requests, the search in flight, the rebuild queue and
// the crossing counts of accepted paths.
#include "tarvik/gameplay/system/PathPlannerHelperLogic.h"

#include "tarvik/gameplay/component/movement/MovementIgnore.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "tarvik/gameplay/system/PathEventRecords.h"
#include "varn/HashString.h"
#include "varn/base/Errors.h"

#include <string>

namespace Tarvik
{
namespace
{
void LogPlannerLogicInfo(const std::string& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

std::string PlannerLogicText(const Varn::UtfString& text)
{
    return std::string(text.c_str(), text.size());
}
} // namespace

PathPlannerHelperLogic::PathPlannerHelperLogic(World* world) : m_world(world), m_currentPath("no_path") {}

PathPlannerHelperLogic::~PathPlannerHelperLogic() = default;

void PathPlannerHelperLogic::CreatePath(const Varn::UtfString& pathName, uint32_t start, uint32_t target,
                                        Varn::Vector<Varn::SharedPtr<MovementIgnore>> movementRules,
                                        Varn::Vector<int32_t> unitSizes, uint32_t movementTypes,
                                        bool endsAtEndPoint, const Varn::UtfString& owner, uint32_t kind)
{
    if (m_data == nullptr)
    {
        LogPlannerLogicInfo("Path " + PlannerLogicText(pathName) + " of " + PlannerLogicText(owner) +
                           " not created: the mission has no path registry",
                       __LINE__);
        return;
    }
    PathPlannerSingleData* path =
        m_data->AddPath(pathName, start, target, std::move(movementRules), std::move(unitSizes),
                        movementTypes, endsAtEndPoint, kind, owner);
    if (kind == PathPlannerSingleData::KIND_GHOST)
    {
        path->m_shown = true;
        const uint32_t record[2] = {::HashString(pathName.c_str()), PATH_SHOWN};
        WritePathEventRecord(m_world, PATH_DISPLAY_CHANNEL, record, 2);
    }
}
} // namespace Tarvik
