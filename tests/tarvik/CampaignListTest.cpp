// labels: unit
// The campaign list: which campaigns it lists for one and two players, how
// its list looks with few campaigns, and what choosing a campaign does with
// and without a mission in progress (a campaign the player has no progress
// of has none).
#include <gtest/gtest.h>

#include "tarvik/MenuHarness.h"
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/EnterGameplayStateMsg.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/menu/Menu.h"
#include "tarvik/menu/MenuNames.h"
#include "tarvik/menu/screen/CampaignList.h"
#include "varn/UniquePtr.h"
#include "varn/cms/Node.h"
#include "varn/cms/Router.h"
#include "varn/gui/navigation/GuiScrollList.h"
#include "varn/user/UserServices.h"

#include <string>

namespace
{
using Varn::IntrusivePtr;

// Receives what the list sends towards the game, where the controller
// state would.
class Receiver : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("ControllerState")
    Receiver()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::EnterGameplayStateMsg>(),
                        [this](Varn::Cms::Message& message)
                        {
                            const auto& enter = static_cast<Tarvik::EnterGameplayStateMsg&>(message);
                            m_started.push_back(std::string(enter.m_missionUrl.GetCampaignName().c_str()) + "/" +
                                                enter.m_missionUrl.GetMissionName().c_str() +
                                                (enter.m_missionUrl.IsFromSave() ? " from save" : ""));
                        });
    }
    std::vector<std::string> m_started;
};

class CampaignListTest : public VarnTest::MenuHarness
{
protected:
    CampaignListTest()
    {
        Tarvik::CampaignsDb::CreateInstance();
        // Two missions unless told: one-mission campaigns are never listed.
        const struct
        {
            const char* name;
            int missions;
        } CAMPAIGNS[] = {{"side_trip", 2}, {"globe_tour", 6},          {"solo", 1},
                         {"main_story", 2}, {"coop_trip_multiplayer", 2}, {"Main_story", 2}};
        for (const auto& c : CAMPAIGNS)
        {
            Tarvik::CampaignFlow flow;
            flow.campaign_name = c.name;
            for (int i = 0; i < c.missions; ++i)
            {
                Tarvik::MissionRule* rule = Varn::MakeUnique<Tarvik::MissionRule>().release();
                rule->name = ("m" + std::to_string(i + 1)).c_str();
                flow.MissionInfos.push_back(rule);
            }
            EXPECT_TRUE(Tarvik::CampaignsDb::Instance()->AddCampaign(flow));
        }
        Varn::User user;
        user.id = "anna";
        EXPECT_TRUE(m_players.AddPlayer(Tarvik::PlayerInfo(user, true)));
        m_router.RegisterNode(&m_state);
        m_router.RegisterNode(&m_receiver);
        m_menu = new Tarvik::Menu(*m_scene, true, nullptr);
        m_screen = Varn::MakeShared<Tarvik::CampaignList>(m_state, m_players);
        m_menu->AddScreen(m_screen);
    }
    ~CampaignListTest() override
    {
        m_menu->CloseAll();
        m_menu = nullptr;
        m_router.UnregisterNode(&m_receiver);
        m_router.UnregisterNode(&m_state);
        Tarvik::CampaignsDb::DestroyInstance();
    }
    std::string Pending() const
    {
        return m_menu->GetPendingScreen() != nullptr ? m_menu->GetPendingScreen()->GetName().c_str() : "";
    }
    std::string LeadingCampaign()
    {
        m_players.Lock();
        const std::string name = m_players.GetLeadingPlayer()->GetCurrentCampaignName().c_str();
        m_players.Unlock();
        return name;
    }

    Tarvik::PlayerInfoCollection m_players;
    Varn::Cms::Router m_router;
    Varn::Cms::Node m_state;
    Receiver m_receiver;
    IntrusivePtr<Tarvik::Menu> m_menu;
    Varn::SharedPtr<Tarvik::CampaignList> m_screen;
};

TEST_F(CampaignListTest, ListsCampaignsThatDoNotComeWithTheGameByPlayerCount)
{
    const auto labels = [](bool twoPlayers)
    {
        std::string out;
        for (const Varn::UtfString& label :
             Tarvik::CampaignList::CollectLabels(*Tarvik::CampaignsDb::Instance(), twoPlayers))
            out += std::string(out.empty() ? "" : " ") + label.c_str();
        return out;
    };
    // "Main_story" is not "main_story": names compare by case.
    EXPECT_EQ(labels(false), "Main_story globe_tour side_trip");
    EXPECT_EQ(labels(true), "coop_trip_multiplayer");
}

TEST_F(CampaignListTest, AFewCampaignsShowInTheSmallFrameWithTheirImages)
{
    m_menu->ShowScreen(Tarvik::CAMPAIGN_LIST_LAYOUT);
    Steps(*m_menu, 3);
    ASSERT_EQ(Current(*m_menu), "gui/menu/campaign_list");
    auto* list = dynamic_cast<Varn::GuiScrollList*>(m_screen->GetNavNode(Varn::IdString("scroll_list_0")));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetItemsPerView(), 3);
    EXPECT_EQ(list->GetSpacing(), 15.0f);
    const Varn::Vector<Varn::UtfString>& names = list->GetItemNames();
    EXPECT_EQ(std::vector<Varn::UtfString>(names.begin(), names.end()),
              (std::vector<Varn::UtfString>{"Main_story", "globe_tour", "side_trip"}));
    Varn::GuiGroup& item = list->GetItem();
    EXPECT_TRUE(item.GetItem("main_menu_frame_small")->IsVisible());
    EXPECT_FALSE(item.GetItem("main_menu_frame")->IsVisible());
    EXPECT_EQ(item.GetItem("scroll_button_2")->GetOffset().x, 560.0f);
    EXPECT_EQ(item.GetItem("scroll_button_2")->GetOffset().y, 436.0f);
    Varn::GuiNavNode* button = list->GetListMachine()->FindNode("globe_tour");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(Json(*button->GetItem().GetItem("neutral")),
              "{\"name\":\"neutral\",\"visible\":true,\"children\":["
              "{\"name\":\"image\",\"visible\":true,\"children\":[]},"
              "{\"name\":\"image_end\",\"visible\":false,\"children\":[]}]}");
    EXPECT_TRUE(button->GetItem().GetItem("neutral_selected.image")->IsVisible());
}

TEST_F(CampaignListTest, ChoosingACampaignResumesItsMissionOrGoesOn)
{
    const struct
    {
        const char* progress; // the mission in progress; null: no progress at all
        bool twoPlayers;
        const char* started;
        const char* next;
    } CASES[] = {
        {nullptr, false, "", "gui/menu/extra_campaign_mission_select"},
        {nullptr, true, "", "gui/menu/player_select"},
        {"NO_MISSION_IN_PROGRESS", false, "", "gui/menu/extra_campaign_mission_select"},
        {"", false, "", "gui/menu/extra_campaign_mission_select"},
        {"m2", true, "side_trip/m2 from save", ""},
    };
    for (const auto& c : CASES)
    {
        SCOPED_TRACE(c.progress != nullptr ? c.progress : "(no progress)");
        m_players.Lock();
        Varn::User user;
        user.id = "anna";
        Tarvik::PlayerInfo leading(user, true);
        if (c.progress != nullptr)
            leading.GetCampaignsProgress().AddCampaign("side_trip").SetMissionInProgress(c.progress);
        m_players.UpdatePlayer(leading);
        m_players.Unlock();
        m_screen->SetTwoPlayers(c.twoPlayers);
        m_receiver.m_started.clear();

        m_screen->ChooseCampaign("side_trip");
        m_router.Update(0.0f);
        EXPECT_EQ(LeadingCampaign(), "side_trip");
        // The mission list reads the campaign's progress: a campaign new
        // to the player has a fresh one.
        m_players.Lock();
        EXPECT_NE(m_players.GetLeadingPlayer()->GetCampaignProgress("side_trip"), nullptr);
        m_players.Unlock();
        EXPECT_EQ(Pending(), c.next);
        EXPECT_EQ(m_receiver.m_started.empty() ? std::string() : m_receiver.m_started.front(), c.started);
        m_menu->CloseAll();
    }
}
} // namespace
