// labels: display
// The engine's compositor passes drawing on Ogre's OpenGL 3+ render system
// through graphs built from a fixture script: clears by viewport and by
// mask, a quad copying a texture into a texture (the picture stays
// upright), a compute fill, and the scene passes of one cube
// (forward, G-buffer surfaces and their linear depth, shadow map, outline),
// and the game's own "one_player" graph at 128 x 128 drawing a scripted
// frame (the sample level's ground and a cube under a shadowed sun and a
// point light, a GUI panel over them) into the window, compared with a
// reference picture, and its "two_players" graph drawing the same scene
// through two cameras side by side. The pictures are written under the
// build directory.
#include <gtest/gtest.h>

#include <Ogre.h>

#include <OgreMaterialManager.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/CubeViewer.h"
#include "support/GuiPixels.h"
#include "support/StockGlOgre.h"
#include "support/TestPaths.h"
#include "tarvik/graphics/MaterialLoader.h"
#include "tarvik/graphics/compositor/CompositorBuildingBlocksFactory.h"
#include "varn/entity/CompositorFrame.h"
#include "varn/graphics/CompositorGraph.h"
#include "varn/graphics/FocusedShadowCameraPreparer.h"
#include "varn/graphics/GuiRenderableInjector.h"
#include "varn/graphics/Mesh.h"
#include "varn/graphics/RenderableTypeRegistry.h"
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/CompositorNode.h"
#include "varn/graphics/compositor/CompositorScriptLoader.h"
#include "varn/graphics/compositor/EngineBuildingBlocksFactory.h"
#include "varn/graphics/compositor/OgreCompositorRenderSystem.h"
#include "varn/graphics/compositor/ScenePassTable.h"
#include "varn/graphics/compositor/pass/CompositorPassQuad.h"
#include "varn/graphics/material/Material.h"
#include "varn/graphics/material/MaterialLoader.h"
#include "varn/graphics/renderer/GBufferTechniqueGenerator.h"
#include "varn/graphics/renderer/QueueRenderableVisitor.h"
#include "varn/graphics/renderer/QueueRenderableVisitors.h"
#include "varn/gui/GuiRenderBatch.h"
#include "varn/gui/GuiSceneState.h"
#include "varn/ogre/material/MaterialAttributes.h"
#include "varn/resource/ResourceLoadWorker.h"

#include <boost/thread/future.hpp>

namespace
{
using namespace Varn;

constexpr unsigned SIZE = 64;
// The window takes the sample graph's size; the other graphs draw at SIZE
// into targets of their own.
constexpr unsigned WINDOW_SIZE = 128;
constexpr uint8_t CUBE_TYPE = 203;

using VarnTest::ExpectNear;
using VarnTest::GetCubeViewer;
using VarnTest::Rgba;

VarnTest::CubePiece Piece(Ogre::SubMesh* subMesh, const Ogre::Vector3& centre, const Ogre::Vector3& scale);
Rgba Mean(const std::vector<uint8_t>& rgba, unsigned size, int x, int y);

class CompositorPassPictureTest : public ::testing::Test
{
protected:
    CompositorPassPictureTest()
        : m_ogre("compositor-pass-picture", Ogre::ColourValue(0.2f, 0.2f, 0.2f), WINDOW_SIZE, WINDOW_SIZE)
    {
        try
        {
            m_ogre.Root()->loadPlugin(VARN_OGRE_PLUGIN_DIR "/Codec_STBI");
        }
        catch (const Ogre::Exception&)
        {
            // Loaded already by an earlier test of the process.
        }
        m_renderSystem = m_ogre.Root()->getRenderSystem();
        m_translators.reset(new EngineMaterialTranslators());
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        const std::string data = VARN_TEST_DATA_DIR "/../../data/data";
        if (!groups.resourceGroupExists(GBUFFER_RESOURCE_GROUP))
            groups.createResourceGroup(GBUFFER_RESOURCE_GROUP, false);
        groups.addResourceLocation(data + "/materials/deferred", "FileSystem", GBUFFER_RESOURCE_GROUP);
        groups.initialiseResourceGroup(GBUFFER_RESOURCE_GROUP);
        groups.addResourceLocation(data + "/materials", "FileSystem", Ogre::RGN_DEFAULT);
        groups.addResourceLocation(VARN_TEST_DATA_DIR "/materials/visitor", "FileSystem", Ogre::RGN_DEFAULT);
        groups.addResourceLocation(VARN_TEST_DATA_DIR "/meshes", "FileSystem", Ogre::RGN_DEFAULT);
        groups.addResourceLocation(data + "/models", "FileSystem", Ogre::RGN_DEFAULT);
        groups.addResourceLocation(VARN_TEST_DATA_DIR "/compositor/pictures", "FileSystem",
                                   Ogre::RGN_DEFAULT);
        groups.initialiseResourceGroup(Ogre::RGN_DEFAULT);

        // The compositor scripts: a group of their own, read by the engine's loader.
        groups._registerScriptLoader(&m_loader);
        groups.createResourceGroup("pass_pictures");
        groups.addResourceLocation(VARN_TEST_DATA_DIR "/compositor/pictures", "FileSystem", "pass_pictures");
        groups.initialiseResourceGroup("pass_pictures");
        groups._unregisterScriptLoader(&m_loader);

        m_worker = new ResourceLoadWorker(1);
        m_worker->SetGpuThreadId(ResourceLoadWorker::CurrentThreadId());
        // The game's loader, as the game draws its graphs: every material
        // also gets the dissolve techniques the debris passes draw with.
        MaterialManager* materials = MaterialManager::CreateInstance(
            m_worker, new Tarvik::MaterialLoader(m_renderSystem, ResourceLoader::KIND_GPU));
        static_cast<Tarvik::MaterialLoader*>(materials->GetLoader())->Attach();
        MeshManager* meshes = MeshManager::CreateInstance(m_worker);
        m_cubeMaterial = materials->Create("test_gbuffer_cube");
        m_mesh = meshes->Create("gbuffer_cube.mesh");
        LoadAtFrameEnd(IntrusivePtr<Resource>(m_cubeMaterial.get()));
        LoadAtFrameEnd(IntrusivePtr<Resource>(m_mesh.get()));
        VarnTest::TheCube().subMesh = m_mesh->GetOgreResource()->getSubMesh(0);

        RenderableTypeEntry& entry = RenderableTypeRegistry::Instance().GetEntry(CUBE_TYPE);
        m_savedEntry = entry;
        entry = RenderableTypeEntry();
        entry.draw = &DrawItemsWithConstantBuffers;
        entry.viewer = &GetCubeViewer;

        // Looking down -z from the origin, as the scene's camera does.
        m_camera.reset(new Ogre::Camera("camera_0", nullptr));
        m_camera->setCustomViewMatrix(true, Ogre::Affine3::IDENTITY);
        m_camera->setNearClipDistance(0.5f);
        m_camera->setFarClipDistance(50.0f);
        m_camera->setAspectRatio(1.0f);
        m_compositor.reset(new OgreCompositorRenderSystem(*m_ogre.Root(), *m_renderSystem));
        CompositorDescDb::SetEngineFactory(&m_blocks);
        // The game's passes of the sample graph (its anti-aliasing).
        m_db.SetFactory(&m_gameBlocks);
    }
    ~CompositorPassPictureTest() override
    {
        m_graph = nullptr;
        m_injector.reset();
        CompositorDescDb::SetEngineFactory(nullptr);
        RenderableTypeRegistry::Instance().GetEntry(CUBE_TYPE) = m_savedEntry;
        VarnTest::TheCube().subMesh = nullptr;
        m_cubeMaterial = IntrusivePtr<Material>();
        m_mesh = IntrusivePtr<Mesh>();
        MeshManager::DestroyInstance();
        MaterialManager::DestroyInstance();
        m_worker = IntrusivePtr<ResourceLoadWorker>();
        m_translators.reset();
    }

    void LoadAtFrameEnd(const IntrusivePtr<Resource>& resource)
    {
        ResourceManager* manager = resource->GetManager();
        ResourceLoadWorker::Future future =
            m_worker->RequestLoad(resource, manager->GetLoader(), ResourceLoadWorker::PRIORITY_BACKGROUND);
        while (!future.is_ready())
        {
            m_worker->ProcessGpuTasks();
            future.wait_for(boost::chrono::milliseconds(1));
        }
        ASSERT_EQ(ResourceState::Loaded, future.get()) << resource->GetName();
    }

    void Build(const char* name, float size = SIZE, GuiRenderableInjector* injector = nullptr)
    {
        float width = size;
        float height = size;
        m_graph =
            m_db.CreateGraph(name, m_compositor.get(), injector, width, height, m_ogre.Window(), nullptr);
        ASSERT_TRUE(m_graph) << name;
    }

    // A material's first pass, drawing a piece (null: the rig's own cube).
    struct Queued
    {
        const Material* material;
        const VarnTest::CubePiece* piece;
    };

    // Every scene pass of the graph (or those whose visitor is wanted; with
    // m_queueGroup set, only those that draw that render-queue group) gets
    // a queue of the pieces, their passes resolved and grouped by the pass's
    // visitor, as the frame's preparation does.
    void Queue(const std::vector<Queued>& pieces, bool (*wanted)(const QueueRenderableVisitor*) = nullptr)
    {
        ScenePassTable table;
        table.Build(*m_graph);
        for (const ScenePassTable::CameraEntry& camera : table.GetCameraEntries())
        {
            const auto group =
                m_queueGroup >= 0 ? camera.groups.find(uint8_t(m_queueGroup)) : camera.groups.end();
            if (m_queueGroup >= 0 && group == camera.groups.end())
                continue;
            for (const ScenePassTable::PassEntry& pass : m_queueGroup >= 0 ? group->second : camera.passes)
            {
                if (wanted != nullptr && !wanted(pass.visitor))
                    continue;
                VisitorQueue& queue = m_frame.SetRenderQueue(IdString(camera.camera), pass.pass);
                queue.items.clear();
                for (const Queued& queued : pieces)
                {
                    QueueItem item;
                    item.part = queued.piece;
                    item.pass = queued.material->GetOgreResource()->getTechnique(0)->getPass(0);
                    item.type = CUBE_TYPE;
                    queue.items.push_back(item);
                }
                pass.visitor->ResolvePasses(queue.items.data(), uint32_t(queue.items.size()));
                pass.visitor->Group(queue);
            }
        }
    }

    void QueueCube(bool (*wanted)(const QueueRenderableVisitor*) = nullptr)
    {
        Queue({Queued{m_cubeMaterial.get(), nullptr}}, wanted);
    }

    void Render()
    {
        m_renderSystem->_setViewport(m_ogre.Window()->getViewport(0));
        m_renderSystem->_beginFrame();
        m_graph->Render(m_frame, 0.016f);
        m_renderSystem->_endFrame();
    }

    // The surface of a target of a node, read back and written as a PNG.
    std::vector<uint8_t> ReadSurface(const char* node, const char* target, int32_t surface,
                                     const std::string& picture)
    {
        CompositorNode* found = m_graph->FindNode(IdString(node));
        EXPECT_NE(nullptr, found);
        IntrusivePtr<CompositorRenderTarget> rt =
            found != nullptr ? found->GetRenderTarget(IdString(target)) : nullptr;
        EXPECT_TRUE(rt);
        if (!rt)
            return {};
        const Ogre::TexturePtr& texture = rt->GetTexture(surface);
        const unsigned width = static_cast<unsigned>(texture->getWidth());
        const unsigned height = static_cast<unsigned>(texture->getHeight());
        std::vector<uint8_t> rgba(width * height * 4);
        texture->getBuffer()->blitToMemory(Ogre::PixelBox(width, height, 1, Ogre::PF_BYTE_RGBA, rgba.data()));
        Save(rgba, width, height, picture);
        return rgba;
    }

    static void Save(std::vector<uint8_t>& rgba, unsigned width, unsigned height, const std::string& picture)
    {
        const std::string folder = VARN_TEST_BINARY_DIR "/compositor_pass_pictures";
        std::system(("mkdir -p " + folder).c_str());
        Ogre::Image image;
        image.loadDynamicImage(rgba.data(), width, height, 1, Ogre::PF_BYTE_RGBA);
        image.save(folder + "/" + picture + ".png");
    }

    // The pixel at a fraction of the width and height, from the top left.
    static Rgba At(const std::vector<uint8_t>& rgba, unsigned size, float x, float y)
    {
        const unsigned px = static_cast<unsigned>(x * size);
        const unsigned py = static_cast<unsigned>(y * size);
        const uint8_t* p = rgba.data() + (py * size + px) * 4;
        return Rgba{p[0], p[1], p[2], p[3]};
    }

    // The game's compositor script, read into the database.
    void LoadSampleScript()
    {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups._registerScriptLoader(&m_loader);
        if (!groups.resourceGroupExists("sample_compositor"))
        {
            groups.createResourceGroup("sample_compositor");
            groups.addResourceLocation(VARN_TEST_DATA_DIR "/../../data/data/compositor", "FileSystem",
                                       "sample_compositor");
        }
        groups.initialiseResourceGroup("sample_compositor");
        groups._unregisterScriptLoader(&m_loader);
    }

    // The GUI: one panel of GUI pixels (y down) over the window.
    GuiRenderableInjector& InjectPanel(unsigned windowSize, const float (&panel)[4])
    {
        Ogre::MaterialPtr panelMaterial = Ogre::MaterialManager::getSingleton().getByName("gui/no_texture");
        EXPECT_TRUE(panelMaterial);
        panelMaterial->load();
        m_injector.reset(new GuiRenderableInjector());
        GuiRenderableInjector& injector = *m_injector;
        EXPECT_TRUE(injector.Init(GuiRenderableInjector::DEFAULT_VERTEX_COUNT,
                                  GuiRenderableInjector::DEFAULT_INDEX_COUNT));
        GuiSceneState gui(0, AllocatorCore::Instance());
        gui.WriteHeader(Math::Vector2<float>(float(windowSize), float(windowSize)),
                        VarnTest::GuiPixelProjection(windowSize, windowSize));
        const int16_t nodes[3] = {static_cast<int16_t>(gui.AddNode(Math::Matrix3(), 1.0f, -1)), -1, -1};
        gui.FrameStart();
        const GuiRenderBatch batch =
            VarnTest::GuiRectangle(panelMaterial->getTechnique(0)->getPass(0), panel[0], panel[1], panel[2],
                                   panel[3], Ogre::ColourValue(0.1f, 0.25f, 0.8f, 0.85f));
        gui.AddItemRecord(&batch, 1, nodes, false);
        gui.ResolveTransforms();
        gui.ResolveAlphas();
        injector.Reset();
        injector.LockBuffers();
        injector.ProcessState(gui, gui, 0.0f);
        injector.UnlockBuffers();
        return injector;
    }

    // The sample level's scene (y up): the ground is the level's slab, 10 x
    // 10 with its top at 0; the cube stands on it left of the middle, under
    // a sun shining down to the right and towards the cameras and a warm
    // point light on the ground behind the cube. Each camera, looking from
    // the point at the angle down, gets the lights and a shadow camera of
    // its own fitted to what it sees. Queued after the graph is built.
    void DrawSampleScene(const std::vector<Ogre::Camera*>& cameras, const std::vector<Ogre::Vector3>& eyes,
                         float angleDown)
    {
        IntrusivePtr<Material> groundMaterial =
            MaterialManager::GetInstance()->Create("Sample/GroundDeferred");
        IntrusivePtr<Mesh> groundMesh = MeshManager::GetInstance()->Create("sample_cube.mesh");
        LoadAtFrameEnd(IntrusivePtr<Resource>(groundMaterial.get()));
        LoadAtFrameEnd(IntrusivePtr<Resource>(groundMesh.get()));
        const VarnTest::CubePiece ground =
            Piece(groundMesh->GetOgreResource()->getSubMesh(0), Ogre::Vector3(0.0f, -0.25f, -5.0f),
                  Ogre::Vector3(10.0f, 0.5f, 10.0f));
        const VarnTest::CubePiece cube =
            Piece(m_mesh->GetOgreResource()->getSubMesh(0), CUBE_CENTRE, Ogre::Vector3::UNIT_SCALE);
        for (size_t i = 0; i < cameras.size(); ++i)
        {
            Ogre::Camera& view = *cameras[i];
            view.setCustomViewMatrix(
                true, Ogre::Math::makeViewMatrix(
                          eyes[i], Ogre::Quaternion(Ogre::Radian(-angleDown), Ogre::Vector3::UNIT_X)));
            ShadowViewInput input;
            for (int p = 0; p < Math::Frustum<float>::PLANE_COUNT; ++p)
            {
                const Ogre::Plane& plane = view.getFrustumPlane(static_cast<unsigned short>(p));
                input.frustum.planes[p].normal =
                    Math::Vector3<float>(plane.normal.x, plane.normal.y, plane.normal.z);
                input.frustum.planes[p].d = plane.d;
            }
            const Ogre::Vector3* corners = view.getWorldSpaceCorners();
            for (int c = 0; c < 8; ++c)
                input.corners[c] = Math::Vector3<float>(corners[c].x, corners[c].y, corners[c].z);
            input.casterBox = Math::Aabb<float>(Math::Vector3<float>(0.0f, 0.25f, -5.0f),
                                                Math::Vector3<float>(5.0f, 0.75f, 5.0f));
            FocusedShadowCameraPreparer preparer;
            preparer.SetShadowMapSize(1024.0f, 1024.0f);
            ShadowCamera fitted;
            ASSERT_TRUE(preparer.PrepareShadowCamera(
                input, Math::Vector3<float>(SUN_DIRECTION.x, SUN_DIRECTION.y, SUN_DIRECTION.z), fitted));
            m_shadowCameras.emplace_back(new Ogre::Camera(view.getName() + "_sun_shadow", nullptr));
            Ogre::Camera& shadowCamera = *m_shadowCameras.back();
            shadowCamera.setProjectionType(Ogre::PT_ORTHOGRAPHIC);
            shadowCamera.setOrthoWindow(fitted.windowWidth, fitted.windowHeight);
            shadowCamera.setNearClipDistance(fitted.nearClip);
            shadowCamera.setFarClipDistance(fitted.farClip);
            shadowCamera.setCustomViewMatrix(true,
                                             Ogre::Math::makeViewMatrix(fitted.position, fitted.orientation));

            CompositorCamera& camera = m_frame.AddCamera(&view);
            LightRecord sun;
            sun.entityId = 7;
            sun.kind = LIGHT_RECORD_DIRECTIONAL;
            sun.castsShadows = 1;
            sun.direction[0] = SUN_DIRECTION.x;
            sun.direction[1] = SUN_DIRECTION.y;
            sun.direction[2] = SUN_DIRECTION.z;
            sun.attenuation[1] = 1.0f;
            const float sunColour[4] = {0.8f, 0.8f, 0.75f, 1.0f};
            std::copy(sunColour, sunColour + 4, sun.ambient);
            camera.AddLight(sun);
            camera.AddShadowCamera(sun.entityId, &shadowCamera);
            LightRecord point;
            point.entityId = 8;
            point.kind = LIGHT_RECORD_POINT;
            point.position[0] = LAMP.x;
            point.position[1] = LAMP.y;
            point.position[2] = LAMP.z;
            point.attenuation[0] = 3.0f;
            point.attenuation[1] = 1.0f;
            const float lampColour[4] = {1.6f, 0.8f, 0.25f, 1.0f};
            std::copy(lampColour, lampColour + 4, point.ambient);
            camera.AddLight(point);
        }
        // Opaque level pieces without outline: drawn into the G-buffer and the
        // shadow map alone.
        Queue({Queued{groundMaterial.get(), &ground}, Queued{m_cubeMaterial.get(), &cube}},
              [](const QueueRenderableVisitor* visitor)
              {
                  return dynamic_cast<const QueueGBufferRenderableVisitor*>(visitor) != nullptr ||
                         dynamic_cast<const QueueShadowRenderableVisitor*>(visitor) != nullptr;
              });
        Render();
    }

    // The window's picture (square, from the top left), read back and written as a PNG.
    std::vector<uint8_t> ReadWindow(unsigned size, const std::string& picture)
    {
        std::vector<uint8_t> rgba(size_t(size) * size * 4);
        m_ogre.Window()->copyContentsToMemory(Ogre::Box(0, 0, size, size),
                                              Ogre::PixelBox(size, size, 1, Ogre::PF_BYTE_RGBA, rgba.data()),
                                              Ogre::RenderTarget::FB_BACK);
        for (size_t i = 3; i < rgba.size(); i += 4)
            rgba[i] = 255;
        Save(rgba, size, size, picture);
        return rgba;
    }

    // Where a camera drawn into the window's part {left, top, width, height}
    // (pixels) puts a point of the scene, from the window's top left.
    static std::pair<int, int> PixelOf(const Ogre::Camera& camera, const float (&part)[4],
                                       const Ogre::Vector3& world)
    {
        const Ogre::Vector3 clip = camera.getProjectionMatrix() * (camera.getViewMatrix() * world);
        return std::make_pair(int(part[0] + (clip.x * 0.5f + 0.5f) * part[2]),
                              int(part[1] + (0.5f - clip.y * 0.5f) * part[3]));
    }

    // The sample graph at the window's size drawing the sample scene under
    // a GUI panel {left, top, right, bottom} (pixels), seen by the camera
    // from 4 up and 1 in front of the ground's middle; the window's picture.
    std::vector<uint8_t> DrawSampleGraph(const float (&panel)[4], const std::string& picture)
    {
        LoadSampleScript();
        GuiRenderableInjector& injector = InjectPanel(WINDOW_SIZE, panel);
        Build("one_player", float(WINDOW_SIZE), &injector);
        DrawSampleScene({m_camera.get()}, {Ogre::Vector3(0.0f, 4.0f, 1.0f)}, std::atan2(4.0f, 5.0f));
        return ReadWindow(WINDOW_SIZE, picture);
    }

    // The mean colour around where the camera puts the point of the scene
    // in the window's picture.
    Rgba MeanAt(const std::vector<uint8_t>& picture, const Ogre::Vector3& world) const
    {
        const float whole[4] = {0.0f, 0.0f, float(WINDOW_SIZE), float(WINDOW_SIZE)};
        const std::pair<int, int> at = PixelOf(*m_camera, whole, world);
        return Mean(picture, WINDOW_SIZE, at.first, at.second);
    }

    static const Ogre::Vector3 CUBE_CENTRE;
    static const Ogre::Vector3 SUN_DIRECTION;
    static const Ogre::Vector3 LAMP;

    VarnTest::StockGlOgre m_ogre;
    Ogre::RenderSystem* m_renderSystem = nullptr;
    std::unique_ptr<EngineMaterialTranslators> m_translators;
    IntrusivePtr<ResourceLoadWorker> m_worker;
    IntrusivePtr<Material> m_cubeMaterial;
    IntrusivePtr<Mesh> m_mesh;
    RenderableTypeEntry m_savedEntry;
    std::unique_ptr<Ogre::Camera> m_camera;
    std::vector<std::unique_ptr<Ogre::Camera>> m_shadowCameras;
    // The render_gui pass keeps a pointer: it goes after the graph.
    std::unique_ptr<GuiRenderableInjector> m_injector;
    std::unique_ptr<OgreCompositorRenderSystem> m_compositor;
    EngineBuildingBlocksFactory m_blocks;
    CompositorDescDb m_db;
    Tarvik::CompositorBuildingBlocksFactory m_gameBlocks;
    CompositorScriptLoader m_loader{&m_db, 1338.0f};
    IntrusivePtr<CompositorGraph> m_graph;
    CompositorFrame m_frame{nullptr};
    // The render-queue group the pieces stand in (Queue); -1 for every pass.
    int m_queueGroup = -1;
};

const Ogre::Vector3 CompositorPassPictureTest::CUBE_CENTRE(-0.5f, 0.5f, -4.0f);
const Ogre::Vector3 CompositorPassPictureTest::SUN_DIRECTION =
    Ogre::Vector3(1.0f, -1.2f, 0.5f).normalisedCopy();
const Ogre::Vector3 CompositorPassPictureTest::LAMP(-2.0f, 0.7f, -6.5f);

TEST_F(CompositorPassPictureTest, ClearsAndQuadsKeepThePictureUpright)
{
    Build("pictures");
    m_frame.AddCamera(m_camera.get());
    Render();
    // The clears fill the halves their viewports cover; the depth-only
    // clear leaves the colour.
    const std::vector<uint8_t> source = ReadSurface("source_node", "source", 0, "clear_source");
    ExpectNear(Rgba{0, 255, 0, 255}, At(source, SIZE, 0.5f, 0.25f), "source top");
    ExpectNear(Rgba{255, 0, 0, 255}, At(source, SIZE, 0.5f, 0.75f), "source bottom");
    // Copied into a texture: still green over red.
    const std::vector<uint8_t> copy = ReadSurface("copy_node", "copy", 0, "quad_copy");
    ExpectNear(Rgba{0, 255, 0, 255}, At(copy, SIZE, 0.5f, 0.25f), "copy top");
    ExpectNear(Rgba{255, 0, 0, 255}, At(copy, SIZE, 0.5f, 0.75f), "copy bottom");

    // Both quads name "compositor/blit": each draws with a clone of its own,
    // "compositor/blit#<pass>", and the source stays as it was.
    std::vector<std::string> clones;
    for (const char* name : {"copy_node", "window_node"})
        for (const IntrusivePtr<CompositorPass>& pass : m_graph->FindNode(IdString(name))->GetPasses())
            if (const auto* quad = dynamic_cast<const CompositorPassQuad*>(pass.get()))
            {
                ASSERT_TRUE(quad->GetMaterial());
                clones.push_back(quad->GetMaterial()->getName());
            }
    ASSERT_EQ(2u, clones.size());
    for (const std::string& name : clones)
    {
        EXPECT_EQ(0u, name.rfind("compositor/blit#", 0)) << name;
        EXPECT_GT(name.size(), std::string("compositor/blit#").size()) << name;
        EXPECT_TRUE(Ogre::MaterialManager::getSingleton().getByName(name)) << name;
    }
    EXPECT_NE(clones[0], clones[1]);
    EXPECT_TRUE(Ogre::MaterialManager::getSingleton().getByName("compositor/blit"));
}

TEST_F(CompositorPassPictureTest, ComputeFillsItsTarget)
{
    Build("pictures");
    Render();
    const std::vector<uint8_t> filled = ReadSurface("copy_node", "filled", 0, "compute_fill");
    ExpectNear(Rgba{0, 128, 255, 255}, At(filled, 8, 0.1f, 0.1f), "first pixel");
    ExpectNear(Rgba{0, 128, 255, 255}, At(filled, 8, 0.9f, 0.9f), "last pixel");
}

TEST_F(CompositorPassPictureTest, ScenePassesDrawTheQueuedCube)
{
    Build("scene_pictures");
    CompositorCamera& camera = m_frame.AddCamera(m_camera.get());
    LightRecord sun;
    sun.entityId = 7;
    sun.kind = LIGHT_RECORD_DIRECTIONAL;
    sun.castsShadows = 1;
    camera.AddLight(sun);
    // The sun's shadow camera looks as the view does.
    camera.AddShadowCamera(7, m_camera.get());
    QueueCube();
    Render();

    // Forward: the cube's own orange up left, the clear elsewhere.
    const std::vector<uint8_t> forward = ReadSurface("scene_node", "forward", 0, "scene_forward");
    ExpectNear(Rgba{255, 128, 0, 255}, At(forward, SIZE, 0.25f, 0.25f), "forward cube");
    ExpectNear(Rgba{0, 0, 0, 255}, At(forward, SIZE, 0.75f, 0.75f), "forward clear");
    // G-buffer: the albedo surface holds the cube's orange.
    const std::vector<uint8_t> albedo = ReadSurface("scene_node", "gbuffer", 0, "scene_gbuffer_albedo");
    ExpectNear(Rgba{255, 128, 0, 255}, At(albedo, SIZE, 0.25f, 0.25f), "albedo cube");
    ExpectNear(Rgba{0, 0, 0, 0}, At(albedo, SIZE, 0.75f, 0.75f), "albedo clear");
    // The shadow map: the cube's depth where it stands, nothing elsewhere.
    const std::vector<uint8_t> shadow = ReadSurface("scene_node", "shadow", 0, "scene_shadow");
    EXPECT_GT(At(shadow, SIZE, 0.25f, 0.25f).r, 200);
    EXPECT_EQ(0, At(shadow, SIZE, 0.75f, 0.75f).r);
    // The outline pass in the pass's outline colour.
    const std::vector<uint8_t> outlined = ReadSurface("scene_node", "outlined", 0, "scene_outline");
    ExpectNear(Rgba{0, 255, 0, 255}, At(outlined, SIZE, 0.25f, 0.25f), "outline");

    // The linear depth of the G-buffer's depth, seen from the texture camera:
    // the cube's front face 2.5 in front of the camera, the far clip elsewhere.
    CompositorNode* node = m_graph->FindNode(IdString("scene_node"));
    const Ogre::TexturePtr& linear = node->GetRenderTarget(IdString("linear"))->GetTexture(0);
    std::vector<float> depth(SIZE * SIZE);
    linear->getBuffer()->blitToMemory(Ogre::PixelBox(SIZE, SIZE, 1, Ogre::PF_FLOAT32_R, depth.data()));
    EXPECT_NEAR(2.5f, depth[(SIZE / 4) * SIZE + SIZE / 4], 0.1f);
    EXPECT_NEAR(50.0f, depth[(3 * SIZE / 4) * SIZE + 3 * SIZE / 4], 0.5f);
    // The normals surface: the front face's normal towards the camera and
    // the same view distance in w; the clear is all zero (nothing drawn).
    const Ogre::TexturePtr& normals = node->GetRenderTarget(IdString("gbuffer"))->GetTexture(1);
    std::vector<float> normal(SIZE * SIZE * 4);
    normals->getBuffer()->blitToMemory(Ogre::PixelBox(SIZE, SIZE, 1, Ogre::PF_FLOAT32_RGBA, normal.data()));
    const float* cube = &normal[((SIZE / 4) * SIZE + SIZE / 4) * 4];
    EXPECT_NEAR(1.0f, cube[2], 0.05f);
    EXPECT_NEAR(2.5f, cube[3], 0.01f);
    const float* clear = &normal[((3 * SIZE / 4) * SIZE + 3 * SIZE / 4) * 4];
    EXPECT_EQ(0.0f, clear[2]);
    EXPECT_EQ(0.0f, clear[3]);
}

// A translation and a scale along the axes, row-major.
VarnTest::CubePiece Piece(Ogre::SubMesh* subMesh, const Ogre::Vector3& centre, const Ogre::Vector3& scale)
{
    return VarnTest::CubePiece{
        {{scale.x, 0, 0, centre.x, 0, scale.y, 0, centre.y, 0, 0, scale.z, centre.z, 0, 0, 0, 1}}, subMesh};
}

// The mean colour of the square of 5 x 5 pixels around x, y (from the top
// left) of a picture: the ground's checker averages out.
Rgba Mean(const std::vector<uint8_t>& rgba, unsigned size, int x, int y)
{
    int sum[4] = {0, 0, 0, 0};
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
        {
            const int px = std::clamp(x + dx, 0, int(size) - 1);
            const int py = std::clamp(y + dy, 0, int(size) - 1);
            for (int c = 0; c < 4; ++c)
                sum[c] += rgba[(size_t(py) * size + size_t(px)) * 4 + size_t(c)];
        }
    return Rgba{sum[0] / 25, sum[1] / 25, sum[2] / 25, sum[3] / 25};
}

// The sample graph (shadows, G-buffer, deferred lights, forward, outline,
// GUI) at 128 x 128 drawing one scripted frame into the window: the sample
// level's ground (its "gbuffer" material) with a cube standing on it, seen
// from above and in front, under a sun shining in at an angle whose
// shadow camera is fitted to the scene, a warm point light on the ground
// behind the cube, and a GUI panel in the lower left corner. The window's
// picture matches the reference within a few levels a channel; a few pixels
// may differ more, where rasterisers disagree on edges. The picture is
// written to compositor_pass_pictures/sample_graph.png (copy it over the
// reference, after looking at it, when the scene changes on purpose); on a
// mismatch the difference is written beside it.
TEST_F(CompositorPassPictureTest, TheSampleGraphMatchesItsReferencePicture)
{
    constexpr unsigned GRAPH_SIZE = WINDOW_SIZE;
    const float panel[4] = {8.0f, 100.0f, 56.0f, 120.0f};
    // The graph's final target, the window, read back.
    std::vector<uint8_t> actual = DrawSampleGraph(panel, "sample_graph");

    // Named points of the scene, where the camera puts them (from the top left).
    const auto mean = [&](const Ogre::Vector3& world) { return MeanAt(actual, world); };
    const Ogre::Vector3 sunDirection = SUN_DIRECTION;
    const Ogre::Vector3 lamp = LAMP;
    const Ogre::Vector3 cubeCentre = CUBE_CENTRE;
    // Where the sun's ray past the cube's top meets the ground.
    const Ogre::Vector3 cubeTop = cubeCentre + Ogre::Vector3(0.0f, 0.5f, 0.0f);
    const Rgba shadow = mean(cubeTop + sunDirection * (cubeTop.y / -sunDirection.y));
    const Rgba sunlit = mean(Ogre::Vector3(1.8f, 0.0f, -3.0f));
    const Rgba lampLit = mean(Ogre::Vector3(lamp.x, 0.0f, lamp.z));
    const Rgba sunlitBehind = mean(Ogre::Vector3(2.0f, 0.0f, -6.5f));
    const Rgba cubeFace = mean(cubeTop);
    // Just past the ground's far edge, at the top of the picture.
    const Rgba beyond = mean(Ogre::Vector3(0.0f, 0.0f, -11.5f));
    const Rgba panelPixel =
        Mean(actual, GRAPH_SIZE, int(panel[0] + panel[2]) / 2, int(panel[1] + panel[3]) / 2);
    // The lit ground is green, the shadow keeps only the sun's ambient share.
    EXPECT_GT(sunlit.g, sunlit.r + 20);
    EXPECT_GT(sunlit.g, 80);
    EXPECT_LT(shadow.g * 2, sunlit.g);
    EXPECT_GT(shadow.g, 5);
    // The lamp's warm light adds red to the ground around it.
    EXPECT_GT(lampLit.r, sunlitBehind.r + 30);
    // The cube's top is its own orange, lit by the sun.
    EXPECT_GT(cubeFace.r, 150);
    EXPECT_GT(cubeFace.r, cubeFace.g + 40);
    EXPECT_LT(cubeFace.b, 40);
    // Beyond the ground the lights find nothing: black.
    ExpectNear(Rgba{0, 0, 0, 255}, beyond, "beyond the ground");
    // The panel: blue over what lies under it.
    EXPECT_GT(panelPixel.b, 150);
    EXPECT_GT(panelPixel.b, panelPixel.r + 100);

    const char* const path = VARN_TEST_DATA_DIR "/compositor/pictures/sample_graph_reference.png";
    auto* file = new std::ifstream(path, std::ios::binary);
    const bool opened = file->is_open();
    Ogre::DataStreamPtr stream(new Ogre::FileStreamDataStream(file));
    ASSERT_TRUE(opened) << path;
    Ogre::Image reference;
    reference.load(stream, "png");
    ASSERT_EQ(GRAPH_SIZE, reference.getWidth());
    ASSERT_EQ(GRAPH_SIZE, reference.getHeight());
    std::vector<uint8_t> expected(actual.size());
    Ogre::PixelUtil::bulkPixelConversion(
        reference.getPixelBox(),
        Ogre::PixelBox(GRAPH_SIZE, GRAPH_SIZE, 1, Ogre::PF_BYTE_RGBA, expected.data()));

    constexpr int TOLERANCE = 6;
    size_t off = 0;
    int worst = 0;
    std::vector<uint8_t> diff(actual.size());
    for (size_t i = 0; i < actual.size(); i += 4)
    {
        int largest = 0;
        for (size_t c = 0; c < 3; ++c)
            largest = std::max(largest, std::abs(int(actual[i + c]) - int(expected[i + c])));
        worst = std::max(worst, largest);
        off += largest > TOLERANCE ? 1 : 0;
        const uint8_t shown = uint8_t(std::min(255, largest * 8));
        diff[i] = diff[i + 1] = diff[i + 2] = shown;
        diff[i + 3] = 255;
    }
    // At most half a percent of the pixels.
    const size_t allowed = size_t(GRAPH_SIZE) * GRAPH_SIZE / 200;
    EXPECT_LE(off, allowed) << "worst channel difference " << worst;
    if (off > allowed)
        Save(diff, GRAPH_SIZE, GRAPH_SIZE, "sample_graph_diff");
}

// Debris with its own dissolve stands in render-queue group 129 from its
// spawn on (and casts no shadow): the sample graph draws that group through
// its G-buffer dissolve pass, so the pieces show, lit, whole while their
// dissolve amount is 0. The picture is written to
// compositor_pass_pictures/custom_dissolve_debris.png.
TEST_F(CompositorPassPictureTest, TheSampleGraphDrawsDebrisWithItsOwnDissolve)
{
    const float panel[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    m_queueGroup = 129;
    VarnTest::TheCube().instanceData[IdString("cDissolveAmount").GetValue()] = 0.0f;
    const std::vector<uint8_t> actual = DrawSampleGraph(panel, "custom_dissolve_debris");
    VarnTest::TheCube().instanceData.clear();

    const Rgba cubeFace = MeanAt(actual, CUBE_CENTRE + Ogre::Vector3(0.0f, 0.5f, 0.0f));
    const Rgba sunlit = MeanAt(actual, Ogre::Vector3(1.8f, 0.0f, -3.0f));
    // The cube's own orange and the green ground, lit by the sun.
    EXPECT_GT(cubeFace.r, 150);
    EXPECT_GT(cubeFace.r, cubeFace.g + 40);
    EXPECT_GT(sunlit.g, sunlit.r + 20);
    EXPECT_GT(sunlit.g, 80);
}

// The two-player graph draws each split-screen camera into its half of the
// window: "camera_split_screen_0" on the left, "camera_split_screen_1" (a
// view of the scene from further left) on the right, each at half the
// window's aspect, with the GUI over both. Each half shows its own camera's
// view (the cube where that camera puts it), lit and shadowed, and the
// ground reaches the split from both sides without a seam of background.
// The picture is written to compositor_pass_pictures/two_players.png.
TEST_F(CompositorPassPictureTest, TheTwoPlayerGraphDrawsEachCameraInItsHalf)
{
    constexpr unsigned GRAPH_SIZE = WINDOW_SIZE;
    constexpr int HALF = int(GRAPH_SIZE / 2);
    LoadSampleScript();
    // Across the split, low in the window.
    const float panel[4] = {48.0f, 110.0f, 80.0f, 124.0f};
    GuiRenderableInjector& injector = InjectPanel(GRAPH_SIZE, panel);
    Build("two_players", float(GRAPH_SIZE), &injector);

    std::unique_ptr<Ogre::Camera> cameras[2];
    for (int i = 0; i < 2; ++i)
    {
        cameras[i].reset(new Ogre::Camera("camera_split_screen_" + std::to_string(i), nullptr));
        cameras[i]->setNearClipDistance(0.5f);
        cameras[i]->setFarClipDistance(50.0f);
        cameras[i]->setAspectRatio(0.5f);
    }
    DrawSampleScene({cameras[0].get(), cameras[1].get()},
                    {Ogre::Vector3(0.0f, 5.0f, 1.0f), Ogre::Vector3(-1.0f, 5.0f, 1.0f)},
                    std::atan2(5.0f, 5.0f));
    std::vector<uint8_t> actual = ReadWindow(GRAPH_SIZE, "two_players");

    const float halves[2][4] = {{0.0f, 0.0f, float(HALF), float(GRAPH_SIZE)},
                                {float(HALF), 0.0f, float(HALF), float(GRAPH_SIZE)}};
    const Ogre::Vector3 cubeTop = CUBE_CENTRE + Ogre::Vector3(0.0f, 0.5f, 0.0f);
    const Ogre::Vector3 sunlitGround(1.0f, 0.0f, -2.5f);
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE("half " + std::to_string(i));
        const std::pair<int, int> top = PixelOf(*cameras[i], halves[i], cubeTop);
        const std::pair<int, int> ground = PixelOf(*cameras[i], halves[i], sunlitGround);
        ASSERT_GE(top.first, int(halves[i][0]) + 2);
        ASSERT_LT(top.first, int(halves[i][0] + halves[i][2]) - 2);
        // The cube's top is its own orange where this half's camera puts it.
        const Rgba face = Mean(actual, GRAPH_SIZE, top.first, top.second);
        EXPECT_GT(face.r, 150);
        EXPECT_GT(face.r, face.g + 40);
        // The lit ground is green.
        const Rgba lit = Mean(actual, GRAPH_SIZE, ground.first, ground.second);
        EXPECT_GT(lit.g, lit.r + 20);
        EXPECT_GT(lit.g, 80);
        // Where the other camera would put the cube this half shows ground:
        // the half is not a copy of the other view.
        const std::pair<int, int> other = PixelOf(*cameras[1 - i], halves[i], cubeTop);
        const Rgba elsewhere = Mean(actual, GRAPH_SIZE, other.first, other.second);
        EXPECT_GT(elsewhere.g, elsewhere.r) << "at " << other.first << ", " << other.second;
    }
    // Both views end at the split on ground, green on either side of it:
    // no column of background, nothing squeezed away. Rows below the lamp's
    // light, clear of the cubes, their shadows and the panel.
    for (int y = 56; y < 100; y += 4)
    {
        for (int x : {HALF - 2, HALF - 1, HALF, HALF + 1})
        {
            const uint8_t* p = actual.data() + (size_t(y) * GRAPH_SIZE + size_t(x)) * 4;
            EXPECT_GT(int(p[1]), int(p[0]) + 10) << "at " << x << ", " << y;
        }
    }
    // The GUI lies over the whole window, across the split.
    for (int x : {int(panel[0]) + 4, int(panel[2]) - 4})
    {
        const Rgba blue = Mean(actual, GRAPH_SIZE, x, int(panel[1] + panel[3]) / 2);
        EXPECT_GT(blue.b, 150) << "at " << x;
        EXPECT_GT(blue.b, blue.r + 100) << "at " << x;
    }
}
} // namespace
