#pragma once
// Small levels for navigation graph generation, built as static boxes in the
// real physics scene: the world's collision groups by their level names, an
// entity manager for road components, and builders for the levels the
// generation tests share. Cells lie on the 4-unit lattice at 4k + 2; floors
// span whole lattice squares so that their edges fall between cells.
#include "PhysicsTestSupport.h"

#include "varn/base/MemoryStream.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/graph/Grid.h"

#include <cmath>

namespace NavLevel
{
using namespace PhysicsTest;

constexpr uint16_t CELL = 4;

class NavLevelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PhysicsPhysx::RegisterMaterial(UtfString("default"));
        physics = new Physics(nullptr);
        ASSERT_TRUE(physics->Init(Config(), nullptr, nullptr,
                                  Math::Aabb<float>(Vec3(0, 0, 0), Vec3(2000, 2000, 500))));
        Physics::CreateMaterials(physics);
        groups[Grid::GROUP_WORLD_BLOCKER] = Physics::GroupIdFromName(UtfString("world_blocker"));
        groups[Grid::GROUP_WORLD] = Physics::GroupIdFromName(UtfString("world"));
        groups[Grid::GROUP_ROAD] = Physics::GroupIdFromName(UtfString("road"));
        groups[Grid::GROUP_WATER] = Physics::GroupIdFromName(UtfString("water"));
        groups[Grid::GROUP_CHUNK_BUILDER] = Physics::GroupIdFromName(UtfString("chunk_builder"));
        manager = new EntityManager();
    }
    void TearDown() override
    {
        grid.DestroyGraph();
        physics = nullptr;
        manager = nullptr;
        PhysicsPhysx::UnloadMaterials();
    }

    // A static box of the group spanning [x0, x1] x [y0, y1] with its top at
    // z, depth units deep; returns its entity.
    uint32_t Slab(Grid::CollisionGroup group, float x0, float y0, float x1, float y1, float top,
                  float depth = 2.0f, uint32_t entity = 0)
    {
        if (entity == 0)
            entity = nextEntity++;
        PhysicsObject* object = physics->CreateObject(
            entity, MakeBox(x1 - x0, y1 - y0, depth), static_cast<uint8_t>(groups[group]),
            PhysicsObject::CREATE_STATIC, physics->GetDefaultMaterial(),
            Vec3((x0 + x1) * 0.5f, (y0 + y1) * 0.5f, top - depth * 0.5f), Quat(), Vec3(1, 1, 1), 0xFFFFFFFFu);
        EXPECT_NE(nullptr, object);
        return entity;
    }
    // A thin world slab centred on (x, y) at height z, tilted about the x
    // axis by the angle in degrees.
    void Ramp(float x, float y, float z, float size, float degrees)
    {
        const float half = degrees * 3.1415927f / 360.0f;
        PhysicsObject* object = physics->CreateObject(
            nextEntity++, MakeBox(size, size, 1.0f), static_cast<uint8_t>(groups[Grid::GROUP_WORLD]),
            PhysicsObject::CREATE_STATIC, physics->GetDefaultMaterial(), Vec3(x, y, z),
            Quat(std::cos(half), std::sin(half), 0, 0), Vec3(1, 1, 1), 0xFFFFFFFFu);
        EXPECT_NE(nullptr, object);
    }
    // An entity of the entities state whose node culler sets the multiplier;
    // a negative multiplier gives an entity without a node culler.
    uint32_t RoadEntity(float multiplier)
    {
        if (multiplier < 0.0f)
            return nextEntity++;
        Entity entity = manager->CreateEntity();
        // The query filters skip entity id 0.
        if (entity.id == 0)
            entity = manager->CreateEntity();
        NodeCullerComp* culler = manager->GetEntitiesState()->Add<NodeCullerComp>(entity);
        EXPECT_NE(nullptr, culler);
        if (culler != nullptr)
            culler->m_multiplayer = multiplier;
        return entity.id;
    }

    // ---- The shared levels ----
    // A world floor of 10 x 10 cells, top at 0.
    void FlatFloor() { Slab(Grid::GROUP_WORLD, 0, 0, 40, 40, 0); }
    // Two floors of 5 x 5 cells side by side along x, the second `rise` higher.
    void Step(float rise)
    {
        Slab(Grid::GROUP_WORLD, 0, 0, 20, 20, 0);
        Slab(Grid::GROUP_WORLD, 20, 0, 40, 20, rise, 2.0f + rise);
    }
    // A 10 x 10 floor split along y = 20 by a wall 8 high, and a one-cell
    // hole at (26, 6).
    void WallAndHole()
    {
        Slab(Grid::GROUP_WORLD, 0, 8, 40, 40, 0);
        Slab(Grid::GROUP_WORLD, 0, 0, 40, 4, 0);
        Slab(Grid::GROUP_WORLD, 0, 4, 24, 8, 0);
        Slab(Grid::GROUP_WORLD, 28, 4, 40, 8, 0);
        Slab(Grid::GROUP_WORLD, 0, 19.75f, 40, 20.25f, 8.0f, 8.0f);
    }
    // A world floor of 10 x 10 cells with a road strip two cells wide over
    // x in [16, 24], its entity carrying the multiplier.
    uint32_t RoadStrip(float multiplier, Grid::CollisionGroup ground = Grid::GROUP_WORLD)
    {
        Slab(ground, 0, 0, 40, 40, 0);
        const uint32_t road = RoadEntity(multiplier);
        Slab(Grid::GROUP_ROAD, 16, 0, 24, 40, 0.2f, 0.2f, road);
        return road;
    }
    // A ledge of 5 x 5 cells whose top lies `drop` above a 10 x 10 floor.
    void Ledge(float drop)
    {
        Slab(Grid::GROUP_WORLD, 0, 0, 40, 40, 0);
        Slab(Grid::GROUP_WORLD, 0, 0, 20, 20, drop, drop);
    }
    // A tower box standing on a floor; returns its entity.
    uint32_t Tower()
    {
        FlatFloor();
        return Slab(Grid::GROUP_WORLD_BLOCKER, 12, 12, 20, 20, 30, 30);
    }

    // The grid with an empty graph of the level's cell size, physics, groups
    // and entity manager, for running the generation steps one by one.
    void PrepareEmpty()
    {
        SparseGraph empty(false, static_cast<int16_t>(CELL));
        MemoryStream stream;
        ASSERT_TRUE(empty.Save(stream));
        stream.Seek(0, 0);
        ASSERT_TRUE(grid.LoadGraph(stream, physics.get(), groups, manager.get()));
    }
    // The node layer alone, ledge marking off.
    void Sample()
    {
        PrepareEmpty();
        grid.SampleSurface();
    }
    // The ten region growing passes over every node.
    void GrowAll()
    {
        GraphVector<int32_t> cells(GraphAllocator<int32_t>(Graph().GetAllocator()));
        for (int32_t i = 0; i < Graph().GetNodeCount(); ++i)
            cells.push_back(i);
        GraphVector<int32_t> out(GraphAllocator<int32_t>(Graph().GetAllocator()));
        for (int32_t side = 10; side >= 1; --side)
            grid.GrowRegions(side, cells, cells.size(), out);
    }

    // Generation as the level loader runs it.
    void Generate(bool ledgeMarking = false)
    {
        grid.GenerateGraph(CELL, physics.get(), groups, manager.get(), ledgeMarking);
    }

    // Counts over the graph.
    int32_t CountEdges() const
    {
        int32_t count = 0;
        for (int32_t i = 0; i < Graph().GetNodeCount(); ++i)
            count += static_cast<int32_t>(Graph().GetNodeEdges(i).size());
        return count;
    }
    int32_t CountRegions() const
    {
        int32_t count = 0;
        for (int32_t id = 0; id < Graph().GetRegionSlotCount(); ++id)
            count += Graph().GetRegion(id) != nullptr ? 1 : 0;
        return count;
    }
    int32_t CountFlagged(uint16_t bits) const
    {
        int32_t count = 0;
        for (int32_t i = 0; i < Graph().GetNodeCount(); ++i)
            count += (Graph().GetNode(i).m_flags & bits) == bits ? 1 : 0;
        return count;
    }
    // The node of the column at (x, y) nearest to height z, or null.
    const GraphNode* NodeAt(float x, float y, float z = 0.0f) const
    {
        const int32_t index = Graph().FindNearestNodeInColumn(
            static_cast<int32_t>(x - 2), static_cast<int32_t>(y - 2), 18.0f, Vec3(x, y, z));
        return index >= 0 ? &Graph().GetNode(index) : nullptr;
    }
    SparseGraph& Graph() const { return *grid.GetGraph(); }

    IntrusivePtr<Physics> physics;
    IntrusivePtr<EntityManager> manager;
    uint32_t groups[Grid::COLLISION_GROUP_COUNT] = {};
    uint32_t nextEntity = 1000;
    Grid grid;
};
} // namespace NavLevel
