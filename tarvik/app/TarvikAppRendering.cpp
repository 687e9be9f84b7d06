// The application's part on the render thread: the renderer that draws a
// frame with Ogre into the window, the hand-over of the window's context to
// the render thread and back, the window's own scene, and the figures of GPU
// memory the profiler shows.
#include "tarvik/app/TarvikApp.h"

#include "tarvik/app/ControllerState.h"
#include "tarvik/app/RenderingState.h"
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/base/Errors.h"
#include "varn/graphics/GuiRenderPass.h"
#include "varn/graphics/compositor/OgreCompositorRenderSystem.h"
#include "varn/graphics/dx11/GraphicsDeviceDx11.h"
#include "varn/graphics/dx11/win32/GraphicsDeviceDx11Win32.h"
#include "varn/perf/Profiler.h"
#include "varn/resource/ResourceLoadWorker.h"

#include <OgreCamera.h>
#include <OgreHardwareBufferManager.h>
#include <OgreHardwareIndexBuffer.h>
#include <OgreHardwareUniformBuffer.h>
#include <OgreHardwareVertexBuffer.h>
#include <OgreRenderWindow.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreTextureManager.h>
#include <OgreViewport.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace Tarvik
{
namespace
{
// The bytes of every hardware buffer, summed by the render thread after each
// frame: Ogre's buffer lists are not guarded, so only the thread that makes
// and destroys buffers may walk them.
std::atomic<uint64_t> g_gpuBufferBytes{0};

// Reaches the buffer lists Ogre keeps for itself (a pointer to a protected
// member, taken through a class derived for that).
struct TarvikHardwareBufferLists : Ogre::HardwareBufferManagerBase
{
    static uint64_t Sum(Ogre::HardwareBufferManagerBase& manager)
    {
        uint64_t bytes = 0;
        for (const Ogre::HardwareVertexBuffer* buffer : manager.*(&TarvikHardwareBufferLists::mVertexBuffers))
            bytes += buffer->getSizeInBytes();
        for (const Ogre::HardwareIndexBuffer* buffer : manager.*(&TarvikHardwareBufferLists::mIndexBuffers))
            bytes += buffer->getSizeInBytes();
        for (const Ogre::HardwareUniformBuffer* buffer :
             manager.*(&TarvikHardwareBufferLists::mUniformBuffers))
            bytes += buffer->getSizeInBytes();
        return bytes;
    }
};
} // namespace

void ReportGpuMemory()
{
    const Ogre::TextureManager* textures = Ogre::TextureManager::getSingletonPtr();
    const uint64_t textureBytes = textures != nullptr ? textures->getMemoryUsage() : 0;
    const uint64_t bufferBytes = g_gpuBufferBytes.load(std::memory_order_relaxed);
    if (Varn::Profiler* profiler = Varn::Profiler::Get())
    {
        profiler->ReportValue("gpu_texture_memory_usage", static_cast<float>(textureBytes),
                              GPU_MEMORY_VALUE_KIND);
        profiler->ReportValue("gpu_buffer_memory_usage", static_cast<float>(bufferBytes),
                              GPU_MEMORY_VALUE_KIND);
        profiler->ReportValue("gpu_total_memory_usage", static_cast<float>(textureBytes + bufferBytes),
                              GPU_MEMORY_VALUE_KIND);
    }
    // The values go to the profiler every frame; the log shows the first
    // figures once the render thread has drawn, so a run's log tells how
    // much the start-up took.
    static std::atomic<bool> s_logged{false};
    if (bufferBytes != 0 && Varn::enable_logs && !s_logged.exchange(true))
        Varn::Log(
            Varn::UtfString::Format("GPU memory: textures %llu bytes, buffers %llu bytes, total %llu bytes",
                                    static_cast<unsigned long long>(textureBytes),
                                    static_cast<unsigned long long>(bufferBytes),
                                    static_cast<unsigned long long>(textureBytes + bufferBytes))
                .c_str(),
            VARN_SOURCE, __LINE__);
}

// Draws with Ogre on the render thread: the root's frame over the window's
// camera, with the GUI pass drawing the game's GUI frame at the end of the
// overlay queue and a second pass, listening after it, the render side's own
// GUI over that; presenting swaps the SDL window.
class OgreFrameRenderer : public FrameRenderer
{
public:
    // Main thread, while it has the context: the render-side pass is made here.
    OgreFrameRenderer(Ogre::Root& root, Ogre::RenderWindow* window, Ogre::SceneManager* scene,
                      Varn::GuiRenderPass* guiPass,
                      const Varn::IntrusivePtr<Varn::ResourceLoadWorker>& worker)
        : m_root(root), m_window(window), m_guiPass(guiPass),
          m_renderGuiPass(guiPass != nullptr && scene != nullptr ? new Varn::GuiRenderPass(scene) : nullptr),
          m_worker(worker),
          m_compositor(root.getRenderSystem() != nullptr
                           ? new Varn::OgreCompositorRenderSystem(root, *root.getRenderSystem())
                           : nullptr)
    {
    }

    Varn::CompositorRenderSystem* GetCompositorRenderSystem() override
    {
        return m_window != nullptr ? m_compositor.get() : nullptr;
    }
    Ogre::RenderTarget* GetRenderWindow() override { return m_window; }
    void SetSceneDrawn(bool drawn) override
    {
        // The window's own viewport (the scene manager's camera, below every
        // compositor viewport) clears the window unless a graph drew it.
        if (m_window == nullptr)
            return;
        if (Ogre::Viewport* viewport = m_window->getViewportByZOrder(0))
            viewport->setClearEveryFrame(!drawn);
    }

    bool BindContext() override
    {
        auto* device = dynamic_cast<Varn::GraphicsDeviceWin32*>(Varn::GraphicsDeviceDx11::GetGlobal());
        if (device == nullptr || !device->MakeCurrent())
            return false;
        // Render halves of resource loads need Ogre: they run here now.
        if (m_worker)
            m_worker->SetGpuThreadId(Varn::ResourceLoadWorker::CurrentThreadId());
        return true;
    }

    void ServeLoads() override
    {
        if (m_worker)
            m_worker->ProcessGpuTasks();
    }

    void ReleaseContext() override
    {
        // Loads still queued for this thread would wait for it forever.
        if (m_worker)
            m_worker->ProcessGpuTasks();
        if (auto* device = dynamic_cast<Varn::GraphicsDeviceWin32*>(Varn::GraphicsDeviceDx11::GetGlobal()))
            device->ReleaseCurrent();
    }

    void Render(Varn::IdString /*compositor*/, const GuiLayer& gui, const GuiLayer& renderGui,
                float seconds) override
    {
        if (m_guiPass != nullptr)
            m_guiPass->SetFrame(gui.current, gui.previous, gui.interpolation);
        if (m_renderGuiPass)
            m_renderGuiPass->SetFrame(renderGui.current, renderGui.previous, renderGui.interpolation);
        // Material loads queued for this thread run at the frame's end.
        m_root.renderOneFrame(seconds);
        if (Ogre::HardwareBufferManager* buffers = Ogre::HardwareBufferManager::getSingletonPtr())
            g_gpuBufferBytes.store(TarvikHardwareBufferLists::Sum(*buffers), std::memory_order_relaxed);
        if (m_guiPass != nullptr)
            m_guiPass->SetFrame(nullptr, nullptr, 1.0f);
        if (m_renderGuiPass)
            m_renderGuiPass->SetFrame(nullptr, nullptr, 1.0f);
    }

private:
    Ogre::Root& m_root;
    Ogre::RenderWindow* m_window;
    Varn::GuiRenderPass* m_guiPass;
    std::unique_ptr<Varn::GuiRenderPass> m_renderGuiPass;
    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
    std::unique_ptr<Varn::OgreCompositorRenderSystem> m_compositor;
};

void TarvikApp::HandOverRendering()
{
    RenderingState* rendering = m_topState ? m_topState->GetRenderingState() : nullptr;
    if (rendering == nullptr || m_root == nullptr || m_renderWindow == nullptr || m_renderSystem == nullptr)
        return;
    m_frameRenderer.reset(
        new OgreFrameRenderer(*m_root, m_renderWindow, m_sceneManager, m_guiPass.get(), m_resourceWorker));
    // Ogre lets the context go on this thread; the render thread binds it.
    m_renderSystem->preExtraThreadsStarted();
    rendering->HandOverContext(m_frameRenderer.get());
}

void TarvikApp::TakeBackRendering()
{
    if (!m_frameRenderer)
        return;
    // The render thread has ended and let the context go: what remains of
    // Ogre (the render-side GUI pass first) is torn down here, with it.
    m_renderSystem->postExtraThreadsStarted();
    m_frameRenderer.reset();
    if (m_resourceWorker)
        m_resourceWorker->SetGpuThreadId(Varn::ResourceLoadWorker::CurrentThreadId());
}

void TarvikApp::CreateScene()
{
    if (m_root == nullptr || m_renderWindow == nullptr)
        return;
    m_sceneManager = m_root->createSceneManager();
    Ogre::Camera* camera = m_sceneManager->createCamera("TarvikCamera");
    camera->setNearClipDistance(0.1f);
    m_sceneManager->getRootSceneNode()->createChildSceneNode()->attachObject(camera);
    Ogre::Viewport* viewport = m_renderWindow->addViewport(camera);
    viewport->setBackgroundColour(Ogre::ColourValue(Varn::GraphicsDeviceDx11::CLEAR_RED / 255.0f,
                                                    Varn::GraphicsDeviceDx11::CLEAR_GREEN / 255.0f,
                                                    Varn::GraphicsDeviceDx11::CLEAR_BLUE / 255.0f));
}

void TarvikApp::DestroyScene()
{
    if (m_sceneManager == nullptr)
        return;
    if (m_renderWindow != nullptr)
        m_renderWindow->removeAllViewports();
    m_root->destroySceneManager(m_sceneManager);
    m_sceneManager = nullptr;
}
} // namespace Tarvik
