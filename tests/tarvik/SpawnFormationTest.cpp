// labels: unit
// Scripts spawning units: single entities and their teams, groups, air
// formations (their messages, names and flight set-up) and ground
// formations with their invisible leader, and the units that cannot form.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tarvik/HealthTestSupport.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaApi.h"
#include "tarvik/gameplay/LuaApiServices.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/IdComp.h"
#include "varn/script/Lua.h"

#include <luabind/luabind.hpp>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const char* const SPAWN_FORMATION_BLUEPRINTS = R"(
EntityBlueprint
{
	name "raider"
	TeamComp
	{
		team "4"
	}
	MovementComp
	{
		speed "5"
		types "seek"
	}
	AIComp
	{
		Behaviors
		{
			Behavior
			{
				type "assault"
			}
		}
	}
}
EntityBlueprint
{
	name "tank"
	TeamComp
	{
		team "4"
	}
	MovementComp
	{
		speed "3"
		types "seek"
	}
}
EntityBlueprint
{
	name "crate"
	TeamComp
	{
		team "2"
	}
}
)";

using Vec3 = Varn::Math::Vector3<float>;
using V2 = Varn::Math::Vector2<float>;

// What reaches the plain nodes of the router: the formation messages.
class FormationListener : public Varn::Cms::Node
{
public:
    FormationListener()
    {
        AddMessageHandler(Varn::GetTypeId<Tarvik::CreateFormationMsg>(), &FormationListener::OnCreate);
        AddMessageHandler(Varn::GetTypeId<Tarvik::AddToFormationMsg>(), &FormationListener::OnAdd);
        AddMessageHandler(Varn::GetTypeId<Tarvik::ValidateFormationAtSpawnMsg>(), &FormationListener::OnValidate);
    }
    std::vector<std::string> m_heard;

private:
    void OnCreate(Tarvik::CreateFormationMsg& m)
    {
        m_heard.push_back("create " + std::string(m.m_name.c_str()) + " " + m.m_descriptionName.c_str() + " " +
                          std::to_string(m.m_firstUnit) + " " + std::to_string(m.m_leader) + " " +
                          std::to_string(m.m_kind));
    }
    void OnAdd(Tarvik::AddToFormationMsg& m)
    {
        m_heard.push_back("add " + std::string(m.m_name.c_str()) + " " + std::to_string(m.m_unit) + " " +
                          std::to_string(m.m_k));
    }
    void OnValidate(Tarvik::ValidateFormationAtSpawnMsg& m)
    {
        m_heard.push_back("validate " + std::string(m.m_name.c_str()));
    }
};

class SpawnFormationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_ownsDb = Tarvik::FormationDb::GetInstance() == nullptr;
        Tarvik::FormationDb* db = Tarvik::FormationDb::CreateInstance();
        db->Add(Varn::MakeShared<Tarvik::FormationDef>(Varn::UtfString("one"), Varn::Vector<V2>{V2(0, 0)}));
        db->Add(Varn::MakeShared<Tarvik::FormationDef>(Varn::UtfString("three"),
                                                       Varn::Vector<V2>{V2(0, 0), V2(-1, 1), V2(-1, -1)}));
        db->Add(Varn::MakeShared<Tarvik::FormationDef>(
            Varn::UtfString("five"), Varn::Vector<V2>{V2(0, 0), V2(1, 0), V2(2, 0), V2(3, 0), V2(4, 0)}));
        m_service = new Tarvik::EntityService(w.m_world.get());
        w.m_router->RegisterNode(m_service.get());
        m_listener = new FormationListener();
        w.m_router->RegisterNode(m_listener.get());
        Varn::Lua& lua = *w.m_world->GetLua();
        Tarvik::LuaApi::RegisterServiceClasses(lua);
        Tarvik::LuaApi::BindClockAndInvalidId(lua);
        luabind::globals(lua.GetState())["EntityService"] = m_service.get();
    }
    void TearDown() override
    {
        w.m_router->UnregisterNode(m_listener.get());
        w.m_router->UnregisterNode(m_service.get());
        if (m_ownsDb)
            Tarvik::FormationDb::DestroyInstance();
    }

    std::string Eval(const std::string& expression)
    {
        const std::string text = "result = tostring(" + expression + ")";
        Varn::IntrusivePtr<Varn::MemoryStream> stream(new Varn::MemoryStream());
        stream->Write(text.data(), static_cast<int32_t>(text.size()));
        stream->Seek(0, 0);
        EXPECT_EQ(0, w.m_world->GetLua()->Run(*stream, Varn::IdString("tests/spawn/driver.lua"))) << expression;
        const luabind::object result = luabind::globals(w.m_world->GetLua()->GetState())["result"];
        return luabind::type(result) == LUA_TSTRING ? luabind::object_cast<std::string>(result) : "<none>";
    }
    Varn::IntrusivePtr<Varn::EntitiesState> State() const { return w.m_world->GetEntitiesState(); }
    uint32_t TeamOf(uint32_t entity) const
    {
        const Tarvik::TeamComp* team = State()->Get<Tarvik::TeamComp>(Varn::Entity(entity));
        return team != nullptr ? team->m_team : 0;
    }
    const Tarvik::MovementComp& MovementOf(uint32_t entity) const
    {
        static const Tarvik::MovementComp none;
        const Tarvik::MovementComp* movement = State()->Get<Tarvik::MovementComp>(Varn::Entity(entity));
        return movement != nullptr ? *movement : none;
    }
    uint32_t EntityCount() const { return State()->GetEntityCount(); }

    VarnTest::HealthWorld w{SPAWN_FORMATION_BLUEPRINTS};
    bool m_ownsDb = false;
    Varn::IntrusivePtr<Tarvik::EntityService> m_service;
    Varn::IntrusivePtr<FormationListener> m_listener;
};

TEST_F(SpawnFormationTest, AnAirFormationSendsOneCreateAnAddPerLaterSlotAndValidatesAtTheNextUpdate)
{
    const Varn::Vector<unsigned> units =
        m_service->SpawnAirFormation(Vec3(10, 20, 30), Varn::Math::Quaternion<float>(), Varn::UtfString("raider"),
                                     Varn::UtfString("three"), Varn::UtfString("player"));
    ASSERT_EQ(3u, units.size());
    const std::string name = "LUA_FORMATION" + std::to_string(units[0]);
    const std::vector<std::string> sent = {
        "create " + name + " three " + std::to_string(units[0]) + " 4294967295 1",
        "add " + name + " " + std::to_string(units[1]) + " 1",
        "add " + name + " " + std::to_string(units[2]) + " 2",
    };
    EXPECT_EQ(sent, m_listener->m_heard);
    w.m_router->Update(0.0f);
    ASSERT_EQ(4u, m_listener->m_heard.size());
    EXPECT_EQ("validate " + name, m_listener->m_heard.back());

    for (const unsigned unit : units)
    {
        EXPECT_EQ(2u, TeamOf(unit));
        EXPECT_EQ(Vec3(10, 20, 30), w.m_world->GetNode(Varn::Entity(unit))->GetDerivedPosition())
            << "every unit starts at the anchor";
        const Tarvik::MovementComp& movement = MovementOf(unit);
        // An assaulting unit heads for a point beside the anchor at its height.
        EXPECT_LE(std::fabs(movement.m_targetPosition.x - 10.0f), 10.0f);
        EXPECT_LE(std::fabs(movement.m_targetPosition.y - 20.0f), 10.0f);
        EXPECT_EQ(30.0f, movement.m_targetPosition.z);
        EXPECT_EQ(30.0f, movement.m_keepHeight);
        const uint32_t added = Tarvik::MovementComp::MOVE_HOMING_ENEMY | Tarvik::MovementComp::MOVE_KEEP_HEIGHT |
                               Tarvik::MovementComp::MOVE_SEPARATION_REGION;
        EXPECT_EQ(added, movement.m_types & added);
        EXPECT_EQ(10.5f, movement.m_separationWeight);
        EXPECT_TRUE(movement.m_isInFormation);
        EXPECT_EQ(Varn::Entity::INVALID_ID, movement.m_formationLeader);
    }
}

TEST_F(SpawnFormationTest, OneSlotIsNotValidatedAndAnUnknownFormationOrAnchorMakesNothing)
{
    const Varn::Vector<unsigned> one = m_service->SpawnAirFormation(
        Vec3(0, 0, 0), Varn::Math::Quaternion<float>(), Varn::UtfString("tank"), Varn::UtfString("one"),
        Varn::UtfString("enemy"));
    ASSERT_EQ(1u, one.size());
    w.m_router->Update(0.0f);
    ASSERT_EQ(1u, m_listener->m_heard.size());
    EXPECT_EQ(0u, m_listener->m_heard[0].find("create "));
    EXPECT_EQ(Tarvik::MovementComp::MOVE_SEEK, MovementOf(one[0]).m_types)
        << "a unit without an attacking behaviour keeps its blueprint's flight";

    const uint32_t before = EntityCount();
    EXPECT_EQ("0", Eval("#EntityService:SpawnAirFormation({0, 0, 0}, {1, 0, 0, 0}, 'raider', 'nowhere', 'enemy')"));
    EXPECT_EQ("0", Eval("#EntityService:SpawnAirFormation('no anchor', 'raider', 'three', 'enemy')"));
    EXPECT_EQ("0", Eval("#EntityService:SpawnAirFormation(INVALID_ID, 'raider', 'three', 'enemy')"));
    EXPECT_EQ(before, EntityCount());
}

TEST_F(SpawnFormationTest, AGroundFormationHasItsOwnLeaderAndEachUnitFollowsIt)
{
    const std::string leaderText =
        Eval("EntityService:CreateGroundFormation('tank', 'five', {x = 4, y = 5, z = 0}, {1, 0, 0, 0}, ENEMY_TEAM)");
    const unsigned leader = static_cast<unsigned>(std::stoul(leaderText));
    ASSERT_NE(Varn::Entity::INVALID_ID, leader);
    ASSERT_EQ(5u, m_listener->m_heard.size());
    // "create <name> <description> <unit> ..." and "add <name> <unit> <k>".
    std::vector<unsigned> units;
    for (const std::string& heard : m_listener->m_heard)
    {
        std::istringstream words(heard);
        std::string word, unit;
        words >> word >> word;
        if (heard.compare(0, 6, "create") == 0)
            words >> word;
        words >> unit;
        units.push_back(static_cast<unsigned>(std::stoul(unit)));
    }
    const std::string name = "LUA_FORMATION" + std::to_string(units[0]);
    EXPECT_EQ("create " + name + " five " + std::to_string(units[0]) + " " + leaderText + " 2",
              m_listener->m_heard[0]);
    for (size_t k = 1; k < 5; ++k)
        EXPECT_EQ("add " + name + " " + std::to_string(units[k]) + " " + std::to_string(k), m_listener->m_heard[k]);
    for (const unsigned unit : units)
    {
        EXPECT_NE(leader, unit) << "the leader is a sixth entity";
        const Tarvik::MovementComp& movement = MovementOf(unit);
        EXPECT_EQ(leader, movement.m_formationLeader);
        EXPECT_EQ(0x1104u, movement.m_types & 0x1104u);
        EXPECT_EQ(4u, TeamOf(unit));
    }
    EXPECT_NE(nullptr, w.m_world->GetNode(Varn::Entity(leader)));
    EXPECT_EQ(Vec3(4, 5, 0), w.m_world->GetNode(Varn::Entity(leader))->GetDerivedPosition());
}

TEST_F(SpawnFormationTest, UnitsThatCannotMoveOrAFormationNobodyKnowsMakeNoGroundFormation)
{
    const uint32_t before = EntityCount();
    LogCapture log;
    EXPECT_EQ("4294967295", Eval("EntityService:CreateGroundFormation('crate', 'three', {0, 0, 0}, {1, 0, 0, 0}, 2)"));
    EXPECT_EQ("4294967295",
              Eval("EntityService:CreateGroundFormation('tank', 'nowhere', {0, 0, 0}, {1, 0, 0, 0}, 2)"));
    // Without a skeleton to start from, the formation starts at the origin.
    EXPECT_NE("4294967295", Eval("EntityService:CreateGroundFormation('tank', 'three', INVALID_ID, 'hook', 'enemy')"));
    const std::string text = log.Take();
    EXPECT_NE(std::string::npos, text.find("blueprint `crate` has no MovementComp; no formation is made"));
    EXPECT_NE(std::string::npos, text.find("Error : There is no SkeletonInstance"));
    EXPECT_EQ(3u, m_listener->m_heard.size()) << "only the formation at the origin is made";
    EXPECT_EQ(before + 4u, EntityCount()) << "three units and their leader, at the origin";
}

TEST_F(SpawnFormationTest, SingleSpawnsSetTheTeamAsAskedAndGroupsSpawnOnePerMember)
{
    const Varn::Entity anchor = w.Unit(VarnTest::HealthWorld::Health(1.0f), Vec3(3, 0, 0));
    EXPECT_EQ("1", Eval("EntityService:SpawnEntity('crate', 0, 0, 0, '') ~= INVALID_ID and 1 or 0"));
    const unsigned atPosition = static_cast<unsigned>(std::stoul(Eval("EntityService:SpawnEntity('crate', 0, 0, 0, '')")));
    EXPECT_EQ(1u, TeamOf(atPosition)) << "an empty team by position is neutral";
    const unsigned atEntity =
        static_cast<unsigned>(std::stoul(Eval("EntityService:SpawnEntity('crate', " + std::to_string(anchor.id) + ", '')")));
    EXPECT_EQ(2u, TeamOf(atEntity)) << "at an entity an empty team keeps the blueprint's";
    EXPECT_EQ(Vec3(3, 0, 0), w.m_world->GetNode(Varn::Entity(atEntity))->GetDerivedPosition());
    EXPECT_EQ("4294967295", Eval("EntityService:SpawnEntity('no such thing', 0, 0, 0, 'enemy')"));

    // Two of the name: the one visited last wins.
    for (const float x : {5.0f, 7.0f})
    {
        const Varn::Entity named = w.Unit(VarnTest::HealthWorld::Health(1.0f), Vec3(x, 0, 0));
        State()->GetOrAdd<Varn::IdComp>(named)->m_name = Varn::UtfString("post");
        State()->GetOrAdd<Varn::IdComp>(named)->m_group = Varn::UtfString("posts");
    }
    const unsigned atName = static_cast<unsigned>(std::stoul(Eval("EntityService:SpawnEntity('crate', 'post', 'enemy')")));
    EXPECT_EQ(7.0f, w.m_world->GetNode(Varn::Entity(atName))->GetDerivedPosition().x);
    EXPECT_EQ(4u, TeamOf(atName));

    m_service->SpawnEntities(Varn::UtfString("crate"), Varn::UtfString("posts"), Varn::UtfString(""),
                             Varn::UtfString("new_posts"));
    ASSERT_EQ(2u, m_service->GetLastSpawned().size());
    for (const unsigned made : m_service->GetLastSpawned())
    {
        const Varn::IdComp* id = State()->Get<Varn::IdComp>(Varn::Entity(made));
        ASSERT_NE(nullptr, id);
        EXPECT_EQ(Varn::UtfString("new_posts"), id->m_group);
        EXPECT_TRUE(id->m_name.empty());
    }
    m_service->SpawnEntities(Varn::UtfString("crate"), Varn::UtfString("nobody"), Varn::UtfString("enemy"));
    EXPECT_TRUE(m_service->GetLastSpawned().empty());
}
} // namespace
