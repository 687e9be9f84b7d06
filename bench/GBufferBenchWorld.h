#pragma once
// What the benches of the G-buffer visitors share: one frame of G-buffer
// drawing at 1280 x 720 (two surfaces and a depth buffer) of N cube
// sub-renderables with the data's "gbuffer" material, queued, resolved and
// grouped by a visitor and drawn through the render context, and the same
// cubes as entities of Ogre's scene manager, whose viewport's material
// scheme picks the technique the visitor draws. Each frame ends with
// glFinish, so the GPU work is in the time. Needs an X display (Xvfb).
#include <benchmark/benchmark.h>

#include <Ogre.h>
#include <OgreGL3PlusFBOMultiRenderTarget.h>

#include <boost/thread/future.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "varn/graphics/Mesh.h"
#include "varn/graphics/RenderableTypeRegistry.h"
#include "varn/graphics/material/Material.h"
#include "varn/graphics/material/MaterialLoader.h"
#include "varn/graphics/renderer/GBufferTechniqueGenerator.h"
#include "varn/graphics/renderer/QueueRenderableVisitors.h"
#include "varn/graphics/renderer/RenderContext.h"
#include "varn/ogre/gl3plus/RenderTargetRegistry.h"
#include "varn/ogre/material/MaterialAttributes.h"
#include "varn/resource/ResourceLoadWorker.h"

namespace VarnBench
{
using namespace Varn;


constexpr uint8_t BENCH_TYPE = 203;
constexpr unsigned WIDTH = 1280;
constexpr unsigned HEIGHT = 720;
const char* const MATERIAL = "gbuffer_sample_diffuse";

// The cubes on a grid in front of the camera; the item's part is its index.
struct CubeField final : FlatRenderableViewer
{
    void GetWorldMatrices(const QueueItem& item, WorldMatrixSink& sink) const override
    {
        sink.SetWorldMatrices(&matrices[reinterpret_cast<uintptr_t>(item.part)].values, 1);
    }
    bool CopyInstanceData(const QueueItem&, void*, uint32_t) const override { return false; }
    uint32_t GetVariant(const QueueItem&) const override { return 0; }
    void GetRenderOperation(const QueueItem&, Ogre::RenderOperation& operation) const override
    {
        subMesh->_getRenderOperation(operation);
    }

    Ogre::SubMesh* subMesh = nullptr;
    struct Matrix
    {
        float values[16];
    };
    std::vector<Matrix> matrices;
};

CubeField g_field;

const FlatRenderableViewer& GetField()
{
    return g_field;
}

Ogre::Vector3 GridPosition(size_t index, size_t count)
{
    const size_t side = static_cast<size_t>(std::ceil(std::sqrt(double(count))));
    const float spacing = 40.0f / float(side);
    return Ogre::Vector3(-20.0f + spacing * float(index % side),
                         -11.0f + spacing * 0.56f * float(index / side), -30.0f);
}

// Ogre on GL3+ with a hidden window, the data's materials and the sample
// cube, the engine's loaders (the material loader the one given), and the
// G-buffer target drawn in the scheme given.
class GBufferBenchWorld
{
public:
    GBufferBenchWorld(const char* logName, const char* scheme,
                      MaterialLoader* (*makeLoader)(Ogre::RenderSystem*, int32_t kind))
    {
        m_log = new Ogre::LogManager();
        m_log->createLog(logName, true, false, true);
        m_root = new Ogre::Root("", "", "");
        m_root->loadPlugin(VARN_OGRE_PLUGIN_DIR "/RenderSystem_GL3Plus");
        m_root->loadPlugin(VARN_OGRE_PLUGIN_DIR "/Codec_STBI");
        m_root->setRenderSystem(m_root->getRenderSystemByName("OpenGL 3+ Rendering Subsystem"));
        m_root->initialise(false);
        Ogre::NameValuePairList params{{"vsync", "false"}, {"hidden", "true"}};
        m_window = RenderTargetRegistry::Get().CreateWindow(*m_root, "bench", 64, 64, false, &params);
        m_renderSystem = m_root->getRenderSystem();
        m_translators.reset(new EngineMaterialTranslators());

        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        const std::string data = VARN_BENCH_DATA_DIR;
        groups.createResourceGroup(GBUFFER_RESOURCE_GROUP, false);
        groups.addResourceLocation(data + "/materials/deferred", "FileSystem", GBUFFER_RESOURCE_GROUP);
        groups.initialiseResourceGroup(GBUFFER_RESOURCE_GROUP);
        groups.addResourceLocation(data + "/materials", "FileSystem", Ogre::RGN_DEFAULT);
        groups.addResourceLocation(data + "/models", "FileSystem", Ogre::RGN_DEFAULT);
        groups.initialiseResourceGroup(Ogre::RGN_DEFAULT);

        m_worker = new ResourceLoadWorker(1);
        m_worker->SetGpuThreadId(ResourceLoadWorker::CurrentThreadId());
        MaterialManager* materials = MaterialManager::CreateInstance(
            m_worker, makeLoader(m_renderSystem, ResourceLoader::KIND_GPU));
        static_cast<MaterialLoader*>(materials->GetLoader())->Attach();
        MeshManager* meshes = MeshManager::CreateInstance(m_worker);
        m_material = materials->Create(MATERIAL);
        m_mesh = meshes->Create("sample_cube.mesh");
        Load(IntrusivePtr<Resource>(m_material.get()));
        Load(IntrusivePtr<Resource>(m_mesh.get()));
        g_field.subMesh = m_mesh->GetOgreResource()->getSubMesh(0);
        g_field.subMesh->setMaterialName(MATERIAL);

        RenderableTypeEntry& entry = RenderableTypeRegistry::Instance().GetEntry(BENCH_TYPE);
        entry.draw = &DrawItemsWithConstantBuffers;
        entry.viewer = &GetField;

        m_scene = m_root->createSceneManager();
        m_camera = m_scene->createCamera("camera");
        m_camera->setNearClipDistance(0.5f);
        m_camera->setAspectRatio(float(WIDTH) / float(HEIGHT));
        m_scene->getRootSceneNode()->createChildSceneNode()->attachObject(m_camera);

        Ogre::TextureManager& textures = Ogre::TextureManager::getSingleton();
        for (const char* name : {"bench_albedo", "bench_normal"})
            m_surfaces.push_back(textures.createManual(name, Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, WIDTH,
                                                       HEIGHT, 0, Ogre::PF_BYTE_RGBA, Ogre::TU_RENDERTARGET));
        m_gbuffer = m_renderSystem->createMultiRenderTarget("bench_gbuffer");
        for (size_t i = 0; i < m_surfaces.size(); ++i)
            m_gbuffer->bindSurface(i, m_surfaces[i]->getBuffer()->getRenderTarget());
        m_gbuffer->setAutoUpdated(false);
        m_viewport = m_gbuffer->addViewport(m_camera);
        m_viewport->setMaterialScheme(scheme);
        m_viewport->setClearEveryFrame(true, Ogre::FBT_COLOUR | Ogre::FBT_DEPTH);
        m_viewport->setOverlaysEnabled(false);
        m_context = new RenderContext(m_renderSystem);
    }
    ~GBufferBenchWorld()
    {
        m_context = IntrusivePtr<RenderContext>();
        m_entities.clear();
        m_material = IntrusivePtr<Material>();
        m_mesh = IntrusivePtr<Mesh>();
        MeshManager::DestroyInstance();
        MaterialManager::DestroyInstance();
        m_worker = IntrusivePtr<ResourceLoadWorker>();
        m_surfaces.clear();
        g_field.subMesh = nullptr;
        m_translators.reset();
        RenderTargetRegistry::Get().DestroyRoot(m_root);
        delete m_log;
    }

    void Load(const IntrusivePtr<Resource>& resource)
    {
        ResourceLoadWorker::Future future = m_worker->RequestLoad(
            resource, resource->GetManager()->GetLoader(), ResourceLoadWorker::PRIORITY_BACKGROUND);
        while (!future.is_ready())
        {
            m_worker->ProcessGpuTasks();
            future.wait_for(boost::chrono::milliseconds(1));
        }
    }

    // The engine's items and Ogre's entities for count cubes.
    void Populate(size_t count)
    {
        g_field.matrices.resize(count);
        m_items.resize(count);
        Ogre::Pass* pass = m_material->GetOgreResource()->getTechnique(0)->getPass(0);
        for (size_t i = 0; i < count; ++i)
        {
            const Ogre::Vector3 at = GridPosition(i, count);
            const float matrix[16] = {1, 0, 0, at.x, 0, 1, 0, at.y, 0, 0, 1, at.z, 0, 0, 0, 1};
            std::copy(matrix, matrix + 16, g_field.matrices[i].values);
            m_items[i] = QueueItem();
            m_items[i].part = reinterpret_cast<const void*>(uintptr_t(i));
            m_items[i].pass = pass;
            m_items[i].type = BENCH_TYPE;
        }
        m_scene->clearScene();
        m_scene->getRootSceneNode()->createChildSceneNode()->attachObject(m_camera);
        m_entities.clear();
        for (size_t i = 0; i < count; ++i)
        {
            Ogre::Entity* entity = m_scene->createEntity(m_mesh->GetOgreResource());
            entity->setMaterialName(MATERIAL);
            m_scene->getRootSceneNode()->createChildSceneNode(GridPosition(i, count))->attachObject(entity);
            m_entities.push_back(entity);
        }
    }

    void DrawWithVisitor(QueueGBufferRenderableVisitor& visitor)
    {
        m_context->ResetStateCache();
        m_context->SetRenderTarget(m_gbuffer, false);
        m_context->SetViewport(m_viewport);
        m_context->SetCamera(m_camera);
        m_context->BindDefaultStates();
        m_context->Clear(Ogre::FBT_COLOUR | Ogre::FBT_DEPTH, Ogre::ColourValue::Black, 1.0f, 0);
        m_queue.items = m_items;
        visitor.ResolvePasses(m_queue.items.data(), static_cast<uint32_t>(m_queue.items.size()));
        visitor.Group(m_queue);
        m_renderSystem->_beginFrame();
        visitor.Render(m_queue);
        m_renderSystem->_endFrame();
        m_context->BindDefaultStates();
        glFinish();
    }

    void DrawWithSceneManager()
    {
        m_gbuffer->update(false);
        glFinish();
    }

    RenderContext* GetContext() { return m_context.get(); }

private:
    Ogre::LogManager* m_log = nullptr;
    Ogre::Root* m_root = nullptr;
    Ogre::RenderWindow* m_window = nullptr;
    Ogre::RenderSystem* m_renderSystem = nullptr;
    std::unique_ptr<EngineMaterialTranslators> m_translators;
    IntrusivePtr<ResourceLoadWorker> m_worker;
    IntrusivePtr<Material> m_material;
    IntrusivePtr<Mesh> m_mesh;
    Ogre::SceneManager* m_scene = nullptr;
    Ogre::Camera* m_camera = nullptr;
    std::vector<Ogre::TexturePtr> m_surfaces;
    Ogre::MultiRenderTarget* m_gbuffer = nullptr;
    Ogre::Viewport* m_viewport = nullptr;
    IntrusivePtr<RenderContext> m_context;
    std::vector<QueueItem> m_items;
    VisitorQueue m_queue;
    std::vector<Ogre::Entity*> m_entities;
};

// The visitor's frames of the world's cubes, range(0) of them.
inline void RunVisitorFrames(benchmark::State& state, GBufferBenchWorld& world, QueueGBufferRenderableVisitor& visitor)
{
    world.Populate(static_cast<size_t>(state.range(0)));
    visitor.Begin(nullptr, world.GetContext());
    for (auto _ : state)
    {
        world.GetContext()->GetDevice().ResetCounters();
        world.DrawWithVisitor(visitor);
    }
    // Draws of the last frame: one per cube unless a program failed.
    state.counters["draws"] = world.GetContext()->GetDevice().GetBatchCount();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Ogre's scene manager's frames of the same cubes.
inline void RunSceneManagerFrames(benchmark::State& state, GBufferBenchWorld& world)
{
    world.Populate(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        world.DrawWithSceneManager();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
} // namespace VarnBench
