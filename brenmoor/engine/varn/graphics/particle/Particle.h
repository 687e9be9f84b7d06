#pragma once
// Particle resources: one per particle-system template of the particle
// scripts, filed in the global particle manager under the IdString of the
// template's name. A resource keeps a pool of ready-made systems of its
// template: "cache_count" of them are made when it loads and destroyed when
// it unloads; a renderable takes one and gives it back. Systems made on
// demand when the cache is empty are destroyed when given back.
//
// The systems are the particle kit's (varn/ogre/particle/ParticleKit.h), in
// a scene manager of the particle manager's that is never rendered itself.
// Without Ogre (tests of the scene's bookkeeping) a manager has no scene and
// its resources make no systems.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/resource/Resource.h"
#include "varn/resource/ResourceManager.h"

#include <OgrePrerequisites.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace Varn
{
class ParticleKitSystem;

class Particle : public Resource
{
public:
    Particle(ResourceManager* manager, const UtfString& name, uint32_t handle, ResourceLoader* loader,
             Ogre::SceneManager* scene = nullptr);
    // Destroys the systems still pooled.
    ~Particle() override;

    // The last cached system, now in use; otherwise a new system named
    // "<template>_<n>" (n counting from 0), which is not tracked. Null (and
    // logged) when the template cannot be made.
    ParticleKitSystem* AcquireSystem();
    // A system taken from the cache goes back to it, stopped; any other is
    // destroyed.
    void ReturnSystem(ParticleKitSystem* system);
    // Fills the cache up to the template's "cache_count" with systems
    // named "<template>_cached_<i>", not started.
    void Precache();
    // Destroys every cached and in-use system.
    void DestroySystems();
    // Waited loads of the materials the template's techniques name.
    void LoadMaterials();
    // Background loads of those materials that Ogre knows.
    void PrepareMaterials();

    // The template's "fade_out": released systems let their particles die
    // first (the particle proxy then lingers). Tests without scripts set it.
    bool IsFadeOut() const;
    void SetFadeOut(bool fadeOut) noexcept { m_fadeOut = fadeOut; }
    // The template's "fixed_timeout" in seconds; 0 when it sets none.
    // Tests without scripts set it.
    float GetStopTime() const;
    void SetStopTime(float seconds) noexcept { m_stopTime = seconds; }
    // How long a system of the template shows anything (its fixed_timeout
    // and the longest particle life after it); 0 for one that never stops.
    // Tests without scripts set it.
    float GetDuration() const;
    void SetDuration(float seconds) noexcept { m_duration = seconds; }
    // The template's techniques: 1 for a template the scripts declare.
    uint32_t GetTechniqueCount() const;

    size_t GetCachedCount() const;
    size_t GetInUseCount() const;
    // Systems made on demand because the cache was empty: how far
    // "cache_count" fell short of the template's use.
    uint32_t GetOutOfCacheCount() const noexcept { return m_created.load(std::memory_order_relaxed); }
    Ogre::SceneManager* GetSceneManager() const noexcept { return m_scene; }

private:
    std::string TemplateName() const { return std::string(GetName().c_str()); }
    ParticleKitSystem* MakeSystem(const std::string& name);

    std::atomic<uint32_t> m_created{0};
    bool m_fadeOut = false;
    float m_stopTime = 0.0f;
    float m_duration = 0.0f;
    Ogre::SceneManager* m_scene;
    // The lists change on the render thread and on the unloading worker.
    mutable std::mutex m_mutex;
    Vector<ParticleKitSystem*> m_inUse;
    Vector<ParticleKitSystem*> m_cached;
};

// The particle kit installed into the Ogre root for the particle manager:
// made with the manager, it installs the kit unless one is installed already
// and uninstalls, when it goes, only the kit it installed.
class ParticlePlugin : public RefCounter
{
public:
    explicit ParticlePlugin(Ogre::Root& root);
    ~ParticlePlugin() override;
    ParticlePlugin(const ParticlePlugin&) = delete;
    ParticlePlugin& operator=(const ParticlePlugin&) = delete;

private:
    bool m_installed = false;
};

class ParticleManager : public ResourceManager
{
public:
    ParticleManager(const IntrusivePtr<ResourceLoadWorker>& worker, ResourceLoader* loader);
    // With the kit: a ParticleLoader, the root's "DefaultSceneManager" (made
    // when the root has none) and the kit installed, with automatic material
    // loading off.
    ParticleManager(const IntrusivePtr<ResourceLoadWorker>& worker, Ogre::Root& root);
    // Unloads every resource, destroys the scene's systems and the scene
    // manager it made, and uninstalls the kit it installed.
    ~ParticleManager();

    // The global manager; null before CreateInstance and after DestroyInstance.
    static ParticleManager* GetInstance() noexcept;
    // loader: null gives one whose steps complete at once (no systems).
    static ParticleManager* CreateInstance(const IntrusivePtr<ResourceLoadWorker>& worker,
                                           ResourceLoader* loader = nullptr);
    // The manager of the game: systems through the kit, in the root.
    static ParticleManager* CreateInstance(const IntrusivePtr<ResourceLoadWorker>& worker, Ogre::Root& root);
    static void DestroyInstance();

    // A new Unloaded particle resource filed under the IdString of the
    // template's name (returned even when the name is taken: the first stays
    // filed).
    IntrusivePtr<Particle> Create(const UtfString& name, ResourceLoader* loader = nullptr);

    Ogre::SceneManager* GetSceneManager() const noexcept { return m_scene; }

private:
    Ogre::Root* m_root = nullptr;
    Ogre::SceneManager* m_scene = nullptr;
    bool m_madeScene = false;
    IntrusivePtr<ParticlePlugin> m_plugin;
};
} // namespace Varn
