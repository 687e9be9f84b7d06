// The tower definitions and their database: "*.tower" files read block by
// block, upgrade chains linked across files, costs and upgrade positions, and
// chains that would loop refused.
#include <gtest/gtest.h>

#include "tarvik/gameplay/NavigationCostTypes.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/definition/TowerDb.h"

#include "varn/HashString.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/entity/component/RenderableDescComp.h"
#include "varn/data/PTree.h"
#include "varn/serialization/BinarySerializer.h"
#include "varn/serialization/TextSerializer.h"

#include "support/LogCapture.h"
#include "support/RecordSerialization.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"

#include <initializer_list>
#include <string>

namespace
{
using Tarvik::TowerDb;
using Tarvik::TowerDef;

class TowerDbTest : public ::testing::Test
{
protected:
    void SetUp() override { m_db = TowerDb::CreateInstance(); }
    void TearDown() override { TowerDb::DestroyInstance(); }

    void ReadFile(const char* name)
    {
        const std::string text = VarnTest::ReadFile(std::string(VARN_TEST_DATA_DIR "/towers/") + name);
        ASSERT_FALSE(text.empty()) << name;
        Varn::MemoryStream stream;
        VarnTest::Fill(stream, text);
        m_db->ReadTowerFile(stream);
    }
    const TowerDef& Tower(const char* name)
    {
        const TowerDef* tower = m_db->GetTowerDef(name);
        EXPECT_NE(nullptr, tower) << name;
        static const TowerDef none;
        return tower != nullptr ? *tower : none;
    }
    Varn::IntrusivePtr<TowerDef> Make(const char* name, uint32_t blueprint, const char* upgrades = "")
    {
        Varn::IntrusivePtr<TowerDef> tower(new TowerDef());
        tower->m_name = name;
        tower->m_blueprint = Varn::IdString(blueprint);
        if (*upgrades != 0)
            tower->m_upgradesTo.push_back(upgrades);
        return tower;
    }

    TowerDb* m_db = nullptr;
};

TEST_F(TowerDbTest, AFileOfTwoBlocksGivesTwoTowersWithTheirKeys)
{
    ReadFile("two_blocks.tower");
    ASSERT_EQ(2u, m_db->GetTowerCount());
    const TowerDef& laser = Tower("tower_laser");
    EXPECT_EQ(150, laser.m_buildCost);
    ASSERT_EQ(2u, laser.m_upgradesTo.size());
    EXPECT_EQ("tower_laser_3", laser.m_upgradesTo[1]);
    EXPECT_EQ(Varn::IdString("towers/laser"), laser.m_blueprint);
    EXPECT_EQ(Varn::IdString("towers/laser_hologram"), laser.m_onPlaceBlueprint);
    // Missing keys keep the defaults; the upgrade names are not towers.
    EXPECT_EQ(1, laser.m_gridSize);
    EXPECT_EQ(0u, laser.m_maxRangeBlueprint.GetValue());
    EXPECT_EQ(TowerDef::ERROR_NAME, laser.m_upgradedFrom);
    EXPECT_EQ(&laser, m_db->GetTowerDefByBlueprint("towers/laser"));

    // "a||b|": an empty name between two bars, none after the last.
    const TowerDef& wall = Tower("tower_wall");
    EXPECT_EQ(2, wall.m_gridSize);
    ASSERT_EQ(3u, wall.m_upgradesTo.size());
    EXPECT_EQ("a", wall.m_upgradesTo[0]);
    EXPECT_EQ("", wall.m_upgradesTo[1]);
    EXPECT_EQ("b", wall.m_upgradesTo[2]);
    EXPECT_EQ(1u, wall.GetUpgradeIndex(""));
    EXPECT_EQ(3u, wall.GetUpgradeIndex("c"));
    EXPECT_EQ(0u, TowerDef().GetUpgradeIndex("a"));

    // Written, the keys sit at the block's root and read back the same.
    TowerDef copy = laser;
    Varn::PTree tree;
    {
        Varn::TextSerializer serializer(tree, Varn::Serializer::MODE_WRITE);
        ASSERT_TRUE(serializer.Serialize(VarnTest::TypeOf<TowerDef>(), &copy));
    }
    EXPECT_FALSE(tree.HasChild("TowerDef"));
    EXPECT_EQ("tower_laser_2|tower_laser_3", std::string(tree.GetValue("upgrades_to", "").c_str()));
    TowerDef back;
    {
        Varn::TextSerializer serializer(tree, Varn::Serializer::MODE_READ);
        ASSERT_TRUE(serializer.Serialize(VarnTest::TypeOf<TowerDef>(), &back));
    }
    EXPECT_EQ(laser.m_upgradesTo, back.m_upgradesTo);
    EXPECT_EQ(laser.m_blueprint, back.m_blueprint);
    TowerDef fromBinary;
    ASSERT_TRUE(VarnTest::ReadBinary(VarnTest::WriteBinary(copy), fromBinary));
    EXPECT_EQ(laser.m_onPlaceBlueprint, fromBinary.m_onPlaceBlueprint);
    EXPECT_EQ(150, fromBinary.m_buildCost);
}

TEST_F(TowerDbTest, AForeignFirstBlockAddsNothingAndTheTowersAreStillLinked)
{
    // Added without linking, as if by an earlier file.
    m_db->Add(Make("early", 1, "late"));
    m_db->Add(Make("late", 2));
    ReadFile("foreign_first.tower");
    EXPECT_EQ(2u, m_db->GetTowerCount());
    EXPECT_EQ("early", Tower("late").m_upgradedFrom);
    EXPECT_EQ(TowerDef::ERROR_NAME, Tower("early").m_upgradedFrom);
}

TEST_F(TowerDbTest, ChainsAcrossFilesAreLinkedAndCostTheirWholeWay)
{
    ReadFile("chain_first.tower");
    EXPECT_EQ(100, Tower("tower_a").GetTotalCost());
    ReadFile("chain_second.tower");
    EXPECT_EQ("tower_a", Tower("tower_b").m_upgradedFrom);
    EXPECT_EQ("tower_b", Tower("tower_c").m_upgradedFrom);
    EXPECT_EQ(100, Tower("tower_a").GetTotalCost());
    EXPECT_EQ(150, Tower("tower_b").GetTotalCost());
    EXPECT_EQ(180, Tower("tower_c").GetTotalCost());

    // No upgrade cost and a negative build cost: only the predecessors count.
    TowerDef* c = m_db->GetTowerDef("tower_c");
    c->m_buildCost = -5;
    EXPECT_EQ(150, c->GetTotalCost());
}

TEST_F(TowerDbTest, NamesAndBlueprintsIndexTheirLastTower)
{
    m_db->Add(Make("same", 1));
    m_db->Add(Make("same", 2));
    EXPECT_EQ(1u, m_db->GetTowerCount());
    EXPECT_EQ(Varn::IdString(2u), Tower("same").m_blueprint);
    // The first stays under its own blueprint.
    Varn::IntrusivePtr<TowerDef> unnamed(new TowerDef());
    m_db->Add(unnamed);
    EXPECT_EQ(unnamed.get(), m_db->GetTowerDef(TowerDef::ERROR_NAME));

    LogCapture logs;
    EXPECT_EQ(nullptr, m_db->GetTowerDef("nothing"));
    EXPECT_EQ(nullptr, m_db->GetTowerDefByBlueprint("towers/nothing"));
    const std::string text = logs.Take();
    EXPECT_NE(std::string::npos, text.find("Tower does not exist : nothing"));
    EXPECT_NE(std::string::npos, text.find("Tower does not exist : towers/nothing"));
}

TEST_F(TowerDbTest, TheDatabaseAndTheRangeMessagesShareTheDefinitionsOwnCount)
{
    const Varn::IntrusivePtr<TowerDef> tower = Make("basic", 7);
    m_db->Add(tower);
    Varn::IntrusivePtr<Tarvik::ShowTowerRangeMsg> range(new Tarvik::ShowTowerRangeMsg());
    range->m_towerDef = m_db->GetTowerDef("basic");
    EXPECT_EQ(4, tower->GetRefCount()); // ours, both indexes and the message's
    // A message still on its way keeps the definition; the database takes
    // its own references with it.
    TowerDb::DestroyInstance();
    m_db = TowerDb::CreateInstance();
    EXPECT_EQ(2, tower->GetRefCount());
    EXPECT_EQ(Varn::UtfString("basic"), range->m_towerDef->m_name);
    range = nullptr;
    EXPECT_EQ(1, tower->GetRefCount());
}

TEST_F(TowerDbTest, AnUpgradeLoopIsRefusedAndCostsStayFinite)
{
    LogCapture logs;
    ReadFile("loop.tower");
    const std::string text = logs.Take();
    // loop_a is linked first; loop_b naming loop_a, or itself, would loop.
    EXPECT_EQ("loop_a", Tower("loop_b").m_upgradedFrom);
    EXPECT_EQ(TowerDef::ERROR_NAME, Tower("loop_a").m_upgradedFrom);
    EXPECT_NE(std::string::npos, text.find("Tower upgrade loop refused : loop_b -> loop_a"));
    EXPECT_NE(std::string::npos, text.find("Tower upgrade loop refused : loop_b -> loop_b"));
    EXPECT_EQ(10, Tower("loop_a").GetTotalCost());
    EXPECT_EQ(30, Tower("loop_b").GetTotalCost());

    // Records made to loop behind the database's back still cost a finite sum.
    m_db->GetTowerDef("loop_a")->m_upgradedFrom = "loop_b";
    EXPECT_LT(Tower("loop_a").GetTotalCost(), 1000);
}

// The sample's ten towers in the database and the blueprints of the entity
// files, from the game's data folder.
class SampleTowerDbTest : public TowerDbTest
{
protected:
    void LoadSample(std::initializer_list<const char*> files)
    {
        const std::string data = VARN_TEST_DATA_DIR "/../../data/data/entities/";
        Varn::MemoryStream towers;
        VarnTest::Fill(towers, VarnTest::ReadFile(data + "sample.tower"));
        m_db->ReadTowerFile(towers);
        ASSERT_EQ(10u, m_db->GetTowerCount());
        Varn::RegisterEntityTypes();
        Tarvik::RegisterNavigationCostTypes();
        for (const char* file : files)
        {
            Varn::MemoryStream entities;
            VarnTest::Fill(entities, VarnTest::ReadFile(data + file));
            ASSERT_TRUE(m_blueprints->LoadStream(entities)) << file;
        }
    }
    const Varn::IntrusivePtr<Varn::EntityBlueprints> m_blueprints{new Varn::EntityBlueprints()};
};

TEST_F(SampleTowerDbTest, EverySampleTowerHasAHologramOfItsOwnInTheBuildModeEntities)
{
    ASSERT_NO_FATAL_FAILURE(LoadSample({"build_mode.ent"}));
    for (const auto& entry : m_db->GetTowers())
    {
        const char* hologram = Varn::IdString::GetString(entry.second->m_onPlaceBlueprint.GetValue());
        ASSERT_NE(nullptr, hologram) << entry.first.c_str();
        ASSERT_NE(nullptr, m_blueprints->Find(hologram)) << entry.first.c_str() << ": " << hologram;
        const auto* look =
            m_blueprints->GetState()->Get<Varn::RenderableDescComp>(Varn::Entity(Varn::HashString(hologram)));
        ASSERT_NE(nullptr, look) << hologram;
        EXPECT_EQ(Varn::IdString("selector/hologram"), look->m_material) << hologram;
        EXPECT_NE(0u, look->m_mesh.GetValue()) << hologram;
    }
}

TEST_F(SampleTowerDbTest, EverySampleTowerTakesItsCellOnTheNavigationGraphOnceItStands)
{
    // A tower without a culler waiting to be culled leaves its cell free:
    // the build cursor would then let towers stand on and beside it.
    ASSERT_NO_FATAL_FAILURE(LoadSample({"sample_map.ent", "towers.ent"}));
    for (const auto& entry : m_db->GetTowers())
    {
        const char* name = Varn::IdString::GetString(entry.second->m_blueprint.GetValue());
        ASSERT_NE(nullptr, name) << entry.first.c_str();
        const auto* culler =
            m_blueprints->GetState()->Get<Varn::NodeCullerComp>(Varn::Entity(Varn::HashString(name)));
        ASSERT_NE(nullptr, culler) << name;
        EXPECT_EQ(1, culler->m_cullType) << name;
        EXPECT_EQ(1u, culler->m_size) << name;
        EXPECT_EQ(Tarvik::NavigationCostTypeBit("tower"), culler->m_costTypes) << name;
        EXPECT_FALSE(culler->m_manual) << name;
    }
}
} // namespace
