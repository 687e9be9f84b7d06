// labels: display
// The sample walker (mesh and skeleton converted from XML by Ogre's
// converter, attachments beside them) drawn skinned through the G-buffer
// visitor, which picks the generated "deferred_skinned" technique: at two
// times of its "walk" animation the arm's pixels are elsewhere. The bone
// matrices come from the engine's skeleton instance. The pictures are
// written under the build directory.
#include <gtest/gtest.h>

#include <Ogre.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/StockGlOgre.h"
#include "support/TestPaths.h"
#include "support/VisitorRenderRig.h"
#include "varn/graphics/Mesh.h"
#include "varn/graphics/RenderableTypeRegistry.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/SkeletonInstance.h"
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
using Vec3 = Math::Vector3<float>;

constexpr unsigned SIZE = 64;
constexpr uint8_t WALKER_TYPE = 203;

// The walker's sub-mesh, skinned by the instance's bones: the mesh's z goes
// up the screen, its y to the right, its x away from the camera, 5 units
// in front of it with the arm's base (0, 0, 1) on the camera's axis.
class WalkerViewer final : public FlatRenderableViewer
{
public:
    void GetWorldMatrices(const QueueItem&, WorldMatrixSink& sink) const override
    {
        const Skeleton& skeleton = *instance->GetSkeleton();
        const Ogre::Mesh::IndexMap& map = subMesh->blendIndexToBoneIndexMap;
        for (size_t i = 0; i < map.size(); ++i)
        {
            const uint16_t bone = map[i];
            const Math::Transform& binding = skeleton.GetBindingTransform(bone);
            const Math::Transform& pose =
                instance->GetDerivedTransforms()[skeleton.GetHierarchy().GetOrderIndex(bone)];
            const auto place = [&](const Vec3& p)
            {
                const Vec3 bound = binding.orientation * p + binding.position;
                const Vec3 posed = pose.orientation * bound + pose.position;
                return Vec3(posed.y, posed.z - 1.0f, posed.x - 5.0f);
            };
            const Vec3 origin = place(Vec3(0, 0, 0));
            const Vec3 axes[3] = {place(Vec3(1, 0, 0)) - origin, place(Vec3(0, 1, 0)) - origin,
                                  place(Vec3(0, 0, 1)) - origin};
            for (int row = 0; row < 3; ++row)
            {
                for (int column = 0; column < 3; ++column)
                    matrices[i][row * 4 + column] = axes[column][static_cast<size_t>(row)];
                matrices[i][row * 4 + 3] = origin[static_cast<size_t>(row)];
            }
            matrices[i][12] = matrices[i][13] = matrices[i][14] = 0.0f;
            matrices[i][15] = 1.0f;
        }
        sink.SetWorldMatrices(matrices, static_cast<uint32_t>(map.size()));
    }
    bool CopyInstanceData(const QueueItem&, void*, uint32_t) const override { return false; }
    uint32_t GetVariant(const QueueItem&) const override { return 1; }
    void GetRenderOperation(const QueueItem&, Ogre::RenderOperation& operation) const override
    {
        subMesh->_getRenderOperation(operation);
    }

    Ogre::SubMesh* subMesh = nullptr;
    SkeletonInstance* instance = nullptr;
    mutable float matrices[8][16] = {};
};

WalkerViewer g_walker;

const FlatRenderableViewer& GetWalkerViewer()
{
    return g_walker;
}

class SkinnedDrawTest : public ::testing::Test
{
protected:
    SkinnedDrawTest() : m_ogre("skinned-draw", Ogre::ColourValue::Black, SIZE, SIZE)
    {
        m_renderSystem = m_ogre.Root()->getRenderSystem();
        m_translators.reset(new EngineMaterialTranslators());
        VarnTest::AddVisitorResources(*m_ogre.Root(), {VARN_TEST_DATA_DIR "/materials/visitor",
                                                       VARN_TEST_DATA_DIR "/../../data/data/models"});

        m_worker = new ResourceLoadWorker(1);
        m_worker->SetGpuThreadId(ResourceLoadWorker::CurrentThreadId());
        MaterialManager* materials = MaterialManager::CreateInstance(
            m_worker, new MaterialLoader(m_renderSystem, ResourceLoader::KIND_GPU));
        static_cast<MaterialLoader*>(materials->GetLoader())->Attach();
        m_material = materials->Create("test_gbuffer_cube");
        m_mesh = MeshManager::CreateInstance(m_worker)->Create("skinned_walker.mesh");
        m_skeleton = SkeletonResourceManager::CreateInstance(m_worker)->CreateSkeleton("skinned_walker");
        LoadAtFrameEnd(IntrusivePtr<Resource>(m_material.get()));
        LoadAtFrameEnd(IntrusivePtr<Resource>(m_mesh.get()));
        LoadAtFrameEnd(IntrusivePtr<Resource>(m_skeleton.get()));

        RenderableTypeEntry& entry = RenderableTypeRegistry::Instance().GetEntry(WALKER_TYPE);
        m_savedEntry = entry;
        entry = RenderableTypeEntry();
        entry.draw = &DrawItemsWithConstantBuffers;
        entry.viewer = &GetWalkerViewer;

        m_camera = m_ogre.Scene()->getCamera("camera");
        m_camera->setAspectRatio(1.0f);
        m_context = new RenderContext(m_renderSystem);
    }
    ~SkinnedDrawTest() override
    {
        m_context = IntrusivePtr<RenderContext>();
        RenderableTypeRegistry::Instance().GetEntry(WALKER_TYPE) = m_savedEntry;
        g_walker = WalkerViewer();
        m_material = IntrusivePtr<Material>();
        m_mesh = IntrusivePtr<Mesh>();
        m_skeleton = IntrusivePtr<Skeleton>();
        SkeletonResourceManager::DestroyInstance();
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
        texture->getBuffer()->getRenderTarget()->setAutoUpdated(false);
        m_textures.push_back(texture);
        return texture;
    }

    void Draw(Ogre::Viewport* viewport)
    {
        QueueGBufferRenderableVisitor visitor(0);
        m_context->ResetStateCache();
        m_context->SetRenderTarget(viewport->getTarget(), false);
        m_context->SetViewport(viewport);
        m_context->SetCamera(m_camera);
        m_context->BindDefaultStates();
        m_context->Clear(Ogre::FBT_COLOUR | Ogre::FBT_DEPTH | Ogre::FBT_STENCIL, Ogre::ColourValue::Black,
                         1.0f, 0);
        ASSERT_TRUE(visitor.Begin(nullptr, m_context.get()));
        VisitorQueue queue;
        QueueItem item;
        item.pass = m_material->GetOgreResource()->getTechnique(0)->getPass(0);
        item.type = WALKER_TYPE;
        queue.items.push_back(item);
        visitor.ResolvePasses(queue.items.data(), 1);
        ASSERT_NE(nullptr, queue.items[0].pass);
        EXPECT_EQ("deferred_skinned",
                  static_cast<const Ogre::Pass*>(queue.items[0].pass)->getParent()->getName());
        visitor.Group(queue);
        m_renderSystem->_beginFrame();
        visitor.Render(queue);
        m_renderSystem->_endFrame();
        m_context->BindDefaultStates();
    }

    static std::vector<uint8_t> ReadBack(Ogre::RenderTarget& target, const std::string& picture)
    {
        return VarnTest::ReadBackRgba(target, SIZE, "skinned_draw_pictures", picture);
    }

    // Whether the pixel of a point in front of the camera, 5 units away,
    // shows the walker (the orange albedo) or the black background.
    static bool Covered(const std::vector<uint8_t>& rgba, float x, float y)
    {
        const float half = 5.0f * std::tan(Ogre::Math::PI / 8.0f);
        const unsigned px = static_cast<unsigned>((0.5f + 0.5f * x / half) * SIZE);
        const unsigned py = static_cast<unsigned>((0.5f - 0.5f * y / half) * SIZE);
        const uint8_t* p = rgba.data() + (py * SIZE + px) * 4;
        return p[0] > 128;
    }

    VarnTest::StockGlOgre m_ogre;
    Ogre::RenderSystem* m_renderSystem = nullptr;
    std::unique_ptr<EngineMaterialTranslators> m_translators;
    IntrusivePtr<ResourceLoadWorker> m_worker;
    IntrusivePtr<Material> m_material;
    IntrusivePtr<Mesh> m_mesh;
    IntrusivePtr<Skeleton> m_skeleton;
    RenderableTypeEntry m_savedEntry;
    Ogre::Camera* m_camera = nullptr;
    IntrusivePtr<RenderContext> m_context;
    std::vector<Ogre::TexturePtr> m_textures;
};

TEST_F(SkinnedDrawTest, TheArmSwingsBetweenTwoTimesOfTheWalk)
{
    Ogre::TexturePtr albedo = MakeTarget("skinned_albedo");
    Ogre::TexturePtr normal = MakeTarget("skinned_normal");
    Ogre::MultiRenderTarget* gbuffer = m_renderSystem->createMultiRenderTarget("skinned_gbuffer");
    gbuffer->bindSurface(0, albedo->getBuffer()->getRenderTarget());
    gbuffer->bindSurface(1, normal->getBuffer()->getRenderTarget());
    gbuffer->setAutoUpdated(false);
    Ogre::Viewport* viewport = gbuffer->addViewport(m_camera);

    IntrusivePtr<SkeletonInstance> instance(new SkeletonInstance(AllocatorCore::Instance(), m_skeleton));
    g_walker.instance = instance.get();
    g_walker.subMesh = m_mesh->GetOgreResource()->getSubMesh(0);
    ASSERT_FALSE(g_walker.subMesh->blendIndexToBoneIndexMap.empty());
    AnimationState* walk = instance->FindAnimationState(IdString("walk"));
    ASSERT_NE(nullptr, walk);
    walk->Enable();

    std::vector<uint8_t> frames[2];
    const float times[2] = {0.0f, 0.5f};
    for (int i = 0; i < 2; ++i)
    {
        walk->SetTime(times[i]);
        instance->ApplyAnimations();
        instance->UpdateDerived(0, 0x7FFF);
        Draw(viewport);
        frames[i] = ReadBack(*albedo->getBuffer()->getRenderTarget(), "walk_" + std::to_string(i));
    }
    // The body stays; the upright arm's upper end is gone half a second
    // later, when the arm leans 45 degrees to the left.
    const std::string pictures = " (pictures in " VARN_TEST_BINARY_DIR "/skinned_draw_pictures)";
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(Covered(frames[i], 0.0f, -0.5f)) << "body at " << times[i] << pictures;
    EXPECT_TRUE(Covered(frames[0], 0.0f, 0.85f)) << "upright arm" << pictures;
    EXPECT_FALSE(Covered(frames[1], 0.0f, 0.85f)) << "arm gone from above its base" << pictures;
    EXPECT_FALSE(Covered(frames[0], -0.55f, 0.55f)) << "nothing on the left yet" << pictures;
    EXPECT_TRUE(Covered(frames[1], -0.55f, 0.55f)) << "leaning arm" << pictures;
    m_renderSystem->destroyRenderTarget("skinned_gbuffer");
    g_walker.instance = nullptr;
}
} // namespace
