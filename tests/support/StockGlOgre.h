#pragma once
// Test helpers around Ogre on a GL render system: the stock OpenGL 3+ render
// system in a small window of its own (for units that need textures and GPU
// programs but not the engine's window), and a scoped switch of the engine's
// optional logs.
#include "varn/base/Errors.h"
#include "varn/ogre/gl3plus/RenderTargetRegistry.h"

#include <Ogre.h>

#include <string>

namespace VarnTest
{
class ScopedEnableLogs
{
public:
    explicit ScopedEnableLogs(bool on) : m_saved(Varn::enable_logs) { Varn::enable_logs = on; }
    ~ScopedEnableLogs() { Varn::enable_logs = m_saved; }
    ScopedEnableLogs(const ScopedEnableLogs&) = delete;
    ScopedEnableLogs& operator=(const ScopedEnableLogs&) = delete;

private:
    bool m_saved;
};

// Xvfb resets when its last client leaves, and a root made right after the
// previous one went can find it resetting: the process keeps one connection.
void KeepXServerUp();

// An Ogre root (and a log manager when none exists) on Ogre's own OpenGL 3+
// render system, a window (64 x 64 unless told) without vertical sync, a
// scene manager and a camera whose viewport covers the window in the
// background colour.
class StockGlOgre
{
public:
    StockGlOgre(const std::string& name, const Ogre::ColourValue& background, unsigned width = 64,
                unsigned height = 64)
    {
        KeepXServerUp();
        if (Ogre::LogManager::getSingletonPtr() == nullptr)
        {
            m_log = new Ogre::LogManager();
            m_log->createLog(name + "-test.log", true, false, true);
        }
        m_root = new Ogre::Root("", "", "");
        m_root->loadPlugin(VARN_OGRE_PLUGIN_DIR "/RenderSystem_GL3Plus");
        m_root->setRenderSystem(m_root->getRenderSystemByName("OpenGL 3+ Rendering Subsystem"));
        m_root->initialise(false);
        Ogre::NameValuePairList params{{"vsync", "false"}};
        m_window =
            Varn::RenderTargetRegistry::Get().CreateWindow(*m_root, name, width, height, false, &params);

        m_scene = m_root->createSceneManager();
        Ogre::Camera* camera = m_scene->createCamera("camera");
        camera->setNearClipDistance(0.1f);
        m_scene->getRootSceneNode()->createChildSceneNode()->attachObject(camera);
        m_window->addViewport(camera)->setBackgroundColour(background);
    }
    ~StockGlOgre()
    {
        // The window's listeners hear of it before the root takes it.
        Varn::RenderTargetRegistry::Get().DestroyRoot(m_root);
        delete m_log;
    }
    StockGlOgre(const StockGlOgre&) = delete;
    StockGlOgre& operator=(const StockGlOgre&) = delete;

    Ogre::Root* Root() const { return m_root; }
    Ogre::RenderWindow* Window() const { return m_window; }
    Ogre::SceneManager* Scene() const { return m_scene; }

private:
    Ogre::LogManager* m_log = nullptr;
    Ogre::Root* m_root = nullptr;
    Ogre::RenderWindow* m_window = nullptr;
    Ogre::SceneManager* m_scene = nullptr;
};
} // namespace VarnTest
