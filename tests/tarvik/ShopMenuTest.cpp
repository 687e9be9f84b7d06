// The ship shop: the automatic purchase of a mission's requirements, buying
// and selling on the buttons, the continue popups and the start.
#include "tarvik/MissionMenusSupport.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/menu/screen/CustomizeShipMenuScreen.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/navigation/GuiTab.h"

#include <gtest/gtest.h>

namespace
{
using Tarvik::CustomizeShipMenuScreen;

const char* const WEAPONS = "tab.subtabs.weapons_tree.";

// The link table of the test: r1 (needs p) and p on two weapon buttons, the
// plasma gun unsellable, a button whose upgrade does not exist.
std::string Links()
{
    std::string text = "ShopRewardLinks\n{\n\tShopLinks\n\t{\n";
    const struct
    {
        const char* button;
        const char* upgrade;
        bool unsellable;
    } links[] = {{"button_plasma", "plasma", true},
                 {"button_missiles", "r1", false},
                 {"button_laser", "p", false},
                 {"button_bombs", "ghost_gun", false}};
    for (const auto& link : links)
        text += std::string("\t\tShopLink\n\t\t{\n\t\t\tbutton_name \"") + WEAPONS + link.button +
                "\"\n\t\t\tupgrade_name \"" + link.upgrade + "\"\n\t\t\tinfo_name \"info.info_" +
                (link.button + 7) + "\"\n\t\t\tunsellable \"" + (link.unsellable ? "1" : "0") + "\"\n\t\t}\n";
    return text + "\t}\n}\n";
}

class TestShop : public CustomizeShipMenuScreen
{
public:
    using CustomizeShipMenuScreen::CustomizeShipMenuScreen;
    std::string m_links = Links();

protected:
    Varn::IntrusivePtr<Varn::SeekableStream> OpenLinkFile() const override
    {
        auto* stream = new Varn::MemoryStream();
        VarnTest::FillMenuStream(*stream, m_links);
        return Varn::IntrusivePtr<Varn::SeekableStream>(stream);
    }
};

struct Reward
{
    const char* name;
    int16_t price;
    bool bought;
    const char* requires;
    bool weapon;
};

class ShopTest : public VarnTest::MissionMenusHarness
{
protected:
    ShopTest()
    {
        for (const char* name : {"gui/menu/mission_select", "gui/menu/workshop"})
            m_menu->AddScreen(Varn::MakeShared<Varn::MenuScreen>(name));
    }
    // The campaign "shop" with the mission "raid" that requires and
    // recommends the named upgrades; the lead player's progress holds the
    // rewards and points.
    void Setup(const std::vector<Reward>& rewards, int16_t technology, int16_t skill,
               const std::vector<const char*>& required, const std::vector<const char*>& recommended = {},
               const char* campaign = "shop")
    {
        Tarvik::CampaignFlow flow;
        flow.campaign_name = campaign;
        Tarvik::MissionRule* rule = Varn::MakeUnique<Tarvik::MissionRule>().release();
        rule->name = "raid";
        for (const char* name : required)
        {
            Varn::SharedPtr<Tarvik::RequirementInfo> info = Varn::MakeShared<Tarvik::RequirementInfo>();
            info->name = name;
            rule->RequirementsInfo.push_back(info);
        }
        for (const char* name : recommended)
        {
            Varn::SharedPtr<Tarvik::RecommendedInfo> info = Varn::MakeShared<Tarvik::RecommendedInfo>();
            info->name = name;
            rule->RecommendationInfo.push_back(info);
        }
        flow.MissionInfos.push_back(rule);
        AddFlow(flow);

        Tarvik::PlayerInfo player = Player("lead", true);
        player.SetCurrentCampaignName(campaign);
        player.SetCurrentMissionName("raid");
        Tarvik::SingleCampaignProgress& progress = player.GetCampaignsProgress().AddCampaign(campaign);
        progress.rewards.reward_points = technology;
        progress.rewards.skill_reward_points = skill;
        for (const Reward& reward : rewards)
        {
            Tarvik::BaseReward* made = reward.weapon
                                           ? static_cast<Tarvik::BaseReward*>(Tarvik::NewReward<Tarvik::WeaponUnlock>())
                                           : static_cast<Tarvik::BaseReward*>(Tarvik::NewReward<Tarvik::FasterGhost>());
            made->name = reward.name;
            made->price = reward.price;
            made->bought = reward.bought;
            made->unlocked = true;
            made->required_upgrade = reward.requires;
            (reward.weapon ? progress.rewards.player : progress.rewards.core).Add(made);
        }
        AddLeadingPlayer(player);
    }
    TestShop& Open()
    {
        if (!m_shop)
            m_shop = Varn::MakeShared<TestShop>(m_players, m_state, m_state.GetLastInputDevice());
        Show(m_shop);
        Steps(*m_menu, 2);
        EXPECT_TRUE(m_shop->IsPopulated());
        return *m_shop;
    }
    const Tarvik::BaseReward* Find(const char* name) { return LeadProgress()->rewards.FindReward(name); }
    std::string Bought()
    {
        std::string out;
        for (const char* name : {"r1", "p", "plasma"})
            if (const Tarvik::BaseReward* reward = Find(name))
                out += std::string(out.empty() ? "" : " ") + name + (reward->bought ? "+" : "-");
        return out;
    }
    Varn::GuiButtonNode* Node(const char* button)
    {
        auto* tab = dynamic_cast<Varn::GuiTab*>(m_shop->GetNavNode(Varn::IdString("tab")));
        Varn::GuiSubTab* sub = tab != nullptr ? tab->GetCurrentSubTab() : nullptr;
        return sub != nullptr ? dynamic_cast<Varn::GuiButtonNode*>(sub->GetMachine().FindNode(button)) : nullptr;
    }
    void Toggle(const char* button)
    {
        Varn::GuiButtonNode* node = Node(button);
        ASSERT_NE(node, nullptr) << button;
        m_shop->ToggleUpgrade(*node, (std::string(WEAPONS) + button).c_str());
    }

    Varn::SharedPtr<TestShop> m_shop;
};

TEST_F(ShopTest, TheRequiredUpgradeIsBoughtWithItsPrerequisiteOrNotAtAll)
{
    const struct
    {
        const char* name;
        int16_t technology;
        const char* unlockAll;
        std::string bought;
        int16_t left;
    } cases[] = {
        {"5 points", 5, "0", "r1+ p+ plasma+", 0},
        {"4 points", 4, "0", "r1- p- plasma+", 4},
        {"unlock_all", 4, "1", "r1+ p+ plasma+", 4},
        {"unlock_all unset", 5, "error", "r1+ p+ plasma+", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearPlayers(true);
        m_config->Set("unlock_all", c.unlockAll);
        Setup({{"r1", 3, false, "p", true}, {"p", 2, false, "", true}, {"plasma", 1, true, "", true}}, c.technology, 0,
              {"r1"});
        Open();
        EXPECT_EQ(Bought(), c.bought);
        EXPECT_EQ(LeadProgress()->rewards.reward_points, c.left);
        const auto* points =
            dynamic_cast<const Varn::GuiTextLine*>(m_shop->GetRoot()->GetItem("technology_points.points"));
        ASSERT_NE(points, nullptr);
        EXPECT_EQ(points->GetContent(), std::to_string(c.left).c_str());
        EXPECT_EQ(Visible(*m_shop, "technology_points"), c.left > 0);
        EXPECT_EQ(Visible(*m_shop, "technology_points_inactive"), c.left <= 0);
        CloseMenu();
    }
}

TEST_F(ShopTest, ButtonsBuySellAndRefuseAsTheUpgradeAllows)
{
    Setup({{"r1", 3, true, "p", true}, {"p", 2, true, "", true}, {"plasma", 1, true, "", true}}, 2, 0, {});
    Open();
    // The upgrade without a reward is logged and its button stays off.
    EXPECT_FALSE(Node("button_bombs")->IsEnabled());
    EXPECT_TRUE(Node("button_missiles")->IsActive());
    const auto* cost = dynamic_cast<const Varn::GuiTextLine*>(
        m_shop->GetRoot()->GetItem((std::string(WEAPONS) + "button_missiles.cost").c_str()));
    ASSERT_NE(cost, nullptr);
    EXPECT_EQ(cost->GetContent(), "3");

    // Selling the prerequisite refunds the upgrade that needs it.
    Toggle("button_laser");
    EXPECT_EQ(Bought(), "r1- p- plasma+");
    EXPECT_EQ(LeadProgress()->rewards.reward_points, 7);
    EXPECT_FALSE(Node("button_missiles")->IsEnabled());
    EXPECT_FALSE(Node("button_laser")->IsActive());

    // Bought back, the prerequisite opens the upgrade again.
    Toggle("button_laser");
    EXPECT_EQ(Bought(), "r1- p+ plasma+");
    EXPECT_EQ(LeadProgress()->rewards.reward_points, 5);
    EXPECT_TRUE(Node("button_missiles")->IsEnabled());

    Toggle("button_missiles");
    EXPECT_EQ(Bought(), "r1+ p+ plasma+");
    EXPECT_EQ(LeadProgress()->rewards.reward_points, 2);
}

TEST_F(ShopTest, TooFewPointsRefuseTheBuy)
{
    Setup({{"r1", 3, false, "p", true}, {"p", 2, true, "", true}}, 2, 0, {});
    Open();
    Toggle("button_missiles");
    EXPECT_EQ(Bought(), "r1- p+");
    EXPECT_EQ(LeadProgress()->rewards.reward_points, 2);
    EXPECT_FALSE(Node("button_missiles")->IsActive());
}

TEST_F(ShopTest, ARequiredUpgradeIsNeverSold)
{
    Setup({{"r1", 3, true, "p", true}, {"p", 2, true, "", true}}, 0, 0, {"r1"});
    Open();
    Toggle("button_missiles");
    EXPECT_EQ(Bought(), "r1+ p+");
    EXPECT_TRUE(Node("button_missiles")->IsActive());
}

TEST_F(ShopTest, ContinueAsksWhatTheSetupLacks)
{
    const struct
    {
        const char* name;
        std::vector<Reward> rewards;
        int16_t technology;
        int16_t skill;
        std::vector<const char*> required;
        std::vector<const char*> recommended;
        const char* popupTemplate;
        const char* content;
    } cases[] = {
        {"requirements unmet", {{"r1", 9, false, "", true}}, 1, 0, {"r1"}, {}, "gui/popup/popup_template_1button",
         "gui/popup/shop_requirements"},
        {"recommendation missing", {{"r1", 9, false, "", true}}, 0, 0, {}, {"r1"}, "gui/popup/popup_template_2buttons",
         "gui/popup/shop_recommendations"},
        {"points left", {{"r1", 1, true, "", true}}, 0, 2, {"r1"}, {"r1"}, "gui/popup/popup_template_2buttons",
         "gui/popup/shop_bad_setup"},
        {"all spent", {{"r1", 1, true, "", true}}, 0, 0, {"r1"}, {"r1"}, "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearPlayers(true);
        Setup(c.rewards, c.technology, c.skill, c.required, c.recommended);
        Open();
        auto* button = dynamic_cast<Varn::GuiButtonNode*>(m_shop->GetNavNode(Varn::IdString("button_continue")));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetPopupGuiId(), c.popupTemplate);
        EXPECT_EQ(button->GetPopupContentId(), c.content);
        EXPECT_EQ(Visible(*m_shop, "tab.buttons.button_top_weapons.requirements"),
                  std::string(c.name) == "requirements unmet");
        CloseMenu();
    }
}

TEST_F(ShopTest, ContinueStartsTheMissionAndBackFollowsTheCampaignsKind)
{
    Setup({{"r1", 1, true, "", true}}, 0, 0, {});
    Open();
    m_shop->OnNavEvent(m_shop->GetRoot()->GetItem("button_continue"), Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE);
    m_router.Update(0.0f);
    EXPECT_EQ(m_sent, std::vector<std::string>({"gameplay 0 raid"}));
    EXPECT_EQ(LeadProgress()->missionInProgress, "raid");
    EXPECT_EQ(Tarvik::TarvikApp::GetMissionFailCount("raid"), "0");

    m_shop->OnNavEvent(m_shop->GetRoot()->GetItem("button_back"), Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE);
    EXPECT_EQ(Pending(), "gui/menu/workshop");
    Steps(*m_menu, 6);
    Tarvik::PlayerInfo lead = Leading();
    lead.SetCurrentCampaignName("main_story");
    AddLeadingPlayer(lead);
    Open().OnNavEvent(m_shop->GetRoot()->GetItem("button_back"), Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE);
    EXPECT_EQ(Pending(), "gui/menu/mission_select");
}

TEST(ShopLinksTest, LookupsFollowTheFirstExactLinkAndABadTextLeavesNone)
{
    Tarvik::ShopRewardLinks links;
    Varn::MemoryStream stream;
    VarnTest::FillMenuStream(stream, Links());
    ASSERT_TRUE(links.Read(stream, "test"));
    const std::string laser = std::string(WEAPONS) + "button_laser";
    EXPECT_EQ(links.GetUpgradeName(laser.c_str()), "p");
    EXPECT_EQ(links.GetUpgradeName((laser + "x").c_str()), "error");
    EXPECT_EQ(links.GetConnectionName("nothing"), "error");
    EXPECT_TRUE(links.IsUnsellable((std::string(WEAPONS) + "button_plasma").c_str()));
    EXPECT_FALSE(links.IsUnsellable("nothing"));

    Varn::MemoryStream broken;
    VarnTest::FillMenuStream(broken, "ShopRewardLinks\n{\n\tShopLinks\n\t{\n\t\tShopLink\n\t\t{\n");
    EXPECT_FALSE(links.Read(broken, "broken"));
    EXPECT_TRUE(links.ShopLinks.empty());
}

TEST(ShopLinksTest, APrerequisiteChainIsBoughtUpToItsFirstGapOrCircle)
{
    Tarvik::CampaignRewards rewards;
    const auto add = [&rewards](const char* name, bool bought, const char* requires)
    {
        Tarvik::BaseReward* reward = Tarvik::NewReward<Tarvik::WeaponUnlock>();
        reward->name = name;
        reward->bought = bought;
        reward->required_upgrade = requires;
        rewards.player.Add(reward);
    };
    add("a", true, "b");
    add("b", true, "a");
    add("c", true, "d");
    add("d", false, "");
    add("e", true, "missing");
    EXPECT_TRUE(Tarvik::IsPrerequisiteChainBought(rewards, "a"));
    EXPECT_FALSE(Tarvik::IsPrerequisiteChainBought(rewards, "c"));
    EXPECT_TRUE(Tarvik::IsPrerequisiteChainBought(rewards, "e"));
}
} // namespace
