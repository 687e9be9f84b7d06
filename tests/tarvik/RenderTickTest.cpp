// labels: unit
// The local server's tick around the logic stage's render update: the GUI
// work that acts on the world (here the action menu's Move and a tower's
// sale, which spawn and destroy entities) never runs while the render-side
// systems read the world on the task pool; under the thread sanitizer any
// overlap of the two is a reported race.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "support/MapData.h"
#include "tarvik/BuildModeSupport.h"
#include "tarvik/app/GameLogicStage.h"
#include "tarvik/gameplay/tower/TowerScheduler.h"
#include "varn/graphics/DebugPrimitiveRenderer.h"
#include "varn/graphics/DynamicRenderableProxy.h"

#include <memory>
#include <vector>

namespace RenderTickTestLocal
{
using BuildModeSupport::Vec3;
using Tarvik::TowerSelectorCompound;

// The move's ghost and marker, with the boxes that give them bounds.
const char* const MOVE_BLUEPRINTS = R"(
EntityBlueprint
{
	name "tests/render_tick/ghost"
	LocalAabbComp
	{
		local_aabb
		{
			min
			{
				x "-1"
				y "-1"
				z "-1"
			}
			max
			{
				x "1"
				y "1"
				z "1"
			}
		}
	}
}
EntityBlueprint
{
	name "misc/tower_marker_move"
	LocalAabbComp
	{
		local_aabb
		{
			min
			{
				x "-1"
				y "-1"
				z "-1"
			}
			max
			{
				x "1"
				y "1"
				z "1"
			}
		}
	}
}
)";

class RenderTickTest : public BuildModeSupport::BuildWorld
{
protected:
    void SetUp() override
    {
        VarnTest::MapData::SetDataVersion("1");
        m_data.Write("maps/render_tick/game/render_tick.entities",
                     "Entity\n{\n\tPositionComp\n\t{\n\t}\n}\n");
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), MOVE_BLUEPRINTS));
        BuildModeSupport::BuildWorld::SetUp();
        m_db->GetTowerDef("tower_ranged")->m_onPlaceBlueprint = Varn::IdString("tests/render_tick/ghost");
        AddPilots(1);
        m_stage.reset(new Tarvik::GameLogicStage(Tarvik::MissionUrl("render_tick")));
        m_router->RegisterNode(m_stage.get());
        // The stage registers the towers' fence keeper itself.
        m_router->UnregisterNode(&m_towers->GetBuildingsInfoKeeper());
        m_stage->InitSystems(m_world.get(), nullptr, &m_maker.GetContacts(), {}, nullptr);
        // The debug-line canvas the local server hands the render update.
        const Varn::Entity canvas = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        m_canvas = Varn::CreateDefaultDynamicRenderableProxy(canvas, Proxies());
        ASSERT_NE(nullptr, m_canvas);
    }
    void TearDown() override
    {
        m_router->UnregisterNode(m_stage.get());
        m_stage.reset();
        BuildModeSupport::BuildWorld::TearDown();
    }

    VarnTest::HeadlessOgre m_ogre;
    VarnTest::MapData m_data{"render_tick"};
    std::unique_ptr<Tarvik::GameLogicStage> m_stage;
    Varn::DynamicRenderableProxy* m_canvas = nullptr;
};

TEST_F(RenderTickTest, TheActionMenusMoveAndSaleRunBeforeTheRenderUpdateReadsTheWorld)
{
    const uint32_t moved = TowerAt(10, 10, "towers/ranged");
    std::vector<uint32_t> sold;
    for (int32_t i = 0; i < 12; ++i)
        sold.push_back(TowerAt(2 * i, 20));
    ASSERT_TRUE(PointAt(10, 10));
    ASSERT_EQ(moved, Towers().GetSelectedTower());
    Menu().ShowForTower(moved);
    ASSERT_TRUE(Menu().IsShown());
    const float money = Pilot().GetMoney();

    // Each tick starts the move anew (a new ghost, range markers and mode
    // marker; the old ones destroyed) and sells one more tower, as the
    // menu's items do, while debug lines keep the canvas's bounds changing.
    for (size_t tick = 0; tick < sold.size(); ++tick)
    {
        Varn::DebugPrimitiveRenderer::GetInstance().AddLine(Vec3(0, 0, 0), Vec3(float(tick), 4, 4),
                                                            Varn::Math::Vector4<float>(1, 1, 1, 1), 0);
        m_stage->RenderTick(
            1.0f / 30.0f, m_canvas,
            [&]
            {
                Menu().StartMove();
                EXPECT_TRUE(Pilot().SellTower(sold[tick]));
            },
            [] {});
    }

    EXPECT_EQ(TowerSelectorCompound::MODE_MOVING, Towers().GetMode());
    EXPECT_NE(Varn::Entity::INVALID_ID, Towers().GetGhost());
    EXPECT_NE(Varn::Entity::INVALID_ID, Towers().GetModeMarker());
    EXPECT_NE(Varn::Entity::INVALID_ID, Towers().GetMaxRangeIndicator());
    for (uint32_t tower : sold)
        EXPECT_FALSE(Record(tower).GetScheduler()->IsEmpty()) << "the sale of " << tower << " is under way";
    EXPECT_GT(Pilot().GetMoney(), money);
}
} // namespace RenderTickTestLocal
