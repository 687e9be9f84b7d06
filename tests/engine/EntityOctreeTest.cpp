// Entity bounds (local and world boxes in four-lane segments) and the entity
// octree (lane migration, shape queries, filters, batches).
#include <gtest/gtest.h>

#include "EntityCoreTestSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "varn/entity/BoundsManager.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/LocalAabbComp.h"
#include "varn/entity/component/RenderableDescComp.h"
#include "varn/graphics/Mesh.h"
#include "varn/resource/ResourceLoadWorker.h"

using namespace Varn;
using EntityCoreTest::IdsOf;
using Box = Math::Aabb<float>;
using Vec3 = Math::Vector3<float>;

namespace
{
const float HALF_SQRT2 = std::sqrt(0.5f);

Math::Plane<float> MakePlane(float x, float y, float z, float d)
{
    Math::Plane<float> plane;
    const float length = std::sqrt(x * x + y * y + z * z);
    plane.normal = Vec3(x / length, y / length, z / length);
    plane.d = d / length;
    return plane;
}

// Inside: -limit <= x, y, z <= limit.
Math::Frustum<float> CubeFrustum(float limit)
{
    Math::Frustum<float> frustum;
    frustum.planes[0] = MakePlane(1, 0, 0, limit);
    frustum.planes[1] = MakePlane(-1, 0, 0, limit);
    frustum.planes[2] = MakePlane(0, 1, 0, limit);
    frustum.planes[3] = MakePlane(0, -1, 0, limit);
    frustum.planes[4] = MakePlane(0, 0, 1, limit);
    frustum.planes[5] = MakePlane(0, 0, -1, limit);
    return frustum;
}

Math::Sphere<float> MakeSphere(float r, const Vec3& centre)
{
    Math::Sphere<float> sphere;
    sphere.r = r;
    sphere.center = centre;
    return sphere;
}

class EntityOctreeTest : public testing::Test
{
protected:
    EntityOctreeTest()
        : m_bounds(new BoundsManager(&m_nodes)),
          m_octree(new EntityOctree(m_bounds->GetBoundsMemMgr(0), 3, Box(Vec3(0, 0, 0), Vec3(100, 50, 100))))
    {
    }
    ~EntityOctreeTest() override
    {
        m_octree = nullptr;
        m_bounds = nullptr;
    }

    BoundsMemMgr& Bounds() { return *m_bounds->GetBoundsMemMgr(0); }

    // An entity on its own node at position, with a local box of half-extents half.
    Entity Place(const Vec3& position, const Vec3& half)
    {
        const Entity e = Entity::Make(m_next++, 0);
        Node* node = m_nodes.GetRootNode()->CreateChild(false);
        node->SetPosition(position);
        node->AttachEntity(e);
        Bounds().GetOrCreateBounds(e).SetLocalAabb(Box(Vec3(0, 0, 0), half));
        return e;
    }

    void Frame()
    {
        m_nodes.Update();
        m_bounds->Update();
        m_octree->Update();
    }

    // (level, index) of the octree node whose segment holds the entity.
    std::pair<int, int> Where(Entity e)
    {
        const BoundsHandle handle = Bounds().GetBounds(e);
        const auto& levels = m_octree->GetLevels();
        for (size_t level = 0; level < levels.size(); ++level)
        {
            for (size_t i = 0; i < levels[level].size(); ++i)
            {
                if (levels[level][i].segment == handle.segment)
                    return {int(level), int(i)};
            }
        }
        return {-1, -1};
    }

    NodeManager m_nodes{nullptr};
    IntrusivePtr<BoundsManager> m_bounds;
    IntrusivePtr<EntityOctree> m_octree;
    uint32_t m_next = 0;
};

TEST_F(EntityOctreeTest, WorldBoxesFollowTheNodes)
{
    const Entity e = Entity::Make(40, 0);
    // Before the entity has a node its box follows the null node: world = local.
    const BoundsHandle handle = Bounds().GetOrCreateBounds(e);
    EXPECT_EQ(handle.slot, Bounds().GetOrCreateBounds(e).slot) << "one lane per entity";
    EXPECT_EQ(1u, Bounds().GetFirstSegment()->GetLaneCount());
    handle.SetLocalAabb(Box(Vec3(0, 0, 0), Vec3(1, 2, 3)));
    m_bounds->Update();
    Box world;
    handle.GetWorldAabb(world);
    EXPECT_EQ(Vec3(1, 2, 3), world.halfExtent);

    // Rotated 90 degrees about y and scaled by 2: half-extents (6, 4, 2).
    Node* node = m_nodes.GetRootNode()->CreateChild(false);
    node->SetTransform(Math::Transform{Math::Quaternion<float>(HALF_SQRT2, 0, HALF_SQRT2, 0), Vec3(10, 0, 0),
                                       Vec3(2, 2, 2)});
    node->AttachEntity(e);
    m_nodes.Update();
    m_bounds->Update(1);
    Bounds().GetBounds(e).GetWorldAabb(world);
    EXPECT_NEAR(6.0f, world.halfExtent.x, 1e-4f);
    EXPECT_NEAR(4.0f, world.halfExtent.y, 1e-4f);
    EXPECT_NEAR(2.0f, world.halfExtent.z, 1e-4f);
    EXPECT_NEAR(10.0f, world.center.x, 1e-4f);

    // Detached, the lane goes back to the null node.
    node->DetachEntity(e);
    m_bounds->Update();
    Bounds().GetBounds(e).GetWorldAabb(world);
    EXPECT_EQ(Vec3(0, 0, 0), world.center);
    EXPECT_EQ(Vec3(1, 2, 3), world.halfExtent);
}

// Completes a load for the meshes it knows, leaves the others half done.
class MeshTestLoader : public ResourceLoader
{
public:
    void Load(IntrusivePtr<Resource> resource) override
    {
        if (resource->GetName() != UtfString("meshes/broken.mesh"))
            resource->CompleteStep(ResourceState::Loading, ResourceState::Loaded);
    }
};

TEST_F(EntityOctreeTest, MeshesGiveLocalBoxes)
{
    RegisterEntityTypes();
    IntrusivePtr<ResourceLoadWorker> worker(new ResourceLoadWorker(1));
    // The manager owns its loader.
    MeshManager::CreateInstance(worker)->SetLoader(new MeshTestLoader());
    MeshManager::GetInstance()->CreateMesh("meshes/crate.mesh")->SetBounds(Vec3(-1, 0, -2), Vec3(3, 4, 2));
    MeshManager::GetInstance()->CreateMesh("meshes/broken.mesh");

    EntitiesState state;
    const Entity plain = Entity::Make(1, 0), explicitBox = Entity::Make(2, 0), broken = Entity::Make(3, 0),
                 unnamed = Entity::Make(4, 0);
    state.Add<RenderableDescComp>(plain)->m_mesh = IdString("meshes/crate.mesh");
    state.Add<RenderableDescComp>(explicitBox)->m_mesh = IdString("meshes/crate.mesh");
    state.Add<LocalAabbComp>(explicitBox);
    state.Add<RenderableDescComp>(broken)->m_mesh = IdString("meshes/broken.mesh");
    state.Add<RenderableDescComp>(unnamed);
    m_bounds->CreateBoundsForAllEntities(state);

    Box local;
    ASSERT_FALSE(Bounds().GetBounds(plain).IsNull());
    Bounds().GetBounds(plain).GetLocalAabb(local);
    EXPECT_EQ(Vec3(1, 2, 0), local.center);
    EXPECT_EQ(Vec3(2, 2, 2), local.halfExtent);
    EXPECT_TRUE(Bounds().GetBounds(explicitBox).IsNull()) << "the explicit box gives the bounds";
    EXPECT_TRUE(Bounds().GetBounds(broken).IsNull()) << "not loaded";
    EXPECT_TRUE(Bounds().GetBounds(unnamed).IsNull()) << "no mesh";

    // The explicit box moves into the store and leaves the components.
    state.Get<LocalAabbComp>(explicitBox)->m_localAabb = Box(Vec3(0, 0, 0), Vec3(5, 5, 5));
    m_bounds->ApplyComponent(state, explicitBox);
    EXPECT_EQ(nullptr, state.Get<LocalAabbComp>(explicitBox));
    Bounds().GetBounds(explicitBox).GetLocalAabb(local);
    EXPECT_EQ(Vec3(5, 5, 5), local.halfExtent);
    EntitiesState stored;
    m_bounds->StoreComponents(stored, 0);
    ASSERT_NE(nullptr, stored.Get<LocalAabbComp>(plain));
    EXPECT_EQ(Vec3(2, 2, 2), stored.Get<LocalAabbComp>(plain)->m_localAabb.halfExtent);

    MeshManager::DestroyInstance();
    worker = nullptr;
}

TEST_F(EntityOctreeTest, LanesStayDenseAndSegmentsGrow)
{
    BoundsSegmentMemMgr* segment = Bounds().GetFirstSegment();
    std::vector<Entity> entities;
    for (int i = 0; i < 65; ++i)
    {
        entities.push_back(Place(Vec3(float(i), 0, 0), Vec3(1, 1, 1)));
        if (i == 63)
        {
            EXPECT_EQ(16u, segment->GetCapacity());
        }
    }
    EXPECT_EQ(24u, segment->GetCapacity());
    Box local;
    Bounds().GetBounds(entities[3]).GetLocalAabb(local);
    EXPECT_EQ(Vec3(1, 1, 1), local.halfExtent);

    // Freeing the last lane moves nothing; any other takes the last one.
    EXPECT_TRUE(Bounds().RemoveBounds(entities[64]));
    EXPECT_EQ(63u, Bounds().GetBounds(entities[63]).slot);
    EXPECT_TRUE(Bounds().RemoveBounds(entities[5]));
    EXPECT_EQ(5u, Bounds().GetBounds(entities[63]).slot);
    EXPECT_EQ(63u, segment->GetLaneCount());
    EXPECT_FALSE(Bounds().RemoveBounds(entities[5]));
    EXPECT_TRUE(Bounds().GetBounds(entities[5]).IsNull());

    // Parallel and single-task updates agree.
    Frame();
    std::vector<Box> single;
    for (int i = 0; i < 64; ++i)
    {
        if (i == 5)
            continue;
        Box world;
        Bounds().GetBounds(entities[i]).GetWorldAabb(world);
        single.push_back(world);
        Bounds().GetBounds(entities[i]).SetLocalAabb(Box(Vec3(0, 0, 0), Vec3(2, 2, 2)));
    }
    m_bounds->Update(1);
    for (int i = 0; i < 64; ++i)
    {
        if (i != 5)
            Bounds().GetBounds(entities[i]).SetLocalAabb(Box(Vec3(0, 0, 0), Vec3(1, 1, 1)));
    }
    // As many boxes as this are updated on the calling thread: none here.
    m_bounds->Update(8, 0);
    for (int i = 0, k = 0; i < 64; ++i)
    {
        if (i == 5)
            continue;
        Box world;
        Bounds().GetBounds(entities[i]).GetWorldAabb(world);
        EXPECT_EQ(single[k].center, world.center) << i;
        EXPECT_EQ(single[k].halfExtent, world.halfExtent) << i;
        ++k;
    }
}

TEST_F(EntityOctreeTest, LanesMigrateToTheDeepestNodeThatHoldsThem)
{
    const Entity deep = Place(Vec3(-75, -37.5f, -75), Vec3(1, 1, 1));
    const Entity straddling = Place(Vec3(0, 10, 10), Vec3(1, 1, 1));
    // Zero thickness on x = 0: children 0 and 3 both hold it; the first wins.
    const Entity onFace = Place(Vec3(0, -10, -10), Vec3(0, 1, 1));
    const Entity outside = Place(Vec3(500, 0, 0), Vec3(1, 1, 1));
    EXPECT_EQ(std::make_pair(0, 0), Where(deep)) << "new lanes start in the root";

    Frame();
    EXPECT_EQ(std::make_pair(2, 0), Where(deep));
    EXPECT_EQ(std::make_pair(0, 0), Where(straddling));
    EXPECT_EQ(std::make_pair(2, 6), Where(onFace));
    EXPECT_EQ(std::make_pair(0, 0), Where(outside));

    // Climbs to the root and sinks into the opposite branch in one update.
    m_nodes.GetNode(deep)->SetPosition(Vec3(75, 37.5f, 75));
    Frame();
    EXPECT_EQ(std::make_pair(2, 6 * 8 + 6), Where(deep));
    Vector<Entity> found;
    m_octree->QueryAabb(found, Box(Vec3(75, 37.5f, 75), Vec3(0.5f, 0.5f, 0.5f)));
    EXPECT_EQ(std::vector<uint32_t>{deep.GetId()}, IdsOf(found));
}

TEST_F(EntityOctreeTest, ShapeBoundaries)
{
    const Entity e = Place(Vec3(10, 10, 10), Vec3(1, 1, 1));
    const Entity outside = Place(Vec3(500, 0, 0), Vec3(1, 1, 1));
    Frame();
    const std::vector<uint32_t> hit{e.GetId()};
    const std::vector<uint32_t> none;
    const struct
    {
        const char* what;
        Math::Sphere<float> sphere;
        std::vector<uint32_t> expected;
    } spheres[] = {
        {"touching the surface", MakeSphere(3.0f, Vec3(10, 10, 14)), none},
        {"just inside", MakeSphere(3.01f, Vec3(10, 10, 14)), hit},
        {"centre inside the box", MakeSphere(0.1f, Vec3(10.5f, 10, 10)), hit},
    };
    for (const auto& c : spheres)
    {
        Vector<Entity> found;
        m_octree->QuerySphere(found, c.sphere);
        EXPECT_EQ(c.expected, IdsOf(found)) << c.what;
    }

    Vector<Entity> found;
    m_octree->QueryAabb(found, Box(Vec3(10, 10, 13), Vec3(1, 1, 2)));
    EXPECT_EQ(hit, IdsOf(found)) << "touching box";
    found.clear();
    m_octree->QueryAabb(found, Box(Vec3(10, 10, 13), Vec3(1, 1, 1.99f)));
    EXPECT_EQ(none, IdsOf(found)) << "box short of it";

    found.clear();
    m_octree->QueryFrustum(found, CubeFrustum(9));
    EXPECT_EQ(hit, IdsOf(found)) << "frustum touching the box";
    found.clear();
    m_octree->QueryFrustum(found, CubeFrustum(8.9f));
    EXPECT_EQ(none, IdsOf(found)) << "frustum short of it";

    // The wedge x + y <= 18.5, x <= y - 1.5: the box lies outside it, but
    // crosses each plane, so the box test cannot tell.
    Math::Frustum<float> wedge = CubeFrustum(1000);
    wedge.planes[0] = MakePlane(-1, -1, 0, 18.5f);
    wedge.planes[1] = MakePlane(-1, 1, 0, -1.5f);
    found.clear();
    m_octree->QueryFrustum(found, wedge);
    EXPECT_EQ(hit, IdsOf(found)) << "corner of the frustum";

    // Outside the world box: found by the shapes that meet it.
    found.clear();
    m_octree->QuerySphere(found, MakeSphere(5, Vec3(500, 0, 0)));
    EXPECT_EQ(std::vector<uint32_t>{outside.GetId()}, IdsOf(found));
    found.clear();
    m_octree->QueryAabb(found, Box(Vec3(300, 0, 0), Vec3(5, 5, 5)));
    EXPECT_EQ(none, IdsOf(found));
}

TEST_F(EntityOctreeTest, BatchesMatchSingleQueries)
{
    std::mt19937 random(133);
    std::uniform_real_distribution<float> x(-95, 95), y(-45, 45), half(0.1f, 8.0f);
    for (int i = 0; i < 500; ++i)
        Place(Vec3(x(random), y(random), x(random)), Vec3(half(random), half(random), half(random)));
    Frame();

    // 40 spheres: a group of 32 and one of 8 per node, each as if alone.
    EntityQueryBatch<Math::Sphere<float>> spheres;
    for (int i = 0; i < 40; ++i)
        spheres.shapes.push_back(MakeSphere(half(random) * 3, Vec3(x(random), y(random), x(random))));
    spheres.results.resize(40);
    m_octree->QuerySpheres(spheres);
    size_t total = 0;
    for (int i = 0; i < 40; ++i)
    {
        Vector<Entity> single;
        m_octree->QuerySphere(single, spheres.shapes[i]);
        ASSERT_EQ(IdsOf(single), IdsOf(spheres.results[i])) << i;
        total += single.size();
        // Against a linear scan of every box.
        size_t scanned = 0;
        for (uint32_t id = 0; id < m_next; ++id)
        {
            Box world;
            Bounds().GetBounds(Entity::Make(id, 0)).GetWorldAabb(world);
            float d2 = 0;
            for (int a = 0; a < 3; ++a)
            {
                const float p =
                    std::min(std::max(spheres.shapes[i].center[a], world.center[a] - world.halfExtent[a]),
                             world.center[a] + world.halfExtent[a]);
                d2 += (p - spheres.shapes[i].center[a]) * (p - spheres.shapes[i].center[a]);
            }
            scanned += d2 < spheres.shapes[i].r * spheres.shapes[i].r ? 1 : 0;
        }
        EXPECT_EQ(scanned, single.size()) << i;
    }
    EXPECT_GT(total, 40u);

    // Frustum batches too; a batch with fewer result vectors stops there.
    EntityQueryBatch<Math::Frustum<float>> frustums;
    frustums.shapes.push_back(CubeFrustum(20));
    frustums.shapes.push_back(CubeFrustum(40));
    frustums.results.resize(1);
    m_octree->QueryFrustums(frustums);
    Vector<Entity> single;
    m_octree->QueryFrustum(single, CubeFrustum(20));
    EXPECT_EQ(IdsOf(single), IdsOf(frustums.results[0]));
}

// Counts its own calls in a member; the log behind the pointer sees them all.
struct CountingFilter
{
    std::shared_ptr<std::vector<std::pair<uint32_t, int>>> log;
    int count = 0;
    uint32_t rejected = Entity::INVALID_ID;

    QueryFilterResult operator()(Entity e, const SoABounds& view, uint8_t lane)
    {
        EXPECT_EQ(e, view.entities[lane]);
        log->push_back({e.GetId(), count++});
        return e.GetId() == rejected ? QueryFilterResult::REJECT : QueryFilterResult::ACCEPT;
    }
};

TEST_F(EntityOctreeTest, FiltersAreCopiedPerVisit)
{
    const Entity rootA = Place(Vec3(0, 1, 1), Vec3(1, 1, 1));
    const Entity rootB = Place(Vec3(1, 0, 1), Vec3(1, 1, 1));
    const Entity child0 = Place(Vec3(-50, -25, -50), Vec3(1, 1, 1));
    const Entity child6 = Place(Vec3(50, 25, 50), Vec3(1, 1, 1));
    Frame();
    ASSERT_EQ(std::make_pair(1, 0), Where(child0));
    ASSERT_EQ(std::make_pair(1, 6), Where(child6));

    CountingFilter filter;
    filter.log = std::make_shared<std::vector<std::pair<uint32_t, int>>>();
    filter.rejected = rootB.GetId();
    Vector<Entity> found;
    m_octree->QueryAabb(found, Box(Vec3(0, 0, 0), Vec3(100, 50, 100)), EntityQueryFilter(filter));
    EXPECT_EQ((std::vector<uint32_t>{rootA.GetId(), child0.GetId(), child6.GetId()}), IdsOf(found));
    // Both child visits start from the root visit's count of 2.
    const std::vector<std::pair<uint32_t, int>> expected{
        {rootA.GetId(), 0}, {rootB.GetId(), 1}, {child0.GetId(), 2}, {child6.GetId(), 2}};
    EXPECT_EQ(expected, *filter.log);
    EXPECT_EQ(0, filter.count) << "the caller's filter is copied";

    // An empty filter lets everything through.
    found.clear();
    m_octree->QueryAabb(found, Box(Vec3(0, 0, 0), Vec3(100, 50, 100)), EntityQueryFilter());
    EXPECT_EQ(4u, found.size());
}
} // namespace
