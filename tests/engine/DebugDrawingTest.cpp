// labels: display
// Debug shapes and a dynamic renderable drawn by Ogre's OpenGL 3+ render
// system: the debug renderer's frame goes through a per-packet dynamic
// renderable, a second renderable is filled from staging buffers, and the
// picture shows both (written to the test's temporary directory).
#include <gtest/gtest.h>

#include "varn/IdString.h"
#include "varn/graphics/DebugPrimitiveRenderer.h"
#include "varn/graphics/DynamicGeometryTarget.h"
#include "varn/graphics/DynamicRenderable.h"
#include "varn/ogre/instancing/InstancingBufferManager.h"

#include "support/SampleScene.h"
#include "support/StockGlOgre.h"
#include "support/TestEnv.h"

#include <Ogre.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using namespace Varn;

namespace
{
const char* const VERTEX_SHADER = R"(#version 150
in vec4 vertex;
in vec4 colour;
uniform mat4 worldViewProj;
out vec4 vertexColour;
void main()
{
    gl_Position = worldViewProj * vertex;
    vertexColour = colour;
})";

const char* const FRAGMENT_SHADER = R"(#version 150
in vec4 vertexColour;
out vec4 fragColour;
void main()
{
    fragColour = vertexColour;
})";

// A vertex-coloured material: GL3Plus draws nothing without programs.
void MakeMaterial(const char* name, bool depthWrite)
{
    auto& programs = Ogre::HighLevelGpuProgramManager::getSingleton();
    if (!programs.resourceExists("test/colour_vs", Ogre::RGN_DEFAULT))
    {
        for (auto stage : {Ogre::GPT_VERTEX_PROGRAM, Ogre::GPT_FRAGMENT_PROGRAM})
        {
            const bool vertex = stage == Ogre::GPT_VERTEX_PROGRAM;
            Ogre::HighLevelGpuProgramPtr program = programs.createProgram(
                vertex ? "test/colour_vs" : "test/colour_fs", Ogre::RGN_DEFAULT, "glsl", stage);
            program->setSource(vertex ? VERTEX_SHADER : FRAGMENT_SHADER);
            program->load();
        }
    }
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create(name, Ogre::RGN_DEFAULT);
    Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
    pass->setVertexProgram("test/colour_vs");
    pass->setFragmentProgram("test/colour_fs");
    pass->getVertexProgramParameters()->setNamedAutoConstant(
        "worldViewProj", Ogre::GpuProgramParameters::ACT_WORLDVIEWPROJ_MATRIX);
    pass->setDepthWriteEnabled(depthWrite);
    pass->setCullingMode(Ogre::CULL_NONE);
    pass->setLightingEnabled(false);
    material->load();
}

// Puts dynamic renderables into the scene's render queue.
class DynamicObject : public Ogre::MovableObject
{
public:
    explicit DynamicObject(std::vector<DynamicRenderable*> renderables)
        : Ogre::MovableObject("dynamic"), m_renderables(std::move(renderables))
    {
    }
    const Ogre::String& getMovableType() const override
    {
        static const Ogre::String type = "TestDynamic";
        return type;
    }
    const Ogre::AxisAlignedBox& getBoundingBox() const override { return Ogre::AxisAlignedBox::BOX_INFINITE; }
    Ogre::Real getBoundingRadius() const override { return 0; }
    void _updateRenderQueue(Ogre::RenderQueue* queue) override
    {
        for (DynamicRenderable* renderable : m_renderables)
            renderable->UpdateRenderQueue(*queue);
    }
    void visitRenderables(Ogre::Renderable::Visitor*, bool) override {}

private:
    std::vector<DynamicRenderable*> m_renderables;
};

// The game side of one packet, as the dynamic renderable proxy does it:
// writes into packet k's locked buffers, then hands the regions over.
class PacketTarget : public DynamicGeometryTarget
{
public:
    PacketTarget(DynamicRenderable& renderable, const Ogre::VertexDeclaration& declaration, uint32_t state)
        : m_renderable(renderable), m_declaration(declaration), m_state(state)
    {
    }
    uint64_t GetVertexCount() const override
    {
        return m_renderable.GetCurrentVertexBuffer()->getNumVertices();
    }
    uint64_t GetIndexCount() const override { return m_renderable.GetCurrentIndexBuffer()->getNumIndexes(); }
    Ogre::HardwareIndexBuffer::IndexType GetIndexType() const override
    {
        return m_renderable.GetCurrentIndexBuffer()->getType();
    }
    const Ogre::VertexDeclaration& GetVertexDeclaration() const override { return m_declaration; }
    void Clear() override { m_regions.clear(); }
    bool GetWriteBuffers(void*& vertices, void*& indices) override
    {
        vertices = m_renderable.GetLockedVertices(m_state);
        indices = m_renderable.GetLockedIndices(m_state);
        return vertices != nullptr && indices != nullptr;
    }
    void Unlock() override {}
    void AddRegion(const DynamicRenderableRegion& region) override { m_regions.push_back(region); }

    // The render thread's part: the packet's commands, then its buffers.
    void Submit()
    {
        m_renderable.ApplyRegions(m_regions);
        m_renderable.SetState(m_state);
    }

private:
    DynamicRenderable& m_renderable;
    const Ogre::VertexDeclaration& m_declaration;
    uint32_t m_state;
    Vector<DynamicRenderableRegion> m_regions;
};

struct Pixel
{
    int r, g, b;
};
} // namespace

TEST(DebugDrawing, ShapesAndAStagedRenderableReachThePicture)
{
    VarnTest::StockGlOgre ogre("debug-drawing", Ogre::ColourValue(0.1f, 0.1f, 0.15f), 320, 240);
    MakeMaterial("debug/no_depth_write", false);
    MakeMaterial("test/vertex_colour", true);
    Ogre::Camera* camera = ogre.Scene()->getCamera("camera");
    camera->setAspectRatio(320.0f / 240.0f);

    Ogre::VertexDeclaration declaration;
    declaration.addElement(0, 0, Ogre::VET_FLOAT4, Ogre::VES_POSITION);
    declaration.addElement(0, 16, Ogre::VET_FLOAT4, Ogre::VES_NORMAL);
    declaration.addElement(0, 32, Ogre::VET_FLOAT4, Ogre::VES_DIFFUSE);

    // The debug shapes, through packet 1 of a per-packet renderable.
    DynamicRenderable debug;
    debug.Initialize(declaration, Ogre::HardwareIndexBuffer::IT_32BIT, 100000, 100000,
                     DynamicRenderableMode::PER_STATE);
    DebugPrimitiveRenderer shapes;
    const Math::Vector4<float> white(1, 1, 1, 1);
    const float turn = 0.3826834f; // sin(22.5 degrees)
    shapes.AddBox(Math::Vector3<float>(-3, 1.2f, -10), Math::Quaternion<float>(0.9238795f, 0, turn, 0),
                  Math::Vector3<float>(2, 2, 2), Math::Vector4<float>(0.9f, 0.1f, 0.1f, 1), white, 1000);
    shapes.AddSphere(Math::Vector3<float>(0, 1.2f, -10), 1.1f, Math::Vector4<float>(0.1f, 0.8f, 0.2f, 1),
                     white, 1000);
    shapes.AddCylinder(
        CylinderParams{Math::Vector3<float>(0, 1, 0), Math::Vector3<float>(3, 0.2f, -10), 0.8f, 2.0f},
        Math::Vector4<float>(0.2f, 0.3f, 0.9f, 1), white, 1000);
    shapes.AddLine(Math::Vector3<float>(-4.5f, -0.5f, -10), Math::Vector3<float>(4.5f, -0.5f, -10),
                   Math::Vector4<float>(1, 1, 0, 1), 1000);
    PacketTarget packet(debug, declaration, 1);
    ASSERT_TRUE(shapes.Update(packet, 0.016f));
    packet.Submit();

    // A yellow-to-magenta quad below them, copied in from staging buffers.
    DynamicRenderable staged;
    staged.Initialize(declaration, Ogre::HardwareIndexBuffer::IT_16BIT, 4, 6,
                      DynamicRenderableMode::SINGLE_REWRITE);
    const float quad[4][12] = {{-4, -3.5f, -10, 1, 0, 0, 1, 0, 1, 1, 0, 1},
                               {4, -3.5f, -10, 1, 0, 0, 1, 0, 1, 0, 1, 1},
                               {4, -1.5f, -10, 1, 0, 0, 1, 0, 1, 0, 1, 1},
                               {-4, -1.5f, -10, 1, 0, 0, 1, 0, 1, 1, 0, 1}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    auto& staging = InstancingBufferManager::GetInstance();
    staged.CopyFromStaging(staging.createVertexBuffer(48, 4, Ogre::HardwareBuffer::HBU_DYNAMIC, false, quad),
                           staging.createIndexBuffer(Ogre::HardwareIndexBuffer::IT_16BIT, 6,
                                                     Ogre::HardwareBuffer::HBU_DYNAMIC, false, indices),
                           0, 4, 0, 6);
    DynamicRenderableRegion region;
    region.vertexCount = 4;
    region.indexCount = 6;
    region.materialId = IdString("test/vertex_colour").GetValue();
    staged.ApplyRegions(Vector<DynamicRenderableRegion>{region});

    DynamicObject object({&debug, &staged});
    ogre.Scene()->getRootSceneNode()->attachObject(&object);
    ogre.Root()->renderOneFrame();

    const std::string path = VarnTest::MakeTempDir("debug-drawing") + "/debug_drawing.png";
    ASSERT_TRUE(VarnTest::SaveWindowPng(*ogre.Window(), path));
    std::printf("picture: %s\n", path.c_str());

    std::vector<unsigned char> rgb(320 * 240 * 3);
    Ogre::PixelBox box(320, 240, 1, Ogre::PF_BYTE_RGB, rgb.data());
    ogre.Window()->copyContentsToMemory(Ogre::Box(0, 0, 320, 240), box, Ogre::RenderTarget::FB_BACK);
    auto at = [&](int x, int y)
    {
        const unsigned char* p = &rgb[(y * 320 + x) * 3];
        return Pixel{p[0], p[1], p[2]};
    };
    auto projected = [&](float x, float y, float z)
    {
        const Ogre::Vector3 ndc =
            camera->getProjectionMatrix() * (camera->getViewMatrix() * Ogre::Vector3(x, y, z));
        return std::make_pair(int((ndc.x * 0.5f + 0.5f) * 320), int((0.5f - ndc.y * 0.5f) * 240));
    };
    const auto box0 = projected(-3, 1.2f, -10);
    const auto sphere = projected(0, 1.2f, -10);
    const auto cylinder = projected(3, 1.2f, -10);
    const auto quadCentre = projected(0, -2.5f, -10);
    EXPECT_GT(at(box0.first, box0.second).r, 180);
    EXPECT_GT(at(sphere.first, sphere.second).g, 150);
    EXPECT_GT(at(cylinder.first, cylinder.second).b, 150);
    const Pixel middle = at(quadCentre.first, quadCentre.second);
    EXPECT_GT(middle.r + middle.b, 150);

    ogre.Scene()->getRootSceneNode()->detachObject(&object);
    Ogre::MaterialManager::getSingleton().removeAll();
}
