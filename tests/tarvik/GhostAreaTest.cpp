// labels: unit
// The ghost-area behaviour read from a blueprint: its definition's keys, its
// start, its switching on and off by script and what switching off destroys.
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"

#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/behaviour/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/GhostArea.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/PlayerControllerData.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"

namespace
{
const char* const GHOST_AREA_BLUEPRINTS = R"(
EntityBlueprint
{
	name "zone"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "GhostAreaDef"
			{
				radius "25"
				grid_size "4"
			}
		}
	}
}
EntityBlueprint
{
	name "dormant_zone"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "GhostAreaDef"
			{
				is_active "0"
			}
		}
	}
}
EntityBlueprint
{
	name "marker"
}
)";

class GhostAreaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), GHOST_AREA_BLUEPRINTS));
        m_world = m_maker.Make();
    }

    Varn::Entity Spawn(const char* blueprint, const Varn::Math::Vector3<float>& at = {0, 0, 0})
    {
        Varn::Math::Transform transform;
        transform.position = at;
        return m_world->CreateRootEntityFromBlueprint(Varn::HashString(blueprint), transform, 0);
    }

    // A player flying a ship at the place, with the weapon selected.
    Tarvik::SpaceshipCompound* AddPilot(const char* id, const Varn::Math::Vector3<float>& at,
                                        const char* weapon)
    {
        Varn::User user;
        user.id = id;
        user.name = id;
        Tarvik::Player* player =
            m_world->CreatePlayer(Tarvik::PlayerInfo(user, m_world->GetPlayerCount() == 0));
        Tarvik::PlayerControllerCompound* controller = player->GetGameController();
        controller->BindEntity(Varn::Entity());
        Tarvik::PlayerControllerData* data = controller->GetPlayerControllerData();
        EXPECT_NE(nullptr, data);
        if (data != nullptr)
            data->spaceship_weapon = Varn::IdString(weapon);
        controller->SetSpaceshipCompound(Varn::IntrusivePtr<Tarvik::SpaceshipCompound>(
            new Tarvik::SpaceshipCompound(m_world.get(), Spawn("marker", at).id, false)));
        return controller->GetSpaceshipCompound();
    }

    Tarvik::GhostArea* Area(Varn::Entity entity) const
    {
        return static_cast<Tarvik::GhostArea*>(
            m_world->GetBehaviourManager()->FindBehaviour(entity.id, Varn::HashString("GhostAreaDef")));
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
};

TEST_F(GhostAreaTest, TheAreaStartsAsItsDefinitionSaysAndSwitchingItOffDestroysWhatItMade)
{
    const Varn::Entity zone = Spawn("zone");
    Tarvik::GhostArea* area = Area(zone);
    ASSERT_NE(nullptr, area);
    const auto* definition = static_cast<const Tarvik::GhostAreaDef*>(area->GetDefinition());
    EXPECT_EQ(25.0f, definition->m_radius);
    EXPECT_EQ(4.0f, definition->m_gridSize);
    EXPECT_EQ(10.0f, definition->m_circleArcSize);
    EXPECT_TRUE(area->IsActive());
    area->Update(0.2f); // no player: nothing to switch

    Tarvik::GhostArea* dormant = Area(Spawn("dormant_zone"));
    ASSERT_NE(nullptr, dormant);
    EXPECT_FALSE(dormant->IsActive());
    dormant->DeactivateIfActive();
    dormant->ActivateIfInactive();
    EXPECT_TRUE(dormant->IsActive());

    const Varn::Entity marker = Spawn("marker");
    area->m_effects.push_back(marker.id);
    area->DeactivateIfActive();
    EXPECT_FALSE(area->IsActive());
    EXPECT_FALSE(m_world->IsEntityAlive(marker));
}

TEST_F(GhostAreaTest, EveryTwentiethOfASecondTheShipsStrictlyInsideTurnGhostsAndStayLocked)
{
    Tarvik::GhostArea* area = Area(Spawn("zone", {100, 0, 0}));
    ASSERT_NE(nullptr, area);
    Tarvik::SpaceshipCompound* inside = AddPilot("inside", {110, 10, 5}, "laser");
    Tarvik::SpaceshipCompound* edge = AddPilot("edge", {125, 0, 0}, "plasma");
    ASSERT_NE(nullptr, inside);
    ASSERT_NE(nullptr, edge);
    ASSERT_FALSE(Tarvik::SpaceshipCompound::IsGhostState(inside->GetCurrentStateId()));

    area->Update(0.03f);
    EXPECT_EQ(0u, inside->GetPendingStateId()) << "not a full interval yet";
    EXPECT_EQ(0.0f, inside->GetGhostLockTime());
    area->Update(0.03f);
    EXPECT_EQ(uint32_t(Tarvik::SHIP_STATE_GHOST3), inside->GetPendingStateId()) << "the laser's ghost state";
    EXPECT_FLOAT_EQ(Tarvik::GhostArea::GHOST_LOCK_TIME, inside->GetGhostLockTime());
    EXPECT_EQ(0u, edge->GetPendingStateId()) << "on the radius is outside";
    EXPECT_EQ(0.0f, edge->GetGhostLockTime());

    inside->SetGhostLockTime(0.0f);
    area->DeactivateIfActive();
    area->Update(1.0f);
    EXPECT_EQ(0.0f, inside->GetGhostLockTime()) << "a switched-off area holds nobody";
}
} // namespace
