// Debug shapes and their renderer: the vertex and index rules of each shape,
// lifetimes counted in frames, and what reaches the dynamic renderable's
// buffers and regions, capacity and index width included.
#include <gtest/gtest.h>

#include <OgreHardwareVertexBuffer.h>

#include <cmath>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "varn/IdString.h"
#include "varn/graphics/DebugPrimitiveRenderer.h"
#include "varn/graphics/DynamicGeometryTarget.h"

using namespace Varn;

namespace
{
using Vec3 = Math::Vector3<float>;
using Vec4 = Math::Vector4<float>;
using Quat = Math::Quaternion<float>;

const Vec4 RED(1, 0, 0, 1);
const Vec4 GREEN(0, 1, 0, 1);
const Quat IDENTITY(1, 0, 0, 0);

// A target over plain memory with the default debug layout: position,
// normal and colour as four floats each.
class MemoryTarget : public DynamicGeometryTarget
{
public:
    MemoryTarget(uint64_t vertices, uint64_t indices,
                 Ogre::HardwareIndexBuffer::IndexType type = Ogre::HardwareIndexBuffer::IT_16BIT)
        : m_vertexCount(vertices), m_indexCount(indices), m_type(type)
    {
        m_declaration.addElement(0, 0, Ogre::VET_FLOAT4, Ogre::VES_POSITION);
        m_declaration.addElement(0, 16, Ogre::VET_FLOAT4, Ogre::VES_NORMAL);
        m_declaration.addElement(0, 32, Ogre::VET_FLOAT4, Ogre::VES_DIFFUSE);
        m_vertices.assign(vertices * 12, -7.0f);
        m_indices.assign(indices * (type == Ogre::HardwareIndexBuffer::IT_32BIT ? 4 : 2), 0);
    }

    uint64_t GetVertexCount() const override { return m_vertexCount; }
    uint64_t GetIndexCount() const override { return m_indexCount; }
    Ogre::HardwareIndexBuffer::IndexType GetIndexType() const override { return m_type; }
    const Ogre::VertexDeclaration& GetVertexDeclaration() const override { return m_declaration; }
    void Clear() override
    {
        ++clears;
        regions.clear();
    }
    bool GetWriteBuffers(void*& vertices, void*& indices) override
    {
        vertices = m_vertices.data();
        indices = m_indices.data();
        return true;
    }
    void Unlock() override { ++unlocks; }
    void AddRegion(const DynamicRenderableRegion& region) override { regions.push_back(region); }

    const float* Vertex(uint64_t i) const { return &m_vertices[i * 12]; }
    uint32_t Index(uint64_t i) const
    {
        if (m_type == Ogre::HardwareIndexBuffer::IT_32BIT)
            return reinterpret_cast<const uint32_t*>(m_indices.data())[i];
        return reinterpret_cast<const uint16_t*>(m_indices.data())[i];
    }

    int clears = 0;
    int unlocks = 0;
    std::vector<DynamicRenderableRegion> regions;

private:
    uint64_t m_vertexCount;
    uint64_t m_indexCount;
    Ogre::HardwareIndexBuffer::IndexType m_type;
    Ogre::VertexDeclaration m_declaration;
    std::vector<float> m_vertices;
    std::vector<unsigned char> m_indices;
};

DebugGeometry Build(const Primitive& primitive)
{
    DebugGeometry geometry;
    AppendPrimitiveGeometry(primitive, geometry);
    return geometry;
}

Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

CylinderParams UnitCylinder()
{
    return CylinderParams{Vec3(0, 0, 1), Vec3(0, 0, 0), 1.0f, 2.0f};
}

struct RegionShape
{
    uint32_t operationType;
    uint64_t vertexStart, indexStart, vertexCount, indexCount;
};

void ExpectDebugRegion(const DynamicRenderableRegion& region, const RegionShape& shape)
{
    EXPECT_EQ(region.operationType, shape.operationType);
    EXPECT_EQ(region.vertexStart, shape.vertexStart);
    EXPECT_EQ(region.indexStart, shape.indexStart);
    EXPECT_EQ(region.vertexCount, shape.vertexCount);
    EXPECT_EQ(region.indexCount, shape.indexCount);
    EXPECT_EQ(region.materialId, IdString("debug/no_depth_write").GetValue());
}

class ReservedKind : public Primitive
{
public:
    ReservedKind() : Primitive(4) {}
};
} // namespace

TEST(DebugPrimitiveShapes, VertexAndIndexCountsPerKind)
{
    struct Case
    {
        const char* name;
        SharedPtr<Primitive> primitive;
        size_t triangleVertices, triangleIndices, lineVertices, lineIndices;
    } cases[] = {
        {"line", MakeShared<LinePrimitive>(Vec3(0, 0, 0), Vec3(1, 0, 0), RED), 0, 0, 2, 2},
        {"box", MakeShared<BoxPrimitive>(Vec3(0, 0, 0), IDENTITY, Vec3(1, 1, 1), RED, GREEN), 8, 36, 8, 24},
        {"sphere", MakeShared<SpherePrimitive>(Vec3(0, 0, 0), 1.0f, RED, GREEN), 441, 2520, 0, 0},
        {"cylinder", MakeShared<CylinderPrimitive>(UnitCylinder(), RED, GREEN), 42, 240, 42, 118},
        {"reserved kind", MakeShared<ReservedKind>(), 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const DebugGeometry g = Build(*c.primitive);
        EXPECT_EQ(g.triangleVertices.size(), c.triangleVertices);
        EXPECT_EQ(g.triangleIndices.size(), c.triangleIndices);
        EXPECT_EQ(g.lineVertices.size(), c.lineVertices);
        EXPECT_EQ(g.lineIndices.size(), c.lineIndices);
        for (uint32_t index : g.triangleIndices)
            EXPECT_LT(index, g.triangleVertices.size());
        for (uint32_t index : g.lineIndices)
            EXPECT_LT(index, g.lineVertices.size());
    }
}

TEST(DebugPrimitiveShapes, BoxCornersNormalsFacesAndEdges)
{
    const BoxPrimitive box(Vec3(0, 0, 0), IDENTITY, Vec3(2, 4, 6), RED, GREEN);
    const DebugGeometry g = Build(box);
    std::set<std::vector<float>> corners;
    for (size_t i = 0; i < 8; ++i)
    {
        const DebugVertex& v = g.triangleVertices[i];
        EXPECT_FLOAT_EQ(std::fabs(v.position.x), 1.0f);
        EXPECT_FLOAT_EQ(std::fabs(v.position.y), 2.0f);
        EXPECT_FLOAT_EQ(std::fabs(v.position.z), 3.0f);
        const float length = v.position.Length();
        EXPECT_NEAR(v.normal.x, v.position.x / length, 1e-6f);
        EXPECT_NEAR(v.normal.y, v.position.y / length, 1e-6f);
        EXPECT_NEAR(v.normal.z, v.position.z / length, 1e-6f);
        EXPECT_EQ(v.color, RED);
        EXPECT_EQ(g.lineVertices[i].position, v.position);
        EXPECT_EQ(g.lineVertices[i].color, GREEN);
        corners.insert({v.position.x, v.position.y, v.position.z});
    }
    EXPECT_EQ(corners.size(), 8u);
    // Every triangle faces away from the centre.
    for (size_t t = 0; t < g.triangleIndices.size(); t += 3)
    {
        const Vec3& a = g.triangleVertices[g.triangleIndices[t]].position;
        const Vec3& b = g.triangleVertices[g.triangleIndices[t + 1]].position;
        const Vec3& c = g.triangleVertices[g.triangleIndices[t + 2]].position;
        EXPECT_GT(Cross(b - a, c - a).Dot(a + b + c), 0.0f) << "triangle " << t / 3;
    }
    // The lines are the twelve edges: distinct pairs that differ on one axis.
    std::set<std::pair<uint32_t, uint32_t>> edges;
    for (size_t l = 0; l < g.lineIndices.size(); l += 2)
    {
        const Vec3 d =
            g.lineVertices[g.lineIndices[l]].position - g.lineVertices[g.lineIndices[l + 1]].position;
        EXPECT_EQ((d.x != 0) + (d.y != 0) + (d.z != 0), 1);
        edges.insert(std::minmax(g.lineIndices[l], g.lineIndices[l + 1]));
    }
    EXPECT_EQ(edges.size(), 12u);
}

TEST(DebugPrimitiveShapes, RotatedBoxTurnsItsCorners)
{
    // A quarter turn about z takes the box's x edge onto y.
    const float h = std::sqrt(0.5f);
    const DebugGeometry g = Build(BoxPrimitive(Vec3(10, 0, 0), Quat(h, 0, 0, h), Vec3(2, 4, 6), RED, GREEN));
    for (const DebugVertex& v : g.triangleVertices)
    {
        EXPECT_NEAR(std::fabs(v.position.x - 10.0f), 2.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(v.position.y), 1.0f, 1e-5f);
    }
}

TEST(DebugPrimitiveShapes, CylinderAfterBoxUsesItsOwnLineVertices)
{
    DebugGeometry g;
    AppendPrimitiveGeometry(BoxPrimitive(Vec3(0, 0, 0), IDENTITY, Vec3(1, 1, 1), RED, GREEN), g);
    AppendPrimitiveGeometry(CylinderPrimitive(UnitCylinder(), RED, GREEN), g);
    ASSERT_EQ(g.lineIndices.size(), 24u + 118u);
    for (size_t i = 24; i < g.lineIndices.size(); ++i)
        EXPECT_GE(g.lineIndices[i], 8u);
    for (size_t i = 36; i < g.triangleIndices.size(); ++i)
        EXPECT_GE(g.triangleIndices[i], 8u);
    // Bottom and top rims lie on the cylinder at heights 0 and 2.
    for (size_t k = 0; k < 42; ++k)
    {
        const DebugVertex& v = g.lineVertices[8 + k];
        EXPECT_NEAR(std::hypot(v.position.x, v.position.y), 1.0f, 1e-5f);
        EXPECT_NEAR(v.position.z, (k % 2 == 0) ? 0.0f : 2.0f, 1e-5f);
        EXPECT_NEAR(v.normal.z, 0.0f, 1e-6f);
    }
    // Step 20 comes back onto step 0.
    EXPECT_NEAR(g.lineVertices[8 + 40].position.x, g.lineVertices[8].position.x, 1e-5f);
    EXPECT_NEAR(g.lineVertices[8 + 40].position.y, g.lineVertices[8].position.y, 1e-5f);
}

TEST(DebugPrimitiveShapes, CylinderAlongXFallsBackToTheYAxis)
{
    const DebugGeometry g =
        Build(CylinderPrimitive(CylinderParams{Vec3(1, 0, 0), Vec3(0, 0, 0), 2.0f, 1.0f}, RED, GREEN));
    for (const DebugVertex& v : g.triangleVertices)
        EXPECT_NEAR(std::hypot(v.position.y, v.position.z), 2.0f, 1e-5f);
}

TEST(DebugPrimitiveShapes, SphereOfRadiusZeroSitsAtItsCentre)
{
    const DebugGeometry g = Build(SpherePrimitive(Vec3(1, 2, 3), 0.0f, RED, GREEN));
    ASSERT_EQ(g.triangleVertices.size(), 441u);
    for (const DebugVertex& v : g.triangleVertices)
    {
        EXPECT_EQ(v.position, Vec3(1, 2, 3));
        EXPECT_EQ(v.normal, Vec3::ZERO);
    }
    const DebugGeometry unit = Build(SpherePrimitive(Vec3(0, 0, 0), 2.0f, RED, GREEN));
    EXPECT_NEAR(unit.triangleVertices[0].position.y, 2.0f, 1e-6f); // the pole axis is y
    for (const DebugVertex& v : unit.triangleVertices)
    {
        EXPECT_NEAR(v.position.Length(), 2.0f, 1e-5f);
        EXPECT_EQ(v.color, RED);
    }
}

TEST(DebugPrimitiveRenderer, LifetimeCountsFramesWithTruncatedSteps)
{
    struct Case
    {
        int64_t lifetime;
        float dt;
        int frames;
    } cases[] = {{1000, 0.1f, 11}, {0, 0.1f, 1}, {33, 0.0334f, 2}, {32, 0.0334f, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lifetime);
        DebugPrimitiveRenderer renderer;
        MemoryTarget target(16, 16);
        renderer.AddLine(Vec3(0, 0, 0), Vec3(1, 1, 1), RED, c.lifetime);
        int drawn = 0;
        for (int frame = 0; frame < 20; ++frame)
        {
            ASSERT_TRUE(renderer.Update(target, c.dt));
            drawn += target.regions.empty() ? 0 : 1;
        }
        EXPECT_EQ(drawn, c.frames);
        EXPECT_EQ(renderer.GetQueuedCount(), 0u);
    }
}

// The canvas is culled by this box: it must hold shapes far from the origin.
TEST(DebugPrimitiveRenderer, TheDrawnBoundsHoldEveryVertexOfTheFrameAndEmptyWithoutShapes)
{
    DebugPrimitiveRenderer renderer;
    MemoryTarget target(100, 100);
    EXPECT_TRUE(renderer.GetDrawnBounds().IsEmpty());
    renderer.AddBox(Vec3(-40, 30, 0), IDENTITY, Vec3(4, 4, 4), RED, GREEN, 0);
    renderer.AddLine(Vec3(-40, 30, 2), Vec3(-20, 50, 2), RED, 0);
    ASSERT_TRUE(renderer.Update(target, 0.016f));
    const Math::Aabb<float> box = renderer.GetDrawnBounds();
    ASSERT_FALSE(box.IsEmpty());
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_FLOAT_EQ((std::vector<float>{-42, 28, -2}[axis]), box.GetMin()[axis]) << axis;
        EXPECT_FLOAT_EQ((std::vector<float>{-20, 50, 2}[axis]), box.GetMax()[axis]) << axis;
    }
    ASSERT_TRUE(renderer.Update(target, 0.016f));
    EXPECT_TRUE(renderer.GetDrawnBounds().IsEmpty()) << "both shapes lived one frame";
    // A frame too large for the target is dropped, and so is its box.
    MemoryTarget small(4, 4);
    renderer.AddBox(Vec3(0, 0, 0), IDENTITY, Vec3(1, 1, 1), RED, GREEN, 0);
    EXPECT_FALSE(renderer.Update(small, 0.016f));
    EXPECT_TRUE(renderer.GetDrawnBounds().IsEmpty());
}

TEST(DebugPrimitiveRenderer, UploadWritesVerticesIndicesAndRegions)
{
    DebugPrimitiveRenderer renderer;
    MemoryTarget target(100, 100);
    renderer.AddBox(Vec3(0, 0, 0), IDENTITY, Vec3(2, 2, 2), RED, GREEN, 0);
    renderer.AddLine(Vec3(5, 6, 7), Vec3(8, 9, 10), Vec4(0, 0, 1, 0.5f), 0);
    ASSERT_TRUE(renderer.Update(target, 0.016f));
    EXPECT_EQ(target.unlocks, 1);
    ASSERT_EQ(target.regions.size(), 2u);
    ExpectDebugRegion(target.regions[0], {4, 0, 0, 8, 36});
    ExpectDebugRegion(target.regions[1], {2, 8, 36, 10, 26});
    const DynamicRenderableRegion& lines = target.regions[1];
    EXPECT_GT(lines.boundsMin[0], lines.boundsMax[0]); // empty box

    // Line indices count from the first line vertex; the added line is the
    // last two line vertices, written with w = 1 on the position and 0 on the
    // normal.
    EXPECT_EQ(target.Index(36 + 24), 8u);
    EXPECT_EQ(target.Index(36 + 25), 9u);
    const std::vector<float> start(target.Vertex(8 + 8), target.Vertex(8 + 8) + 12);
    EXPECT_EQ(start, (std::vector<float>{5, 6, 7, 1, 0, 0, 0, 0, 0, 0, 1, 0.5f}));

    // A frame without shapes clears the regions and draws nothing.
    ASSERT_TRUE(renderer.Update(target, 0.016f));
    EXPECT_TRUE(target.regions.empty());
    EXPECT_EQ(target.clears, 2);
}

TEST(DebugPrimitiveRenderer, OnlyLinesGiveOneLineRegionAtTheStart)
{
    DebugPrimitiveRenderer renderer;
    MemoryTarget target(10, 10);
    renderer.AddLine(Vec3(0, 0, 0), Vec3(1, 0, 0), RED, 0);
    ASSERT_TRUE(renderer.Update(target, 0.1f));
    ASSERT_EQ(target.regions.size(), 1u);
    ExpectDebugRegion(target.regions[0], {2, 0, 0, 2, 2});
}

TEST(DebugPrimitiveRenderer, GeometryBeyondCapacityIsDroppedForThatFrame)
{
    DebugPrimitiveRenderer renderer;
    MemoryTarget target(441 * 2, 2520 * 2);
    renderer.AddSphere(Vec3(0, 0, 0), 1.0f, RED, GREEN, 0);
    ASSERT_TRUE(renderer.Update(target, 0.1f));
    ASSERT_EQ(target.regions.size(), 1u);
    // Three spheres do not fit: the target keeps what it drew last.
    for (int i = 0; i < 3; ++i)
        renderer.AddSphere(Vec3(0, 0, 0), 1.0f, RED, GREEN, 0);
    EXPECT_FALSE(renderer.Update(target, 0.1f));
    EXPECT_EQ(target.clears, 1);
    EXPECT_EQ(target.regions.size(), 1u);
    // The dropped frame is not carried into the next one.
    renderer.AddLine(Vec3(0, 0, 0), Vec3(1, 0, 0), RED, 0);
    ASSERT_TRUE(renderer.Update(target, 0.1f));
    ASSERT_EQ(target.regions.size(), 1u);
    EXPECT_EQ(target.regions[0].vertexCount, 2u);
}

TEST(DebugPrimitiveRenderer, MoreVerticesThanSixteenBitsAddressNeedWideIndices)
{
    // 159 spheres make 70,119 vertices: past what 16-bit indices address.
    const int spheres = 159;
    const uint64_t vertices = 441u * spheres;
    auto addSpheres = [](DebugPrimitiveRenderer& renderer)
    {
        for (int i = 0; i < spheres; ++i)
            renderer.AddSphere(Vec3(float(i), 0, 0), 1.0f, RED, GREEN, 0);
    };
    DebugPrimitiveRenderer renderer;
    MemoryTarget narrow(200000, 500000);
    addSpheres(renderer);
    EXPECT_FALSE(renderer.Update(narrow, 0.1f));
    EXPECT_EQ(narrow.clears, 0);

    MemoryTarget wide(200000, 500000, Ogre::HardwareIndexBuffer::IT_32BIT);
    addSpheres(renderer);
    ASSERT_TRUE(renderer.Update(wide, 0.1f));
    ASSERT_EQ(wide.regions.size(), 1u);
    EXPECT_EQ(wide.regions[0].vertexCount, vertices);
    // The last sphere's first triangle: (n + 21, n, n + 20) with n = 441 * 158.
    const uint64_t last = 2520u * (spheres - 1);
    EXPECT_EQ(wide.Index(last), 441u * 158 + 21);
    EXPECT_EQ(wide.Index(last + 1), 441u * 158);
}

TEST(DebugPrimitiveRenderer, ShapesQueuedFromManyThreadsAreAllDrawn)
{
    DebugPrimitiveRenderer renderer;
    MemoryTarget target(20000, 20000);
    constexpr int threads = 4;
    constexpr int linesEach = 500;
    std::vector<std::thread> producers;
    for (int t = 0; t < threads; ++t)
    {
        producers.emplace_back(
            [&renderer, t]
            {
                for (int i = 0; i < linesEach; ++i)
                    renderer.AddLine(Vec3(float(t), float(i), 0), Vec3(float(t), float(i), 1), RED, 0);
            });
    }
    // Frames drawn while the producers run take what has arrived so far;
    // a lifetime of 0 draws each line in exactly one frame.
    uint64_t drawn = 0;
    auto frame = [&]
    {
        ASSERT_TRUE(renderer.Update(target, 0.016f));
        for (const DynamicRenderableRegion& region : target.regions)
            drawn += region.vertexCount / 2;
    };
    for (int i = 0; i < 20; ++i)
        frame();
    for (std::thread& producer : producers)
        producer.join();
    frame();
    EXPECT_EQ(drawn, uint64_t(threads * linesEach));
    EXPECT_EQ(renderer.GetQueuedCount(), 0u);
}
