// The campaign reset: which rows are listed and enabled, nothing changes
// before back, back resets exactly the chosen campaigns, removes exactly
// their checkpoints, and the screen goes back only once the player's save
// has been answered.
#include "tarvik/ControlsMenusSupport.h"
#include "tarvik/app/SaveMsgs.h"
#include "tarvik/app/SaveRequestMsgs.h"
#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/save/SaveUtils.h"
#include "tarvik/menu/screen/ResetCampaignScreen.h"
#include "varn/save/SaveInterface.h"

#include <boost/thread/future.hpp>

#include <gtest/gtest.h>

namespace
{
using Tarvik::ResetCampaignScreen;

// Stands in for the save request processor: records each store as
// "store <name>" or "remove <name>" and keeps the replies for the test.
class SaveStandIn : public Varn::Cms::Node
{
public:
    SaveStandIn()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::StartSaveStoreReqMsg>(),
                        [this](Varn::Cms::Message& message)
                        {
                            auto& store = static_cast<Tarvik::StartSaveStoreReqMsg&>(message);
                            const Varn::SavePackage package = store.m_package.get();
                            m_requests.push_back((package.empty() ? "remove " : "store ") +
                                                 std::string(store.m_name.c_str()));
                            m_replies.push_back(std::move(store.m_reply));
                        });
    }
    void AnswerAll()
    {
        for (Tarvik::SaveReply& reply : m_replies)
        {
            boost::promise<Varn::SaveResult> result;
            result.set_value(Varn::SaveResult());
            reply.set_value(result.get_future().share());
        }
        m_replies.clear();
    }
    std::vector<std::string> m_requests;
    std::vector<Tarvik::SaveReply> m_replies;
};

class ResetCampaignTest : public VarnTest::ControlsMenusHarness
{
protected:
    ResetCampaignTest()
    {
        // The saves are real requests here, answered by the stand-in.
        m_config->Set("disable_save", "");
        m_router.RegisterNode(&m_saves);
        for (const char* name : {"main_story", "dlc_1", "dlc_2", "fresh"})
            AddFlow(SixMissions(name));
        AddCampaign("made_by_a_player", {"x1"}, true);
        m_reset = Varn::MakeShared<ResetCampaignScreen>(m_root, m_players);
        m_menu->AddScreen(m_reset);
    }
    ~ResetCampaignTest() override
    {
        m_saves.AnswerAll();
        CloseMenu();
        m_router.UnregisterNode(&m_saves);
    }

    // The leader: started main_story (current), dlc_1 and dlc_2, a fresh
    // campaign never started, a player's own campaign and a name no
    // campaign has.
    void LeadWithCampaigns()
    {
        Tarvik::PlayerInfo player = Player("lead", true);
        player.SetCurrentCampaignName("main_story");
        for (const char* name : {"main_story", "dlc_1", "dlc_2"})
        {
            Tarvik::SingleCampaignProgress& progress = player.GetCampaignsProgress().AddCampaign(name);
            progress.AddMissionProgress("m1", true);
            progress.AddMissionProgress("m2", false);
            progress.SetMissionInProgress("m2");
            progress.difficulty = "hard";
        }
        player.GetCampaignsProgress().AddCampaign("fresh");
        player.GetCampaignsProgress().AddCampaign("uninstalled").AddMissionProgress("m1", true);
        player.GetCampaignsProgress().AddUserCampaign("made_by_a_player").AddMissionProgress("x1", true);
        Varn::SavePackage package;
        EXPECT_TRUE(Tarvik::SaveUtils::WritePlayerInfoStreams(player, package));
        AddLeadingPlayer(player);
    }
    Varn::GuiButtonNode* Row(const char* name) const
    {
        return dynamic_cast<Varn::GuiButtonNode*>(ListMachine(*m_reset)->FindNode(name));
    }
    const Tarvik::SingleCampaignProgress* Progress(const char* campaign)
    {
        m_players.Lock();
        const Tarvik::SingleCampaignProgress* found = m_players.GetLeadingPlayer()->GetCampaignProgress(campaign);
        m_players.Unlock();
        return found;
    }
    void Choose(const char* name)
    {
        // What the row's listener hears once its popup was answered with yes.
        EXPECT_FALSE(Row(name)->GetListener() == nullptr);
        EXPECT_FALSE(m_reset->ChooseCampaign(name));
        Step(*m_menu);
    }
    void PressBack()
    {
        m_reset->OnNavEvent(m_reset->GetRoot()->GetItem("button_back"), Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE);
        m_router.Update(0.0f);
    }

    SaveStandIn m_saves;
    Varn::SharedPtr<ResetCampaignScreen> m_reset;
};

TEST_F(ResetCampaignTest, OnlyStartedCampaignsOfTheDatabaseCanBeChosenEachAfterItsQuestion)
{
    LeadWithCampaigns();
    OpenFrom("gui/menu/help_and_options", ResetCampaignScreen::NAME);
    EXPECT_EQ(m_reset->GetCampaigns(),
              (Varn::Vector<Varn::UtfString>{"main_story", "dlc_1", "dlc_2", "fresh"}));
    const struct
    {
        const char* row;
        bool enabled;
    } rows[] = {{"main_story", true}, {"dlc_1", true}, {"dlc_2", true}, {"fresh", false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.row);
        ASSERT_NE(Row(row.row), nullptr);
        EXPECT_EQ(Row(row.row)->IsEnabled(), row.enabled);
        EXPECT_EQ(Row(row.row)->GetPopupContentId(), "gui/popup/reset_campaign");
        EXPECT_EQ(Row(row.row)->GetPopupConfirmationNode(), "button_yes");
        EXPECT_EQ(Row(row.row)->GetPopupGuiId(), "gui/popup/popup_template_2buttons");
    }
    // A press opens the question; nothing is chosen before its yes.
    Press(*m_reset, *ListMachine(*m_reset), "dlc_1");
    EXPECT_TRUE(m_reset->GetChosen().empty());
    EXPECT_NE(m_reset->GetPopupMenu(), nullptr);
    // Any other answer closes it and changes nothing.
    Row("dlc_1")->OnInput(Varn::GUI_NAV_INPUT_CANCEL, Varn::GuiInputDevice{0, 0});
    Steps(*m_menu, 6);
    EXPECT_EQ(m_reset->GetPopupMenu(), nullptr);
    EXPECT_TRUE(m_reset->GetChosen().empty());
    EXPECT_TRUE(Row("dlc_1")->IsEnabled());

    Choose("dlc_1");
    EXPECT_FALSE(Row("dlc_1")->IsEnabled());
    EXPECT_TRUE(Row("main_story")->IsEnabled());
    // Chosen, not reset: the progress is as it was and nothing was saved.
    EXPECT_EQ(Progress("dlc_1")->missionInProgress, "m2");
    EXPECT_TRUE(m_saves.m_requests.empty());
}

TEST_F(ResetCampaignTest, BackResetsTheChosenCampaignsAndRemovesOnlyTheirCheckpoints)
{
    const struct
    {
        const char* name;
        std::vector<const char*> chosen;
        std::vector<std::string> requests;
    } cases[] = {
        {"two without the current one", {"dlc_2", "dlc_1"}, {"remove dlc_2", "remove dlc_1", "store playerinfo"}},
        {"the current one", {"main_story"}, {"remove main_story", "store playerinfo"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_saves.m_requests.clear();
        ClearPlayers();
        LeadWithCampaigns();
        OpenFrom("gui/menu/help_and_options", ResetCampaignScreen::NAME);
        for (const char* name : c.chosen)
            Choose(name);
        PressBack();
        EXPECT_EQ(m_saves.m_requests, c.requests);
        for (const char* name : {"main_story", "dlc_1", "dlc_2"})
        {
            const bool reset = std::find_if(c.chosen.begin(), c.chosen.end(), [name](const char* chosen)
                                            { return std::string(chosen) == name; }) != c.chosen.end();
            const Tarvik::SingleCampaignProgress* progress = Progress(name);
            ASSERT_NE(progress, nullptr) << name;
            EXPECT_EQ(progress->missionInProgress, reset ? Tarvik::NO_MISSION_IN_PROGRESS : "m2") << name;
            EXPECT_EQ(progress->IsMissionFinished("m1"), !reset) << name;
            EXPECT_EQ(progress->missionsProgress.size(), reset ? 6u : 2u) << name;
            EXPECT_EQ(progress->difficulty, reset ? "" : "hard") << name;
        }
        EXPECT_TRUE(m_reset->GetChosen().empty());

        // The screen stays until the player's save has been answered.
        Steps(*m_menu, 4);
        EXPECT_EQ(Current(*m_menu), ResetCampaignScreen::NAME);
        m_saves.AnswerAll();
        Steps(*m_menu, 6);
        EXPECT_EQ(Current(*m_menu), "gui/menu/help_and_options");
    }
}

TEST_F(ResetCampaignTest, WithNothingToResetTheListIsInactiveAndBackGoesAtOnce)
{
    const struct
    {
        const char* name;
        bool anyCampaign;
        bool entries;
    } cases[] = {{"only a fresh campaign", true, false},
                 // As a new player's records are made: an unfinished entry
                 // for every mission of the campaign.
                 {"a new player's campaign", true, true},
                 {"no campaign", false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearPlayers();
        Tarvik::PlayerInfo player = Player("lead", true);
        if (c.anyCampaign)
        {
            Tarvik::SingleCampaignProgress& progress = player.GetCampaignsProgress().AddCampaign("fresh");
            if (c.entries)
            {
                const Tarvik::CampaignFlow* flow = Tarvik::CampaignsDb::Instance()->GetCampaignFlow("fresh");
                ASSERT_NE(flow, nullptr);
                progress.InitFromCampaign(*flow);
                ASSERT_TRUE(progress.HasMissionProgress(flow->GetFirstMissionName()));
            }
        }
        AddLeadingPlayer(player);
        OpenFrom("gui/menu/help_and_options", ResetCampaignScreen::NAME);
        auto* list = dynamic_cast<Varn::GuiScrollList*>(m_reset->GetNavNode(Varn::IdString("scroll_list_0")));
        ASSERT_NE(list, nullptr);
        EXPECT_FALSE(list->IsEnabled());
        const char* row = c.anyCampaign ? "fresh" : "empty";
        ASSERT_NE(Row(row), nullptr);
        EXPECT_FALSE(Row(row)->IsEnabled());
        EXPECT_EQ(Row(row)->GetItem().IsVisible(), c.anyCampaign);
        PressBack();
        EXPECT_EQ(Pending(), "gui/menu/help_and_options");
        EXPECT_TRUE(m_saves.m_requests.empty());
        Steps(*m_menu, 6);
    }
}
} // namespace
