// labels: unit
// The mission's achievement table over the local store in a temporary
// home: the rows of one- and two-player games, each kind's condition on a
// small campaign fixture, counted progress carried across missions through
// the store's statistics, the notified kinds, and the unlock sound.
#include "CampaignSupport.h"
#include "GameWorldSupport.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "tarvik/gameplay/weapon/WeaponMemMgr.h"

#include "support/TestEnv.h"
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/core/stats/CommonAchievements.h"
#include "tarvik/core/stats/Statistics.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/PlayerControllerData.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/definition/TowerDb.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/tower/TowerInstance.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/cms/Router.h"
#include "varn/compat/store/LocalStore.h"
#include "varn/compat/store/StoreClient.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/WeaponDef.h"
#include "varn/save/win32/HomeDir.h"
#include "varn/user/SignIn.h"
#include "varn/user/UserServices.h"
#include "varn/user/steam/AchievementsSteam.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
using Varn::Achievement;

const char* const SURVIVAL_CAMPAIGN = R"(CampaignFlow
{
	campaign_name "main_survival"
	MissionInfos
	{
		MissionRule
		{
			name "s1"
			next_mission "s2"
		}
		MissionRule
		{
			name "s2"
			mission_requirement "s1"
		}
	}
}
)";
const char* const STORY_CAMPAIGN = R"(CampaignFlow
{
	campaign_name "main_story"
	MissionInfos
	{
	}
}
)";

class CommonAchievementsTest : public CampaignTest::CampaignDbFixture
{
public:
    void SetUp() override
    {
        CampaignDbFixture::SetUp();
        ResetStore();
        for (const char* text : {SURVIVAL_CAMPAIGN, STORY_CAMPAIGN})
        {
            Tarvik::CampaignFlow flow;
            ASSERT_TRUE(CampaignTest::ReadFlow(text, flow));
            ASSERT_TRUE(m_campaigns->AddCampaign(flow));
        }
        Tarvik::SetLogicTime(0.0f);
        m_router->RegisterNode(&m_sender);
    }
    void TearDown() override
    {
        EndMission();
        m_service = nullptr;
        m_application.reset();
        Varn::LocalStore::Shutdown();
        m_router->UnregisterNode(&m_sender);
        CampaignDbFixture::TearDown();
    }

    // A store that has never seen the game: its services made anew over an
    // empty store folder.
    void ResetStore()
    {
        EndMission();
        m_service = nullptr;
        m_application.reset();
        Varn::LocalStore::Shutdown();
        std::error_code ignored;
        std::filesystem::remove_all(std::string(Varn::GetHomeDirectory().c_str()) + "/store", ignored);
        ASSERT_TRUE(Varn::LocalStore::Start(480));
        m_application.reset(new Varn::ApplicationAbstract());
        m_application->SetDescription(Varn::ApplicationDesc("Game", "1", 480, 0, 0));
        m_application->InitServices();
        m_service = dynamic_cast<Varn::AchievementsSteam*>(Varn::UserServices::GetAchievements());
        ASSERT_NE(nullptr, m_service);
        m_service->SetClock([this] { return m_now; });
        ASSERT_NE(nullptr, Varn::SignIn::Instance());
        // The store's user, signed in as the sign-in screen signs it in.
        Varn::SignInRequest request;
        request.controllers.push_back(Varn::ControllerId::Keyboard());
        Varn::SignIn::Instance()->SignInUser(request);
        Varn::Vector<Varn::User> users;
        Varn::SignIn::Instance()->GetUsers(users);
        ASSERT_FALSE(users.empty());
        m_user = users.front();
    }
    // A mission of the campaign for the players; the first leads and is the
    // signed-in user unless told otherwise.
    // beforeTable runs once the players are there, before the table is made.
    void StartMission(const char* campaign, int players = 1, const char* leadId = nullptr,
                      const std::function<void()>& beforeTable = {})
    {
        EndMission();
        m_world = m_game.Make();
        m_mission.reset(new Tarvik::Mission(m_world.get(), nullptr));
        m_router->RegisterNode(m_mission.get());
        m_world->GetMissionService()->SetMission(m_mission.get());
        for (int i = 0; i < players; ++i)
        {
            Varn::User user = m_user;
            if (i > 0 || leadId != nullptr)
                user.id = i > 0 ? "mate" : leadId;
            Tarvik::PlayerInfo info(user, i == 0);
            info.GetCampaignsProgress().AddCampaign(campaign);
            info.SetCurrentCampaignName(campaign);
            Tarvik::Player* player = m_world->CreatePlayer(info);
            player->CreateStatistics("s1");
            m_statistics.push_back(player->GetStatistics());
        }
        if (beforeTable)
            beforeTable();
        m_container = new Tarvik::AchievementsCommonContainer(m_world.get());
        m_container->CreateAchievements();
        Step();
    }
    void EndMission()
    {
        m_container = nullptr;
        if (m_mission)
        {
            m_world->GetMissionService()->SetMission(nullptr);
            m_router->UnregisterNode(m_mission.get());
        }
        m_mission.reset();
        m_world = nullptr;
        m_statistics.clear();
    }
    // The store's answers, then one simulation step's check.
    void Step()
    {
        ASSERT_NE(nullptr, Varn::StoreClient::Get());
        Varn::StoreClient::Get()->RunCallbacks();
        m_service->Update();
    }
    Tarvik::SingleCampaignProgress& Progress()
    {
        return *m_world->FindLeadPlayer()->GetInfo().GetCampaignProgress(
            m_world->FindLeadPlayer()->GetInfo().GetCurrentCampaignName());
    }
    Achievement* Find(int32_t id) { return m_service->FindAchievement(m_user, id); }
    std::vector<int32_t> Ids()
    {
        std::vector<int32_t> ids;
        for (int32_t id = 1; id <= 40; ++id)
            if (Find(id) != nullptr)
                ids.push_back(id);
        return ids;
    }
    void Win()
    {
        m_sender.Send(Varn::GetTypeId<Tarvik::Mission>(),
                      Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::MissionSuccessMsg()));
    }
    void SetCore(float health, float maxHealth)
    {
        const Varn::Entity core = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        Tarvik::HealthComp comp;
        comp.m_health = maxHealth;
        comp.m_maxHealth = maxHealth;
        Tarvik::HealthInstance* record = m_world->GetHealthManager()->CreateRecord(core, comp);
        ASSERT_NE(nullptr, record);
        record->m_health = health;
        record->m_maxHealth = maxHealth;
        m_mission->SetCoreId(core);
    }
    static void Kill(Tarvik::Statistics* statistics, const char* type, uint32_t count)
    {
        statistics->GetKillStatistic().AddKill("tower_ground_basic", "gun", type, count);
    }
    std::string StoredStats()
    {
        return VarnTest::ReadFile(std::string(Varn::GetHomeDirectory().c_str()) + "/store/stats.kvp");
    }

    std::unique_ptr<Varn::ApplicationAbstract> m_application;
    Varn::AchievementsSteam* m_service = nullptr;
    double m_now = 1000.0;
    Varn::User m_user;
    VarnTest::GameWorld m_game;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    Varn::IntrusivePtr<Tarvik::World> m_world;
    std::unique_ptr<Tarvik::Mission> m_mission;
    Varn::IntrusivePtr<Tarvik::AchievementsCommonContainer> m_container;
    std::vector<Tarvik::Statistics*> m_statistics;
    Varn::Cms::Node m_sender;
};

TEST_F(CommonAchievementsTest, OneAndTwoPlayerGamesEachHaveTheirThirtyFourRows)
{
    std::vector<int32_t> common;
    for (int32_t id = 1; id <= 18; ++id)
        common.push_back(id);
    for (int32_t id = 31; id <= 40; ++id)
        common.push_back(id);
    const struct
    {
        int players;
        std::vector<int32_t> counted;
    } cases[] = {{1, {19, 21, 23, 25, 27, 28}}, {2, {20, 22, 24, 26, 29, 30}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.players);
        StartMission("main_story", c.players);
        std::vector<int32_t> expected = common;
        expected.insert(expected.end(), c.counted.begin(), c.counted.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, Ids());
        // Every row is the leading player's; the partner has none.
        for (int32_t id : expected)
            EXPECT_EQ(m_user.id, Find(id)->owner.id);
        Varn::User mate;
        mate.id = "mate";
        EXPECT_EQ(nullptr, m_service->FindAchievement(mate, 1));
        EXPECT_EQ(5000u, Find(c.players == 1 ? 19 : 35)->threshold);
        EXPECT_TRUE(Find(c.counted.front())->statBacked);
        EXPECT_FALSE(Find(1)->statBacked);
    }
    // A leader who is not signed in gets no table.
    StartMission("main_story", 1, "somebody_else");
    EXPECT_TRUE(Ids().empty());
}

TEST_F(CommonAchievementsTest, EachConditionIsMetOnlyByItsOwnFixture)
{
    struct Case
    {
        const char* label;
        const char* campaign;
        int32_t id;
        std::function<void(CommonAchievementsTest&)> setUp;
        bool met;
    };
    const auto finished = [](std::vector<const char*> missions)
    {
        return [missions](CommonAchievementsTest& t)
        {
            for (const char* mission : missions)
                t.Progress().AddMissionProgress(mission, true);
            t.SetCore(50, 100);
            t.Win();
        };
    };
    const auto scored = [](float s1, float s2)
    {
        return [s1, s2](CommonAchievementsTest& t)
        {
            const std::pair<const char*, float> scores[] = {{"s1", s1}, {"s2", s2}};
            for (const auto& entry : scores)
            {
                if (entry.second < 0)
                    continue;
                Tarvik::Statistics record(entry.first);
                record.SetScore(entry.second);
                Varn::Vector<const Tarvik::Statistics*> players;
                players.push_back(&record);
                t.Progress().statistics.UpdateStatistics(players, record);
            }
            t.SetCore(50, 100);
            t.Win();
        };
    };
    const Case cases[] = {
        {"campaign finished", "main_story", 1, finished({"story_japan"}), true},
        {"campaign not finished", "main_story", 1, finished({"story_china"}), false},
        {"the other campaign's", "main_story", 2, finished({"story_japan"}), false},
        {"one side mission", "main_story", 7, finished({"story_china"}), true},
        {"a side mission outside the story", "main_survival", 7, finished({"story_china"}), false},
        {"all side missions, any campaign", "main_survival", 8,
         finished({"story_canada", "story_argentina", "story_australia", "story_nigeria", "story_egypt"}),
         true},
        {"four side missions", "main_story", 8,
         finished({"story_canada", "story_argentina", "story_australia", "story_nigeria"}), false},
        {"core at 10%", "main_story", 9,
         [](CommonAchievementsTest& t)
         {
             t.SetCore(10, 100);
             t.Win();
         },
         true},
        {"core at 11%", "main_story", 9,
         [](CommonAchievementsTest& t)
         {
             t.SetCore(11, 100);
             t.Win();
         },
         false},
        {"core at 10% in a survival flow", "main_story", 9,
         [](CommonAchievementsTest& t)
         {
             t.m_mission->GetMissionFlow().SetSurvival(true);
             t.SetCore(10, 100);
             t.Win();
         },
         false},
        {"full core in a survival flow", "main_survival", 10,
         [](CommonAchievementsTest& t)
         {
             t.m_mission->GetMissionFlow().SetSurvival(true);
             t.SetCore(100, 100);
             t.Win();
         },
         true},
        {"full core not yet won", "main_story", 10, [](CommonAchievementsTest& t) { t.SetCore(100, 100); },
         false},
        {"no death", "main_story", 11, finished({}), true},
        {"a death", "main_story", 11,
         [](CommonAchievementsTest& t)
         {
             t.m_statistics.front()->AddPlayerDeath(1);
             t.SetCore(50, 100);
             t.Win();
         },
         false},
        {"gold in a story without missions", "main_story", 13, finished({}), true},
        {"silver in a story without missions", "main_story", 12, finished({}), true},
        {"gold outside the story", "main_survival", 13, finished({}), false},
        {"first medal", "main_survival", 31, scored(50000, -1), true},
        {"below bronze", "main_survival", 31, scored(49999, -1), false},
        // A mission played with no difficulty multiplies by the largest float.
        {"an endless score reaches bronze", "main_survival", 31, scored(INFINITY, -1), true},
        {"bronze medals count", "main_survival", 32, scored(60000, 60000), false},
        {"no medal in the story", "main_story", 31, scored(50000, -1), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ResetStore();
        StartMission(c.campaign);
        c.setUp(*this);
        Step();
        ASSERT_NE(nullptr, Find(c.id));
        // A met condition is reported as soon as the store's data are in.
        EXPECT_EQ(c.met ? Achievement::STATE_UNLOCKED : Achievement::STATE_LOCKED, Find(c.id)->state);
    }
}

TEST_F(CommonAchievementsTest, CountedKillsCarryAcrossMissionsThroughTheStore)
{
    // A first mission stores 4990 ground kills of the SP counter.
    StartMission("main_story");
    Find(19)->current = 4990;
    m_now += 3.0;
    Step();
    EndMission();
    EXPECT_NE(std::string::npos, StoredStats().find("kill_ground_units_lvl1_sp_STAT")) << StoredStats();

    // The next mission starts from the stored counter; kills made before
    // the table (the baseline) are not counted, twelve new ones reach 5002
    // at the next 5-second check.
    StartMission("main_story", 1, nullptr, [this] { Kill(m_statistics.front(), "ground_unit", 3); });
    EXPECT_EQ(4990u, Find(19)->current);
    Kill(m_statistics.front(), "ground_unit", 12);
    Tarvik::SetLogicTime(4.9f);
    Step();
    EXPECT_EQ(4990u, Find(19)->current) << "not before five seconds";
    Tarvik::SetLogicTime(5.0f);
    Step();
    EXPECT_EQ(5002u, Find(19)->current);
    EXPECT_EQ(12u, Find(21)->current);
    EXPECT_EQ(Achievement::STATE_UNLOCKED, Find(19)->state) << "met and reported in the same step";
    // A count that drops adds nothing until it passes the highest gain.
    m_statistics.front()->GetKillStatistic() = Tarvik::KillStatistic();
    Kill(m_statistics.front(), "ground_unit", 5);
    Tarvik::SetLogicTime(10.0f);
    Step();
    EXPECT_EQ(12u, Find(21)->current);
    Kill(m_statistics.front(), "ground_unit", 12);
    Tarvik::SetLogicTime(15.0f);
    Step();
    EXPECT_EQ(14u, Find(21)->current);
    // The survival counter counts nothing in a story campaign.
    EXPECT_EQ(0u, Find(35)->current);
    // The mission's end stores what it counted, though no store was due.
    EndMission();
    const std::string stored = StoredStats();
    EXPECT_NE(std::string::npos, stored.find("kill_ground_units_lvl2_sp_STAT")) << stored;
    StartMission("main_story");
    EXPECT_EQ(14u, Find(21)->current) << "a second run starts from the stored counter";
    EXPECT_EQ(Achievement::STATE_UNLOCKED, Find(19)->state);
}

TEST_F(CommonAchievementsTest, NotifiedKindsCountEventsAndWaves)
{
    StartMission("main_survival");
    m_container->UnlockAchievement(3, 7);
    EXPECT_EQ(Achievement::STATE_REACHED, Find(3)->state) << "one event meets it, whatever the value";
    EXPECT_EQ(1u, Find(3)->current);
    m_container->UnlockAchievement(3, 1);
    EXPECT_EQ(2u, Find(3)->current) << "until it is reported";
    Step();
    m_container->UnlockAchievement(3, 1);
    EXPECT_EQ(2u, Find(3)->current) << "nothing once unlocked";
    m_container->UnlockAchievement(38, 4);
    EXPECT_EQ(Achievement::STATE_LOCKED, Find(38)->state);
    m_container->UnlockAchievement(38, 5);
    EXPECT_EQ(Achievement::STATE_REACHED, Find(38)->state);
    // The base kinds add the value.
    m_container->UnlockAchievement(5, 3);
    EXPECT_EQ(3u, Find(5)->current);
    m_container->UnlockAchievement(19, 1);
    EXPECT_EQ(1u, Find(19)->current);
    // An id the table does not hold: nothing.
    m_container->UnlockAchievement(20, 1);
    EXPECT_EQ(nullptr, Find(20));

    // A fresh store, which never had the wave unlocked.
    ResetStore();
    StartMission("main_story");
    m_container->UnlockAchievement(38, 5);
    EXPECT_EQ(Achievement::STATE_LOCKED, Find(38)->state) << "waves count in survival campaigns only";
}

TEST_F(CommonAchievementsTest, AllTowerTypesAreMetOnlyWhileTheTenStandAtOnce)
{
    Tarvik::TowerDb* db = Tarvik::TowerDb::CreateInstance();
    struct DbGone
    {
        ~DbGone() { Tarvik::TowerDb::DestroyInstance(); }
    } gone;
    const char* const types[] = {"tower_ground_basic",     "tower_ground_artillery",
                                 "tower_ground_flamer",    "tower_ground_laser",
                                 "tower_air_basic",        "tower_air_missile",
                                 "tower_air_laser",        "tower_ground_railgun",
                                 "tower_ground_shockwave", "tower_ground_flamer_artillery",
                                 "tower_ground_mortar"};
    for (const char* type : types)
    {
        Varn::IntrusivePtr<Tarvik::TowerDef> def(new Tarvik::TowerDef());
        def->m_name = type;
        def->m_blueprint = Varn::IdString((std::string("towers/") + type).c_str());
        db->Add(def);
    }
    StartMission("main_story");
    Tarvik::TowerManager* manager = m_world->GetTowerManager();
    ASSERT_NE(nullptr, manager);
    const auto build = [&](const char* type)
    {
        const Varn::Entity tower = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        manager->GetTowerMemMgr().GetOrCreate(tower.id, manager, m_world.get(),
                                              Varn::UtfString((std::string("towers/") + type).c_str()));
        return tower.id;
    };
    // Nine of the ten and a type outside the list: not met.
    uint32_t first = 0;
    for (int i = 0; i < 9; ++i)
    {
        const uint32_t tower = build(types[i]);
        first = i == 0 ? tower : first;
    }
    build(types[10]);
    Step();
    EXPECT_EQ(Achievement::STATE_LOCKED, Find(5)->state);
    // The tenth comes as the first goes: all ten were built, never at once.
    build(types[9]);
    ASSERT_TRUE(manager->GetTowerMemMgr().Remove(first));
    m_now += 5.0;
    Step();
    EXPECT_EQ(Achievement::STATE_LOCKED, Find(5)->state);
    // The first again: met, whether the mission is won or not.
    build(types[0]);
    m_now += 5.0;
    Step();
    EXPECT_EQ(Achievement::STATE_UNLOCKED, Find(5)->state);
    EndMission();
}

TEST_F(CommonAchievementsTest, AllWeaponsIsMetFiringTheSelectedWeaponWithEveryWeaponBought)
{
    using Mode = Tarvik::WeaponInstance::Mode;
    struct Case
    {
        const char* label;
        bool missilesBought;
        const char* selected;
        Mode mode;
        bool met;
    };
    const Case cases[] = {
        {"bought, firing", true, "plasma", Mode::MODE_FIRE, true},
        {"bought, charging", true, "plasma", Mode::MODE_CHARGE, true},
        {"bought, at rest", true, "plasma", Mode::MODE_IDLE, false},
        {"missiles not bought", false, "plasma", Mode::MODE_FIRE, false},
        {"the selected weapon is not on the ship", true, "laser", Mode::MODE_FIRE, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ResetStore();
        StartMission("main_story");
        // An unbought reward of another kind does not matter.
        Tarvik::CampaignRewards& rewards = Progress().rewards;
        for (const char* weapon : {"plasma", "missiles"})
        {
            Tarvik::WeaponUnlock* unlock = Tarvik::NewReward<Tarvik::WeaponUnlock>();
            unlock->name = weapon;
            unlock->bought = c.missilesBought || std::string(weapon) == "plasma";
            rewards.player.Add(unlock);
        }
        Tarvik::BaseReward* other = Tarvik::NewReward<Tarvik::TowerUnlock>();
        other->name = "missiles";
        rewards.tower.Add(other);

        Tarvik::PlayerControllerCompound* controller = m_world->FindLeadPlayer()->GetGameController();
        controller->BindEntity(Varn::Entity());
        const Varn::Entity ship = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        controller->GetPlayerControllerComp()->m_controlledEnt = ship;
        controller->SetSpaceshipCompound(
            Varn::IntrusivePtr<Tarvik::SpaceshipCompound>(new Tarvik::SpaceshipCompound(m_world.get(), ship.id, false)));
        controller->GetPlayerControllerData()->spaceship_weapon = Varn::IdString(c.selected);
        Varn::IntrusivePtr<Tarvik::Weapon> record(new Tarvik::Weapon());
        record->m_name = "plasma";
        record->m_definition = new Tarvik::InstantWeaponDef();
        Tarvik::WeaponInstance* plasma = m_world->GetWeaponManager()->GetWeaponMemMgr().AddWeapon(ship.id, record.get());
        ASSERT_NE(nullptr, plasma);
        plasma->SetRequestedMode(c.mode);
        plasma->Update(0.0f);
        ASSERT_EQ(c.mode, plasma->GetMode());
        m_now += 5.0;
        Step();
        EXPECT_EQ(c.met ? Achievement::STATE_UNLOCKED : Achievement::STATE_LOCKED, Find(6)->state);
    }
}

TEST_F(CommonAchievementsTest, AnUnlockPlaysTheSoundOnceAfterTheStore)
{
    StartMission("main_story");
    int sounds = 0;
    class Counting : public Varn::RewardListener
    {
    public:
        explicit Counting(int* count) : m_count(count) {}
        void Notify() override { ++*m_count; }
        int* m_count;
    };
    // The table installed the game's listener; a counting one stands in for
    // the sound library here.
    m_service->SetUnlockListener(Varn::MakeUnique<Counting>(&sounds));
    m_container->UnlockAchievement(4, 1);
    m_container->UnlockAchievement(15, 1);
    Step();
    EXPECT_EQ(Achievement::STATE_UNLOCKED, Find(4)->state);
    EXPECT_EQ(0, sounds) << "not before the store";
    m_now += 3.0;
    Step();
    EXPECT_EQ(1, sounds);
    m_now += 3.0;
    Step();
    EXPECT_EQ(1, sounds);
    EXPECT_STREQ("gui/achievement_unlocked", Tarvik::AchievementEvent::UNLOCK_SOUND);
}
} // namespace
