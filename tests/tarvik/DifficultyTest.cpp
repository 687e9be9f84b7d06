// labels: unit
// The difficulties: reading "*.difficulty" blocks (and where a file's reading
// stops), the defaults of a new definition, which definition is current, and
// what applying one does to a game world: the ships' and the core's health,
// the core's regeneration at intermissions, the survival chain, the score
// multiplier and the managers' factors.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/TestPaths.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/WeaponManager.h"

#include "tarvik/core/DifficultyDb.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCollector.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "varn/HashString.h"
#include "varn/app/config/Config.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/serialization/TypeRegistry.h"

#include <OgreDataStream.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Tarvik::DifficultyDb;
using Tarvik::DifficultyDef;
using VarnTest::Hash;

const char* const BLUEPRINTS = R"(
EntityBlueprint
{
	name "units/alien/core"
	HealthComp
	{
		health "1000"
		max_health "1000"
	}
}
EntityBlueprint
{
	name "ship"
	HealthComp
	{
		health "200"
		max_health "200"
	}
}
)";

Varn::SharedPtr<DifficultyDef> Def(const char* name)
{
    Varn::SharedPtr<DifficultyDef> definition = Varn::MakeShared<DifficultyDef>();
    definition->name = name;
    return definition;
}

Varn::User MakeUser(const char* id)
{
    Varn::User user;
    user.id = id;
    user.name = id;
    return user;
}

uint32_t Load(DifficultyDb& db, const std::string& text, bool& complete)
{
    Varn::MemoryStream stream;
    VarnTest::Fill(stream, text);
    return db.LoadStream(stream, "test.difficulty", complete);
}

std::vector<std::string> Names(const DifficultyDb& db)
{
    Varn::Vector<Varn::UtfString> names;
    db.CollectNames(names);
    std::vector<std::string> texts;
    for (const Varn::UtfString& name : names)
        texts.push_back(name.c_str());
    return texts;
}

TEST(DifficultyDefTest, NewDefinitionHasTheDefaultsAndIsRegistered)
{
    const DifficultyDef def;
    for (float factor : {def.spaceship_health_factor, def.spaceship_health_factor_survival,
                         def.core_health_factor, def.core_health_factor_survival,
                         def.core_regen_max_healh_factor, def.core_regen_max_healh_factor_survival,
                         def.bullet_limits_factor, def.bullet_limits_factor_survival,
                         def.money_from_debris_factor, def.money_from_debris_factor_survival,
                         def.money_from_units_factor, def.money_from_units_factor_survival,
                         def.intermission_survival_time, def.score_multiplier, def.score_multiplier_survival})
        EXPECT_EQ(1.0f, factor);
    EXPECT_EQ(0.0f, def.core_regen_factor);
    EXPECT_EQ(0.0f, def.core_regen_factor_survival);
    EXPECT_EQ(0.0f, def.additional_intermission_money);
    EXPECT_TRUE(def.survival_stop_timer);
    EXPECT_EQ(0u, def.survival_advance_intermission);
    EXPECT_STREQ("invalid", def.name.c_str());
    EXPECT_TRUE(def.localization.empty() && def.info.empty() && def.survival_advance_name.empty());

    EXPECT_STREQ("DifficultyDef", def.GetTypeName());
    EXPECT_EQ(Varn::HashString("DifficultyDef"), def.GetTypeId());
    DifficultyDb db;
    EXPECT_STREQ("DifficultyDb", db.GetTypeName());
    EXPECT_EQ(Varn::HashString("DifficultyDb"), db.GetTypeId());

    const Varn::TypeDesc* type = Varn::TypeRegistry::Get().Find(Varn::HashString("DifficultyDef"));
    ASSERT_NE(nullptr, type);
    // The registry files fields by the hash of their names.
    std::set<std::string> fields;
    for (const auto& field : type->m_fields)
    {
        fields.insert(field.second.m_name);
        const std::string typeName = field.second.m_type->m_name;
        const std::string name = field.second.m_name;
        if (name == "survival_advance_intermission")
            EXPECT_EQ("unsigned int", typeName);
        else if (name == "survival_stop_timer")
            EXPECT_EQ("bool", typeName);
        else if (name == "name" || name == "info" || name == "localization" ||
                 name == "survival_advance_name")
            EXPECT_EQ("String", typeName) << name;
        else
            EXPECT_EQ("float", typeName) << name;
    }
    const std::set<std::string> expected = {"name",
                                            "spaceship_health_factor",
                                            "spaceship_health_factor_survival",
                                            "score_multiplier",
                                            "score_multiplier_survival",
                                            "core_health_factor",
                                            "core_health_factor_survival",
                                            "core_regen_factor",
                                            "core_regen_factor_survival",
                                            "core_regen_max_healh_factor",
                                            "core_regen_max_healh_factor_survival",
                                            "money_from_debris_factor",
                                            "money_from_debris_factor_survival",
                                            "money_from_units_factor",
                                            "money_from_units_factor_survival",
                                            "bullet_limits_factor",
                                            "bullet_limits_factor_survival",
                                            "additional_intermission_money",
                                            "intermission_survival_time",
                                            "info",
                                            "localization",
                                            "survival_advance_name",
                                            "survival_advance_intermission",
                                            "survival_stop_timer"};
    EXPECT_EQ(expected, fields);
    // Registering again adds nothing.
    Tarvik::RegisterDifficultyDefType();
    EXPECT_EQ(expected.size(), type->m_fields.size());

    // The registry builds, copies, shares and adopts definitions.
    alignas(DifficultyDef) unsigned char storage[sizeof(DifficultyDef)];
    type->m_construct(storage);
    auto* built = reinterpret_cast<DifficultyDef*>(storage);
    EXPECT_STREQ("invalid", built->name.c_str());
    DifficultyDef source;
    source.name = "hard";
    source.score_multiplier = 1.5f;
    type->m_copy(storage, &source);
    EXPECT_STREQ("hard", built->name.c_str());
    EXPECT_EQ(1.5f, built->score_multiplier);
    type->m_destroy(storage);
    // Adopting builds a holder in raw storage that takes one reference.
    alignas(
        Varn::IntrusivePtr<DifficultyDef>) unsigned char holder[sizeof(Varn::IntrusivePtr<DifficultyDef>)];
    DifficultyDef* object = new DifficultyDef();
    type->m_assignIntrusive(holder, object);
    auto* adopted = reinterpret_cast<Varn::IntrusivePtr<DifficultyDef>*>(holder);
    EXPECT_EQ(object, adopted->get());
    EXPECT_EQ(1, object->GetRefCount());
    adopted->~IntrusivePtr();
}

TEST(DifficultyLoaderTest, BlocksReadInFileOrderUntilAForeignOne)
{
    DifficultyDb db;
    bool complete = true;
    LogCapture logs;
    EXPECT_EQ(2u, Load(db, R"(
DifficultyDef
{
	name "easy"
	localization "DIFFICULTY_EASY"
	spaceship_health_factor "1.5"
	survival_advance_intermission "3"
	survival_stop_timer "0"
}
DifficultyDef
{
	score_multiplier "2"
	name normal
}
TowerDef
{
	name "not a difficulty"
}
DifficultyDef
{
	name "hard"
}
)",
                       complete));
    EXPECT_FALSE(complete);
    EXPECT_NE(std::string::npos, logs.Take().find("is not DifficultyDef"));
    EXPECT_EQ((std::vector<std::string>{"easy", "normal"}), Names(db));
    const DifficultyDef* easy = db.FindDifficulty("easy");
    ASSERT_NE(nullptr, easy);
    EXPECT_EQ(1.5f, easy->spaceship_health_factor);
    EXPECT_EQ(1.0f, easy->spaceship_health_factor_survival);
    EXPECT_EQ(3u, easy->survival_advance_intermission);
    EXPECT_FALSE(easy->survival_stop_timer);
    EXPECT_EQ(2.0f, db.FindDifficulty("normal")->score_multiplier);
    Varn::Vector<Varn::UtfString> texts;
    db.CollectLocalizations(texts);
    ASSERT_EQ(2u, texts.size());
    EXPECT_STREQ("DIFFICULTY_EASY", texts[0].c_str());
    EXPECT_TRUE(texts[1].empty());
}

TEST(DifficultyLoaderTest, ADefinitionThatDoesNotReadEndsTheFile)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> names;
        bool complete;
    };
    const Case cases[] = {
        {"DifficultyDef { name \"a\" }\nDifficultyDef { name \"b\" score_multiplier \"lots\" }\n"
         "DifficultyDef { name \"c\" }\n",
         {"a"},
         false},
        {"DifficultyDef { name \"a\" survival_stop_timer \"true\" }\n", {}, false},
        {"DifficultyDef { name \"a\" survival_advance_intermission \"three\" }\n", {}, false},
        {"DifficultyDef { name \"a\" }\nDifficultyDef { name \"b\"\n", {"a"}, false},
        {"", {}, true},
        {"// only a comment\n", {}, true},
        {"DifficultyDef { name \"a\" unknown_key \"7\" }\nDifficultyDef { }\n", {"a", "invalid"}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        DifficultyDb db;
        bool complete = !c.complete;
        Load(db, c.text, complete);
        EXPECT_EQ(c.names, Names(db));
        EXPECT_EQ(c.complete, complete);
    }
}

TEST(DifficultyLoaderTest, LoaderHandsTheFileToTheDatabase)
{
    Tarvik::DifficultyLoader loader(90.0f);
    EXPECT_EQ(90.0f, loader.getLoadingOrder());
    ASSERT_EQ(1u, loader.getScriptPatterns().size());
    EXPECT_EQ("*.difficulty", loader.getScriptPatterns()[0]);

    const std::string text = "DifficultyDef { name \"normal\" }\n";
    Ogre::DataStreamPtr stream(
        new Ogre::MemoryDataStream("a.difficulty", const_cast<char*>(text.data()), text.size(), false, true));
    // Without a database the file is not read.
    loader.parseScript(stream, "General");
    DifficultyDb::CreateInstance();
    stream->seek(0);
    loader.parseScript(stream, "General");
    ASSERT_NE(nullptr, DifficultyDb::GetInstance()->GetCurrent());
    EXPECT_STREQ("normal", DifficultyDb::GetInstance()->GetCurrent()->name.c_str());
    DifficultyDb::DestroyInstance();
}

TEST(DifficultyLoaderTest, SampleDataListsEachDifficultyOnceInOrderAndItsChainsLeadSomewhere)
{
    // The archive may list the files in any order: the menus' list must not
    // depend on it, and no entry may read twice.
    std::vector<std::string> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(VARN_TEST_DATA_DIR "/../../data/data/scripts/difficulty"))
    {
        if (entry.path().extension() == ".difficulty")
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass == 0 ? "files in name order" : "files in reverse name order");
        if (pass == 1)
            std::reverse(files.begin(), files.end());
        DifficultyDb db;
        for (const std::string& file : files)
        {
            SCOPED_TRACE(file);
            std::ifstream in(file);
            ASSERT_TRUE(in.good());
            std::stringstream text;
            text << in.rdbuf();
            bool complete = false;
            EXPECT_LE(1u, Load(db, text.str(), complete));
            EXPECT_TRUE(complete);
        }
        Varn::Vector<Varn::UtfString> labels;
        db.CollectLocalizations(labels);
        std::vector<std::string> shown;
        for (const Varn::UtfString& label : labels)
            shown.emplace_back(label.c_str());
        EXPECT_EQ((std::vector<std::string>{"DIFFICULTY_EASY", "DIFFICULTY_NORMAL", "DIFFICULTY_HARD",
                                            "DIFFICULTY_EXTREME"}),
                  shown);
        ASSERT_NE(nullptr, db.GetCurrent());
        EXPECT_STREQ("normal", db.GetCurrent()->name.c_str());
        for (const Varn::SharedPtr<DifficultyDef>& definition : db.GetDefinitions())
        {
            EXPECT_FALSE(definition->info.empty()) << definition->name.c_str();
            if (definition->survival_advance_name.empty())
                continue;
            EXPECT_NE(nullptr, db.FindDifficulty(definition->survival_advance_name))
                << definition->name.c_str();
        }
    }
}

TEST(DifficultyDbTest, ConfiguredDifficultyBecomesCurrentWhenLoaded)
{
    {
        // No "difficulty" key: "normal".
        DifficultyDb db;
        EXPECT_STREQ("normal", db.GetDifficultyName().c_str());
        EXPECT_EQ(0.7f, db.GetMultiplayerSpaceshipFactor());
        // Nothing current: the getters answer a new definition's values.
        EXPECT_EQ(nullptr, db.GetCurrent());
        EXPECT_EQ(0.0f, db.GetAdditionalIntermissionMoney());
        EXPECT_EQ(1.0f, db.GetIntermissionSurvivalTime());
        EXPECT_TRUE(db.GetSurvivalStopTimer());
        EXPECT_EQ(1.0f, db.GetCoreHealthFactor());
        EXPECT_EQ(1.0f, db.GetMoneyFromDebrisFactor());

        db.AddDifficulty(Def("easy"));
        EXPECT_EQ(nullptr, db.GetCurrent());
        db.AddDifficulty(Def("normal"));
        ASSERT_NE(nullptr, db.GetCurrent());
        EXPECT_STREQ("normal", db.GetCurrent()->name.c_str());
        db.AddDifficulty(Varn::SharedPtr<DifficultyDef>());
        EXPECT_EQ(2u, db.GetDefinitions().size());

        EXPECT_FALSE(db.SetDifficulty("nightmare"));
        EXPECT_STREQ("normal", db.GetDifficultyName().c_str());
        EXPECT_EQ(nullptr, db.FindDifficulty("nightmare"));
        EXPECT_TRUE(db.SetDifficulty("easy"));
        EXPECT_STREQ("easy", db.GetCurrent()->name.c_str());
        EXPECT_STREQ("easy", db.GetDifficultyName().c_str());
    }
    Varn::IntrusivePtr<Varn::Config> config = Varn::Config::Acquire();
    config->Set("difficulty", "hard");
    config->Set("multiplayer_spaceship_factor", "0.5");
    {
        DifficultyDb db;
        db.AddDifficulty(Def("normal"));
        EXPECT_EQ(nullptr, db.GetCurrent());
        db.AddDifficulty(Def("hard"));
        EXPECT_STREQ("hard", db.GetCurrent()->name.c_str());
        EXPECT_EQ(0.5f, db.GetMultiplayerSpaceshipFactor());
    }
    config = nullptr;
    Varn::Config::Release();
}

// A game world with the core and ship blueprints, a mission and players.
class DifficultyWorldTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), BLUEPRINTS));
        m_world = m_maker.Make();
        m_mission.reset(new Tarvik::Mission(m_world.get(), nullptr));
        m_world->GetMissionService()->SetMission(m_mission.get());
    }
    void TearDown() override
    {
        m_world->GetMissionService()->SetMission(nullptr);
        m_mission.reset();
    }

    Varn::Entity Spawn(const char* blueprint)
    {
        return m_world->CreateRootEntityFromBlueprint(Hash(blueprint), Varn::Math::Transform(), 0);
    }
    // A player, leading when it is the first, with statistics and, when
    // asked, a ship made from the "ship" blueprint.
    Tarvik::Player* AddPlayer(const char* id, bool withShip)
    {
        Tarvik::PlayerInfo info(MakeUser(id), m_world->GetPlayerCount() == 0);
        Tarvik::Player* player = m_world->CreatePlayer(info);
        player->CreateStatistics("level");
        if (withShip)
            player->GetGameController()->SetSpaceshipCompound(Varn::IntrusivePtr<Tarvik::SpaceshipCompound>(
                new Tarvik::SpaceshipCompound(m_world.get(), Spawn("ship").id, false)));
        return player;
    }
    Tarvik::HealthInstance& ShipHealth(Tarvik::Player* player)
    {
        Tarvik::HealthInstance* health = m_world->FindHealth(
            Varn::Entity(player->GetGameController()->GetSpaceshipCompound()->GetEntityId()));
        EXPECT_NE(nullptr, health);
        static Tarvik::HealthInstance none(nullptr, nullptr, Varn::Entity(), Tarvik::HealthComp());
        return health != nullptr ? *health : none;
    }
    Tarvik::HealthInstance& AddCore()
    {
        const Varn::Entity core = Spawn("units/alien/core");
        m_mission->SetCoreId(core);
        Tarvik::HealthInstance* health = m_world->FindHealth(core);
        EXPECT_NE(nullptr, health);
        static Tarvik::HealthInstance none(nullptr, nullptr, Varn::Entity(), Tarvik::HealthComp());
        return health != nullptr ? *health : none;
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    std::unique_ptr<Tarvik::Mission> m_mission;
    DifficultyDb m_db;
};

TEST_F(DifficultyWorldTest, ShipHealthFollowsTheFactorAndThePlayerCount)
{
    Varn::SharedPtr<DifficultyDef> normal = Def("normal");
    normal->spaceship_health_factor = 1.5f;
    normal->spaceship_health_factor_survival = 3.0f;
    normal->money_from_debris_factor = 0.25f;
    m_db.AddDifficulty(normal);

    Tarvik::Player* alone = AddPlayer("anna", true);
    ShipHealth(alone).m_health = 100.0f;
    m_db.ApplyToWorld(m_world.get());
    EXPECT_FLOAT_EQ(300.0f, ShipHealth(alone).m_maxHealth);
    // Half the old maximum stays half the new one.
    EXPECT_FLOAT_EQ(150.0f, ShipHealth(alone).m_health);
    EXPECT_EQ(0.25f, alone->GetGameController()->GetSpaceshipCompound()->GetCollector()->GetMoneyFactor());

    // A second player: both ships get the multiplayer factor, also when the
    // first player has no ship at the moment.
    Tarvik::Player* second = AddPlayer("bert", true);
    m_db.ApplyToWorld(m_world.get());
    EXPECT_FLOAT_EQ(200.0f * 1.5f * 0.7f, ShipHealth(alone).m_maxHealth);
    EXPECT_FLOAT_EQ(200.0f * 1.5f * 0.7f, ShipHealth(second).m_maxHealth);
    alone->GetGameController()->SetSpaceshipCompound(nullptr);
    ShipHealth(second).m_maxHealth = 200.0f;
    m_db.ApplySpaceshipHealth();
    EXPECT_FLOAT_EQ(200.0f * 1.5f * 0.7f, ShipHealth(second).m_maxHealth);

    // In a survival mission the survival twin counts.
    m_mission->SetGameMode(Tarvik::Mission::GAME_MODE_SURVIVAL);
    m_db.ApplyToWorld(m_world.get());
    EXPECT_TRUE(m_db.IsSurvival());
    EXPECT_FLOAT_EQ(200.0f * 3.0f * 0.7f, ShipHealth(second).m_maxHealth);
}

TEST_F(DifficultyWorldTest, CoreHealthAddsTheBoughtShieldUpgradesOnlyWithACore)
{
    Varn::SharedPtr<DifficultyDef> normal = Def("normal");
    normal->core_health_factor = 1.5f;
    m_db.AddDifficulty(normal);
    Tarvik::Player* lead = AddPlayer("anna", false);
    Tarvik::CampaignRewards& rewards =
        lead->GetInfo().GetCampaignsProgress().AddCampaign("main_story").rewards;
    lead->GetInfo().SetCurrentCampaignName("main_story");
    const auto addShield = [](Tarvik::Rewards& list, bool bought)
    {
        Tarvik::CoreShieldUpgrade* shield = Tarvik::NewReward<Tarvik::CoreShieldUpgrade>();
        shield->add_health = 200.0f;
        shield->bought = bought;
        list.Add(shield);
    };
    addShield(rewards.core, true);
    // A reward of another kind adds nothing, nor does a shield of the
    // catalogue that the player never bought.
    rewards.core.Add(Tarvik::NewReward<Tarvik::BiggerCollector>());
    addShield(rewards.core, false);
    addShield(rewards.tower, true);

    // No core yet: nothing to set.
    m_db.ApplyToWorld(m_world.get());
    Tarvik::HealthInstance& core = AddCore();
    EXPECT_EQ(1000.0f, core.m_maxHealth);
    m_db.ApplyToWorld(m_world.get());
    EXPECT_FLOAT_EQ((1000.0f + 400.0f) * 1.5f, core.m_maxHealth);
    EXPECT_FLOAT_EQ((1000.0f + 400.0f) * 1.5f, core.m_health);

    // Without the mission the core is not reached.
    core.m_maxHealth = 1000.0f;
    m_world->GetMissionService()->SetMission(nullptr);
    m_db.ApplyCoreHealth();
    EXPECT_EQ(1000.0f, core.m_maxHealth);
}

TEST_F(DifficultyWorldTest, CoreRegeneratesAtIntermissionsUpToTheCap)
{
    Varn::SharedPtr<DifficultyDef> normal = Def("normal");
    normal->core_regen_factor = 0.1f;
    m_db.AddDifficulty(normal);
    Tarvik::Player* lead = AddPlayer("anna", false);
    Tarvik::HealthInstance& core = AddCore();
    m_db.ApplyToWorld(m_world.get());

    struct Case
    {
        float regen;
        float cap;
        float health;
        float healed;
    };
    const Case cases[] = {
        {0.1f, 1.0f, 950.0f, 1000.0f}, // 5 % missing: regains 5 %
        {0.1f, 1.0f, 500.0f, 600.0f},  // regains at most 10 %
        {0.1f, 0.9f, 850.0f, 900.0f},  // never beyond 90 %
        {0.1f, 0.9f, 950.0f, 950.0f},  // above the cap already
        {0.0f, 1.0f, 500.0f, 500.0f},  // no regeneration
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.health);
        normal->core_regen_factor = c.regen;
        normal->core_regen_max_healh_factor = c.cap;
        core.m_health = c.health;
        const float before = lead->GetStatistics()->GetBuildingsStatistic().core_regeneration;
        m_db.ApplyCoreRegeneration();
        EXPECT_FLOAT_EQ(c.healed, core.m_health);
        EXPECT_NEAR((c.healed - c.health) / 1000.0f,
                    lead->GetStatistics()->GetBuildingsStatistic().core_regeneration - before, 1e-6);
    }
}

TEST_F(DifficultyWorldTest, SurvivalAdvancesAlongTheChainKeepingTheChosenName)
{
    Varn::SharedPtr<DifficultyDef> normal = Def("normal");
    normal->survival_advance_name = "survival_2";
    normal->survival_advance_intermission = 3;
    Varn::SharedPtr<DifficultyDef> second = Def("survival_2");
    second->survival_advance_name = "survival_3";
    second->money_from_units_factor_survival = 2.0f;
    Varn::SharedPtr<DifficultyDef> third = Def("survival_3");
    third->survival_advance_name = "missing";
    m_db.AddDifficulty(normal);
    m_db.AddDifficulty(second);
    m_db.AddDifficulty(third);

    // Not a survival mission: no advance.
    m_db.ApplyToWorld(m_world.get());
    m_db.AdvanceSurvivalDifficulty(5);
    EXPECT_EQ(normal.get(), m_db.GetCurrent());

    m_mission->SetGameMode(Tarvik::Mission::GAME_MODE_SURVIVAL);
    m_db.ApplyToWorld(m_world.get());
    m_db.AdvanceSurvivalDifficulty(1);
    m_db.AdvanceSurvivalDifficulty(2);
    EXPECT_EQ(normal.get(), m_db.GetCurrent());
    m_db.AdvanceSurvivalDifficulty(3);
    EXPECT_EQ(second.get(), m_db.GetCurrent());
    EXPECT_STREQ("normal", m_db.GetDifficultyName().c_str());
    // Applied: the survival twin of the new definition reaches the manager.
    EXPECT_EQ(2.0f, m_world->GetHealthManager()->GetMoneyFromUnitsFactor());
    // Threshold 0: the next intermission advances.
    m_db.AdvanceSurvivalDifficulty(4);
    EXPECT_EQ(third.get(), m_db.GetCurrent());
    // A name no definition has: no change.
    m_db.AdvanceSurvivalDifficulty(5);
    EXPECT_EQ(third.get(), m_db.GetCurrent());
}

TEST_F(DifficultyWorldTest, ScoreMultiplierOnlyGoesDownAndManagersTakeTheFactors)
{
    Varn::SharedPtr<DifficultyDef> easy = Def("easy");
    easy->score_multiplier = 0.5f;
    easy->bullet_limits_factor = 3.0f;
    easy->money_from_units_factor = 0.75f;
    Varn::SharedPtr<DifficultyDef> hard = Def("hard");
    hard->score_multiplier = 1.5f;
    m_db.AddDifficulty(easy);
    m_db.AddDifficulty(hard);
    Tarvik::Player* anna = AddPlayer("anna", false);
    Tarvik::Player* bert = AddPlayer("bert", false);

    m_db.SetDifficulty("hard");
    m_db.ApplyToWorld(m_world.get());
    // A new record starts from the largest multiplier.
    EXPECT_EQ(1.5f, anna->GetStatistics()->GetBuildingsStatistic().score_multiplier);
    // Applied at once to the world it knows.
    m_db.SetDifficulty("easy");
    EXPECT_EQ(0.5f, anna->GetStatistics()->GetBuildingsStatistic().score_multiplier);
    EXPECT_EQ(0.5f, bert->GetStatistics()->GetBuildingsStatistic().score_multiplier);
    EXPECT_EQ(3.0f, m_world->GetWeaponManager()->GetClutterLimiter().GetGlobalLimitFactor());
    EXPECT_EQ(0.75f, m_world->GetHealthManager()->GetMoneyFromUnitsFactor());
    m_db.SetDifficulty("hard");
    EXPECT_EQ(0.5f, anna->GetStatistics()->GetBuildingsStatistic().score_multiplier);
    EXPECT_EQ(1.0f, m_world->GetWeaponManager()->GetClutterLimiter().GetGlobalLimitFactor());
}

TEST_F(DifficultyWorldTest, WithoutADefinitionOrAWorldNothingChanges)
{
    Tarvik::Player* anna = AddPlayer("anna", true);
    AddPlayer("bert", true);
    Tarvik::HealthInstance& core = AddCore();
    core.m_health = 500.0f;
    anna->GetStatistics()->GetBuildingsStatistic().score_multiplier = 2.0f;
    m_world->GetWeaponManager()->GetClutterLimiter().SetGlobalLimitFactor(4.0f);

    // Nothing is current: "normal" was never loaded.
    m_db.AddDifficulty(Def("easy"));
    m_db.ApplyToWorld(m_world.get());
    m_db.ApplySpaceshipHealth();
    m_db.ApplyCoreHealth();
    m_db.ApplyCoreRegeneration();
    m_db.AdvanceSurvivalDifficulty(10);
    EXPECT_EQ(200.0f, ShipHealth(anna).m_maxHealth);
    EXPECT_EQ(1000.0f, core.m_maxHealth);
    EXPECT_EQ(500.0f, core.m_health);
    EXPECT_EQ(2.0f, anna->GetStatistics()->GetBuildingsStatistic().score_multiplier);
    EXPECT_EQ(4.0f, m_world->GetWeaponManager()->GetClutterLimiter().GetGlobalLimitFactor());

    // A definition but no world.
    DifficultyDb db;
    Varn::SharedPtr<DifficultyDef> normal = Def("normal");
    normal->core_regen_factor = 1.0f;
    db.AddDifficulty(normal);
    db.ApplyToWorld(nullptr);
    db.ApplySpaceshipHealth();
    db.ApplyCoreHealth();
    db.ApplyCoreRegeneration();
    EXPECT_EQ(nullptr, db.GetWorld());
    EXPECT_EQ(500.0f, core.m_health);
}

TEST_F(DifficultyWorldTest, MissionStartAppliesTheLeadersChoice)
{
    DifficultyDb* db = DifficultyDb::CreateInstance();
    db->AddDifficulty(Def("normal"));
    Varn::SharedPtr<DifficultyDef> hard = Def("hard");
    hard->score_multiplier = 0.25f;
    db->AddDifficulty(hard);
    Tarvik::Player* anna = AddPlayer("anna", false);
    anna->GetInfo().GetCampaignsProgress().AddCampaign("main_story").difficulty = "hard";
    anna->GetStatistics()->GetBuildingsStatistic().score_multiplier = 0.1f;
    {
        LogCapture logs;
        m_mission->StartMissionDifficulty("main_story");
        EXPECT_NE(std::string::npos,
                  logs.Take().find("Difficulty \"hard\" applied to the world of mission \"error\""));
    }
    EXPECT_EQ(hard.get(), db->GetCurrent());
    EXPECT_EQ(m_world.get(), db->GetWorld());
    // The mission's statistics are new, then lowered to the difficulty's.
    EXPECT_EQ(0.25f, anna->GetStatistics()->GetBuildingsStatistic().score_multiplier);
    // A campaign the player has no choice for keeps the chosen difficulty.
    m_mission->StartMissionDifficulty("main_survival");
    EXPECT_EQ(hard.get(), db->GetCurrent());
    DifficultyDb::DestroyInstance();
}

TEST(DifficultyWorldLifeTest, DestroyingAnyWorldLeavesTheDatabaseWithoutOne)
{
    DifficultyDb* db = DifficultyDb::CreateInstance();
    db->AddDifficulty(Def("normal"));
    VarnTest::GameWorld gameMaker;
    VarnTest::GameWorld menuMaker;
    Varn::IntrusivePtr<Tarvik::World> game = gameMaker.Make();
    Varn::IntrusivePtr<Tarvik::World> menu = menuMaker.Make();
    db->ApplyToWorld(game.get());
    EXPECT_EQ(game.get(), db->GetWorld());
    menu = nullptr;
    EXPECT_EQ(nullptr, db->GetWorld());
    // Selecting a difficulty without a world only selects it.
    EXPECT_TRUE(db->SetDifficulty("normal"));
    game = nullptr;
    DifficultyDb::DestroyInstance();
}
} // namespace
