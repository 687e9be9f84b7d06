// labels: display
// A billboard particle system drawn through its generated geometry-program
// technique on Ogre's GL3+ render system: the kit's points become camera-
// facing quads of the particles' colour and size. The frame is saved as
// particle_draw.png in the build's test directory.
#include <gtest/gtest.h>

#include <OgreCamera.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreRenderWindow.h>
#include <OgreSceneNode.h>
#include <OgreTechnique.h>
#include <OgreViewport.h>

#include <memory>
#include <string>
#include <vector>

#include "support/StockGlOgre.h"
#include "support/TestPaths.h"
#include "varn/IdString.h"
#include "varn/graphics/particle/Particle.h"
#include "varn/graphics/particle/ParticleRenderable.h"
#include "varn/graphics/renderer/TechniqueBuilders.h"
#include "varn/ogre/material/MaterialAttributes.h"
#include "varn/ogre/particle/ParticleKit.h"
#include "varn/resource/ResourceLoadWorker.h"

namespace
{
using namespace Varn;

class ParticleDrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ParticleKit::ClearTemplateAttributes();
        m_ogre.reset(new VarnTest::StockGlOgre("particle-draw", Ogre::ColourValue::Black, 64, 64));
        m_ogre->Root()->loadPlugin(VARN_OGRE_PLUGIN_DIR "/Codec_STBI");
        m_translators.reset(new EngineMaterialTranslators());
        m_worker = IntrusivePtr<ResourceLoadWorker>(new ResourceLoadWorker(1));
        m_worker->SetGpuThreadId(ResourceLoadWorker::CurrentThreadId());
        // The kit first: the group's ".particle" scripts need its emitters.
        ParticleManager::CreateInstance(m_worker, *m_ogre->Root());
        auto& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.addResourceLocation(std::string(VARN_TEST_DATA_DIR) + "/../../data/materials", "FileSystem",
                                   "ParticleDraw");
        groups.addResourceLocation(std::string(VARN_TEST_DATA_DIR) + "/particle", "FileSystem",
                                   "ParticleDraw");
        groups.initialiseResourceGroup("ParticleDraw");
        ParticleManager::GetInstance()->Create("draw_test");
    }
    void TearDown() override
    {
        ParticleManager::DestroyInstance();
        m_worker = nullptr;
        m_translators.reset();
        m_ogre.reset();
        ParticleKit::ClearTemplateAttributes();
    }

    std::unique_ptr<VarnTest::StockGlOgre> m_ogre;
    std::unique_ptr<EngineMaterialTranslators> m_translators;
    IntrusivePtr<ResourceLoadWorker> m_worker;
};

Ogre::ColourValue PixelAt(const std::vector<uint8_t>& rgba, int x, int y)
{
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * 64 + static_cast<size_t>(x)) * 4];
    return Ogre::ColourValue(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f);
}

TEST_F(ParticleDrawTest, PointsBecomeBillboardsThroughTheGeometryProgram)
{
    // The template flagged its material; the builder gives it the
    // billboard techniques.
    Ogre::MaterialPtr material =
        Ogre::MaterialManager::getSingleton().getByName("particle_test_colour", "ParticleDraw");
    ASSERT_TRUE(material);
    EXPECT_TRUE(GetMaterialValues(*material).particle);
    material->load();
    ParticleTechniqueBuilder().BuildTechniques(material);

    ParticleRenderable renderable;
    renderable.Init(nullptr, IdString("draw_test"));
    ASSERT_NE(renderable.GetSystem(), nullptr);
    const float position[3] = {0.0f, 0.0f, 0.0f};
    const float orientation[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    renderable.SyncTransform(position, orientation);
    renderable.Update(0.01f);
    ASSERT_GT(renderable.GetSystem()->GetParticleCount(), 0u);

    // Not visible: no sub-renderables this frame.
    renderable.RebuildSubRenderables();
    ASSERT_NE(renderable.GetSubRenderables(), nullptr);
    EXPECT_TRUE(renderable.GetSubRenderables()->empty());

    renderable.SetVisible(true);
    renderable.RebuildSubRenderables();
    ASSERT_EQ(renderable.GetPassCount(), 1u);
    const ParticleSubRenderable& sub = renderable.GetSubRenderables()->front();
    // Point billboards facing the camera's plane, rotating their texture
    // coordinates (ParticleFX's default rotation).
    EXPECT_EQ(sub.techniqueKey, ParticleKit::MakeBillboardKey(false, 0, 1));
    EXPECT_EQ(sub.operationType, static_cast<uint32_t>(Ogre::RenderOperation::OT_POINT_LIST));
    EXPECT_EQ(sub.material, material.get());
    ParticleSubRenderable::PassEntry passes[4];
    ASSERT_EQ(sub.GetPasses(passes, 4), 1u);
    EXPECT_EQ(passes[0].pass->getParent()->getName(), "prt");
    EXPECT_EQ(passes[0].pass->getGeometryProgramName(), "particle_billboard_prt_gp");
    // Too small an output array draws nothing.
    EXPECT_EQ(sub.GetPasses(passes, 0), 0u);

    renderable.GetSystem()->UploadRenderData();
    ASSERT_NE(sub.vertexData, nullptr);
    EXPECT_GT(sub.vertexData->vertexCount, 0u);

    Ogre::Camera* camera = m_ogre->Scene()->getCamera("camera");
    camera->getParentSceneNode()->setPosition(0.0f, 0.0f, 10.0f);
    camera->setAspectRatio(1.0f);
    Ogre::Viewport* viewport = m_ogre->Window()->getViewport(0);
    m_ogre->Window()->update(false);
    Ogre::RenderOperation op;
    op.vertexData = sub.vertexData;
    op.indexData = sub.indexData;
    op.operationType = static_cast<Ogre::RenderOperation::OperationType>(sub.operationType);
    op.useIndexes = sub.useIndexes != 0;
    Ogre::Matrix4 world;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            world[row][column] = sub.world[column * 4 + row];
    m_ogre->Scene()->manualRender(&op, passes[0].pass, viewport, Ogre::Affine3(world),
                                  camera->getViewMatrix(), camera->getProjectionMatrixRS(), true);

    std::vector<uint8_t> rgba(64 * 64 * 4);
    Ogre::PixelBox box(64, 64, 1, Ogre::PF_BYTE_RGBA, rgba.data());
    m_ogre->Window()->copyContentsToMemory(box, box, Ogre::RenderTarget::FB_BACK);
    m_ogre->Window()->writeContentsToFile(std::string(VARN_TEST_BINARY_DIR) + "/particle_draw.png");

    // A 4-unit quad 10 units away fills the middle of the view in red; the
    // corners stay black.
    const Ogre::ColourValue centre = PixelAt(rgba, 32, 32);
    EXPECT_GT(centre.r, 0.8f);
    EXPECT_LT(centre.g, 0.2f);
    EXPECT_LT(centre.b, 0.2f);
    for (const auto& corner : {std::make_pair(2, 2), std::make_pair(61, 2), std::make_pair(2, 61)})
        EXPECT_LT(PixelAt(rgba, corner.first, corner.second).r, 0.1f) << corner.first << "," << corner.second;
    // The quad's edge: about 2 units from the centre at 10 units in a
    // 45-degree view, so inside at 40 % of the half-width, outside at 80 %.
    EXPECT_GT(PixelAt(rgba, 32 + 12, 32).r, 0.8f);
    EXPECT_LT(PixelAt(rgba, 32 + 26, 32).r, 0.1f);
    renderable.ReleaseNow();
}
} // namespace
