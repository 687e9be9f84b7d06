// labels: display
// A billboard particle system drawn through its generated geometry-program
// technique on Ogre's GL3+ render system: the kit's points become camera-
// facing quads of the particles' colour and size. The frame is saved as
// particle_draw.png in the build's test directory. The same system also goes
// the game's way: its frame data (blended transform, copied parameters),
// the upload at the frame's end, its queue items by group range, and the
// draw through a queue visitor and the render context
// (particle_queue_draw.png).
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

#include "support/ParameterRecord.h"
#include "support/StockGlOgre.h"
#include "support/TestPaths.h"
#include "varn/IdString.h"
#include "varn/entity/GraphicsFrame.h"
#include "varn/graphics/RenderableTypeRegistry.h"
#include "varn/graphics/particle/Particle.h"
#include "varn/graphics/particle/ParticleRenderable.h"
#include "varn/graphics/renderer/QueueRenderableVisitor.h"
#include "varn/graphics/renderer/RenderContext.h"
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
        groups.addResourceLocation(std::string(VARN_TEST_DATA_DIR) + "/../../data/data/materials",
                                   "FileSystem", "ParticleDraw");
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

    // The template's material with its particle techniques.
    Ogre::MaterialPtr PrepareMaterial()
    {
        Ogre::MaterialPtr material =
            Ogre::MaterialManager::getSingleton().getByName("particle_test_colour", "ParticleDraw");
        if (material)
        {
            material->load();
            ParticleTechniqueBuilder().BuildTechniques(material);
        }
        return material;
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
TEST_F(ParticleDrawTest, ARebuildTakesOnlyItsOwnSystemsRenderables)
{
    PrepareMaterial();
    // Rebuilt one after the other on one thread, as the frame's tasks do:
    // the second system's slots never hold the first's renderables, also
    // once the first system (made on demand: the template caches none) is
    // destroyed.
    ParticleRenderable first;
    ParticleRenderable second;
    const float position[3] = {0.0f, 0.0f, 0.0f};
    const float orientation[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    for (ParticleRenderable* renderable : {&first, &second})
    {
        renderable->Init(nullptr, IdString("draw_test"));
        ASSERT_NE(renderable->GetSystem(), nullptr);
        renderable->SyncTransform(position, orientation);
        renderable->Update(0.01f);
        renderable->SetVisible(true);
    }
    first.RebuildSubRenderables();
    ASSERT_EQ(first.GetPassCount(), 1u);
    const Ogre::Renderable* firstSource = first.GetSubRenderables()->front().source;
    second.RebuildSubRenderables();
    ASSERT_EQ(second.GetPassCount(), 1u);
    EXPECT_NE(second.GetSubRenderables()->front().source, firstSource);

    first.ReleaseNow();
    second.Update(0.01f);
    second.RebuildSubRenderables();
    ASSERT_EQ(second.GetPassCount(), 1u);
    EXPECT_NE(second.GetSubRenderables()->front().source, firstSource);
    second.ReleaseNow();
}

using VarnTest::TransformAt;

// One packet's record of the renderable, with a custom parameter of four values.
RenderableRecord WriteRecord(GraphicsFrame& packet, const ParticleRenderable& renderable,
                             const VarnTest::TransformParameter& transform, float tint)
{
    const float custom[4] = {tint, tint, tint, 1.0f};
    return VarnTest::WriteParameterRecord(packet, &renderable, ParticleRenderable::TYPE_INDEX, transform,
                                          custom, 4);
}

TEST_F(ParticleDrawTest, FrameDataQueueAndDrawGoThroughTheTypeTable)
{
    Ogre::MaterialPtr material = PrepareMaterial();
    ASSERT_TRUE(material);
    ParticleRenderable renderable;
    renderable.Init(nullptr, IdString("draw_test"));
    ASSERT_NE(renderable.GetSystem(), nullptr);
    renderable.SetVisible(true);

    RenderableTypeEntry& entry = RenderableTypeRegistry::Instance().GetEntry(ParticleRenderable::TYPE_INDEX);
    ASSERT_NE(entry.batch, nullptr);
    ASSERT_NE(entry.queue, nullptr);
    ASSERT_NE(entry.end, nullptr);
    GraphicsFrame older(0);
    GraphicsFrame newer(1);
    older.GetRecordArea().Reset();
    newer.GetRecordArea().Reset();
    const RenderableRecord centre = WriteRecord(older, renderable, TransformAt(0.0f, 0.0f, 0.0f), 1.0f);
    const RenderableRecord before = WriteRecord(older, renderable, TransformAt(-2.0f, 0.0f, 0.0f), 0.25f);
    const RenderableRecord after = WriteRecord(newer, renderable, TransformAt(2.0f, 0.0f, 0.0f), 0.75f);
    ASSERT_NE(before.data, nullptr);
    ASSERT_NE(after.data, nullptr);
    GraphicsFrameData data;
    RenderableRecord out;

    // Only the newer packet: its transform as it is, nothing copied. The
    // first update starts the system: its particles are born here and stay.
    const RenderableRecordPair alone{&centre, &centre};
    renderable.SyncTransform(TransformAt(5.0f, 0.0f, 0.0f).values + 4, TransformAt(5.0f, 0.0f, 0.0f).values);
    entry.batch(entry, &out, 1, &alone, data, 0.01, 0.25f);
    EXPECT_FLOAT_EQ(renderable.GetPosition()[0], 0.0f);
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(out.count, 0u);

    // Both: the transform a quarter of the way, the copied and custom
    // entries in the frame's own storage with the newer values.
    const RenderableRecordPair pair{&before, &after};
    entry.batch(entry, &out, 1, &pair, data, 0.01, 0.25f);
    EXPECT_FLOAT_EQ(renderable.GetPosition()[0], -1.0f);
    ASSERT_EQ(out.count, 2u);
    const auto* copied = static_cast<const ParameterDescriptor*>(out.data);
    const ParameterDescriptor* world =
        FindParameter(copied, out.count, IdString("world_transform").GetValue());
    const ParameterDescriptor* tint = FindParameter(copied, out.count, IdString("tint").GetValue());
    ASSERT_NE(world, nullptr);
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(FindParameter(copied, out.count, IdString("pose_transforms").GetValue()), nullptr);
    const auto* newerEntries = static_cast<const ParameterDescriptor*>(after.data);
    EXPECT_NE(world->data, newerEntries[1].data) << "copied, not pointing into the packet";
    EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(world->GetData())[4], 2.0f);
    EXPECT_EQ(tint->count, 4u);
    EXPECT_EQ(tint->extra, 0u);
    EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(tint->GetData())[0], 0.75f);

    // Back to the centre; the rebuild found the system's points, which
    // reach the GPU at the frame's end on this thread.
    entry.batch(entry, &out, 1, &alone, data, 0.01, 1.0f);
    out.key = centre.key;
    out.type = centre.type;
    ASSERT_EQ(renderable.GetPassCount(), 1u);
    const ParticleSubRenderable& sub = renderable.GetSubRenderables()->front();
    ASSERT_NE(sub.vertexData, nullptr);
    EXPECT_EQ(sub.vertexData->vertexCount, 0u) << "nothing uploaded before the frame's end";
    entry.end(&out, 1);
    EXPECT_GT(sub.vertexData->vertexCount, 0u);

    // Queued only by a pass whose range holds the group: the system's own
    // (50), or the one its material's script sets.
    struct Case
    {
        uint8_t first, last;
        bool materialGroup;
        size_t items;
    } cases[] = {{91, 100, false, 0}, {10, 90, false, 1}, {91, 100, true, 1}, {10, 90, true, 0}};
    for (const Case& c : cases)
    {
        MaterialValues values = GetMaterialValues(*material);
        values.renderGroupSet = c.materialGroup;
        values.renderGroup = 95;
        SetMaterialValues(*material, values);
        QueueItemStorage storage(16);
        PassItemQueue queue(c.first, c.last);
        entry.queue(entry, queue, 0, storage, &out, 1);
        ASSERT_EQ(queue.GetItems().size(), c.items) << int(c.first) << " " << c.materialGroup;
        if (c.items == 0)
            continue;
        const QueueItem& item = *queue.GetItems()[0];
        EXPECT_EQ(item.type, ParticleRenderable::TYPE_INDEX);
        EXPECT_EQ(item.renderGroup, c.materialGroup ? 95 : 50);
        EXPECT_EQ(item.record, &out);
        EXPECT_EQ(item.part, sub.source);
        EXPECT_EQ(static_cast<const Ogre::Pass*>(item.pass)->getParent()->getName(), "prt");
    }

    // Drawn by a pass's visitor through the render context, as the game's
    // forward pass draws it.
    QueueItemStorage storage(16);
    PassItemQueue queue(10, 100);
    entry.queue(entry, queue, 0, storage, &out, 1);
    ASSERT_EQ(queue.GetItems().size(), 1u);
    VisitorQueue items;
    items.items.push_back(*queue.GetItems()[0]);
    Ogre::Camera* camera = m_ogre->Scene()->getCamera("camera");
    camera->getParentSceneNode()->setPosition(0.0f, 0.0f, 10.0f);
    camera->setAspectRatio(1.0f);
    Ogre::Viewport* viewport = m_ogre->Window()->getViewport(0);
    Ogre::RenderSystem* renderSystem = m_ogre->Root()->getRenderSystem();
    IntrusivePtr<RenderContext> context(new RenderContext(renderSystem));
    IntrusivePtr<QueueRenderableVisitor> visitor(new QueueRenderableVisitor());
    ASSERT_TRUE(visitor->Begin(nullptr, context.get()));
    visitor->Group(items);
    context->ResetStateCache();
    context->SetRenderTarget(m_ogre->Window(), false);
    context->SetViewport(viewport);
    context->SetCamera(camera);
    context->BindDefaultStates();
    context->Clear(Ogre::FBT_COLOUR | Ogre::FBT_DEPTH, Ogre::ColourValue::Black, 1.0f, 0);
    renderSystem->_beginFrame();
    visitor->Render(items);
    renderSystem->_endFrame();
    context->BindDefaultStates();

    std::vector<uint8_t> rgba(64 * 64 * 4);
    Ogre::PixelBox box(64, 64, 1, Ogre::PF_BYTE_RGBA, rgba.data());
    m_ogre->Window()->copyContentsToMemory(box, box, Ogre::RenderTarget::FB_BACK);
    m_ogre->Window()->writeContentsToFile(std::string(VARN_TEST_BINARY_DIR) + "/particle_queue_draw.png");
    const Ogre::ColourValue middle = PixelAt(rgba, 32, 32);
    EXPECT_GT(middle.r, 0.8f);
    EXPECT_LT(middle.g, 0.2f);
    EXPECT_LT(PixelAt(rgba, 2, 2).r, 0.1f);
    EXPECT_LT(PixelAt(rgba, 61, 61).r, 0.1f);
    context = IntrusivePtr<RenderContext>();
    renderable.ReleaseNow();
}
} // namespace
