// labels: display
// A dissolving cube on Ogre's OpenGL 3+ render system: the visitors' cube
// material, loaded by the game's material loader (which adds the dissolve
// techniques from the data's templates), drawn by the debris dissolve
// visitor into a G-buffer and by the shadow dissolve visitor into a shadow
// map, at several of the renderable's "cDissolveAmount" values. Half
// dissolved, about half of its pixels are gone, in the picture and in the
// shadow. The pictures are written under the build directory.
#include <gtest/gtest.h>

#include <Ogre.h>

#include <string>
#include <vector>

#include "support/CubeViewer.h"
#include "support/TestEnv.h"
#include "support/StockGlOgre.h"
#include "support/VisitorRenderRig.h"
#include "tarvik/graphics/DissolveVisitors.h"
#include "tarvik/graphics/MaterialLoader.h"
#include "varn/graphics/Mesh.h"
#include "varn/base/MemoryStream.h"
#include "varn/graphics/RenderableTypeRegistry.h"
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/CompositorScriptParser.h"
#include "varn/graphics/material/Material.h"
#include "varn/graphics/renderer/RenderContext.h"
#include "varn/graphics/renderer/TechniqueBuilders.h"
#include "varn/ogre/material/MaterialAttributes.h"
#include "varn/resource/ResourceLoadWorker.h"

namespace
{
constexpr unsigned PICTURE = 128;
constexpr uint8_t DISSOLVE_CUBE_TYPE = 204;

class DissolvePictureTest : public ::testing::Test
{
protected:
    DissolvePictureTest() : m_ogre("dissolve-picture", Ogre::ColourValue::Black, PICTURE, PICTURE)
    {
        m_renderSystem = m_ogre.Root()->getRenderSystem();
        m_translators.reset(new Varn::EngineMaterialTranslators());
        VarnTest::AddVisitorResources(
            *m_ogre.Root(), {VARN_TEST_DATA_DIR "/materials/visitor", VARN_TEST_DATA_DIR "/meshes"});
        m_worker = new Varn::ResourceLoadWorker(1);
        m_worker->SetGpuThreadId(Varn::ResourceLoadWorker::CurrentThreadId());
        Varn::MaterialManager* materials = Varn::MaterialManager::CreateInstance(
            m_worker, new Tarvik::MaterialLoader(m_renderSystem, Varn::ResourceLoader::KIND_GPU));
        static_cast<Tarvik::MaterialLoader*>(materials->GetLoader())->Attach();
        Varn::MeshManager* meshes = Varn::MeshManager::CreateInstance(m_worker);
        m_cube = materials->Create("test_gbuffer_cube");
        m_mesh = meshes->Create("gbuffer_cube.mesh");
        VarnTest::LoadAtFrameEnd(*m_worker, Varn::IntrusivePtr<Varn::Resource>(m_cube.get()));
        VarnTest::LoadAtFrameEnd(*m_worker, Varn::IntrusivePtr<Varn::Resource>(m_mesh.get()));
        Varn::RenderableTypeEntry& entry = Varn::RenderableTypeRegistry::Instance().GetEntry(DISSOLVE_CUBE_TYPE);
        entry = Varn::RenderableTypeEntry();
        entry.draw = &Varn::DrawItemsWithConstantBuffers;
        entry.viewer = &VarnTest::GetCubeViewer;
        m_camera = m_ogre.Scene()->getCamera("camera");
        m_camera->setAspectRatio(1.0f);
        m_context = new Varn::RenderContext(m_renderSystem);
    }
    ~DissolvePictureTest() override
    {
        m_context = Varn::IntrusivePtr<Varn::RenderContext>();
        Varn::RenderableTypeRegistry::Instance().GetEntry(DISSOLVE_CUBE_TYPE) = Varn::RenderableTypeEntry();
        VarnTest::TheCube().subMesh = nullptr;
        VarnTest::TheCube().instanceData.clear();
        m_cube = Varn::IntrusivePtr<Varn::Material>();
        m_mesh = Varn::IntrusivePtr<Varn::Mesh>();
        Varn::MeshManager::DestroyInstance();
        Varn::MaterialManager::DestroyInstance();
        m_worker = Varn::IntrusivePtr<Varn::ResourceLoadWorker>();
        m_surfaces.clear();
        m_translators.reset();
    }

    // The cube's pixels in the target's first surface after one draw
    // through the visitor at the amount, with the technique the visitor
    // gives it: orange albedo in a G-buffer, the depth (near 1 here) in a
    // shadow map; the cleared rest stays black.
    size_t DrawnPixels(Varn::QueueRenderableVisitor& visitor, const char* technique, Ogre::RenderTarget& target,
                       Ogre::RenderTarget& surface, float amount, const std::string& picture)
    {
        VarnTest::TheCube().subMesh = m_mesh->GetOgreResource()->getSubMesh(0);
        VarnTest::TheCube().instanceData[Varn::IdString("cDissolveAmount").GetValue()] = amount;
        Ogre::Viewport* viewport = target.getViewport(0);
        m_context->ResetStateCache();
        m_context->SetRenderTarget(&target, false);
        m_context->SetViewport(viewport);
        m_context->SetCamera(m_camera);
        m_context->BindDefaultStates();
        m_context->Clear(Ogre::FBT_COLOUR | Ogre::FBT_DEPTH | Ogre::FBT_STENCIL, Ogre::ColourValue::Black, 1.0f, 0);
        EXPECT_TRUE(visitor.Begin(nullptr, m_context.get()));
        Varn::VisitorQueue queue;
        Varn::QueueItem item;
        item.pass = m_cube->GetOgreResource()->getTechnique(0)->getPass(0);
        item.type = DISSOLVE_CUBE_TYPE;
        queue.items.push_back(item);
        visitor.ResolvePasses(queue.items.data(), 1);
        EXPECT_EQ(queue.items[0].pass, Varn::FindTechnique(*m_cube->GetOgreResource(), technique)->getPass(0));
        visitor.Group(queue);
        m_renderSystem->_beginFrame();
        visitor.Render(queue);
        m_renderSystem->_endFrame();
        m_context->BindDefaultStates();
        const std::vector<uint8_t> rgba = VarnTest::ReadBackRgba(surface, PICTURE, "dissolve_pictures", picture);
        size_t lit = 0;
        for (size_t i = 0; i < rgba.size(); i += 4)
            if (rgba[i] > 128)
                ++lit;
        return lit;
    }

    VarnTest::StockGlOgre m_ogre;
    Ogre::RenderSystem* m_renderSystem = nullptr;
    std::unique_ptr<Varn::EngineMaterialTranslators> m_translators;
    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
    Varn::IntrusivePtr<Varn::Material> m_cube;
    Varn::IntrusivePtr<Varn::Mesh> m_mesh;
    Ogre::Camera* m_camera = nullptr;
    Varn::IntrusivePtr<Varn::RenderContext> m_context;
    std::vector<Ogre::TexturePtr> m_surfaces;
};

TEST_F(DissolvePictureTest, AHalfDissolvedCubeLosesAboutHalfItsPixels)
{
    ASSERT_NE(Varn::FindTechnique(*m_cube->GetOgreResource(), "dissolve"), nullptr);
    Ogre::MultiRenderTarget* gbuffer = m_renderSystem->createMultiRenderTarget("dissolve_gbuffer");
    for (const char* name : {"dissolve_albedo", "dissolve_normal"})
    {
        m_surfaces.push_back(Ogre::TextureManager::getSingleton().createManual(
            name, Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, PICTURE, PICTURE, 0, Ogre::PF_BYTE_RGBA,
            Ogre::TU_RENDERTARGET));
        gbuffer->bindSurface(m_surfaces.size() - 1, m_surfaces.back()->getBuffer()->getRenderTarget());
    }
    gbuffer->setAutoUpdated(false);
    gbuffer->addViewport(m_camera);
    Ogre::RenderTarget& albedo = *m_surfaces[0]->getBuffer()->getRenderTarget();
    Tarvik::QueueDebrisDissolveRenderableVisitor visitor;
    const size_t whole = DrawnPixels(visitor, "dissolve", *gbuffer, albedo, 0.0f, "cube_whole");
    const size_t half = DrawnPixels(visitor, "dissolve", *gbuffer, albedo, 0.5f, "cube_half");
    // The cube fills about a quarter of the picture.
    EXPECT_GT(whole, PICTURE * PICTURE / 8);
    EXPECT_GT(half, whole * 3 / 10) << half << " of " << whole;
    EXPECT_LT(half, whole * 7 / 10) << half << " of " << whole;
    m_renderSystem->destroyRenderTarget("dissolve_gbuffer");
}

// A dissolving caster's shadow: whole before the dissolve starts, cut away
// with the caster as its amount grows, gone once it has dissolved.
TEST_F(DissolvePictureTest, AShadowDissolvesWithItsCaster)
{
    ASSERT_NE(Varn::FindTechnique(*m_cube->GetOgreResource(), "shadow_dissolve"), nullptr);
    m_surfaces.push_back(Ogre::TextureManager::getSingleton().createManual(
        "dissolve_shadow_map", Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, PICTURE, PICTURE, 0, Ogre::PF_BYTE_RGBA,
        Ogre::TU_RENDERTARGET));
    Ogre::RenderTarget& map = *m_surfaces.back()->getBuffer()->getRenderTarget();
    map.setAutoUpdated(false);
    map.addViewport(m_camera);
    Varn::CompositorPassShadowDesc desc;
    desc.m_constBias = 2.5f;
    desc.m_slopeBias = 2.5f;
    Tarvik::QueueDebrisShadowDissolveRenderableVisitor visitor(desc);
    const size_t whole = DrawnPixels(visitor, "shadow_dissolve", map, map, 0.0f, "shadow_whole");
    const size_t half = DrawnPixels(visitor, "shadow_dissolve", map, map, 0.5f, "shadow_half");
    const size_t gone = DrawnPixels(visitor, "shadow_dissolve", map, map, 1.0f, "shadow_gone");
    EXPECT_GT(whole, PICTURE * PICTURE / 8);
    EXPECT_GT(half, whole * 2 / 10) << half << " of " << whole;
    EXPECT_LT(half, whole * 8 / 10) << half << " of " << whole;
    EXPECT_EQ(0u, gone);
}

// Every shadow node of the game's compositor casts the shadows of dissolving
// entities (groups 120 to 125) through the shadow dissolve visitor, so that
// their shadows dissolve with them.
TEST_F(DissolvePictureTest, EveryShadowNodeDrawsDissolvingEntitiesWithTheShadowDissolveVisitor)
{
    ASSERT_NE(Varn::FindTechnique(*m_cube->GetOgreResource(), "shadow_dissolve"), nullptr);
    Varn::MemoryStream script;
    const std::string text = VarnTest::ReadFile(VARN_TEST_DATA_DIR "/../../data/data/compositor/main.compositor");
    ASSERT_FALSE(text.empty());
    script.Write(text.data(), static_cast<int32_t>(text.size()));
    script.Seek(0, 0);
    Varn::CompositorDescDb database;
    Varn::CompositorScriptParser parser;
    ASSERT_TRUE(parser.Parse(database, script));
    for (const char* name : {"shadows_low", "shadows_high", "shadows_low_split_0", "shadows_high_split_0",
                             "shadows_low_split_1", "shadows_high_split_1"})
    {
        const Varn::CompositorNodeDesc* node = database.FindNodeDesc(name);
        ASSERT_NE(nullptr, node) << name;
        bool found = false;
        for (int32_t i = 0; i < node->GetPassCount(); ++i)
            if (node->GetPass(i).desc->m_type == Varn::RENDER_SHADOW)
            {
                const auto& shadow = static_cast<const Varn::CompositorPassShadowDesc&>(*node->GetPass(i).desc);
                found |= shadow.m_shadowVisitor == "debris_shadow_dissolve_visitor" && shadow.m_rgStart <= 120 &&
                         shadow.m_rgEnd >= 125;
            }
        EXPECT_TRUE(found) << name << " casts no dissolving shadows";
    }
}
} // namespace
