// labels: unit
// What level scripts do to teams and unit behaviours: teams read (neutral
// without one), compared and set down an ownership tree; the AI switched
// off and on (homing for attacking behaviours, never for a falling unit),
// the current behaviour chosen by name, and a health giver's healing
// switched. Dead or stale ids change nothing.
#include <gtest/gtest.h>

#include "tarvik/ServiceScriptSupport.h"
#include "tarvik/WorldTestSupport.h"

#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/HealthGiver.h"

#include "varn/entity/EntitiesState.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/entity/component/GameComponents.h"

#include <string>

namespace
{
class TeamServiceTest : public VarnTest::ServiceScriptFixture
{
protected:
    void SetUp() override
    {
        ServiceScriptFixture::SetUp();
        Bind<Tarvik::TeamService>("TeamService");
    }
    Varn::Entity Make(const char* name)
    {
        const Varn::Entity entity = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        SetId(name, entity.id);
        return entity;
    }
    uint32_t TeamOf(Varn::Entity entity)
    {
        const Tarvik::TeamComp* team = m_world->GetEntitiesState()->Get<Tarvik::TeamComp>(entity);
        return team != nullptr ? team->m_team : 12345u;
    }
};

TEST_F(TeamServiceTest, TeamsAreReadComparedAndSetOverWhatTheEntityOwns)
{
    const Varn::Entity ship = Make("ship");
    const Varn::Entity turret = Make("turret");
    const Varn::Entity barrel = Make("barrel");
    const Varn::Entity stranger = Make("stranger");
    Varn::OwnershipMemMgr& owners = m_world->GetOwnershipManager()->GetOwnershipMemMgr();
    owners.SetOwner(ship, turret);
    owners.SetOwner(turret, barrel);

    EXPECT_EQ(0.0, Number("UNKNOWN_TEAM"));
    EXPECT_EQ(1.0, Number("NEUTRAL_TEAM"));
    EXPECT_EQ(2.0, Number("PLAYER_TEAM"));
    EXPECT_EQ(4.0, Number("ENEMY_TEAM"));
    EXPECT_EQ(1.0, Number("TeamService:GetTeam(ship)")) << "no team is the neutral one";
    EXPECT_EQ("true", Truth("TeamService:IsInTheSameTeam(ship, stranger)")) << "two without a team";

    Run("TeamService:SetTeam(ship, ENEMY_TEAM)");
    for (const Varn::Entity entity : {ship, turret, barrel})
        EXPECT_EQ(4u, TeamOf(entity)) << entity.id;
    EXPECT_EQ(12345u, TeamOf(stranger));
    EXPECT_EQ(4.0, Number("TeamService:GetTeam(barrel)"));
    EXPECT_EQ("false", Truth("TeamService:IsInTheSameTeam(ship, stranger)"));
    Run("TeamService:SetTeam(stranger, ENEMY_TEAM)");
    EXPECT_EQ("true", Truth("TeamService:IsInTheSameTeam(stranger, turret)"));
}

TEST_F(TeamServiceTest, DeadAndStaleIdsReadNeutralAndTakeNoTeam)
{
    const Varn::Entity ship = Make("ship");
    Run("TeamService:SetTeam(ship, PLAYER_TEAM)");
    Run("TeamService:SetTeam(ship + 65536, ENEMY_TEAM)\nTeamService:SetTeam(INVALID_ID, ENEMY_TEAM)");
    EXPECT_EQ(2u, TeamOf(ship));
    EXPECT_EQ(1.0, Number("TeamService:GetTeam(ship + 65536)"));
    EXPECT_EQ(1.0, Number("TeamService:GetTeam(INVALID_ID)"));
    EXPECT_TRUE(Fails("TeamService:SetTeam(ship, 'enemy')"));
    EXPECT_TRUE(Fails("TeamService:GetTeam('ship')"));
}

const char* const MEDIC_BLUEPRINTS = R"(
EntityBlueprint
{
	name "medic"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "HealthGiverDef"
			{
				give_time "5"
			}
		}
	}
}
)";

class BehaviorServiceTest : public VarnTest::ServiceScriptFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), MEDIC_BLUEPRINTS));
        ServiceScriptFixture::SetUp();
        Bind<Tarvik::BehaviorService>("BehaviorService");
        m_unit = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        SetId("unit", m_unit.id);
        Varn::EntitiesState& state = *m_world->GetEntitiesState();
        m_ai = state.GetOrAdd<Tarvik::AIComp>(m_unit);
        m_move = state.GetOrAdd<Tarvik::MovementComp>(m_unit);
        ASSERT_TRUE(m_ai != nullptr && m_move != nullptr);
        const struct
        {
            const char* name;
            uint32_t type;
        } behaviours[] = {
            {"patrol", Tarvik::Behavior::TYPE_NONE},  {"hunt", Tarvik::Behavior::TYPE_PROTECT},
            {"hunt", Tarvik::Behavior::TYPE_ASSAULT}, {"ram", Tarvik::Behavior::TYPE_KAMIKAZE},
            {"chase", Tarvik::Behavior::TYPE_CHASE},
        };
        for (const auto& b : behaviours)
        {
            Tarvik::Behavior behaviour;
            behaviour.m_name = b.name;
            behaviour.m_type = b.type;
            m_ai->m_behaviors.push_back(behaviour);
        }
    }

    Varn::Entity m_unit;
    Tarvik::AIComp* m_ai = nullptr;
    Tarvik::MovementComp* m_move = nullptr;
};

TEST_F(BehaviorServiceTest, TheCurrentBehaviourIsTheLastOfItsNameAndDecidesTheHoming)
{
    constexpr uint32_t HOMING =
        Tarvik::MovementComp::MOVE_HOMING_ENEMY | Tarvik::MovementComp::MOVE_KEEP_HEIGHT;
    const struct
    {
        const char* name;
        uint32_t index;
        uint32_t added;
    } cases[] = {
        {"hunt", 2, HOMING},                                             // the later of two, which assaults
        {"patrol", 0, 0},    {"nobody", 0, 0},                           // no match keeps the current one
        {"ram", 3, HOMING},  {"chase", 4, HOMING}, {"Chase", 4, HOMING}, // names match exactly
    };
    for (const auto& c : cases)
    {
        m_ai->m_enabled = false;
        m_move->m_types = Tarvik::MovementComp::MOVE_SEEK;
        Run(std::string("BehaviorService:SetCurrentBehavior(unit, '") + c.name + "')");
        EXPECT_EQ(c.index, m_ai->m_currentBehavior) << c.name;
        Run("BehaviorService:EnableBehaviors(unit)");
        EXPECT_TRUE(m_ai->m_enabled) << c.name;
        EXPECT_EQ(Tarvik::MovementComp::MOVE_SEEK | c.added, m_move->m_types) << c.name;
    }
}

TEST_F(BehaviorServiceTest, DisablingDropsEveryMoveTypeAndAFallingUnitIsNotWokenUp)
{
    m_ai->m_currentBehavior = 4;
    m_move->m_types = Tarvik::MovementComp::MOVE_SEEK | Tarvik::MovementComp::MOVE_HOMING;
    m_move->m_targetEntity = 42;
    Run("BehaviorService:DisableBehaviors(unit)");
    EXPECT_FALSE(m_ai->m_enabled);
    EXPECT_EQ(0u, m_move->m_types);
    EXPECT_EQ(-1, m_move->m_targetEntity);

    for (const uint32_t falling :
         {Tarvik::MovementComp::MOVE_HELICOPTER_DOWN, Tarvik::MovementComp::MOVE_FIGHTER_DOWN})
    {
        m_move->m_types = falling;
        Run("BehaviorService:EnableBehaviors(unit)");
        EXPECT_FALSE(m_ai->m_enabled) << falling;
        EXPECT_EQ(falling, m_move->m_types);
    }

    // Another generation of the id, and an entity without movement.
    m_move->m_types = 0;
    Run("BehaviorService:EnableBehaviors(unit + 65536)");
    EXPECT_FALSE(m_ai->m_enabled);
    const Varn::Entity thinker = m_world->CreateRootNodeEntity(Varn::Math::Transform());
    Tarvik::AIComp* lone = m_world->GetEntitiesState()->GetOrAdd<Tarvik::AIComp>(thinker);
    lone->m_enabled = false;
    SetId("thinker", thinker.id);
    Run("BehaviorService:EnableBehaviors(thinker)");
    EXPECT_FALSE(lone->m_enabled) << "an AI without movement is left as it is";
    Run("BehaviorService:DisableBehaviors(INVALID_ID)\nBehaviorService:SetCurrentBehavior(thinker, 'hunt')");
}

TEST_F(BehaviorServiceTest, HealingIsSwitchedOnTheEntitysHealthGiver)
{
    const Varn::Entity medic =
        m_world->CreateRootEntityFromBlueprint(Varn::HashString("medic"), Varn::Math::Transform(), 0);
    auto* giver = dynamic_cast<Tarvik::HealthGiver*>(
        m_world->GetBehaviourManager()->FindBehaviour(medic.id, Varn::HashString("HealthGiverDef")));
    ASSERT_NE(nullptr, giver);
    SetId("medic", medic.id);
    EXPECT_TRUE(giver->IsEnabled());
    Run("BehaviorService:DisableHealing(medic)");
    EXPECT_FALSE(giver->IsEnabled());
    Run("BehaviorService:EnableHealing(medic + 65536)\nBehaviorService:EnableHealing(unit)");
    EXPECT_FALSE(giver->IsEnabled()) << "neither a stale id nor an entity without a giver reaches it";
    Run("BehaviorService:EnableHealing(medic)");
    EXPECT_TRUE(giver->IsEnabled());
    EXPECT_EQ(0u, Text("tostring(BehaviorService)").find("class Tarvik::BehaviorService:"));
}
} // namespace
