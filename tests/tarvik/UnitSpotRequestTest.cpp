// labels: unit
// The move system's spot request near the end of a path: a core spot and
// the script told when the route ends in the core's area (for a formation,
// its followers' scripts, with crawls ended; once for each search, however
// often the unit asks), a map spot from the path end otherwise, and nothing
// while jumping, without "look_for_spot", farther away or while the unit
// hangs under another entity.
#include "tarvik/SpotWorldSupport.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "tarvik/gameplay/system/MoveSystem.h"

#include <string>

namespace
{
using SpotTest::Vec3;
using Tarvik::MovementComp;

// What reaches the units' scripts.
class SpotRequestScripts : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("LuaManager")
    SpotRequestScripts()
    {
        RegisterHandler(
            Varn::GetTypeId<Tarvik::SearchingCoreSpotMsg>(), [this](Varn::Cms::Message& message)
            { seen.push_back("search " + Id(static_cast<Tarvik::SearchingCoreSpotMsg&>(message))); });
        RegisterHandler(Varn::GetTypeId<Tarvik::CrawlEndMsg>(), [this](Varn::Cms::Message& message)
                        { seen.push_back("crawl end " + Id(static_cast<Tarvik::CrawlEndMsg&>(message))); });
    }
    template <class Msg>
    static std::string Id(const Msg& message)
    {
        return std::to_string(message.m_entityId);
    }

    std::vector<std::string> seen;
};

class UnitSpotRequestTest : public SpotTest::SpotWorld
{
protected:
    void SetUp() override
    {
        SpotWorld::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        m_ownsDb = Tarvik::FormationDb::GetInstance() == nullptr;
        Tarvik::FormationDb* db = Tarvik::FormationDb::CreateInstance();
        using V2 = Varn::Math::Vector2<float>;
        db->Add(Varn::MakeShared<Tarvik::FormationDef>(Varn::UtfString("spot_trio"),
                                                       Varn::Vector<V2>{V2(0, 0), V2(2, 0), V2(0, 2)}));
        m_move = new Tarvik::MoveSystem(m_world->GetEntitiesState().get(), m_world.get());
        m_router->RegisterNode(m_move.get());
        m_router->RegisterNode(m_scripts.get());
        m_listener->Send(
            Varn::GetTypeId<Varn::Cms::Node>(),
            Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::RegisterFormationsMsg(&m_formations)));
        // The core's area around the node at (42, 26).
        Graph().FindNodeAt(CORE_END).m_flags |= 0x80;
    }
    void TearDown() override
    {
        m_router->UnregisterNode(m_move.get());
        m_router->UnregisterNode(m_scripts.get());
        SpotWorld::TearDown();
        if (m_ownsDb)
            Tarvik::FormationDb::DestroyInstance();
    }
    // A unit whose route ends at the point.
    uint32_t Walker(const Vec3& at, const Vec3& end)
    {
        const uint32_t unit = Unit(at, 4);
        SetPath(unit, {at, end});
        return unit;
    }
    void Request(uint32_t unit)
    {
        const Varn::Node* node = m_world->GetNode(Varn::Entity(unit));
        m_move->RequestSpotAtPathEnd(Movement(unit), node->GetPosition(), unit, node);
        Deliver(0.0f);
    }

    const Vec3 CORE_END = Vec3(42, 26, 0);
    bool m_ownsDb = false;
    Tarvik::FormationData m_formations;
    Varn::IntrusivePtr<Tarvik::MoveSystem> m_move;
    Varn::IntrusivePtr<SpotRequestScripts> m_scripts{new SpotRequestScripts()};
};

TEST_F(UnitSpotRequestTest, NearTheCoreAUnitAsksForACoreSpotAndTellsItsScript)
{
    const uint32_t unit = Walker(CORE_END - Vec3(30, 0, 0), CORE_END);
    Movement(unit).m_crawling = true;
    Request(unit);
    EXPECT_EQ((std::vector<uint32_t>{unit}), m_listener->coreRequests);
    EXPECT_EQ(
        (std::vector<std::string>{"crawl end " + std::to_string(unit), "search " + std::to_string(unit)}),
        m_scripts->seen);
    EXPECT_FALSE(Movement(unit).m_crawling);
    // The planner took it off its path to a spot around the core.
    EXPECT_EQ(1u, m_planner->GetSpotUnits().size());
    EXPECT_NE(0u, Movement(unit).m_types & MovementComp::MOVE_SPOT_MOVE);
    EXPECT_TRUE(m_listener->mapRequests.empty());
}

TEST_F(UnitSpotRequestTest, AUnitThatFindsNoFreeCoreSpotAsksEachFrameButItsScriptHearsOfTheSearchOnce)
{
    // One spot of radius 62 on the core point closes all ten rings.
    m_planner->GetSpotUnits().push_back({CORE_END, 62.0f, 999, -1});
    const uint32_t unit = Walker(CORE_END - Vec3(30, 0, 0), CORE_END);
    const std::string told = "search " + std::to_string(unit);
    Request(unit);
    Request(unit);
    EXPECT_EQ((std::vector<uint32_t>{unit, unit}), m_listener->coreRequests);
    EXPECT_EQ((std::vector<std::string>{told}), m_scripts->seen);
    // A spot comes free: the unit takes it, unheard of again.
    m_planner->GetSpotUnits().clear();
    Request(unit);
    EXPECT_EQ(1u, m_planner->GetSpotUnits().size());
    EXPECT_EQ(0u, Movement(unit).m_types & MovementComp::MOVE_PATH_FOLLOW);
    EXPECT_EQ((std::vector<std::string>{told}), m_scripts->seen);
    // Put back on its path with its spot gone, it searches anew.
    m_planner->GetSpotUnits().clear();
    Movement(unit).m_types = MovementComp::MOVE_PATH_FOLLOW | MovementComp::MOVE_LOOK_FOR_SPOT;
    Request(unit);
    EXPECT_EQ((std::vector<std::string>{told, told}), m_scripts->seen);
}

TEST_F(UnitSpotRequestTest, ACargoTakesItsCoreSpotOnceDroppedNotWhileItHangsAtItsCarrier)
{
    // The cargo hangs under its carrier, near the core, with its route from
    // the drop point to the core, as a transport wave hangs it (the carrier
    // at the origin: the cargo's frame is the world's).
    const uint32_t carrier = Make(Vec3(0, 0, 0)).id;
    const uint32_t cargo = Walker(CORE_END + Vec3(10, 0, 2), CORE_END);
    m_world->SetParentEntity(Varn::Entity(carrier), Varn::Entity(cargo));
    Request(cargo);
    EXPECT_TRUE(m_listener->coreRequests.empty());
    EXPECT_TRUE(m_scripts->seen.empty());
    EXPECT_TRUE(m_planner->GetSpotUnits().empty());
    // The carrier's script stills it while it hangs; the drop puts it back
    // on the root and on its path, which takes it to a spot at the core.
    Movement(cargo).m_types = 0;
    m_world->ResetNodeToRoot(Varn::Entity(cargo));
    Movement(cargo).m_types = MovementComp::MOVE_PATH_FOLLOW | MovementComp::MOVE_LOOK_FOR_SPOT;
    Request(cargo);
    ASSERT_EQ(1u, m_planner->GetSpotUnits().size());
    EXPECT_EQ(cargo, m_planner->GetSpotUnits()[0].unit);
    EXPECT_NE(0u, Movement(cargo).m_types & MovementComp::MOVE_SPOT_MOVE);
    EXPECT_EQ(0u, Movement(cargo).m_types & MovementComp::MOVE_PATH_FOLLOW);
    EXPECT_EQ((std::vector<std::string>{"search " + std::to_string(cargo)}), m_scripts->seen);
}

TEST_F(UnitSpotRequestTest, AFormationsFollowersHearOfTheSearchAndEndTheirCrawls)
{
    const uint32_t first = Walker(CORE_END - Vec3(20, 0, 0), CORE_END);
    const uint32_t second = Unit(CORE_END - Vec3(22, 0, 0), 4);
    const uint32_t third = Unit(CORE_END - Vec3(24, 0, 0), 4);
    m_formations.CreateFormation(Varn::UtfString("trio"), Varn::UtfString("spot_trio"), first,
                                 Varn::Entity::INVALID_ID, 2);
    m_formations.AddToFormation(Varn::UtfString("trio"), second, 1);
    m_formations.AddToFormation(Varn::UtfString("trio"), third, 2);
    ASSERT_EQ(2u, m_formations.CountOtherMembers(first));
    for (const uint32_t unit : {first, second, third})
        Movement(unit).m_crawling = true;
    Request(first);
    EXPECT_EQ((std::vector<uint32_t>{first}), m_listener->coreRequests);
    const std::string s = std::to_string(second);
    const std::string t = std::to_string(third);
    EXPECT_EQ((std::vector<std::string>{"crawl end " + s, "crawl end " + t, "search " + s, "search " + t}),
              m_scripts->seen);
    for (const uint32_t unit : {first, second, third})
        EXPECT_FALSE(Movement(unit).m_crawling) << unit;
}

TEST_F(UnitSpotRequestTest, ElsewhereAUnitWithinEightOfItsPathEndAsksForAMapSpotThere)
{
    Ground();
    const Vec3 end(20, 26, 0);
    struct Case
    {
        const char* what;
        Vec3 at;
        Vec3 end;
        std::function<void(MovementComp&)> set;
        bool map;
        bool core;
    };
    const auto none = [](MovementComp&) {};
    const Case cases[] = {
        {"7 from the end", end - Vec3(7, 0, 0), end, none, true, false},
        {"9 from the end", end - Vec3(9, 0, 0), end, none, false, false},
        {"jumping", end - Vec3(7, 0, 0), end, [](MovementComp& m) { m.m_jumping = true; }, false, false},
        {"not looking", end - Vec3(7, 0, 0), end,
         [](MovementComp& m) { m.m_types &= ~MovementComp::MOVE_LOOK_FOR_SPOT; }, false, false},
        {"no route", end - Vec3(7, 0, 0), end, [](MovementComp& m) { m.m_pathPoints.clear(); }, false, false},
        // The core's area, but turning to a target: no core spot, and too
        // far for a map spot.
        {"core without orientation", CORE_END - Vec3(20, 0, 0), CORE_END,
         [](MovementComp& m) { m.m_updateOrientation = false; }, false, false},
        {"core 37 away", CORE_END - Vec3(37, 0, 0), CORE_END, none, false, true},
        {"core 39 away", CORE_END - Vec3(39, 0, 0), CORE_END, none, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_listener->mapRequests.clear();
        m_listener->coreRequests.clear();
        const uint32_t unit = Walker(c.at, c.end);
        c.set(Movement(unit));
        Request(unit);
        EXPECT_EQ(c.core, !m_listener->coreRequests.empty());
        ASSERT_EQ(c.map ? 1u : 0u, m_listener->mapRequests.size());
        if (c.map)
        {
            const Tarvik::FindSpotOnMapMsg& request = m_listener->mapRequests[0];
            EXPECT_EQ(unit, request.m_unitId);
            EXPECT_TRUE(request.m_fromPathEnd);
            EXPECT_EQ(0, request.m_distance);
            EXPECT_EQ(Varn::Entity::INVALID_ID, request.m_targetId);
        }
    }
}
} // namespace
