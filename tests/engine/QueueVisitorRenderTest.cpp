// labels: display
// The queue visitors drawing through the render context on Ogre's OpenGL 3+
// render system: a cube (converted from XML by Ogre's converter) with a
// "gbuffer" material and its generated techniques, loaded by the material
// and mesh loaders in load mode 2 on this (the render) thread, drawn into
// small targets by the forward visitor (window and texture, to check the
// picture's orientation), by the G-buffer visitor in its three modes (both
// surfaces read back, stencil 1 in mode 2), and by the shadow and outline
// visitors. The pictures are written under the build directory.
#include <gtest/gtest.h>

#include <Ogre.h>
#include <OgreGL3PlusFBOMultiRenderTarget.h>
#include <OgreGL3PlusFrameBufferObject.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/CubeViewer.h"
#include "support/StockGlOgre.h"
#include "support/TestPaths.h"
#include "support/VisitorRenderRig.h"
#include "varn/graphics/Mesh.h"
#include "varn/graphics/RenderableTypeRegistry.h"
#include "varn/graphics/material/Material.h"
#include "varn/graphics/material/MaterialLoader.h"
#include "varn/graphics/renderer/GBufferTechniqueGenerator.h"
#include "varn/graphics/renderer/QueueRenderableVisitors.h"
#include "varn/graphics/renderer/RenderContext.h"
#include "varn/ogre/material/MaterialAttributes.h"
#include "varn/resource/ResourceLoadWorker.h"

namespace
{
using namespace Varn;

constexpr unsigned SIZE = 64;
constexpr uint8_t CUBE_TYPE = 202;

using VarnTest::ExpectNear;
using VarnTest::GetCubeViewer;
using VarnTest::Rgba;

class QueueVisitorRenderTest : public ::testing::Test
{
protected:
    QueueVisitorRenderTest() : m_ogre("queue-visitor-render", Ogre::ColourValue::Black, SIZE, SIZE)
    {
        m_renderSystem = m_ogre.Root()->getRenderSystem();
        m_translators.reset(new EngineMaterialTranslators());
        VarnTest::AddVisitorResources(
            *m_ogre.Root(), {VARN_TEST_DATA_DIR "/materials/visitor", VARN_TEST_DATA_DIR "/meshes"});

        m_worker = new ResourceLoadWorker(1);
        m_worker->SetGpuThreadId(ResourceLoadWorker::CurrentThreadId());
        MaterialManager* materials = MaterialManager::CreateInstance(
            m_worker, new MaterialLoader(m_renderSystem, ResourceLoader::KIND_GPU));
        static_cast<MaterialLoader*>(materials->GetLoader())->Attach();
        MeshManager* meshes = MeshManager::CreateInstance(m_worker);
        m_cubeMaterial = materials->Create("test_gbuffer_cube");
        m_blue = materials->Create("test_forward_blue");
        m_effect = materials->Create("test_forward_effect");
        m_influence = materials->Create("test_forward_influence");
        m_mesh = meshes->Create("gbuffer_cube.mesh");
        LoadAtFrameEnd(IntrusivePtr<Resource>(m_cubeMaterial.get()));
        LoadAtFrameEnd(IntrusivePtr<Resource>(m_blue.get()));
        LoadAtFrameEnd(IntrusivePtr<Resource>(m_effect.get()));
        LoadAtFrameEnd(IntrusivePtr<Resource>(m_influence.get()));
        LoadAtFrameEnd(IntrusivePtr<Resource>(m_mesh.get()));

        RenderableTypeEntry& entry = RenderableTypeRegistry::Instance().GetEntry(CUBE_TYPE);
        m_savedEntry = entry;
        entry = RenderableTypeEntry();
        entry.draw = &DrawItemsWithConstantBuffers;
        entry.viewer = &GetCubeViewer;

        m_camera = m_ogre.Scene()->getCamera("camera");
        m_camera->setAspectRatio(1.0f);
        m_context = new RenderContext(m_renderSystem);
    }
    ~QueueVisitorRenderTest() override
    {
        m_context = IntrusivePtr<RenderContext>();
        RenderableTypeRegistry::Instance().GetEntry(CUBE_TYPE) = m_savedEntry;
        VarnTest::TheCube().subMesh = nullptr;
        VarnTest::TheCube().instanceData.clear();
        VarnTest::TheCube().instanceArrays.clear();
        m_cubeMaterial = IntrusivePtr<Material>();
        m_blue = IntrusivePtr<Material>();
        m_effect = IntrusivePtr<Material>();
        m_influence = IntrusivePtr<Material>();
        m_mesh = IntrusivePtr<Mesh>();
        MeshManager::DestroyInstance();
        MaterialManager::DestroyInstance();
        m_worker = IntrusivePtr<ResourceLoadWorker>();
        m_textures.clear();
        m_translators.reset();
    }

    void LoadAtFrameEnd(const IntrusivePtr<Resource>& resource)
    {
        VarnTest::LoadAtFrameEnd(*m_worker, resource);
    }

    Ogre::TexturePtr MakeTarget(const std::string& name)
    {
        Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().createManual(
            name, Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, SIZE, SIZE, 0, Ogre::PF_BYTE_RGBA,
            Ogre::TU_RENDERTARGET);
        Ogre::RenderTarget* target = texture->getBuffer()->getRenderTarget();
        target->setAutoUpdated(false);
        target->addViewport(m_camera)->setBackgroundColour(Ogre::ColourValue::Black);
        m_textures.push_back(texture);
        return texture;
    }

    // Draws the cube once through the visitor into the viewport's target,
    // after clearing those buffers.
    void Draw(QueueRenderableVisitor& visitor, Ogre::Viewport* viewport, bool begin = true,
              uint32_t clear = Ogre::FBT_COLOUR | Ogre::FBT_DEPTH | Ogre::FBT_STENCIL)
    {
        VarnTest::TheCube().subMesh = m_mesh->GetOgreResource()->getSubMesh(0);
        m_context->ResetStateCache();
        m_context->SetRenderTarget(viewport->getTarget(), false);
        m_context->SetViewport(viewport);
        m_context->SetCamera(m_camera);
        m_context->BindDefaultStates();
        m_context->Clear(clear, Ogre::ColourValue::Black, 1.0f, 0);
        if (begin)
        {
            ASSERT_TRUE(visitor.Begin(nullptr, m_context.get()));
        }
        VisitorQueue queue;
        QueueItem item;
        item.pass = m_cubeMaterial->GetOgreResource()->getTechnique(0)->getPass(0);
        item.type = CUBE_TYPE;
        queue.items.push_back(item);
        visitor.ResolvePasses(queue.items.data(), 1);
        ASSERT_NE(nullptr, queue.items[0].pass);
        visitor.Group(queue);
        m_renderSystem->_beginFrame();
        visitor.Render(queue);
        m_renderSystem->_endFrame();
        // The default states again, so that Ogre's own clears and copies work.
        m_context->BindDefaultStates();
    }

    static std::vector<uint8_t> ReadBack(Ogre::RenderTarget& target, const std::string& picture)
    {
        return VarnTest::ReadBackRgba(target, SIZE, "queue_visitor_pictures", picture);
    }

    // The pixel at a fraction of the width and height, from the top left.
    static Rgba At(const std::vector<uint8_t>& rgba, float x, float y)
    {
        const unsigned px = static_cast<unsigned>(x * SIZE);
        const unsigned py = static_cast<unsigned>(y * SIZE);
        const uint8_t* p = rgba.data() + (py * SIZE + px) * 4;
        return Rgba{p[0], p[1], p[2], p[3]};
    }

    // The cube covers the upper left quarter; the other three corners stay
    // black.
    static void ExpectCubeUpperLeft(const std::vector<uint8_t>& rgba, const Rgba& colour,
                                    const std::string& what)
    {
        ExpectNear(colour, At(rgba, 0.25f, 0.25f), what + " upper left");
        ExpectNear(Rgba{0, 0, 0, 0}, At(rgba, 0.75f, 0.25f), what + " upper right");
        ExpectNear(Rgba{0, 0, 0, 0}, At(rgba, 0.25f, 0.75f), what + " lower left");
        ExpectNear(Rgba{0, 0, 0, 0}, At(rgba, 0.75f, 0.75f), what + " lower right");
    }

    VarnTest::StockGlOgre m_ogre;
    Ogre::RenderSystem* m_renderSystem = nullptr;
    std::unique_ptr<EngineMaterialTranslators> m_translators;
    IntrusivePtr<ResourceLoadWorker> m_worker;
    IntrusivePtr<Material> m_cubeMaterial;
    IntrusivePtr<Material> m_blue;
    IntrusivePtr<Material> m_effect;
    IntrusivePtr<Material> m_influence;
    IntrusivePtr<Mesh> m_mesh;
    RenderableTypeEntry m_savedEntry;
    Ogre::Camera* m_camera = nullptr;
    IntrusivePtr<RenderContext> m_context;
    std::vector<Ogre::TexturePtr> m_textures;
};

TEST_F(QueueVisitorRenderTest, ForwardVisitorDrawsUprightOnWindowAndTexture)
{
    const Ogre::Material& cube = *m_cubeMaterial->GetOgreResource();
    ASSERT_NE(nullptr, cube.getTechnique("deferred"));
    ASSERT_NE(nullptr, cube.getTechnique("shadow"));
    ASSERT_NE(nullptr, cube.getTechnique("outline"));

    // With its own material: the cube's first technique, orange.
    QueueForwardRenderableVisitor own("");
    Draw(own, m_ogre.Window()->getViewport(0));
    ExpectCubeUpperLeft(ReadBack(*m_ogre.Window(), "forward_window"), Rgba{255, 128, 0, 255}, "window");

    Ogre::TexturePtr texture = MakeTarget("visitor_forward");
    Draw(own, texture->getBuffer()->getRenderTarget()->getViewport(0));
    ExpectCubeUpperLeft(ReadBack(*texture->getBuffer()->getRenderTarget(), "forward_texture"),
                        Rgba{255, 128, 0, 255}, "texture");

    // With a material of its own: blue.
    QueueForwardRenderableVisitor blue("test_forward_blue");
    ASSERT_TRUE(blue.GetMaterial() && blue.GetMaterial()->IsLoaded());
    Draw(blue, texture->getBuffer()->getRenderTarget()->getViewport(0));
    ExpectCubeUpperLeft(ReadBack(*texture->getBuffer()->getRenderTarget(), "forward_blue"),
                        Rgba{0, 0, 255, 255}, "blue");
    EXPECT_GT(m_context->GetDevice().GetBatchCount(), 0u);
}

TEST_F(QueueVisitorRenderTest, EachDrawHandsItsOwnEffectConstantsToTheProgram)
{
    QueueForwardRenderableVisitor effect("test_forward_effect");
    ASSERT_TRUE(effect.GetMaterial() && effect.GetMaterial()->IsLoaded());
    Ogre::TexturePtr texture = MakeTarget("visitor_effect");
    Ogre::RenderTarget& target = *texture->getBuffer()->getRenderTarget();
    struct Case
    {
        const char* what;
        float glow;
        float alpha;
        int grey;
    };
    // -1: the draw carries no value of its own and the program reads 1.
    const Case cases[] = {
        {"no values: both 1", -1.0f, -1.0f, 64},
        {"glow 2", 2.0f, -1.0f, 128},
        {"glow 3, half faded", 3.0f, 0.5f, 96},
        {"the next draw without values is back to 1", -1.0f, -1.0f, 64},
    };
    for (const Case& c : cases)
    {
        std::map<uint32_t, float>& data = VarnTest::TheCube().instanceData;
        data.clear();
        if (c.glow >= 0.0f)
            data[IdString("cGlowFactor").GetValue()] = c.glow;
        if (c.alpha >= 0.0f)
            data[IdString("cAlpha").GetValue()] = c.alpha;
        Draw(effect, target.getViewport(0));
        ExpectCubeUpperLeft(ReadBack(target, "effect"), Rgba{c.grey, c.grey, c.grey, 255}, c.what);
    }
}

// The menu globe's marker spots: a draw's 40 four-float entries reach the
// program whole, and a draw without them shows none.
TEST_F(QueueVisitorRenderTest, ADrawsInfluenceArrayReachesTheProgramWhole)
{
    QueueForwardRenderableVisitor influence("test_forward_influence");
    ASSERT_TRUE(influence.GetMaterial() && influence.GetMaterial()->IsLoaded());
    Ogre::TexturePtr texture = MakeTarget("visitor_influence");
    Ogre::RenderTarget& target = *texture->getBuffer()->getRenderTarget();
    std::vector<float> spots(160, 0.0f);
    spots[0] = 0.25f;         // entry 0, x
    spots[20 * 4 + 1] = 0.5f; // entry 20, y
    spots[39 * 4 + 3] = 1.0f; // entry 39, w
    VarnTest::TheCube().instanceArrays[IdString("cInfluenceData").GetValue()] = spots;
    Draw(influence, target.getViewport(0));
    ExpectCubeUpperLeft(ReadBack(target, "influence"), Rgba{64, 128, 255, 255}, "the draw's spots");

    VarnTest::TheCube().instanceArrays.clear();
    Draw(influence, target.getViewport(0));
    ExpectNear(Rgba{0, 0, 0, 255}, At(ReadBack(target, "influence_none"), 0.25f, 0.25f), "no spots");
}

TEST_F(QueueVisitorRenderTest, GBufferVisitorFillsBothSurfacesInEachMode)
{
    Ogre::TexturePtr albedo = MakeTarget("visitor_albedo");
    Ogre::TexturePtr normal = MakeTarget("visitor_normal");
    Ogre::MultiRenderTarget* gbuffer = m_renderSystem->createMultiRenderTarget("visitor_gbuffer");
    gbuffer->bindSurface(0, albedo->getBuffer()->getRenderTarget());
    gbuffer->bindSurface(1, normal->getBuffer()->getRenderTarget());
    gbuffer->setAutoUpdated(false);
    Ogre::Viewport* viewport = gbuffer->addViewport(m_camera);

    for (int32_t mode : {0, 1, 2})
    {
        const std::string name = "gbuffer_mode" + std::to_string(mode);
        QueueGBufferRenderableVisitor visitor(mode);
        if (mode == 1)
        {
            // Mode 1 draws where the depth equals what is stored: lay the
            // depth down with mode 0 first, and keep it.
            QueueGBufferRenderableVisitor depth(0);
            Draw(depth, viewport);
            Draw(visitor, viewport, true, Ogre::FBT_COLOUR);
        }
        else
        {
            Draw(visitor, viewport);
        }
        // Albedo: orange with no specular; normal: facing the camera (view
        // space +z), no glow.
        ExpectCubeUpperLeft(ReadBack(*albedo->getBuffer()->getRenderTarget(), name + "_albedo"),
                            Rgba{255, 128, 0, 0}, name + " albedo");
        ExpectCubeUpperLeft(ReadBack(*normal->getBuffer()->getRenderTarget(), name + "_normal"),
                            Rgba{0, 0, 255, 0}, name + " normal");
        if (mode == 2)
        {
            // Every drawn pixel holds stencil 1, the others 0.
            auto* multi = dynamic_cast<Ogre::GL3PlusFBOMultiRenderTarget*>(gbuffer);
            ASSERT_NE(nullptr, multi);
            std::vector<uint8_t> stencil(SIZE * SIZE);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, multi->getFBO()->getGLFBOID());
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, SIZE, SIZE, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
            glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            // Ogre draws into textures upside down (GL's rows run bottom up,
            // a texture's top down): the picture's top is the first row.
            EXPECT_EQ(1, stencil[(SIZE / 4) * SIZE + SIZE / 4]);
            EXPECT_EQ(0, stencil[(SIZE * 3 / 4) * SIZE + SIZE / 4]);
            EXPECT_EQ(0, stencil[(SIZE * 3 / 4) * SIZE + SIZE * 3 / 4]);
        }
    }
    m_renderSystem->destroyRenderTarget("visitor_gbuffer");
}

TEST_F(QueueVisitorRenderTest, ShadowAndOutlineVisitorsDrawTheirTechniques)
{
    Ogre::TexturePtr texture = MakeTarget("visitor_shadow_outline");
    Ogre::RenderTarget* target = texture->getBuffer()->getRenderTarget();

    // The shadow technique writes the window depth to red: far off, near 1.
    QueueShadowRenderableVisitor shadow;
    ASSERT_TRUE(shadow.Begin(nullptr, 1.0f, 1.0f, m_context.get()));
    Draw(shadow, target->getViewport(0), false);
    const std::vector<uint8_t> depth = ReadBack(*target, "shadow");
    EXPECT_GT(At(depth, 0.25f, 0.25f).r, 200);
    EXPECT_EQ(0, At(depth, 0.75f, 0.75f).r);

    // The outline technique draws the pass's outline colour, green.
    QueueOutlineRenderableVisitor outline;
    Draw(outline, target->getViewport(0));
    ExpectCubeUpperLeft(ReadBack(*target, "outline"), Rgba{0, 255, 0, 255}, "outline");
}
} // namespace
