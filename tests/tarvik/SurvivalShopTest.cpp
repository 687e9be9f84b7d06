// labels: unit
// The survival shop between waves on a mission of the campaign "survival":
// the three slots drawn from the campaign's lists (as the campaign defines
// them, not the player's copy) less the active rewards, taking a reward the
// copy lacks,
// the intermission's forced rewards, the lock after entering, taking a
// reward, the pause menu coming back to an open offer, and an offer with
// nothing in it giving the game back.
#include <gtest/gtest.h>

#include "../engine/GuiSupport.h"
#include "support/TestEnv.h"
#include "tarvik/ListenServerProbe.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/core/PlayerInfo.h"

#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/hud/SurvivalActionMenuScreen.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/cms/Router.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/gui/navigation/GuiNavNode.h"
#include "varn/math/Random.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace
{
using Tarvik::SurvivalActionMenuScreen;
using VarnTest::ListenServerProbe;

class SurvivalShopTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_logs = Varn::enable_logs;
        Varn::enable_logs = true;
        m_config = Varn::Config::Acquire();
        m_config->Set("unlock_all", "0");
        Varn::GuiManager::CreateInstance();
        m_world = m_maker.Make();
        m_mission.reset(new Tarvik::Mission(m_world.get(), nullptr));
        m_world->GetMissionService()->SetMission(m_mission.get());
        Varn::User user;
        user.id = "anna";
        user.name = "anna";
        Tarvik::Player* player = m_world->CreatePlayer(Tarvik::PlayerInfo(user, true));
        player->GetInfo().SetCurrentCampaignName("survival");
        // The offer comes from the campaign's definition; the player's
        // progress copy starts empty and follows what is taken.
        m_progress = &player->GetInfo().GetCampaignsProgress().AddCampaign("survival").rewards;
        m_campaigns = Tarvik::CampaignsDb::CreateInstance();
        Tarvik::CampaignFlow flow;
        flow.campaign_name = "survival";
        m_campaigns->SetCampaignFlow(flow);
        m_rewards = &m_campaigns->FindFlow("survival")->rewards;
        m_shop.reset(new SurvivalActionMenuScreen(m_world.get()));
        // Items named as the slot buttons, for the presses.
        m_scene.reset(new Varn::GuiScene(false));
        m_root = m_scene->CreateEmptyInstance("shop", Varn::Math::Vector2<float>(100.0f, 100.0f), 1.0f);
        for (const char* name : {"0", "1", "2", "3"})
            m_items[name] = m_root->CreateItem(Varn::GuiGroupDef(name), name, nullptr);
        Varn::Random::GetEngine().seed(7);
        m_logBefore = VarnTest::LogText();
    }
    void TearDown() override
    {
        m_shop.reset();
        m_scene.reset();
        m_world->GetMissionService()->SetMission(nullptr);
        m_mission.reset();
        m_world = nullptr;
        Tarvik::CampaignsDb::DestroyInstance();
        Varn::GuiManager::DestroyInstance();
        m_config->Set("unlock_all", "");
        m_config = nullptr;
        Varn::Config::Release();
        Varn::enable_logs = m_logs;
    }
    template <class T = Tarvik::TowerUnlock>
    Tarvik::BaseReward* Add(Tarvik::Rewards& list, const char* name, const char* requires = "")
    {
        T* reward = Tarvik::NewReward<T>();
        reward->name = name;
        reward->required_upgrade = requires;
        list.Add(reward);
        return reward;
    }
    std::string Slot(int32_t slot) const
    {
        const auto found = m_shop->GetSlots().find(slot);
        if (found == m_shop->GetSlots().end())
            return "?";
        return std::string(found->second.reward.c_str()) + (found->second.filled ? "" : " (empty)");
    }
    void Press(const char* slot)
    {
        m_shop->OnNavEvent(m_items[slot], Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE);
    }
    size_t Logged(const std::string& text) const
    {
        const std::string log = VarnTest::LogSince(m_logBefore);
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }

    bool m_logs = false;
    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::Config> m_config;
    std::unique_ptr<Tarvik::Mission> m_mission;
    Tarvik::CampaignsDb* m_campaigns = nullptr;
    Tarvik::CampaignRewards* m_rewards = nullptr;
    Tarvik::CampaignRewards* m_progress = nullptr;
    std::unique_ptr<SurvivalActionMenuScreen> m_shop;
    std::unique_ptr<Varn::GuiScene> m_scene;
    Varn::GuiGroup* m_root = nullptr;
    std::map<std::string, Varn::GuiItem*> m_items;
    std::string m_logBefore;
};

TEST_F(SurvivalShopTest, OneRewardLeftFillsTheFirstSlotAndTheOthersStayEmpty)
{
    Add(m_rewards->tower, "tower_air_laser");
    m_shop->OnEnter();
    EXPECT_EQ("tower_air_laser", Slot(0));
    EXPECT_EQ("plasma (empty)", Slot(1));
    EXPECT_EQ("plasma (empty)", Slot(2));
    EXPECT_EQ(2u, Logged("No more reward left"));
    EXPECT_TRUE(m_shop->HasOpenOffer());
}

TEST_F(SurvivalShopTest, SlotsDrawFromTheirOwnListsAndNeverOfferWhatIsActive)
{
    Add(m_rewards->core, "core_weapon");
    Add(m_rewards->player, "laser");
    Add(m_rewards->tower, "tower_ground_laser");
    Add(m_rewards->tower, "tower_ground_railgun", "tower_ground_laser");
    m_mission->SetRewardState("tower_ground_laser", true);
    m_shop->OnEnter();
    // The first slot offers the core's, the middle the ship's, the last the
    // towers'.
    EXPECT_EQ("core_weapon", Slot(0));
    EXPECT_EQ("laser", Slot(1));
    EXPECT_EQ("tower_ground_railgun", Slot(2)) << "its prerequisite is active; the active one is not offered";

    // Entering again without a choice keeps the offer.
    m_rewards->player.Clear();
    m_shop->OnEnter();
    EXPECT_EQ("laser", Slot(1));
}

TEST_F(SurvivalShopTest, AForcedRewardOfChanceHundredTakesItsSlot)
{
    for (const char* name : {"core_weapon", "core_shock_wave", "debris_collector", "bigger_collector"})
        Add(m_rewards->core, name);
    Add(m_rewards->core, "charged_laser", "laser");
    Tarvik::MissionFlow& flow = m_mission->GetMissionFlow();
    const struct
    {
        const char* reward;
        int32_t chance;
    } entries[] = {{"bigger_collector", 100},
                   {"core_weapon", 0},
                   {"charged_laser", 100},
                   {"not_a_reward", 100},
                   {"debris_collector", 100}};
    for (const auto& entry : entries)
    {
        Tarvik::RewardUpgradeData data;
        data.m_rewardUpgrade = entry.reward;
        data.m_percentageStrength = entry.chance;
        flow.m_rewardUpgrades.push_back(data);
    }
    m_shop->OnEnter();
    EXPECT_EQ("bigger_collector", Slot(0)) << "entry 0, chance 100";
    EXPECT_NE("core_weapon", Slot(1)) << "entry 1, chance 0: the slot keeps its draw, not the entry's reward";
    EXPECT_NE("charged_laser", Slot(2)) << "entry 2 waits for its prerequisite";
    EXPECT_NE("debris_collector", Slot(2)) << "entries past the third slot force nothing";
    EXPECT_EQ(1u, Logged("There is no such reward : not_a_reward"));
    // The flow's entries are never drawn for the slots.
    for (int32_t slot = 0; slot < 3; ++slot)
        EXPECT_NE("core_weapon", Slot(slot)) << slot;
}

// The survival sample's shape: every tower already bought, the first and
// the middle slot held by forced rewards until they are taken. The slots'
// own draws for them are lost, so what the ship and the core still have is
// offered only through the last slot, which finds the towers' list empty.
TEST_F(SurvivalShopTest, WhileTheFirstTwoSlotsAreForcedTheLastOffersTheRestOfTheShipAndTheCore)
{
    const struct
    {
        const char* list;
        Tarvik::Rewards Tarvik::CampaignRewards::*rewards;
    } placements[] = {{"the ship's", &Tarvik::CampaignRewards::player},
                      {"the core's", &Tarvik::CampaignRewards::core}};
    for (const auto& placement : placements)
    {
        m_rewards->tower.Clear();
        m_rewards->player.Clear();
        m_rewards->core.Clear();
        Add(m_rewards->tower, "tower_ground_basic");
        m_mission->SetRewardState("tower_ground_basic", true);
        for (const char* name : {"faster_ghost", "defense_lightning", "offensive_drone"})
            Add(m_rewards->player, name);
        for (const char* name : {"core_shield_upgrade", "longer_laser_fence"})
            Add(m_rewards->core, name);
        Add<Tarvik::BiggerCollector>((*m_rewards).*placement.rewards, "bigger_collector");
        Tarvik::MissionFlow& flow = m_mission->GetMissionFlow();
        flow.m_rewardUpgrades.clear();
        for (const char* forced : {"defense_lightning", "offensive_drone"})
        {
            Tarvik::RewardUpgradeData data;
            data.m_rewardUpgrade = forced;
            data.m_percentageStrength = 100;
            flow.m_rewardUpgrades.push_back(data);
        }
        std::set<std::string> lastSlot;
        for (uint32_t seed = 1; seed <= 40; ++seed)
        {
            SurvivalActionMenuScreen shop(m_world.get());
            Varn::Random::GetEngine().seed(seed);
            shop.OnEnter();
            const auto& slots = shop.GetSlots();
            EXPECT_EQ("defense_lightning", std::string(slots.at(0).reward.c_str())) << placement.list << seed;
            EXPECT_EQ("offensive_drone", std::string(slots.at(1).reward.c_str())) << placement.list << seed;
            ASSERT_TRUE(slots.at(2).filled) << placement.list << seed;
            lastSlot.insert(slots.at(2).reward.c_str());
        }
        EXPECT_EQ(1u, lastSlot.count("bigger_collector")) << "in " << placement.list << " list";
        EXPECT_EQ(0u, lastSlot.count("tower_ground_basic")) << "bought already";
    }
}

TEST_F(SurvivalShopTest, APressInTheFirstSecondDoesNothingThenTakesTheReward)
{
    Add(m_rewards->tower, "tower_air_missile");
    m_shop->OnEnter();
    ASSERT_EQ("tower_air_missile", Slot(0));
    const Varn::GuiTransformList view;
    m_shop->OnUpdate(0.5f, view);
    Press("0");
    EXPECT_FALSE(m_mission->IsRewardActive("tower_air_missile")) << "locked for a second";
    m_shop->OnUpdate(0.51f, view);
    Press("3"); // no slot of that name
    Press("1"); // an empty slot
    EXPECT_TRUE(m_shop->HasOpenOffer());
    Press("0");
    EXPECT_TRUE(m_mission->IsRewardActive("tower_air_missile"));
    EXPECT_FALSE(m_shop->HasOpenOffer()) << "the next enter draws anew";
    m_shop->OnEnter();
    EXPECT_EQ(1.0f, m_shop->GetInputLock());
    EXPECT_EQ("plasma (empty)", Slot(0)) << "the taken reward is active now";
}

TEST_F(SurvivalShopTest, TheOfferFollowsTheCampaignAndATakenRewardJoinsThePlayersCopy)
{
    // The copy holds a reward the campaign no longer has, and lacks the
    // shield the campaign gained since.
    Add(m_progress->tower, "tower_air_basic");
    static_cast<Tarvik::CoreShieldUpgrade*>(
        Add<Tarvik::CoreShieldUpgrade>(m_rewards->core, "core_shield_upgrade"))
        ->add_health = 250.0f;
    m_shop->OnEnter();
    EXPECT_EQ("core_shield_upgrade", Slot(0));
    EXPECT_EQ("plasma (empty)", Slot(1)) << "the copy's own reward is not the campaign's";
    EXPECT_EQ("plasma (empty)", Slot(2));

    m_shop->OnUpdate(1.5f, Varn::GuiTransformList());
    Press("0");
    EXPECT_TRUE(m_mission->IsRewardActive("core_shield_upgrade"));
    const auto* taken =
        dynamic_cast<const Tarvik::CoreShieldUpgrade*>(m_progress->core.FindReward("core_shield_upgrade"));
    ASSERT_NE(nullptr, taken) << "the copy gained the campaign's record";
    EXPECT_TRUE(taken->bought);
    EXPECT_EQ(250.0f, taken->add_health) << "as the campaign defines it";
    EXPECT_FALSE(m_rewards->FindReward("core_shield_upgrade")->bought) << "the definition is left as it is";
    m_shop->OnEnter();
    EXPECT_EQ("plasma (empty)", Slot(0)) << "taken once, never offered again";
}

// The sample's survival campaign, as its file defines it, offers the ship's
// upgrades, the bigger debris collector among them.
TEST_F(SurvivalShopTest, TheSampleSurvivalCampaignOffersTheBiggerCollector)
{
    Varn::MemoryStream stream;
    VarnTest::Fill(stream,
                   VarnTest::ReadFile(VARN_TEST_DATA_DIR "/../../data/data/scripts/campaigns/main_survival.campaign"));
    Tarvik::CampaignFlow flow;
    ASSERT_TRUE(Tarvik::ReadCampaignFile(stream, "main_survival.campaign", flow));
    flow.campaign_name = "survival";
    m_campaigns->SetCampaignFlow(flow);
    // The player's copy made from it, applied as the mission starts.
    *m_progress = flow.rewards;
    m_mission->ApplyCampaignRewards();
    EXPECT_FALSE(m_mission->IsRewardActive("bigger_collector"));
    m_shop->OnEnter();
    EXPECT_EQ(1u, Logged(" : bigger_collector")) << VarnTest::LogSince(m_logBefore);
}

TEST_F(SurvivalShopTest, WithoutTheCampaignNothingIsOffered)
{
    Add(m_progress->tower, "tower_air_missile");
    Tarvik::CampaignsDb::DestroyInstance();
    m_shop->OnEnter();
    EXPECT_EQ("plasma (empty)", Slot(0));
    EXPECT_EQ(3u, Logged("No more reward left"));
    m_campaigns = Tarvik::CampaignsDb::CreateInstance();
}

TEST_F(SurvivalShopTest, ACampaignRewardMissingFromTheTableIsLoggedAndSkipped)
{
    Add(m_rewards->tower, "tower_from_a_mod");
    m_shop->OnEnter();
    EXPECT_EQ("plasma (empty)", Slot(0));
    EXPECT_EQ(1u, Logged("Now such reward : tower_from_a_mod"));
}

TEST_F(SurvivalShopTest, AnOfferWithNothingInItGivesTheGameBackOnce)
{
    Varn::Cms::Router router;
    ListenServerProbe server;
    router.RegisterNode(&server);
    router.RegisterNode(m_shop.get());
    const Varn::GuiTransformList view;

    // Only a reward the shop's table lacks, and one waiting for its
    // prerequisite: every slot stays empty.
    Add(m_rewards->tower, "tower_from_a_mod");
    Add(m_rewards->tower, "tower_ground_railgun", "tower_ground_laser");
    m_shop->OnEnter();
    ASSERT_EQ("plasma (empty)", Slot(0));
    m_shop->OnUpdate(0.1f, view);
    EXPECT_EQ(1, server.m_resumed);
    EXPECT_EQ(1u, Logged("The survival shop has nothing to offer"));
    m_shop->OnUpdate(0.1f, view);
    EXPECT_EQ(1, server.m_resumed) << "once per offer";

    // With a reward to take the shop waits for the player.
    Add(m_rewards->tower, "tower_air_missile");
    m_shop->OnEnter();
    ASSERT_EQ("tower_air_missile", Slot(0));
    m_shop->OnUpdate(2.0f, view);
    EXPECT_EQ(1, server.m_resumed);
    EXPECT_TRUE(m_shop->HasOpenOffer());

    router.UnregisterNode(m_shop.get());
    router.UnregisterNode(&server);
}
} // namespace
