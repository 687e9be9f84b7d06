// Player records, their collection and the world's players.
#include "support/LogCapture.h"
#include "support/RecordSerialization.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/rewards/Rewards.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "varn/HashString.h"
#include "varn/cms/Router.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Tarvik::PlayerInfo;
using Tarvik::PlayerInfoCollection;

Varn::User MakeUser(const char* id, Varn::Vector<Varn::ControllerId> devices = {})
{
    Varn::User user;
    user.id = id;
    user.name = Varn::UtfString("name of ") + id;
    user.controllers = devices;
    return user;
}

class CountingListener : public PlayerInfoCollection::Listener
{
public:
    void OnChanged() override { ++count; }
    int count = 0;
};

std::vector<std::string> UserIds(PlayerInfoCollection& players)
{
    std::vector<std::string> ids;
    for (uint64_t i = 0; i < players.GetCount(); ++i)
        ids.push_back(players.GetPlayer(i)->GetUserId().c_str());
    return ids;
}

class PlayerInfoCollectionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_players.Lock().SetListener(&m_listener);
        m_players.Unlock();
    }

    PlayerInfoCollection m_players;
    CountingListener m_listener;
};

TEST_F(PlayerInfoCollectionTest, DuplicatesAndSecondLeadersAreRefusedSilently)
{
    PlayerInfoCollection& players = m_players.Lock();
    EXPECT_TRUE(players.AddPlayer(PlayerInfo(MakeUser("anna"), true)));
    EXPECT_EQ(1, m_listener.count);

    LogCapture logs;
    EXPECT_FALSE(players.AddPlayer(PlayerInfo(MakeUser("anna"), false)));
    EXPECT_FALSE(players.AddPlayer(PlayerInfo(MakeUser("bert"), true)));
    const std::string text = logs.Take();
    EXPECT_NE(std::string::npos, text.find("AddPlayer: userId anna already in playerinfocollection"));
    EXPECT_NE(std::string::npos, text.find("AddPlayer: adding second leader!"));
    EXPECT_EQ(1u, players.GetCount());
    EXPECT_EQ(1, m_listener.count);
    EXPECT_TRUE(players.GetLeadingPlayer()->IsLeading());

    EXPECT_TRUE(players.AddPlayer(PlayerInfo(MakeUser("bert"), false)));
    EXPECT_EQ((std::vector<std::string>{"anna", "bert"}), UserIds(players));
    EXPECT_STREQ("anna", players.GetLeadingPlayer()->GetUserId().c_str());
    EXPECT_STREQ("bert", players.FindPlayer("bert")->GetUserId().c_str());
    EXPECT_EQ(nullptr, players.FindPlayer("ber"));
    EXPECT_EQ(nullptr, players.GetPlayer(2));

    // Removing an absent user tells nobody; a present one goes.
    EXPECT_FALSE(players.RemovePlayer("carl"));
    EXPECT_EQ(2, m_listener.count);
    EXPECT_TRUE(players.RemovePlayer("anna"));
    EXPECT_EQ(3, m_listener.count);
    EXPECT_EQ(nullptr, players.GetLeadingPlayer());
    players.Clear();
    EXPECT_EQ(0u, players.GetCount());
    EXPECT_EQ(3, m_listener.count);
    players.Unlock();
}

TEST_F(PlayerInfoCollectionTest, UpdatePlayerReplacesAddsOrKeepsTheOldRecord)
{
    PlayerInfoCollection& players = m_players.Lock();
    players.AddPlayer(PlayerInfo(MakeUser("anna"), true));
    players.AddPlayer(PlayerInfo(MakeUser("bert"), false));
    m_listener.count = 0;

    // Present: removed and added again, at the end.
    PlayerInfo anna = *players.FindPlayer("anna");
    anna.camera_shake = false;
    EXPECT_TRUE(players.UpdatePlayer(anna));
    EXPECT_EQ(2, m_listener.count);
    EXPECT_EQ((std::vector<std::string>{"bert", "anna"}), UserIds(players));
    EXPECT_FALSE(players.FindPlayer("anna")->camera_shake);
    // The leader may update itself.
    EXPECT_TRUE(players.UpdatePlayer(anna));
    EXPECT_EQ(4, m_listener.count);

    // Absent: simply added.
    EXPECT_TRUE(players.UpdatePlayer(PlayerInfo(MakeUser("carl"), false)));
    EXPECT_EQ(5, m_listener.count);
    EXPECT_EQ((std::vector<std::string>{"bert", "anna", "carl"}), UserIds(players));

    // A second leader: refused before anything goes, so bert stays as he was.
    PlayerInfo bert = *players.FindPlayer("bert");
    bert.is_leading_player = true;
    bert.laser_autoaim = false;
    LogCapture logs;
    EXPECT_FALSE(players.UpdatePlayer(bert));
    EXPECT_NE(std::string::npos, logs.Take().find("adding second leader!"));
    EXPECT_EQ(5, m_listener.count);
    EXPECT_EQ((std::vector<std::string>{"bert", "anna", "carl"}), UserIds(players));
    EXPECT_FALSE(players.FindPlayer("bert")->IsLeading());
    EXPECT_TRUE(players.FindPlayer("bert")->laser_autoaim);
    players.Unlock();
}

TEST(PlayerInfoTest, PresetAndColourFollowDevicesAndLead)
{
    const Varn::ControllerId pad = Varn::ControllerId::Pad(0, 1);
    struct Case
    {
        Varn::Vector<Varn::ControllerId> devices;
        bool leading;
        Tarvik::ControllerPreset preset;
        const char* colour;
    };
    const Case cases[] = {
        {{pad}, true, Tarvik::PAD1, "blue"},
        {{pad}, false, Tarvik::PAD2, "green"},
        {{Varn::ControllerId::Keyboard(), Varn::ControllerId::Mouse()}, true, Tarvik::KEYBOARD, "blue"},
        {{}, false, Tarvik::KEYBOARD2, "green"},
        // A pad anywhere in the list wins over the keyboard.
        {{Varn::ControllerId::Keyboard(), pad}, true, Tarvik::PAD1, "blue"},
        {{Varn::ControllerId::Keyboard(), pad}, false, Tarvik::PAD2, "green"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.colour) + " " + std::to_string(c.preset));
        PlayerInfo info(MakeUser("user", c.devices), c.leading);
        EXPECT_EQ(c.preset, info.GetControllerPreset());
        EXPECT_STREQ(c.colour, info.GetColorName().c_str());
        EXPECT_EQ(4u, info.GetKeyConfig().GetPresetCount());
    }

    // A change of devices is followed by SelectControllerPreset.
    PlayerInfo info(MakeUser("user"), true);
    Varn::User user = info.GetUser();
    user.controllers.push_back(pad);
    info.SetUser(user);
    EXPECT_EQ(Tarvik::KEYBOARD, info.GetControllerPreset());
    info.SelectControllerPreset();
    EXPECT_EQ(Tarvik::PAD1, info.GetControllerPreset());
}

TEST(PlayerInfoTest, FreshRecordDefaultsAndTheSignExtendedId)
{
    PlayerInfo info(MakeUser("anna"), false);
    EXPECT_EQ(9u, info.health_bars);
    info.SetHealthBarFlag(Tarvik::HEALTH_BAR_BOSSES, false);
    EXPECT_EQ(1u, info.health_bars);
    info.SetHealthBarFlag(Tarvik::HEALTH_BAR_UNITS | Tarvik::HEALTH_BAR_TOWERS, true);
    EXPECT_EQ(7u, info.health_bars);
    EXPECT_TRUE(info.camera_shake);
    EXPECT_TRUE(info.laser_autoaim);
    EXPECT_FALSE(info.difficulty_change_msg_shown);
    EXPECT_FALSE(info.first_mission_finished);
    EXPECT_STREQ("main_story", info.GetCurrentCampaignName().c_str());
    EXPECT_TRUE(info.GetCurrentMissionName().empty());
    EXPECT_EQ(nullptr, info.GetCampaignProgress("main_story"));

    // Plain FNV-1a for 7-bit ids; a byte of 0x80 or above is sign-extended.
    const auto plainFnv = [](const std::string& text)
    {
        uint32_t hash = 0x811C9DC5u;
        for (unsigned char byte : text)
            hash = (hash ^ byte) * 0x01000193u;
        return static_cast<uint64_t>(hash);
    };
    EXPECT_EQ(plainFnv("anna"), info.id);
    const std::string highByte = "ann\xC3\xA9";
    const PlayerInfo accented(MakeUser(highByte.c_str()), false);
    EXPECT_NE(plainFnv(highByte), accented.id);
    EXPECT_EQ(static_cast<uint64_t>(::HashString(highByte.c_str())), accented.id);
    EXPECT_NE(PlayerInfo(MakeUser("ann\xC3\xA8"), false).id, accented.id);
}

TEST(PlayerInfoTest, SavedFieldsMakeATextRoundTrip)
{
    const std::vector<std::string> keys = {
        "is_leading_player",     "id",          "current_controller_preset",   "controller_presets",
        "camera_shake",          "health_bars", "difficulty_change_msg_shown", "laser_autoaim",
        "first_mission_finished"};
    PlayerInfo written(MakeUser("anna", {Varn::ControllerId::Pad(0, 0)}), true);
    written.id = 0x12345678u;
    written.camera_shake = false;
    written.health_bars = 6;
    written.difficulty_change_msg_shown = true;
    written.laser_autoaim = false;
    written.first_mission_finished = true;
    written.controller_presets.BindCodeToKey(Tarvik::PAD1, Tarvik::INPUT_SHOOT, 262);
    written.controller_presets.presets[Tarvik::KEYBOARD2][70] = {Tarvik::INPUT_WAVE, Tarvik::INPUT_BUILD};

    std::vector<std::string> sorted = keys;
    std::vector<std::string> writtenKeys = VarnTest::WrittenKeys(written);
    std::sort(sorted.begin(), sorted.end());
    std::sort(writtenKeys.begin(), writtenKeys.end());
    EXPECT_EQ(sorted, writtenKeys);

    const std::string text = VarnTest::WriteText(written);
    PlayerInfo read(MakeUser("bert"), false);
    read.controller_presets.presets.clear();
    ASSERT_TRUE(VarnTest::ReadText(text, read)) << text;
    EXPECT_EQ(0x12345678u, read.id);
    EXPECT_TRUE(read.is_leading_player);
    EXPECT_EQ(Tarvik::PAD1, read.current_controller_preset);
    EXPECT_FALSE(read.camera_shake);
    EXPECT_EQ(6u, read.health_bars);
    EXPECT_TRUE(read.difficulty_change_msg_shown);
    EXPECT_FALSE(read.laser_autoaim);
    EXPECT_TRUE(read.first_mission_finished);
    EXPECT_TRUE(read.controller_presets.presets == written.controller_presets.presets) << text;
    // The user is not part of the record.
    EXPECT_STREQ("bert", read.GetUserId().c_str());
    EXPECT_EQ(text, VarnTest::WriteText(read));
}

Tarvik::CampaignRewards Rewards(int16_t points, int16_t skill, bool unlocked)
{
    Tarvik::CampaignRewards rewards;
    rewards.reward_points = points;
    rewards.skill_reward_points = skill;
    Tarvik::BaseReward* tesla = Tarvik::NewReward<Tarvik::TowerUnlock>();
    tesla->name = "tesla";
    tesla->unlocked = unlocked;
    rewards.tower.Add(tesla);
    return rewards;
}

TEST(PlayerInfoTest, UpdateInfoKeepsTheRewardsOfTheCampaignBeingPlayed)
{
    PlayerInfo mine(MakeUser("anna"), true);
    mine.GetCampaignsProgress().AddCampaign("main_story").rewards = Rewards(40, 3, true);
    Varn::IntrusivePtr<Tarvik::PlayerControllerCompound> controller(
        new Tarvik::PlayerControllerCompound(nullptr));
    Varn::IntrusivePtr<Tarvik::Player> player(new Tarvik::Player(controller, mine));
    EXPECT_EQ(player.get(), controller->GetPlayer());
    EXPECT_STREQ("name of anna", player->GetName().c_str());

    PlayerInfo incoming = mine;
    incoming.camera_shake = false;
    Tarvik::SingleCampaignProgress& older = *incoming.GetCampaignProgress("main_story");
    older.rewards = Rewards(10, 1, false);
    older.difficulty = "hard";
    player->UpdateInfo(incoming);
    const Tarvik::SingleCampaignProgress* kept = player->GetInfo().GetCampaignProgress("main_story");
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(40u, kept->rewards.GetRewardPoints());
    EXPECT_EQ(3u, kept->rewards.GetSkillRewardPoints());
    ASSERT_EQ(1u, kept->rewards.tower.Upgrades.size());
    EXPECT_TRUE(kept->rewards.tower.Upgrades[0]->unlocked);
    EXPECT_STREQ("hard", kept->difficulty.c_str());
    EXPECT_FALSE(player->GetInfo().camera_shake);

    // Without progress in the current campaign the record is taken whole.
    PlayerInfo fresh(MakeUser("bert"), false);
    Varn::IntrusivePtr<Tarvik::Player> other(new Tarvik::Player(
        Varn::IntrusivePtr<Tarvik::PlayerControllerCompound>(new Tarvik::PlayerControllerCompound(nullptr)),
        fresh));
    PlayerInfo replacement = fresh;
    replacement.GetCampaignsProgress().AddCampaign("main_story").rewards = Rewards(10, 1, false);
    other->UpdateInfo(replacement);
    EXPECT_EQ(10u, other->GetInfo().GetCampaignProgress("main_story")->rewards.GetRewardPoints());

    EXPECT_EQ(nullptr, player->GetStatistics());
    player->CreateStatistics("level1");
    ASSERT_NE(nullptr, player->GetStatistics());
    EXPECT_STREQ("level1", player->GetStatistics()->GetName().c_str());
}

TEST(WorldPlayersTest, CreatedPlayersAreFoundAndRefreshedFromTheCollection)
{
    VarnTest::GameWorld maker;
    Varn::Cms::Router router;
    Varn::IntrusivePtr<Tarvik::World> world = maker.Make();
    router.RegisterNode(world.get());

    PlayerInfo anna(MakeUser("anna"), false);
    PlayerInfo bert(MakeUser("bert", {Varn::ControllerId::Pad(0, 0)}), true);
    {
        LogCapture logs;
        EXPECT_EQ(nullptr, world->GetLeadPlayer());
        EXPECT_NE(std::string::npos, logs.Take().find("We did something wrong. There is no lead player 0_0"));
    }
    Tarvik::Player* first = world->CreatePlayer(anna);
    Tarvik::Player* second = world->CreatePlayer(bert);
    ASSERT_EQ(2u, world->GetPlayerCount());
    EXPECT_EQ(first, world->GetPlayers()[0].get());
    EXPECT_EQ(Tarvik::PAD1, second->GetInfo().GetControllerPreset());
    // The controllers are routed nodes of the world's router.
    EXPECT_EQ(&router, second->GetController()->GetRouter());
    EXPECT_EQ(second, second->GetController()->GetPlayer());

    EXPECT_EQ(second, world->FindLeadPlayer());
    EXPECT_EQ(second, world->GetLeadPlayer());
    EXPECT_EQ(first, world->FindPlayerById(anna.id));
    EXPECT_EQ(nullptr, world->FindPlayerById(anna.id | (uint64_t(1) << 32)));
    // Neither controller has an entity: both control the invalid one.
    EXPECT_EQ(first, world->FindPlayerByEntity(Varn::Entity::INVALID_ID));
    EXPECT_EQ(nullptr, world->FindPlayerByEntity(5));

    // A change of the collection reaches the players of the same id.
    PlayerInfoCollection players;
    players.Lock();
    PlayerInfo changed = anna;
    changed.laser_autoaim = false;
    players.AddPlayer(changed);
    players.AddPlayer(PlayerInfo(MakeUser("carl"), true));
    players.Unlock();
    world->Send(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(
                                          new Tarvik::PlayerInfoCollectionHasChangedMsg(&players)));
    EXPECT_FALSE(first->GetInfo().laser_autoaim);
    EXPECT_TRUE(second->GetInfo().laser_autoaim);
    EXPECT_STREQ("bert", second->GetInfo().GetUserId().c_str());
    // The collection's lock was let go.
    players.Lock();
    players.Unlock();
}
} // namespace
