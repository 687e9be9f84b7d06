// labels: unit
// The build grid around a player's tower selector, on a flat lattice of
// nodes 4 apart: golden 19 x 19 maps of the quads drawn around a tower with
// a hole beside it and around a laser fence between two towers, the walls
// over height steps, when the cells are recomputed, and how selectors are
// bound to the players' ships (first tick draws nothing, two players never
// share one, a ship made again takes a free one, a third player is refused).
#include <gtest/gtest.h>

#include "tarvik/GameWorldSupport.h"
#include "tarvik/GridLattice.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/core/PlayerInfo.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/NavigationCostTypes.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SpaceshipStateMachine.h"
#include "tarvik/gameplay/system/GridRenderableSystem.h"
#include "varn/base/Errors.h"
#include "varn/base/win32/DeveloperBox.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/PlayerControllerComp.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graph/Grid.h"
#include "varn/graph/SparseGraph.h"
#include "varn/graphics/DynamicGeometryTarget.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"

#include <OgreHardwareVertexBuffer.h>

#include <cstring>
#include <string>
#include <vector>

namespace GridSelectorTestLocal
{
using Vec3 = Varn::Math::Vector3<float>;
using Tarvik::GridRenderable;
using Tarvik::GridSelector;

constexpr int32_t SIDE = 40;
constexpr int32_t CELL = 4;
// Column k of the lattice stands at 4k + 2.
constexpr float At(int32_t k)
{
    return static_cast<float>(CELL * k + 2);
}

// A dynamic renderable that records what the grid writes into it.
class RecordingGridProxy : public Varn::RenderableProxy, public Varn::DynamicGeometryTarget
{
public:
    RecordingGridProxy()
        : Varn::RenderableProxy(nullptr, TYPE_DYNAMIC), vertices(GridRenderable::MAX_VERTICES),
          indices(GridRenderable::MAX_INDICES)
    {
    }
    void Sync() override {}
    uint64_t GetVertexCount() const override { return GridRenderable::MAX_VERTICES; }
    uint64_t GetIndexCount() const override { return GridRenderable::MAX_INDICES; }
    Ogre::HardwareIndexBuffer::IndexType GetIndexType() const override
    {
        return Ogre::HardwareIndexBuffer::IT_16BIT;
    }
    const Ogre::VertexDeclaration& GetVertexDeclaration() const override { return declaration; }
    void Clear() override { regions.clear(); }
    bool GetWriteBuffers(void*& v, void*& i) override
    {
        v = vertices.data();
        i = indices.data();
        ++writes;
        return true;
    }
    void Unlock() override {}
    void AddRegion(const Varn::DynamicRenderableRegion& region) override { regions.push_back(region); }

    // The quads of the region: (vertex index of their first corner).
    std::vector<GridRenderable::Vertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<Varn::DynamicRenderableRegion> regions;
    Ogre::VertexDeclaration declaration;
    int writes = 0;
};

class GridWorld : public testing::Test
{
protected:
    void SetUp() override
    {
        m_world = m_maker.Make();
        m_lattice.Load(*m_world, [this](int32_t i, int32_t j) { return Height(i, j); });
    }
    void TearDown() override
    {
        m_system = nullptr;
        m_selector = nullptr;
        m_world->GetGrid()->DestroyGraph();
    }

    // Heights by lattice column; a NaN leaves the node out.
    virtual float Height(int32_t /*i*/, int32_t /*j*/) const { return 0.0f; }

    Varn::SparseGraph& Graph() { return *m_world->GetGrid()->GetGraph(); }
    int32_t NodeAt(int32_t i, int32_t j) { return m_lattice.NodeAt(*m_world, i, j); }

    // An entity of the game type standing on the lattice node, with the
    // cost mask on the node.
    uint32_t Stand(const char* type, int32_t i, int32_t j, uint32_t costMask)
    {
        return m_lattice.Stand(*m_world, type, i, j, costMask);
    }

    GridSelector& MakeSelector()
    {
        m_proxy = std::make_unique<RecordingGridProxy>();
        m_selector = new GridSelector(m_world.get(),
                                      new GridRenderable(m_world.get(), CELL, m_proxy.get(), m_proxy.get()));
        return *m_selector;
    }

    // The quad types drawn for the cells of the window, top row (+y) first:
    // the digit of the cell's quad, '.' where nothing lies flat on the cell.
    std::string Map(const GridSelector& selector) const
    {
        const Vec3 corner = selector.GetCells()[0][0].position;
        std::vector<std::string> rows(Tarvik::GRID_SIDE, std::string(Tarvik::GRID_SIDE, '.'));
        for (const Varn::DynamicRenderableRegion& region : m_proxy->regions)
        {
            for (uint64_t v = region.vertexStart; v < region.vertexStart + region.vertexCount; v += 4)
            {
                const GridRenderable::Vertex& first = m_proxy->vertices[v];
                const GridRenderable::Vertex& last = m_proxy->vertices[v + 3];
                if (first.type == GridRenderable::QUAD_WALL)
                    continue;
                const int32_t e = static_cast<int32_t>((first.x + last.x) / 2.0f - corner.x) / CELL;
                const int32_t g = static_cast<int32_t>((first.y + last.y) / 2.0f - corner.y) / CELL;
                rows[static_cast<size_t>(Tarvik::GRID_SIDE - 1 - g)][static_cast<size_t>(e)] =
                    static_cast<char>('0' + static_cast<int>(first.type));
            }
        }
        std::string out;
        for (const std::string& row : rows)
            out += row + "\n";
        return out;
    }

    std::vector<GridRenderable::Vertex> Walls() const
    {
        std::vector<GridRenderable::Vertex> walls;
        const Varn::DynamicRenderableRegion& second = m_proxy->regions.at(1);
        for (uint64_t v = second.vertexStart; v < second.vertexStart + second.vertexCount; ++v)
        {
            if (m_proxy->vertices[v].type == GridRenderable::QUAD_WALL)
                walls.push_back(m_proxy->vertices[v]);
        }
        return walls;
    }

    VarnTest::GameWorld m_maker;
    VarnTest::GridLattice m_lattice{SIDE, CELL};
    Varn::IntrusivePtr<Tarvik::World> m_world;
    std::unique_ptr<RecordingGridProxy> m_proxy;
    Varn::IntrusivePtr<GridSelector> m_selector;
    Varn::IntrusivePtr<Tarvik::GridRenderableSystem> m_system;
};

std::vector<std::string> g_checks;
int32_t RecordCheck(int32_t, const char* message, const char*, const char*, int32_t)
{
    g_checks.push_back(message != nullptr ? message : "");
    return Varn::DeveloperBox::ANSWER_CONTINUE;
}

// The window is centred on lattice column 20 (x = y = 82): cells e, g lie
// on columns 11 + e, 11 + g.
const Vec3 CENTRE(At(20), At(20), 0.0f);

class GridHoleWorld : public GridWorld
{
protected:
    // Two by two columns without nodes at window cells (2..3, 2..3).
    float Height(int32_t i, int32_t j) const override
    {
        return (i == 13 || i == 14) && (j == 13 || j == 14) ? NAN : 0.0f;
    }
};

TEST_F(GridHoleWorld, GoldenMapAroundATowerWithAHoleBeside)
{
    Stand("tower", 20, 20, Tarvik::NavigationCostTypeBit("tower"));
    GridSelector& selector = MakeSelector();
    selector.SnapTo(CENTRE);
    selector.GetRenderable()->Build(selector.GetSnappedOrigin(), selector.GetCells());
    // The tower and its eight neighbours are taken; the cells beside the
    // hole are edges, and so are its diagonal corners (second edge test).
    EXPECT_EQ("1111111111111111111\n"
              "1111111111111111111\n"
              "1111111111111111111\n"
              "1111111111111111111\n"
              "1111111111111111111\n"
              "1111111111111111111\n"
              "1111111111111111111\n"
              "1111111111111111111\n"
              "1111111133311111111\n"
              "1111111133311111111\n"
              "1111111133311111111\n"
              "1111111111111111111\n"
              "1111111111111111111\n"
              "1111111111111111111\n"
              "1555511111111111111\n"
              "15..511111111111111\n"
              "15..511111111111111\n"
              "1555511111111111111\n"
              "1111111111111111111\n",
              Map(selector));
    EXPECT_EQ(Tarvik::GRID_CELL_HAS_NODE | Tarvik::GRID_CELL_EVALUATED | Tarvik::GRID_CELL_TOWER,
              selector.GetCells()[9][9].flags);
    EXPECT_EQ(NodeAt(20, 20), selector.GetOriginNode());

    // Two batches of the one material; indices in the quad pattern.
    ASSERT_EQ(2u, m_proxy->regions.size());
    const Varn::DynamicRenderableRegion& first = m_proxy->regions[0];
    EXPECT_EQ(0u, first.vertexStart);
    EXPECT_EQ((19u * 19u - 4u) * 4u, first.vertexCount);
    EXPECT_EQ(first.vertexCount / 4 * 6, first.indexCount);
    EXPECT_EQ(first.vertexCount, m_proxy->regions[1].vertexStart);
    EXPECT_EQ(Varn::IdString("selector/grid").GetValue(), first.materialId);
    EXPECT_EQ(4u, first.operationType);
    const std::vector<uint16_t> pattern(m_proxy->indices.begin() + 6, m_proxy->indices.begin() + 12);
    EXPECT_EQ((std::vector<uint16_t>{4, 5, 6, 6, 5, 7}), pattern);
    // Corner order (x - h, y - h), (x + h, y - h), (x - h, y + h), (x + h, y + h).
    const GridRenderable::Vertex& v0 = m_proxy->vertices[0];
    const GridRenderable::Vertex& v3 = m_proxy->vertices[3];
    EXPECT_EQ(At(11) - 2.0f, v0.x);
    EXPECT_EQ(At(11) - 2.0f, v0.y);
    EXPECT_EQ(At(11) + 2.0f, v3.x);
    EXPECT_EQ(At(11) + 2.0f, v3.y);
}

TEST_F(GridWorld, GoldenMapAroundALaserFenceBetweenTwoTowers)
{
    const uint32_t fenceCost = Tarvik::NavigationCostTypeBit("laser_fence");
    Stand("tower", 16, 20, Tarvik::NavigationCostTypeBit("tower"));
    Stand("tower", 24, 20, Tarvik::NavigationCostTypeBit("tower"));
    for (int32_t i = 17; i < 24; ++i)
        Stand("laser_fence", i, 20, fenceCost);
    // A crate nobody may build over, above the fence: its cell is taken by
    // nothing the grid knows (evaluated, neither free nor blocked), its four
    // neighbours are edges, and so are its diagonals (second edge test).
    Stand("destructible", 20, 24, Tarvik::NavigationCostTypeBit("prop_small"));
    GridSelector& selector = MakeSelector();
    selector.SnapTo(CENTRE);
    selector.GetRenderable()->Build(selector.GetSnappedOrigin(), selector.GetCells());
    EXPECT_EQ("1111111111111111111\n"
              "1111111111111111111\n"
              "1111111111111111111\n"
              "1111111111111111111\n"
              "1111111155511111111\n"
              "1111111152511111111\n"
              "1111111155511111111\n"
              "1111111111111111111\n"
              "1111333111113331111\n"
              "1111333111113331111\n"
              "1111333111113331111\n"
              "1111111111111111111\n"
              "1111111111111111111\n"
              "1111111111111111111\n"
              "1111111111111111111\n"
              "1111111111111111111\n"
              "1111111111111111111\n"
              "1111111111111111111\n"
              "1111111111111111111\n",
              Map(selector));
}

class GridStepWorld : public GridWorld
{
protected:
    // A plateau 8 high over columns 20..21, a tower-high pillar 20 high at
    // column 25, and a plateau at the window's left border (column 11).
    float Height(int32_t i, int32_t j) const override
    {
        if (j == 20 && (i == 20 || i == 21))
            return 8.0f;
        if (j == 20 && i == 25)
            return 20.0f;
        if (j == 20 && i == 11)
            return 8.0f;
        return 0.0f;
    }
};

TEST_F(GridStepWorld, WallsFillHeightStepsOfInnerCellsUpToTheOrigin)
{
    GridSelector& selector = MakeSelector();
    selector.SnapTo(CENTRE);
    selector.GetRenderable()->Build(selector.GetSnappedOrigin(), selector.GetCells());
    // The origin snaps to 10 above the height band of z = 0.
    EXPECT_EQ(10.0f, selector.GetSnappedOrigin().z);
    const Tarvik::GridCells& cells = selector.GetCells();
    // West of the plateau: a wall of 8 on the +x side; the pillar above the
    // origin is not evaluated, its neighbours' walls stop at the origin.
    EXPECT_EQ(8.0f, cells[8][9].wallHeights[1]);
    EXPECT_EQ(0.0f, cells[9][9].wallHeights[1]) << "no step between the two plateau cells";
    EXPECT_EQ(10.0f, cells[13][9].wallHeights[1]);
    EXPECT_EQ(10.0f, cells[15][9].wallHeights[3]);
    EXPECT_EQ(Tarvik::GRID_CELL_HAS_NODE, cells[14][9].flags);
    // Border cells get no walls: column 12 (e = 1) does, column 11 (e = 0) none.
    EXPECT_EQ(8.0f, cells[1][9].wallHeights[3]);
    EXPECT_EQ(0.0f, cells[0][9].wallHeights[1]);
    EXPECT_EQ(0.0f, cells[0][10].wallHeights[2]) << "the border cell above the plateau";

    // Wall quads: a step of 8 in two stacks of 4 (the cell size), one of 10
    // in three; seven walls face the plateaus (six around the inner one,
    // one beside the border one), four the pillar; steps down draw none.
    const std::vector<GridRenderable::Vertex> walls = Walls();
    EXPECT_EQ((7u * 2u + 4u * 3u) * 4u, walls.size());
    // The first wall quad: cell (1, 9)'s -x side, from y - h to y + h, 0 to 4.
    ASSERT_FALSE(walls.empty());
    EXPECT_EQ(At(12) - 2.0f, walls[0].x);
    EXPECT_EQ(At(20) - 2.0f, walls[0].y);
    EXPECT_EQ(0.0f, walls[0].z);
    EXPECT_EQ(4.0f, walls[2].z);
    EXPECT_EQ(At(20) + 2.0f, walls[1].y);
    // The second batch is drawn from its own first vertex: its indices count
    // from there.
    const Varn::DynamicRenderableRegion& second = m_proxy->regions.at(1);
    const std::vector<uint16_t> secondPattern(
        m_proxy->indices.begin() + static_cast<std::ptrdiff_t>(second.indexStart),
        m_proxy->indices.begin() + static_cast<std::ptrdiff_t>(second.indexStart) + 12);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}), secondPattern);
    // The pillar draws no flat quad of its own.
    EXPECT_EQ('.', Map(selector)[static_cast<size_t>(9 * 20 + 14)]);
}

TEST_F(GridWorld, CellsAreRecomputedOnlyWhenTheSnappedOriginMoves)
{
    GridSelector& selector = MakeSelector();
    EXPECT_EQ(0u, selector.GetRebuildCount());
    selector.SnapTo(Vec3(82.0f, 82.0f, 1.0f));
    selector.SnapTo(Vec3(82.0f, 82.0f, 3.5f));
    EXPECT_EQ(1u, selector.GetRebuildCount()) << "same height band, same place";
    selector.SnapTo(Vec3(82.0f, 82.0f, 4.5f));
    EXPECT_EQ(2u, selector.GetRebuildCount()) << "the next height band";
    EXPECT_EQ(14.0f, selector.GetSnappedOrigin().z);
    selector.SnapTo(Vec3(83.0f, 82.0f, 4.5f));
    EXPECT_EQ(3u, selector.GetRebuildCount());
    selector.ResetOrigin();
    selector.SnapTo(Vec3(83.0f, 82.0f, 4.5f));
    EXPECT_EQ(4u, selector.GetRebuildCount());
}

// ---- The system with players ----

class GridPlayersWorld : public GridWorld
{
protected:
    struct Pilot
    {
        Tarvik::Player* player;
        Tarvik::PlayerControllerCompound* controller;
    };

    void MakeSystem()
    {
        m_system = new Tarvik::GridRenderableSystem(
            m_world->GetEntitiesState().get(), m_world.get(),
            [this](Tarvik::World* world, int32_t cellSize)
            {
                m_proxies.push_back(std::make_unique<RecordingGridProxy>());
                return Varn::IntrusivePtr<GridRenderable>(
                    new GridRenderable(world, cellSize, m_proxies.back().get(), m_proxies.back().get()));
            });
    }

    Pilot AddPilot(const char* id, bool building)
    {
        Varn::User user;
        user.id = id;
        user.name = id;
        Tarvik::Player* player =
            m_world->CreatePlayer(Tarvik::PlayerInfo(user, m_world->GetPlayerCount() == 0));
        Tarvik::PlayerControllerCompound* controller = player->GetGameController();
        controller->BindEntity(Varn::Entity());
        GiveShip(controller);
        if (building)
        {
            controller->SetModeForState(Tarvik::SHIP_GHOST_MASK);
            controller->GetSelector()->SetCell(CENTRE);
        }
        return Pilot{player, controller};
    }
    void GiveShip(Tarvik::PlayerControllerCompound* controller)
    {
        controller->GetPlayerControllerComp()->m_controlledEnt =
            m_world->CreateRootNodeEntity(Varn::Math::Transform());
    }
    uint32_t Ship(const Pilot& pilot) const { return pilot.controller->GetControlledEntity().id; }

    void Destroyed(uint32_t entity)
    {
        Varn::EventManager& events = *m_world->GetEventManager();
        std::memcpy(events.BeginWrite(0, 4), &entity, 4);
        events.EndWrite(0);
        m_system->ProcessEvents(events);
        events.Clear(0);
    }
    void Tick()
    {
        m_system->Update(0.033f, 0.033f, 0);
        m_system->Update(0.033f, 0.033f, 1);
    }

    std::vector<std::unique_ptr<RecordingGridProxy>> m_proxies;
};

TEST_F(GridPlayersWorld, PlayersAreBoundOnFirstSightAndDrawFromTheNextTick)
{
    MakeSystem();
    const Pilot first = AddPilot("first", true);
    const Pilot second = AddPilot("second", true);
    Tick();
    ASSERT_EQ(2u, m_system->GetBindings().size());
    for (const auto& proxy : m_proxies)
    {
        ASSERT_EQ(2u, proxy->regions.size());
        EXPECT_EQ(0u, proxy->regions[0].vertexCount + proxy->regions[1].vertexCount)
            << "the first tick only binds";
    }
    EXPECT_EQ(-1, first.controller->GetSelector()->GetTowerSelector()->GetOriginNode());

    // The second tick snaps and draws; the tower selector hears of the
    // origin's node in the tick after.
    Tick();
    EXPECT_EQ(361u * 4u, m_proxies[0]->regions[0].vertexCount);
    EXPECT_EQ(-1, first.controller->GetSelector()->GetTowerSelector()->GetOriginNode());
    Tick();
    GridSelector* a = m_system->GetGridSelector(Ship(first));
    GridSelector* b = m_system->GetGridSelector(Ship(second));
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_NE(a, b);
    EXPECT_EQ(3, m_proxies[1]->writes);
    EXPECT_TRUE(m_proxies[0]->IsVisible());
    // The tower selector learns the node under the origin; the shader
    // learns the origin and the centre cell's height.
    EXPECT_EQ(NodeAt(20, 20), first.controller->GetSelector()->GetTowerSelector()->GetOriginNode());
    uint32_t count = 0;
    const float* constant =
        m_proxies[0]->GetCustomParams().Find(0xFF, Varn::IdString("cSelectorPosition").GetValue(), count);
    ASSERT_NE(nullptr, constant);
    ASSERT_EQ(4u, count);
    EXPECT_EQ(CENTRE.x, constant[0]);
    EXPECT_EQ(10.0f, constant[2]);
    EXPECT_EQ(0.0f, constant[3]);

    // Without the grid flag the grid hides; without a tower selector too.
    first.controller->GetSelector()->SetFlags(0);
    Tick();
    EXPECT_FALSE(m_proxies[0]->IsVisible());
    EXPECT_TRUE(m_proxies[1]->IsVisible());
}

TEST_F(GridPlayersWorld, ARemadeShipTakesASelectorNoOtherShipHolds)
{
    MakeSystem();
    const Pilot first = AddPilot("first", true);
    const Pilot second = AddPilot("second", true);
    Tick();
    Tick();
    GridSelector* secondSelector = m_system->GetGridSelector(Ship(second));
    ASSERT_NE(nullptr, secondSelector);

    // The first ship is shot down and made again under a new id.
    Destroyed(Ship(first));
    ASSERT_EQ(1u, m_system->GetBindings().size());
    GiveShip(first.controller);
    Tick();
    Tick();
    GridSelector* remade = m_system->GetGridSelector(Ship(first));
    ASSERT_NE(nullptr, remade);
    EXPECT_NE(secondSelector, remade) << "two players never share a grid";
    EXPECT_EQ(secondSelector, m_system->GetGridSelector(Ship(second)));
    // An id never bound is skipped by the destruction events.
    Destroyed(12345u);
    EXPECT_EQ(2u, m_system->GetBindings().size());
}

TEST_F(GridPlayersWorld, AThirdPlayerFailsTheCheckAndTheResetMessageUnsetsOrigins)
{
    MakeSystem();
    AddPilot("first", true);
    AddPilot("second", true);
    const Pilot third = AddPilot("third", true);
    g_checks.clear();
    const Varn::DeveloperBox::TestHook previous = Varn::DeveloperBox::SetTestHook(&RecordCheck);
    const bool dialog = Varn::show_crash_dialog;
    Varn::show_crash_dialog = true;
    Tick();
    EXPECT_EQ(nullptr, m_system->GetGridSelector(Ship(third)));
    EXPECT_FALSE(g_checks.empty());
    for (const std::string& check : g_checks)
        EXPECT_NE(std::string::npos, check.find("m_gridRenderableCache.size() > cacheIdx"));
    EXPECT_EQ(2u, m_system->GetBindings().size()) << "the first two keep theirs";

    // The first two draw all the same (the third keeps failing the check).
    Tick();
    GridSelector* selector = m_system->GetBindings()[0].second;
    EXPECT_EQ(10.0f, selector->GetSnappedOrigin().z);
    Tarvik::ResetGridSelectorSnappedOriginMsg reset;
    m_system->HandleMessage(reset);
    EXPECT_EQ(GridSelector::UNSET_ORIGIN, selector->GetSnappedOrigin().z);
    Varn::show_crash_dialog = dialog;
    Varn::DeveloperBox::SetTestHook(previous);
}
} // namespace GridSelectorTestLocal
