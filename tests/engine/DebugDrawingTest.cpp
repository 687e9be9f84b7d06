// labels: display
// Debug shapes and a dynamic renderable drawn by Ogre's OpenGL 3+ render
// system through the game's path: proxies write into frame packets, the
// render scene runs the packets' commands. The debug renderer's frame goes
// through the default (single-buffer) proxy, a quad through a per-packet
// proxy, and the picture shows both (written to the test's temporary
// directory).
#include <gtest/gtest.h>

#include "varn/IdString.h"
#include "varn/graphics/DebugPrimitiveRenderer.h"
#include "varn/graphics/DynamicRenderable.h"
#include "varn/graphics/DynamicRenderableProxy.h"
#include "varn/graphics/GraphicsIncomingState.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/GraphicsScene.h"

#include "support/SampleScene.h"
#include "support/StockGlOgre.h"
#include "support/TestEnv.h"

#include <Ogre.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    DynamicObject() : Ogre::MovableObject("dynamic") {}
    void Show(const Vector<UniquePtr<DynamicRenderable>>& renderables)
    {
        m_renderables.clear();
        for (const UniquePtr<DynamicRenderable>& renderable : renderables)
            m_renderables.push_back(renderable.get());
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

    IntrusivePtr<GraphicsScene> scene = new GraphicsScene(Math::Aabb<float>());
    IntrusivePtr<GraphicsProxyManager> proxies =
        new GraphicsProxyManager(nullptr, nullptr, nullptr, nullptr, scene.get());
    scene->SetRenderThreadDriven(true);

    // The debug shapes, through the default proxy.
    DynamicRenderableProxy* debug = CreateDefaultDynamicRenderableProxy(Entity(1), *proxies);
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

    // A yellow-to-magenta quad below them, written into each packet's own buffers.
    DynamicRenderableProxy* quadProxy = proxies->CreateDynamicRenderableProxy(
        Entity(2), declaration, Ogre::HardwareIndexBuffer::IT_16BIT, 4, 6, DynamicRenderableMode::PER_STATE);
    const float quad[4][12] = {{-4, -3.5f, -10, 1, 0, 0, 1, 0, 1, 1, 0, 1},
                               {4, -3.5f, -10, 1, 0, 0, 1, 0, 1, 0, 1, 1},
                               {4, -1.5f, -10, 1, 0, 0, 1, 0, 1, 0, 1, 1},
                               {-4, -1.5f, -10, 1, 0, 0, 1, 0, 1, 1, 0, 1}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    DynamicRenderableRegion region;
    region.vertexCount = 4;
    region.indexCount = 6;
    region.materialId = IdString("test/vertex_colour").GetValue();

    // Two packets: the first makes the renderables (the quad's first frame
    // goes through staging memory), the second is drawn.
    DynamicObject object;
    ogre.Scene()->getRootSceneNode()->attachObject(&object);
    for (int frame = 0; frame < 2; ++frame)
    {
        GraphicsIncomingState& packet = scene->GetWriteState();
        proxies->BeginIncomingState(packet);
        ASSERT_TRUE(shapes.Update(*debug, 0.016f));
        void* vertices = nullptr;
        void* indexMemory = nullptr;
        quadProxy->Clear();
        ASSERT_TRUE(quadProxy->GetWriteBuffers(vertices, indexMemory));
        std::memcpy(vertices, quad, sizeof(quad));
        std::memcpy(indexMemory, indices, sizeof(indices));
        quadProxy->Unlock();
        quadProxy->AddRegion(region);
        proxies->FinishIncomingState();
        scene->SwapIncomingState();
        ASSERT_TRUE(scene->ProcessIncomingState());
        if (frame == 1)
        {
            object.Show(scene->GetDynamicRenderables());
            ogre.Root()->renderOneFrame();
        }
        scene->ReleaseIncomingState(packet);
    }
    ASSERT_EQ(2u, scene->GetDynamicRenderables().size());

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
    proxies = nullptr;
    scene = nullptr;
    Ogre::MaterialManager::getSingleton().removeAll();
}
