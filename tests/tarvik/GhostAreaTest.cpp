// labels: unit
// The ghost-area behaviour read from a blueprint: its definition's keys, its
// start, its switching on and off by script and what switching off destroys.
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/gameplay/GameplayServices.h"

#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/GhostArea.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/PlayerControllerData.h"
#include "tarvik/gameplay/compound/SelectorCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"

#include "varn/cms/Router.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"

#include <cmath>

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
EntityBlueprint
{
	name "marked_zone"
	BehaviourComp
	{
		behaviour_defs
		{
			BehaviourDef "GhostAreaDef"
			{
				radius "20"
				circle_effect "ring_piece"
				grid_effect "grid_piece"
				grid_size "10"
				is_active "0"
			}
		}
	}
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

    // The positions of the area's marks, split into those at the ring's
    // height and the rest.
    void SplitMarks(const Tarvik::GhostArea& area, float ringHeight, std::vector<Varn::Math::Vector3<float>>& ring,
                    std::vector<Varn::Math::Vector3<float>>& grid) const
    {
        for (const uint32_t id : area.m_effects)
        {
            const Varn::Node* node = m_world->GetNode(Varn::Entity(id));
            ASSERT_NE(nullptr, node) << id;
            (node->GetDerivedPosition().z == ringHeight ? ring : grid).push_back(node->GetDerivedPosition());
        }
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

    inside->SetGhostLock(0.0f);
    area->DeactivateIfActive();
    area->Update(1.0f);
    EXPECT_EQ(0.0f, inside->GetGhostLockTime()) << "a switched-off area holds nobody";
}
TEST_F(GhostAreaTest, TheRingStepFollowsTheArcSizeWithinItsBounds)
{
    struct Case
    {
        float radius;
        float arcSize;
        float gridSize;
        size_t pieces;
    };
    // 10 * 180 / (50 * 3.14) = 11.465 degrees; radius 1 and 0 are held to
    // 180 degrees, a huge radius to 7.2. A grid size of 1e9 puts no grid
    // point inside; one the radius swamps lays no grid rather than no end.
    const Case cases[] = {{50.0f, 10.0f, 1e9f, 32},  {1.0f, 10.0f, 1e9f, 2},  {0.0f, 10.0f, 0.0f, 2},
                          {1e6f, 10.0f, 1e9f, 50},   {1e6f, 10.0f, 1e-3f, 50}, {1e30f, 0.0f, 1.0f, 50}};
    for (const Case& c : cases)
    {
        Tarvik::GhostArea* area = Area(Spawn("marked_zone", {5, 5, 0}));
        ASSERT_NE(nullptr, area);
        auto* definition = static_cast<Tarvik::GhostAreaDef*>(area->GetDefinition());
        definition->m_radius = c.radius;
        definition->m_circleArcSize = c.arcSize;
        definition->m_gridSize = c.gridSize;
        area->ActivateIfInactive();
        EXPECT_EQ(c.pieces, area->m_effects.size()) << "radius " << c.radius;
        area->DeactivateIfActive();
    }
}

TEST_F(GhostAreaTest, MarksLieOnTheRingAtTheShipsHeightAndOnTheGridInside)
{
    // The ships start 3 units up.
    Tarvik::SpaceshipCompound* ship = AddPilot("pilot", {500, 0, 0}, "plasma");
    ASSERT_NE(nullptr, ship);
    m_world->GetEntitiesState()->Add<Tarvik::SpaceshipDescComp>(Varn::Entity(ship->GetEntityId()))
        ->SetInitialPosition({-7, 8, 3});
    ASSERT_EQ(3.0f, m_world->GetMissionService()->GetSpaceshipSpawnPoint().z);

    const Varn::Math::Vector3<float> centre(40, 30, 4);
    Tarvik::GhostArea* area = Area(Spawn("marked_zone", centre));
    ASSERT_NE(nullptr, area);
    ASSERT_TRUE(area->m_effects.empty()) << "switched off by its definition";
    area->ActivateIfInactive();

    std::vector<Varn::Math::Vector3<float>> ring, grid;
    SplitMarks(*area, 3.0f, ring, grid);
    // A step of 28.66 degrees: 13 pieces, the first due east of the centre.
    ASSERT_EQ(13u, ring.size());
    EXPECT_NEAR(60.0f, ring[0].x, 1e-4f);
    EXPECT_NEAR(30.0f, ring[0].y, 1e-4f);
    const float step = 10.0f * 180.0f / (20.0f * 3.14f) * 3.1415927f / 180.0f;
    EXPECT_NEAR(40.0f + 20.0f * std::cos(step), ring[1].x, 1e-3f);
    EXPECT_NEAR(30.0f + 20.0f * std::sin(step), ring[1].y, 1e-3f);
    const Varn::Node* second = m_world->GetNode(Varn::Entity(area->m_effects[1]));
    EXPECT_NEAR(std::cos(step / 2), second->GetDerivedOrientation().w, 1e-4f) << "turned to face out";

    // Grid candidates -20, -10, 0, 10 each way; those 20 or more from the
    // centre are left out, so 3 x 3 remain, at the area's height plus 3.
    ASSERT_EQ(9u, grid.size());
    for (const auto& point : grid)
    {
        EXPECT_EQ(7.0f, point.z);
        const float dx = point.x - centre.x;
        const float dy = point.y - centre.y;
        EXPECT_TRUE(std::fabs(dx) <= 10.0f && std::fabs(dy) <= 10.0f) << dx << " " << dy;
    }

    // Switching on again adds a second set after the first; switching off
    // destroys both and keeps the ids.
    area->DeactivateIfActive();
    area->ActivateIfInactive();
    ASSERT_EQ(44u, area->m_effects.size());
    area->DeactivateIfActive();
    EXPECT_EQ(44u, area->m_effects.size());
    for (const uint32_t id : area->m_effects)
        EXPECT_FALSE(m_world->IsEntityAlive(Varn::Entity(id)));
}

TEST_F(GhostAreaTest, ScriptsSwitchTheAreaOfAnEntityOnAndOff)
{
    const Varn::Entity zone = Spawn("marked_zone");
    Tarvik::GhostArea* area = Area(zone);
    ASSERT_NE(nullptr, area);
    Tarvik::EntityService service(m_world.get());
    service.ActivateGhostArea(zone.id);
    EXPECT_TRUE(area->IsActive());
    const size_t marks = area->m_effects.size();
    service.ActivateGhostArea(zone.id);
    EXPECT_EQ(marks, area->m_effects.size()) << "an active area is not marked twice";
    service.DeactivateGhostArea(zone.id);
    EXPECT_FALSE(area->IsActive());
    service.ActivateGhostArea(Spawn("marker").id); // no area: nothing happens
}

TEST_F(GhostAreaTest, AShipWithItsThirdWeaponTurnsGhostEightAndTheSelectorHidesASecondLater)
{
    Varn::Cms::Router router;
    router.RegisterNode(m_world.get());
    Tarvik::SelectorCompound selector(nullptr);
    router.RegisterNode(&selector);
    selector.CreateTowerSelector();
    ASSERT_NE(0u, selector.GetFlags() & Tarvik::SelectorCompound::FLAG_GRID_VISIBLE);

    Tarvik::GhostArea* area = Area(Spawn("zone"));
    ASSERT_NE(nullptr, area);
    Tarvik::SpaceshipCompound* ship = AddPilot("pilot", {3, 4, 0}, "laser");
    ASSERT_NE(nullptr, ship);
    area->Update(0.05f);
    EXPECT_EQ(uint32_t(Tarvik::SHIP_STATE_GHOST3), ship->GetPendingStateId());
    EXPECT_EQ(8u, ship->GetPendingStateId());

    router.Update(0.9f);
    EXPECT_NE(0u, selector.GetFlags() & Tarvik::SelectorCompound::FLAG_GRID_VISIBLE) << "not yet";
    router.Update(0.2f);
    EXPECT_EQ(0u, selector.GetFlags() & Tarvik::SelectorCompound::FLAG_GRID_VISIBLE) << "hidden after 1 s";
    EXPECT_NE(0u, selector.GetFlags() & Tarvik::SelectorCompound::FLAG_VISIBLE);
    router.UnregisterNode(&selector);
}
} // namespace
