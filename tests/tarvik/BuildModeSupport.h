#pragma once
// A game world for the build mode: the tower fixture's world with a 4-unit
// lattice of navigation nodes (at 4k + 2) over a ground slab, the basic tower
// "tower_ground_basic" (cost 100, a hologram with a mesh), a tower with a
// turret of range 60, the selector's marker, range and fence blueprints with
// meshes, and players whose controllers are in build mode with the HUD's
// action menus. A probe collects the build messages.
#include "engine/PhysicsTestSupport.h"
#include "tarvik/TowerTestSupport.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/HudManager.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/NavigationCostTypes.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SelectorCompound.h"
#include "tarvik/gameplay/compound/SpaceshipStateMachine.h"
#include "tarvik/gameplay/compound/TowerSelectorCompound.h"
#include "tarvik/gameplay/hud/HudActionMenu.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "tarvik/gameplay/tower/BuildingsInfoKeeper.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/component/PlayerControllerComp.h"
#include "varn/graph/Grid.h"
#include "varn/graph/SparseGraph.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"

#include <string>
#include <vector>

namespace BuildModeSupport
{
using Vec3 = Varn::Math::Vector3<float>;

const char* const BUILD_BLUEPRINTS = R"(
EntityBlueprint
{
	name "towers/basic"
	TowerComp
	{
	}
	NodeCullerComp
	{
		size "1"
		cost_type "tower"
		nav_mesh_cull_type "1"
	}
	RenderableDescComp
	{
		mesh "meshes/misc/cube.mesh"
	}
}
EntityBlueprint
{
	name "towers/ranged"
	TowerComp
	{
	}
	TurretComp
	{
		Turrets
		{
			Turret
			{
				name "head"
				aim_volume "CylindricalAimVolume"
				{
					range_min "0"
					range_max "15"
				}
			}
		}
	}
}
EntityBlueprint
{
	name "towers/basic_hologram"
	RenderableDescComp
	{
		mesh "meshes/misc/cube.mesh"
	}
}
EntityBlueprint
{
	name "misc/tower_marker_selector"
	RenderableDescComp
	{
		mesh "meshes/misc/cube.mesh"
	}
}
EntityBlueprint
{
	name "misc/tower_marker_cylinder"
	RenderableDescComp
	{
		mesh "meshes/misc/cube.mesh"
	}
}
EntityBlueprint
{
	name "misc/tower_marker_connect"
	RenderableDescComp
	{
		mesh "meshes/misc/cube.mesh"
	}
}
EntityBlueprint
{
	name "misc/laser_fence"
	RenderableDescComp
	{
		mesh "meshes/misc/cube.mesh"
	}
}
EntityBlueprint
{
	name "misc/laser_fence_connector_straight_ghost"
	RenderableDescComp
	{
		mesh "meshes/misc/cube.mesh"
	}
}
EntityBlueprint
{
	name "misc/laser_fence_connector_diagonal_ghost"
	RenderableDescComp
	{
		mesh "meshes/misc/cube.mesh"
	}
}
EntityBlueprint
{
	name "misc/range_max"
	RenderableDescComp
	{
		mesh "meshes/misc/cube.mesh"
	}
}
EntityBlueprint
{
	name "misc/range_min"
	RenderableDescComp
	{
		mesh "meshes/misc/cube.mesh"
	}
}
)";

// Collects the build messages as words.
class BuildProbe : public Varn::Cms::Node
{
public:
    BuildProbe()
    {
        RegisterHandler(
            Varn::GetTypeId<Tarvik::TowerBuildMsg>(), [this](Varn::Cms::Message& m)
            { Add("TowerBuild " + std::to_string(static_cast<Tarvik::TowerBuildMsg&>(m).m_towerId)); });
        RegisterHandler(
            Varn::GetTypeId<Tarvik::TowerBuildNoMoneyMsg>(), [this](Varn::Cms::Message& m)
            { Add("NoMoney " + std::to_string(static_cast<Tarvik::TowerBuildNoMoneyMsg&>(m).m_playerId)); });
    }
    std::string Take()
    {
        std::string taken;
        taken.swap(m_text);
        return taken;
    }

private:
    void Add(const std::string& word) { m_text += (m_text.empty() ? "" : ", ") + word; }
    std::string m_text;
};

class BuildWorld : public TowerTest::TowerFixture
{
protected:
    static constexpr int32_t SIDE = 30;

    void SetUp() override
    {
        ASSERT_TRUE(VarnTest::LoadBlueprintText(*m_maker.GetBlueprints(), BUILD_BLUEPRINTS));
        TowerTest::TowerFixture::SetUp();
        Tarvik::RegisterNavigationCostTypes();
        // The fixture's towers are upgrades here: the basic tower is the
        // only definition without an upgrade cost.
        for (const char* name : {"tower_a", "tower_b", "tower_nowhere"})
            m_db->GetTowerDef(name)->m_upgradeCost = 50;
        Def("tower_ground_basic", "towers/basic", 100, 0);
        Def("tower_ranged", "towers/ranged", 200, 100);
        m_db->GetTowerDef("tower_ranged")->m_maxRangeBlueprint = Varn::IdString("misc/range_max");
        m_db->GetTowerDef("tower_ranged")->m_minRangeBlueprint = Varn::IdString("misc/range_min");
        m_db->Finalise();
        Varn::SparseGraph lattice(false, 4);
        for (int32_t j = 0; j < SIDE; ++j)
            for (int32_t i = 0; i < SIDE; ++i)
                lattice.AddNode(Varn::GraphNode(j * SIDE + i, Vec3(At(i), At(j), 0.0f), 1, 1.0f));
        Varn::MemoryStream stream;
        ASSERT_TRUE(lattice.Save(stream));
        stream.Seek(0, 0);
        const uint32_t groups[Varn::Grid::COLLISION_GROUP_COUNT] = {};
        ASSERT_TRUE(m_world->GetGrid()->LoadGraph(stream, nullptr, groups, nullptr));
        Varn::Physics& physics = *m_world->GetPhysics();
        ASSERT_NE(nullptr, physics.CreateObject(70000, PhysicsTest::MakeBox(200, 200, 2),
                                                Varn::Physics::GroupIdFromName(Varn::UtfString("world")),
                                                Varn::PhysicsObject::CREATE_STATIC,
                                                physics.GetDefaultMaterial(), Vec3(60, 60, -1),
                                                Varn::Math::Quaternion<float>(), Vec3(1, 1, 1), 0xFFFFFFFFu));
        m_router->RegisterNode(m_world.get());
        m_router->RegisterNode(&m_build);
        Tarvik::SetLogicTime(0.0f);
    }
    void TearDown() override
    {
        m_pilots.clear();
        for (const Varn::IntrusivePtr<Tarvik::Player>& player : m_world->GetPlayers())
            if (Tarvik::PlayerControllerCompound* controller = player->GetGameController())
                controller->SetModeForState(0);
        // What the selectors posted on leaving holds tower definitions: it is
        // delivered while the database still has them.
        m_router->Update(0.0f);
        m_router->UnregisterNode(&m_build);
        m_router->UnregisterNode(m_world.get());
        m_world->GetGrid()->DestroyGraph();
        TowerTest::TowerFixture::TearDown();
    }

    static constexpr float At(int32_t k) { return static_cast<float>(4 * k + 2); }

    void Def(const char* name, const char* blueprint, int32_t build, int32_t upgrade)
    {
        AddDef(name, blueprint);
        Tarvik::TowerDef* def = m_db->GetTowerDef(name);
        def->m_buildCost = build;
        def->m_upgradeCost = upgrade;
        def->m_onPlaceBlueprint = Varn::IdString("towers/basic_hologram");
    }

    // Players in build mode (no ship), then the HUD with their menus.
    void AddPilots(int32_t count, bool keyboard = true)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            Varn::User user;
            user.id = Varn::UtfString(("pilot" + std::to_string(i)).c_str());
            user.name = user.id;
            user.controllers.push_back(keyboard ? Varn::ControllerId::Keyboard()
                                                : Varn::ControllerId::Pad(0, 0));
            Tarvik::Player* player = m_world->CreatePlayer(Tarvik::PlayerInfo(user, i == 0));
            Tarvik::PlayerControllerCompound* controller = player->GetGameController();
            controller->BindEntity(Varn::Entity());
            controller->SetMoney(1000.0f);
            m_pilots.push_back(controller);
        }
        Tarvik::HudManager* hud = m_world->GetHudManager();
        hud->SetWorld(m_world.get());
        hud->Init(nullptr, nullptr);
        for (Tarvik::PlayerControllerCompound* controller : m_pilots)
            controller->SetModeForState(Tarvik::SHIP_STATE_GHOST1);
    }
    Tarvik::PlayerControllerCompound& Pilot(size_t index = 0) { return *m_pilots.at(index); }
    Tarvik::SelectorCompound& Selector(size_t index = 0) { return *Pilot(index).GetSelector(); }
    Tarvik::TowerSelectorCompound& Towers(size_t index = 0) { return *Selector(index).GetTowerSelector(); }

    Varn::SparseGraph& Graph() { return *m_world->GetGrid()->GetGraph(); }
    Varn::GraphNode& NodeAt(int32_t i, int32_t j) { return Graph().FindNodeAt(Vec3(At(i), At(j), 0.0f)); }
    // A ready tower of the definition's blueprint standing on the node.
    uint32_t TowerAt(int32_t i, int32_t j, const char* blueprint = "towers/basic")
    {
        const uint32_t tower = MakeTower(Vec3(At(i), At(j), 0.0f), blueprint);
        Record(tower).SetState(Tarvik::TOWER_STATE_READY);
        Graph().SetNodeObstacle(NodeAt(i, j).m_index, Tarvik::NavigationCostTypeBit("tower"), tower);
        return tower;
    }
    // The cursor on the node, evaluated as the build cursor does.
    bool PointAt(int32_t i, int32_t j, size_t pilot = 0)
    {
        const Vec3 point(At(i), At(j), 0.0f);
        const bool selected = Selector(pilot).TrySelectNode(Graph().FindNodeAt(point), point, point, -1);
        Selector(pilot).UpdateSelectedTower();
        return selected;
    }
    bool Valid(size_t pilot = 0)
    {
        return (Selector(pilot).GetFlags() & Tarvik::SelectorCompound::FLAG_VALID) != 0;
    }

    Varn::GraphicsProxyManager& Proxies() { return *m_world->GetGraphicsProxyManager(); }
    std::string Material(uint32_t entity)
    {
        const Varn::RenderableProxy* proxy = Proxies().GetRenderableProxy(Varn::Entity(entity));
        if (proxy == nullptr)
            return "<no proxy>";
        const char* name = Varn::IdString::GetString(
            proxy->GetMaterialParam(Varn::RenderableProxy::MATERIAL_PARAM).GetValue());
        return name != nullptr ? name : "<unnamed>";
    }
    Tarvik::HudActionMenu& Menu(size_t pilot = 0)
    {
        return static_cast<Tarvik::HudActionMenu&>(
            *Pilot(pilot).GetHudElement(Tarvik::HudActionMenu::ELEMENT_ID));
    }
    std::string Messages()
    {
        m_router->Update(0.0f);
        return m_build.Take();
    }

    BuildProbe m_build;
    std::vector<Tarvik::PlayerControllerCompound*> m_pilots;
};
} // namespace BuildModeSupport
