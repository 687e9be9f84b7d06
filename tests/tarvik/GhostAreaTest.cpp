// labels: unit
// The ghost-area behaviour read from a blueprint: its definition's keys, its
// start, its switching on and off by script and what switching off destroys.
#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"

#include "tarvik/gameplay/behaviour/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/GhostArea.h"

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

    Varn::Entity Spawn(const char* blueprint)
    {
        return m_world->CreateRootEntityFromBlueprint(Varn::HashString(blueprint), Varn::Math::Transform(),
                                                      0);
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
} // namespace
