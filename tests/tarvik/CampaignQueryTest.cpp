// labels: unit
// The walks over a campaign's missions: the first mission, the play order,
// and the missions finished and open for a player's progress.
#include <gtest/gtest.h>

#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsProgress.h"

#include <string>

namespace
{
using Tarvik::CampaignFlow;
using Tarvik::MissionRule;
using Tarvik::SingleCampaignProgress;

// Missions as "name:requirement,requirement:next,next".
void AddMission(CampaignFlow& flow, const char* name, Varn::Vector<Varn::UtfString> requirements,
                Varn::Vector<Varn::UtfString> next)
{
    MissionRule* rule = Varn::MakeUnique<MissionRule>().release();
    rule->name = name;
    rule->mission_requirement = std::move(requirements);
    rule->next_mission = std::move(next);
    flow.MissionInfos.push_back(rule);
}

std::string Names(const Varn::Vector<const MissionRule*>& missions)
{
    std::string text;
    for (const MissionRule* rule : missions)
        text += rule->name.c_str();
    return text;
}

// A, B and C lead to D, which needs both B and C.
CampaignFlow Diamond()
{
    CampaignFlow flow;
    AddMission(flow, "A", {}, {"B", "C"});
    AddMission(flow, "B", {"A"}, {"D"});
    AddMission(flow, "C", {"A"}, {"D"});
    AddMission(flow, "D", {"B", "C"}, {});
    return flow;
}

SingleCampaignProgress Progress(const CampaignFlow& flow, const char* finished)
{
    SingleCampaignProgress progress;
    progress.InitFromCampaign(flow);
    for (const char* name = finished; *name != 0; ++name)
        progress.MarkMissionFinished(Varn::UtfString(std::string(1, *name).c_str()));
    return progress;
}

TEST(CampaignQueryTest, PlayOrderIsBreadthFirstWithRepeats)
{
    const CampaignFlow diamond = Diamond();
    EXPECT_EQ("A", diamond.GetFirstMissionName());
    EXPECT_EQ("ABCDD", Names(diamond.GetMissionsInOrder()));

    // The first mission is the first that requires nothing, wherever it is;
    // links to no mission are passed over.
    CampaignFlow later;
    AddMission(later, "X", {"S"}, {"Y"});
    AddMission(later, "S", {}, {"nowhere", "X"});
    AddMission(later, "Y", {"X"}, {});
    AddMission(later, "Lost", {"nothing"}, {});
    EXPECT_EQ("S", later.GetFirstMissionName());
    EXPECT_EQ("SXY", Names(later.GetMissionsInOrder()));

    CampaignFlow circle;
    AddMission(circle, "P", {"Q"}, {"Q"});
    AddMission(circle, "Q", {"P"}, {"P"});
    EXPECT_EQ("error", circle.GetFirstMissionName());
    EXPECT_TRUE(circle.GetMissionsInOrder().empty());
}

TEST(CampaignQueryTest, FinishedAndAvailableMissions)
{
    const CampaignFlow diamond = Diamond();
    const struct
    {
        const char* finished;
        const char* available;
    } cases[] = {{"", "A"}, {"A", "BC"}, {"AB", "C"}, {"ABC", "D"}, {"ABCD", ""}, {"B", "A"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.finished);
        const SingleCampaignProgress progress = Progress(diamond, c.finished);
        EXPECT_EQ(c.available, Names(diamond.GetAvailableMissions(progress)));
    }
    EXPECT_EQ("ABD", Names(diamond.GetFinishedMissions(Progress(diamond, "DBA"))));

    // A progress without entries has nothing open.
    EXPECT_TRUE(diamond.GetAvailableMissions(SingleCampaignProgress()).empty());
    // A requirement that names no mission is never met.
    CampaignFlow odd;
    AddMission(odd, "A", {}, {"B"});
    AddMission(odd, "B", {"A", "ghost"}, {});
    EXPECT_EQ("", Names(odd.GetAvailableMissions(Progress(odd, "A"))));
}
} // namespace
