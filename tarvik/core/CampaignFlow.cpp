#include "tarvik/core/CampaignFlow.h"

#include "varn/base/Errors.h"

#include <deque>

namespace Tarvik
{
namespace
{
// The longest order a campaign of that many missions gives without a circle
// in its links; beyond it the links lead round.
size_t MaxOrderLength(size_t missions)
{
    // Each mission is reached at most once per path from the first; 4096
    // paths are far more than any campaign has.
    constexpr size_t MAX_PATHS = 4096;
    return missions * MAX_PATHS;
}
} // namespace

const MissionRule* CampaignFlow::FindMissionRule(const Varn::UtfString& mission) const
{
    for (const MissionRule& rule : missions)
    {
        if (rule.name == mission)
            return &rule;
    }
    return nullptr;
}

Varn::UtfString CampaignFlow::GetFirstMissionName() const
{
    for (const MissionRule& rule : missions)
    {
        if (rule.mission_requirement.empty())
            return rule.name;
    }
    return "error";
}

Varn::Vector<const MissionRule*> CampaignFlow::GetMissionsInOrder() const
{
    Varn::Vector<const MissionRule*> order;
    const MissionRule* current = FindMissionRule(GetFirstMissionName());
    if (current == nullptr)
        return order;
    const size_t limit = MaxOrderLength(missions.size());
    std::deque<const MissionRule*> queue;
    order.push_back(current);
    for (;;)
    {
        for (const Varn::UtfString& next : current->next_mission)
        {
            if (const MissionRule* rule = FindMissionRule(next))
                queue.push_back(rule);
        }
        if (queue.empty())
            break;
        if (order.size() >= limit)
        {
            Varn::Log(("Error: the missions of campaign " + campaign_name +
                       " lead round in a circle; their order stops here")
                          .c_str(),
                      VARN_SOURCE, __LINE__);
            break;
        }
        current = queue.front();
        queue.pop_front();
        order.push_back(current);
    }
    return order;
}
} // namespace Tarvik
