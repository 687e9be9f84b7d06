#pragma once
// A campaign as the game reads it: its missions, each with the missions that
// follow it, the rewards that finishing it unlocks and the points it is
// worth. The campaign database keeps one flow per campaign name.
#include "varn/Containers.h"
#include "varn/UtfString.h"

#include <cstdint>

namespace Tarvik
{
// One reward that finishing a mission unlocks, named as in the campaign's
// reward lists.
struct RewardInfo
{
    Varn::UtfString name = "error";
};

class MissionRule
{
public:
    Varn::UtfString name = "error";
    // Missions that must be finished before this one opens.
    Varn::Vector<Varn::UtfString> mission_requirement;
    // Missions that follow this one.
    Varn::Vector<Varn::UtfString> next_mission;
    Varn::Vector<RewardInfo> RewardsInfo;
    uint16_t reward_points = 0;
    uint16_t skill_reward_points = 0;
};

class CampaignFlow
{
public:
    Varn::UtfString campaign_name = "no_name";
    // In file order.
    Varn::Vector<MissionRule> missions;

    // The first mission of that name; null when there is none.
    const MissionRule* FindMissionRule(const Varn::UtfString& mission) const;
    // The first mission, in file order, that requires nothing; "error" when
    // every mission requires another.
    Varn::UtfString GetFirstMissionName() const;
    // Breadth first from the first mission along the "next_mission" links. A
    // mission named as next by two listed missions is listed twice. Links
    // that lead round in a circle would never end: the walk stops, with a
    // logged error, once it has listed more entries than any campaign
    // without such a circle could give.
    Varn::Vector<const MissionRule*> GetMissionsInOrder() const;
};
} // namespace Tarvik
