// labels: unit
// The path registry: paths shared by their owners and gone with the last,
// the placeholder path, the units on a path, the crossing-rule copies, and
// the path planner and entity systems applying their messages in a world.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/component/movement/MovementIgnore.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/logic/MissionLogic.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "tarvik/gameplay/system/EntitySystem.h"
#include "tarvik/gameplay/system/PathPlannerSystem.h"
#include "varn/cms/Router.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/math/Transform.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Tarvik::MovementIgnore;
using Tarvik::MovementRuleList;
using Tarvik::PathPlannerData;
using Tarvik::PathPlannerSingleData;
using VarnTest::Hash;

const char* const PATH_BLUEPRINTS = R"(
EntityBlueprint
{
	name "buggy"
	HealthComp
	{
		health "50"
		max_health "50"
	}
}
)";

const Varn::UtfString PATH("W1#spawn#core");
const Varn::UtfString WAVE_A("wave_a");
const Varn::UtfString WAVE_B("wave_b");

std::vector<int32_t> Sizes(const PathPlannerSingleData& path)
{
    return std::vector<int32_t>(path.m_unitSizes.begin(), path.m_unitSizes.end());
}

std::vector<uint32_t> Units(const PathPlannerSingleData& path)
{
    return std::vector<uint32_t>(path.m_units.begin(), path.m_units.end());
}

// The 32-bit words of an event channel, read and cleared.
std::vector<uint32_t> TakeChannel(Varn::EventManager& events, uint32_t channel)
{
    uint64_t bytes = 0;
    const void* data = events.BeginRead(channel, bytes);
    std::vector<uint32_t> words(static_cast<size_t>(bytes / 4));
    if (bytes != 0)
        std::memcpy(words.data(), data, words.size() * 4);
    events.EndRead(channel);
    events.Clear(channel);
    return words;
}

TEST(PathPlannerDataTest, OwnersShareAPathThatGoesWithTheLastOfThem)
{
    PathPlannerData registry;
    PathPlannerSingleData* first = registry.AddPath(PATH, 11, 12, {}, {5, 5}, 0x2, false, 2, WAVE_A);
    // The second ask keeps the first's ends and flags and brings its size and name.
    PathPlannerSingleData* second = registry.AddPath(PATH, 21, 22, {}, {10, 5}, 0x4, true, 4, WAVE_B);
    ASSERT_EQ(first, second);
    EXPECT_EQ((std::vector<int32_t>{5, 10}), Sizes(*first));
    EXPECT_EQ(11u, first->m_start);
    EXPECT_EQ(12u, first->m_target);
    EXPECT_EQ(0x2u, first->m_movementTypes);
    EXPECT_FALSE(first->m_endsAtEndPoint);
    EXPECT_EQ(2u, first->m_kind);
    EXPECT_TRUE(first->m_display);
    EXPECT_FALSE(first->m_shown);
    // The same owner asking again stays one owner.
    registry.AddPath(PATH, 11, 12, {}, {5}, 0x2, false, 2, WAVE_A);
    EXPECT_EQ(2u, first->m_owners.size());

    EXPECT_FALSE(registry.RemovePath(PATH, Varn::UtfString("stranger")));
    EXPECT_FALSE(registry.RemovePath(PATH, WAVE_A));
    EXPECT_EQ(first, registry.GetPath(PATH));
    EXPECT_TRUE(registry.RemovePath(PATH, WAVE_B));
    EXPECT_TRUE(registry.GetPaths().empty());
    EXPECT_FALSE(registry.RemovePath(PATH, WAVE_B));
}

TEST(PathPlannerDataTest, UnknownNamesAnswerThePlaceholderOrNothing)
{
    PathPlannerData registry;
    const PathPlannerSingleData* placeholder = registry.GetPath(Varn::UtfString("nowhere"));
    ASSERT_NE(nullptr, placeholder);
    EXPECT_STREQ("THIS_SHOULD_NEVER_BE", placeholder->GetName().c_str());
    EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10}), Sizes(*placeholder));
    EXPECT_EQ(0u, placeholder->m_kind);
    EXPECT_EQ(Varn::Entity::INVALID_ID, placeholder->m_start);
    EXPECT_EQ(Varn::Entity::INVALID_ID, placeholder->m_target);
    EXPECT_TRUE(placeholder->m_display);
    EXPECT_FALSE(placeholder->m_shown);

    registry.AddUnitToPath(Varn::UtfString("nowhere"), 7);
    registry.ClearUnitFromPath(Varn::UtfString("nowhere"), 7);
    registry.SetDisplay(Varn::UtfString("nowhere"), false);
    EXPECT_TRUE(registry.GetPaths().empty());
    EXPECT_STREQ("THIS_SHOULD_NEVER_BE", registry.FindPathOfUnit(7).c_str());
}

TEST(PathPlannerDataTest, AUnitIsOnAPathOnceAndTheFirstPathByNameFindsIt)
{
    PathPlannerData registry;
    registry.AddPath(Varn::UtfString("b_path"), 1, 2, {}, {5}, 0, false, 2, WAVE_A);
    registry.AddPath(Varn::UtfString("a_path"), 1, 2, {}, {5}, 0, false, 2, WAVE_A);
    registry.AddUnitToPath(Varn::UtfString("b_path"), 7);
    registry.AddUnitToPath(Varn::UtfString("a_path"), 7);
    registry.AddUnitToPath(Varn::UtfString("b_path"), 8);
    {
        LogCapture logs;
        registry.AddUnitToPath(Varn::UtfString("b_path"), 7);
        EXPECT_NE(std::string::npos, logs.Take().find("This entity 7 was already registred in b_path"));
    }
    EXPECT_EQ((std::vector<uint32_t>{7, 8}), Units(*registry.GetPath(Varn::UtfString("b_path"))));
    EXPECT_STREQ("a_path", registry.FindPathOfUnit(7).c_str());
    EXPECT_STREQ("b_path", registry.FindPathOfUnit(8).c_str());

    registry.SetDisplay(Varn::UtfString("a_path"), false);
    EXPECT_FALSE(registry.GetPath(Varn::UtfString("a_path"))->m_display);
    EXPECT_TRUE(registry.GetPath(Varn::UtfString("b_path"))->m_display);
}

TEST(PathPlannerDataTest, TheNodesAndPointsOfAPathAreReplacedWhole)
{
    PathPlannerData registry;
    PathPlannerSingleData* path = registry.AddPath(PATH, 1, 2, {}, {5}, 0, false, 2, WAVE_A);
    const int32_t nodes[] = {4, 5, 6, 7};
    path->SetNodes(nodes, 4);
    path->RemoveNodeAt(1);
    path->RemoveNodeAt(9);
    EXPECT_EQ((std::vector<int32_t>{4, 6, 7}),
              std::vector<int32_t>(path->m_nodes.begin(), path->m_nodes.end()));
    const Tarvik::PathPlannerPathPointData points[] = {
        {0, Varn::Math::Vector3<float>(1, 2, 3), 0, Tarvik::PathPlannerPathPointData::FLAG_TRANSPORT_START,
         0},
        {1, Varn::Math::Vector3<float>(4, 5, 6), 0, Tarvik::PathPlannerPathPointData::FLAG_END_POINT, 0}};
    path->SetPathPoints(points, 2);
    path->SetPathPoints(points + 1, 1);
    ASSERT_EQ(1u, path->m_points.size());
    EXPECT_EQ(1, path->m_points[0].m_index);
    EXPECT_EQ(0x80, path->m_points[0].m_flags);
}

TEST(PathPlannerDataTest, ANewPathCopiesTheRulesItCanUseByKind)
{
    auto rule = [](Varn::SharedPtr<MovementIgnore> made, uint32_t mask)
    {
        made->m_typeMask = mask;
        made->m_costs[static_cast<int32_t>(mask)] = 7;
        return made;
    };
    Varn::SharedPtr<Tarvik::MovementJumpOver> jump = Varn::MakeShared<Tarvik::MovementJumpOver>();
    jump->m_maxHeight = 14.0f;
    jump->m_maxLength = 6.0f;
    jump->m_staticCost = 3;
    const MovementRuleList given = {rule(Varn::MakeShared<Tarvik::MovementPassThrough>(), 1),
                                    rule(Varn::MakeShared<Tarvik::MovementDestroy>(), 2),
                                    rule(jump, 4),
                                    rule(Varn::MakeShared<Tarvik::MovementCrawlUnder>(), 8),
                                    rule(Varn::MakeShared<MovementIgnore>(), 16),
                                    Varn::SharedPtr<MovementIgnore>()};
    PathPlannerData registry;
    const PathPlannerSingleData* path = registry.AddPath(PATH, 1, 2, given, {5}, 0, false, 2, WAVE_A);
    ASSERT_EQ(4u, path->m_movementRules.size());
    const int32_t kinds[] = {1, 2, 4, 8};
    const char* names[] = {"MovementPassThrough", "MovementDestroy", "MovementJumpOver",
                           "MovementCrawlUnder"};
    for (size_t i = 0; i < 4; ++i)
    {
        const MovementIgnore& copy = *path->m_movementRules[i];
        EXPECT_NE(given[i].get(), &copy) << i;
        EXPECT_EQ(kinds[i], copy.m_kind);
        EXPECT_STREQ(names[i], copy.GetTypeName());
        EXPECT_EQ(static_cast<uint32_t>(kinds[i]), copy.m_typeMask);
        EXPECT_EQ(given[i]->m_costs, copy.m_costs);
    }
    const auto* jumpCopy = dynamic_cast<const Tarvik::MovementJumpOver*>(path->m_movementRules[2].get());
    ASSERT_NE(nullptr, jumpCopy);
    EXPECT_EQ(14.0f, jumpCopy->m_maxHeight);
    EXPECT_EQ(6.0f, jumpCopy->m_maxLength);
    EXPECT_EQ(3, jumpCopy->m_staticCost);
}

// The systems in a world with a router: a wave's node sends to them.
class PathPlannerSystemTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), PATH_BLUEPRINTS));
        m_world = m_maker.Make();
        m_planner = new Tarvik::PathPlannerSystem(m_world.get());
        m_entities = new Tarvik::EntitySystem(m_world.get());
        m_world->SetPathPlannerSystem(m_planner.get());
        for (Varn::Cms::Node* node : {static_cast<Varn::Cms::Node*>(m_planner.get()),
                                      static_cast<Varn::Cms::Node*>(m_entities.get()), m_wave.get()})
            m_router->RegisterNode(node);
        m_logic.reset(new Tarvik::MissionLogic());
        m_router->RegisterNode(m_logic.get());
        m_logic->Init();
        m_router->Update(0.1f);
        m_registry = m_planner->GetPathPlannerData();
        Events();
    }
    void TearDown() override
    {
        m_world->SetPathPlannerSystem(nullptr);
        for (Varn::Cms::Node* node :
             {static_cast<Varn::Cms::Node*>(m_planner.get()), static_cast<Varn::Cms::Node*>(m_entities.get()),
              m_wave.get(), static_cast<Varn::Cms::Node*>(m_logic.get())})
            m_router->UnregisterNode(node);
    }
    void Send(Varn::Cms::NodeId receiver, Varn::Cms::Message* message)
    {
        m_wave->Send(receiver, Varn::IntrusivePtr<Varn::Cms::Message>(message));
    }
    void SendToSystems(Varn::Cms::Message* message) { Send(Varn::GetTypeId<Varn::Cms::Node>(), message); }
    Varn::Entity Buggy()
    {
        return m_world->CreateRootEntityFromBlueprint(Hash("buggy"), Varn::Math::Transform(), 0);
    }
    Varn::EventManager& Events() { return *m_world->GetEventManager(); }
    void CreatePath(const Varn::UtfString& name, uint32_t kind, const Varn::UtfString& owner = WAVE_A)
    {
        m_world->GetPathPlannerHelperLogic()->CreatePath(name, 1, 2, {}, {5}, 0, false, owner, kind);
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    Varn::IntrusivePtr<Tarvik::PathPlannerSystem> m_planner;
    Varn::IntrusivePtr<Tarvik::EntitySystem> m_entities;
    Varn::IntrusivePtr<Varn::Cms::Node> m_wave{new Varn::Cms::Node()};
    std::unique_ptr<Tarvik::MissionLogic> m_logic;
    PathPlannerData* m_registry = nullptr;
};

TEST_F(PathPlannerSystemTest, ThePlannerKeepsTheRegistryTheMissionLogicPosts)
{
    ASSERT_NE(nullptr, m_registry);
    EXPECT_EQ(m_logic->GetMissionData()[1], m_registry);
    EXPECT_EQ(m_logic->GetMissionData()[0], m_planner->GetFormations());

    // A ghost path is shown at once; a walked path waits for the planner.
    CreatePath(Varn::UtfString("ghost"), PathPlannerSingleData::KIND_GHOST);
    CreatePath(PATH, PathPlannerSingleData::KIND_UNITS);
    EXPECT_TRUE(m_registry->GetPath(Varn::UtfString("ghost"))->m_shown);
    EXPECT_FALSE(m_registry->GetPath(PATH)->m_shown);
    EXPECT_EQ((std::vector<uint32_t>{Hash("ghost"), 1}), TakeChannel(Events(), 111));
}

TEST_F(PathPlannerSystemTest, UnitMessagesChangeTheRegistryAndJoiningAndLeavingAreAnnounced)
{
    CreatePath(PATH, PathPlannerSingleData::KIND_UNITS);
    const Varn::Entity a = Buggy();
    const Varn::Entity b = Buggy();
    const Varn::Entity c = Buggy();
    for (const Varn::Entity unit : {a, b, c})
        SendToSystems(new Tarvik::AddUnitToPathMsg(PATH, unit));
    SendToSystems(new Tarvik::AddUnitToPathMsg(Varn::UtfString("nowhere"), a));
    SendToSystems(new Tarvik::RemoveUnitFromPathMsg(PATH, b));
    // The entry stays, cleared, until the next update; entity 0 is a unit
    // like any other.
    const uint32_t cleared = PathPlannerSingleData::CLEARED_UNIT;
    EXPECT_EQ((std::vector<uint32_t>{a.id, cleared, c.id}), Units(*m_registry->GetPath(PATH)));
    const uint32_t path = Hash(PATH.c_str());
    EXPECT_EQ((std::vector<uint32_t>{path, 1, a.id, path, 1, b.id, path, 1, c.id, Hash("nowhere"), 1, a.id,
                                     path, 2, b.id}),
              TakeChannel(Events(), 112));

    m_world->DestroyEntity(c);
    m_planner->Update(0.1f, 0.1f, 0);
    EXPECT_EQ((std::vector<uint32_t>{a.id}), Units(*m_registry->GetPath(PATH)));

    SendToSystems(new Tarvik::DisplayPathMsg(PATH, false));
    EXPECT_FALSE(m_registry->GetPath(PATH)->m_display);
    SendToSystems(new Tarvik::DisplayPathChangeMsg(true));
    EXPECT_TRUE(m_planner->GetShowAllPaths());
}

TEST_F(PathPlannerSystemTest, RemovingADisplayedPathWithItsLastOwnerIsAnnounced)
{
    struct Case
    {
        bool display;
        std::vector<const char*> owners;
        bool removed;
        std::vector<uint32_t> event;
    };
    const uint32_t id = Hash(PATH.c_str());
    const Case cases[] = {
        {true, {"wave_a"}, true, {id, 3}},
        {false, {"wave_a"}, true, {}},
        {true, {"wave_a", "wave_b"}, false, {}},
    };
    for (const Case& c : cases)
    {
        for (const char* owner : c.owners)
            CreatePath(PATH, PathPlannerSingleData::KIND_UNITS, Varn::UtfString(owner));
        m_registry->SetDisplay(PATH, c.display);
        SendToSystems(new Tarvik::RemovePathMsg(PATH, WAVE_A));
        EXPECT_EQ(c.removed, m_registry->FindPath(PATH) == nullptr);
        EXPECT_EQ(c.event, TakeChannel(Events(), 111));
        m_registry->RemovePath(PATH, WAVE_B);
    }
}

TEST_F(PathPlannerSystemTest, TheEntitySystemDestroysWhatItIsAskedToRemove)
{
    const Varn::Entity unit = Buggy();
    Send(Varn::GetTypeId<Tarvik::EntitySystem>(), new Tarvik::RemoveEntityMsg(unit.id));
    EXPECT_TRUE(m_world->IsEntityAlive(unit));
    m_entities->Update(0.1f, 0.1f, 0);
    EXPECT_FALSE(m_world->IsEntityAlive(unit));
    // Gone already, or never valid: nothing happens.
    Send(Varn::GetTypeId<Tarvik::EntitySystem>(), new Tarvik::RemoveEntityMsg(unit.id));
    Send(Varn::GetTypeId<Tarvik::EntitySystem>(), new Tarvik::RemoveEntityMsg(Varn::Entity::INVALID_ID));
    m_entities->Update(0.1f, 0.1f, 0);
}

TEST_F(PathPlannerSystemTest, WithoutARegistryThePlannerDropsRequestsAndKeepsGoing)
{
    Varn::IntrusivePtr<Tarvik::PathPlannerSystem> fresh(new Tarvik::PathPlannerSystem(m_world.get()));
    m_router->RegisterNode(fresh.get());
    LogCapture logs;
    fresh->GetHelperLogic().CreatePath(PATH, 1, 2, {}, {5}, 0, false, WAVE_A, 4);
    EXPECT_NE(std::string::npos, logs.Take().find("not created: the mission has no path registry"));
    SendToSystems(new Tarvik::RemovePathMsg(PATH, WAVE_A));
    SendToSystems(new Tarvik::RemoveUnitFromPathMsg(PATH, Varn::Entity(3)));
    fresh->Update(0.1f, 0.1f, 0);
    EXPECT_TRUE(TakeChannel(Events(), 111).empty());
    m_router->UnregisterNode(fresh.get());
}
} // namespace
