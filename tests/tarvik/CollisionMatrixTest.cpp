// labels: unit
// The game's collision groups and its collision matrix file: the flag words
// of a cell, rows that name their group by position, empty cells that clear
// their pair, line ends of either kind, what a malformed or missing file
// leaves, and the sample game's own matrix.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "support/LogCapture.h"
#include "support/MapData.h"
#include "tarvik/physics/CollisionGroups.h"
#include "varn/app/config/Config.h"
#include "varn/physics/Physics.h"
#include "varn/physics/bullet/BulletPhysics.h"
#include "varn/physics/physx/PhysicsPhysx.h"

#include <algorithm>
#include <string>

namespace
{
// A value no file gives here: what a pair held before the file was read.
constexpr uint8_t BEFORE = 3;

class CollisionMatrixTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Tarvik::RegisterCollisionGroups();
        m_physics = Varn::IntrusivePtr<Varn::Physics>(new Varn::Physics(nullptr));
        ASSERT_TRUE(m_physics->Init(Varn::Config(), nullptr, nullptr,
                                    Varn::Math::Aabb<float>(Varn::Math::Vector3<float>(),
                                                            Varn::Math::Vector3<float>(100, 100, 100))));
        Preset();
    }
    void TearDown() override { m_physics = nullptr; }

    void Preset()
    {
        for (uint8_t a = 0; a < Varn::Physics::MAX_COLLISION_GROUPS; ++a)
            for (uint8_t b = a; b < Varn::Physics::MAX_COLLISION_GROUPS; ++b)
                m_physics->SetCollisionPair(a, b, BEFORE);
    }
    uint8_t CellOfIds(uint8_t a, uint8_t b) const
    {
        const auto& backend = *static_cast<Varn::PhysicsPhysx*>(m_physics->GetBackend());
        return backend.GetScene()->GetCollisionCell(a, b);
    }

    static uint8_t Id(const char* name)
    {
        uint8_t id = 0;
        EXPECT_TRUE(Varn::Physics::FindGroupId(Varn::UtfString(name), id)) << name;
        return id;
    }
    uint8_t Cell(const char* a, const char* b) const { return CellOfIds(Id(a), Id(b)); }
    bool Load(const std::string& text)
    {
        m_data.Write(Tarvik::COLLISION_MATRIX_FILE, text);
        return Tarvik::LoadCollisionMatrix(*m_physics, Varn::UtfString(Tarvik::COLLISION_MATRIX_FILE));
    }

    VarnTest::HeadlessOgre m_ogre;
    VarnTest::MapData m_data{"CollisionMatrix"};
    Varn::IntrusivePtr<Varn::Physics> m_physics;
};

TEST_F(CollisionMatrixTest, ACellIsTheFlagsOfItsWords)
{
    const struct
    {
        const char* cell;
        uint8_t flags;
    } cases[] = {{"collide|notify", 5},
                 {"ccd|collide", 12},
                 {"foo", 0},
                 {"", 0},
                 {"notify", 1},
                 {"modify", 2},
                 {"collide|foo", 4},
                 {"Collide", 0},
                 {" collide", 0},
                 {"|collide|", 4},
                 {"notify|modify|collide|ccd", 15},
                 {"collide|collide", 4},
                 {"ccd|ccd|notify", 9}};
    for (const auto& c : cases)
        EXPECT_EQ(c.flags, Tarvik::ParseCollisionFlags(c.cell)) << '"' << c.cell << '"';
}

TEST_F(CollisionMatrixTest, RowsNameTheirGroupsByPositionAndEveryCellSetsItsPair)
{
    // The row labels are only labels; an empty cell clears its pair; the
    // debris row's cell for "world" overrides the world row's for "debris".
    const std::string text = "group,world,debris,chunk\n"
                             "anything,collide|notify,ccd|collide,\n"
                             ",notify,collide,modify\n"
                             "chunk,collide,,collide|notify\n";
    for (const std::string& variant : {text, [&text]
                                       {
                                           std::string crlf;
                                           for (char c : text)
                                               crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
                                           return crlf;
                                       }()})
    {
        Preset();
        LogCapture logs;
        EXPECT_TRUE(Load(variant));
        EXPECT_EQ("", logs.Take());
        EXPECT_EQ(5, Cell("world", "world"));
        EXPECT_EQ(1, Cell("world", "debris"));
        EXPECT_EQ(1, Cell("debris", "world"));
        EXPECT_EQ(4, Cell("world", "chunk"));
        EXPECT_EQ(4, Cell("debris", "debris"));
        EXPECT_EQ(0, Cell("debris", "chunk"));
        EXPECT_EQ(0, Cell("chunk", "debris"));
        EXPECT_EQ(5, Cell("chunk", "chunk"));
        // Groups the header does not name keep their pairs.
        EXPECT_EQ(BEFORE, Cell("world", "water"));
        EXPECT_EQ(BEFORE, Cell("nav_blocker", "nav_blocker"));
    }
}

TEST_F(CollisionMatrixTest, UnknownGroupsAndRowsOrCellsPastTheHeaderAreLoggedAndSkipped)
{
    LogCapture logs;
    EXPECT_FALSE(Load("group,world,no_such_group,debris\n"
                      "world,collide,ccd,notify\n"
                      "no_such_group,collide,collide,collide\n"
                      "debris,notify,collide,collide,ccd,ccd\n"
                      "past,collide,collide\n"));
    const std::string text = logs.Take();
    EXPECT_NE(std::string::npos, text.find("\"no_such_group\" names no collision group")) << text;
    EXPECT_NE(std::string::npos, text.find("row 3 has 5 cells for the header's 3 groups")) << text;
    EXPECT_NE(std::string::npos, text.find("row 4 is past the header's 3 groups")) << text;
    EXPECT_EQ(4, Cell("world", "world"));
    EXPECT_EQ(1, Cell("world", "debris"));
    EXPECT_EQ(4, Cell("debris", "debris"));
    // No other pair changed (none landed on group 0), and the unknown name took no group.
    const auto named = [](uint8_t group) { return group == Id("world") || group == Id("debris"); };
    for (uint8_t a = 0; a < Varn::Physics::MAX_COLLISION_GROUPS; ++a)
    {
        for (uint8_t b = 0; b < Varn::Physics::MAX_COLLISION_GROUPS; ++b)
        {
            if (!named(a) || !named(b))
            {
                EXPECT_EQ(BEFORE, CellOfIds(a, b)) << int(a) << " " << int(b);
            }
        }
    }
    uint8_t id = 0;
    EXPECT_FALSE(Varn::Physics::FindGroupId(Varn::UtfString("no_such_group"), id));
}

TEST_F(CollisionMatrixTest, AMissingOrEmptyFileIsLoggedAndEveryPairStays)
{
    {
        LogCapture logs;
        EXPECT_FALSE(Tarvik::LoadCollisionMatrix(*m_physics, Varn::UtfString("scripts/physics/absent.csv")));
        EXPECT_NE(std::string::npos, logs.Take().find("cannot be opened"));
    }
    {
        LogCapture logs;
        EXPECT_FALSE(Load(""));
        EXPECT_NE(std::string::npos, logs.Take().find("no header"));
    }
    EXPECT_EQ(BEFORE, Cell("world", "world"));
}

TEST_F(CollisionMatrixTest, TheSampleMatrixIsAFullSquareOfTheGameGroups)
{
    LogCapture logs;
    const std::string text =
        VarnTest::ReadFile(VarnTest::MapData::GameData() + "/" + Tarvik::COLLISION_MATRIX_FILE);
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(Tarvik::ReadCollisionMatrix(*m_physics, text, "sample"));
    EXPECT_EQ("", logs.Take());
    EXPECT_EQ(33u, static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
    const struct
    {
        const char* a;
        const char* b;
        uint8_t flags;
    } cases[] = {{"world", "world", 5},
                 {"world", "debris", 5},
                 {"world", "chunk", 5},
                 {"world", "chunk_builder", 5},
                 {"debris", "debris", 4},
                 {"debris", "chunk", 5},
                 {"debris", "chunk_builder", 5},
                 {"chunk", "chunk", 5},
                 {"chunk", "chunk_builder", 5},
                 {"chunk_builder", "chunk_builder", 4},
                 {"trigger_all", "world", 1},
                 {"ground_unit", "world", 0},
                 {"trigger_all", "debris", 1},
                 {"water", "debris", 0},
                 // A falling wreck hears where it meets the ground, the water
                 // or a world blocker (a shot-down gunship crashes there),
                 // yet falls on through them.
                 {"wreck", "world", 1},
                 {"wreck", "water", 1},
                 {"wreck", "world_blocker", 1},
                 {"wreck", "wreck", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.flags, Cell(c.a, c.b)) << c.a << " " << c.b;
}
} // namespace
