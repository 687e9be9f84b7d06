#pragma once
// The particle-system kit: system templates from ".particle" scripts, made
// into systems over Ogre's ParticleFX emitters and affectors, each drawn as
// one point per live particle (position, colour, size, rotation and
// direction) that the particle techniques' geometry programs turn into
// billboards.
//
// A template is one "particle_system" block: its material, its billboard
// renderer (billboard_type, billboard_rotation_type, accurate_facing,
// common_direction, common_up_vector) and its emitters and affectors, as
// ParticleFX reads them. Three attributes of the block are the engine's and
// are taken out before ParticleFX sees them:
//   cache_count n      systems the engine makes in advance (default 0)
//   fade_out b         released systems stop emitting and let their
//                      particles die instead of vanishing (default false)
//   fixed_timeout s    seconds after which a system stops emitting by itself
//                      (0 when unset or not positive)
// A template naming a material that exists flags it as a particle material,
// so the material loader gives it the particle techniques.
//
// Everything here runs on the render thread, except a system's Update and
// render-queue fill, which a task may run for one system at a time.
#include <OgreMaterial.h>
#include <OgrePrerequisites.h>
#include <OgreRenderOperation.h>
#include <OgreRenderable.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Varn
{
struct ParticleTemplateAttributes
{
    // False for a name no script declared.
    bool declared = false;
    int32_t cacheCount = 0;
    bool fadeOut = false;
    float fixedTimeout = 0.0f;
    // How long a system of the template shows anything: its fixed_timeout
    // and then the longest life of its emitters' particles; 0 for a
    // template that never stops by itself.
    float duration = 0.0f;
    // The material the template's technique names ("" when none).
    std::string material;
};

class ParticleKitSystem;

class ParticleKit
{
public:
    // The key of a billboard configuration, as the particle techniques are
    // found by: (4 x accurate facing + 1) | 1 << (type + 3) | 1 << (rotation + 8).
    static uint32_t MakeBillboardKey(bool accurateFacing, uint8_t billboardType, uint8_t rotation);
    // The technique key a kit renderable carries; 0 for any other renderable.
    static uint32_t GetTechniqueKey(const Ogre::Renderable& renderable);

    // What the scripts parsed so far declared for the template (any thread).
    static ParticleTemplateAttributes GetTemplateAttributes(const std::string& name);
    // Forgets every template's attributes (for tests and reloads).
    static void ClearTemplateAttributes();

    // The kit of the process; null before Install and after Uninstall.
    static ParticleKit* GetInstance() noexcept;
    // Loads ParticleFX into the root when it is not there yet. Render thread.
    static ParticleKit* Install(Ogre::Root* root);
    // Destroys the systems still made and unloads what Install loaded.
    static void Uninstall();
    // How many kits Install has made in this process: what was made for one
    // kit (render queues among them) is not used with the next.
    static uint64_t GetInstallCount() noexcept;

    // Whether setting a technique's material loads the material at once
    // (on by default). The engine switches it off and loads materials
    // through their resources.
    void SetAutoLoadMaterials(bool on) noexcept { m_autoLoadMaterials = on; }
    bool GetAutoLoadMaterials() const noexcept { return m_autoLoadMaterials; }

    // Whether a script declared the template.
    bool HasTemplate(const std::string& name) const;
    // A system of the template named name in the scene manager; null (and
    // logged) for a template no script declared or a name already taken.
    ParticleKitSystem* CreateSystem(const std::string& name, const std::string& templateName,
                                    Ogre::SceneManager* scene);
    void DestroySystem(ParticleKitSystem* system);
    // Every system made in the scene manager.
    void DestroyAllSystems(Ogre::SceneManager* scene);
    size_t GetSystemCount() const noexcept { return m_systems.size(); }
    ParticleKitSystem* FindSystem(const std::string& name) const;

    // The kit's frame: advances the systems still under automatic update,
    // then, at the frame's end, counts the frame.
    void Update(float seconds);
    void EndFrame() noexcept { ++m_frames; }
    uint64_t GetFrameCount() const noexcept { return m_frames; }

private:
    explicit ParticleKit(Ogre::Root* root) : m_root(root) {}

    Ogre::Root* m_root;
    bool m_autoLoadMaterials = true;
    bool m_loadedPlugin = false;
    uint64_t m_frames = 0;
    std::vector<std::unique_ptr<ParticleKitSystem>> m_systems;
};

// One system of a template. It lives in its scene manager on a scene node
// of its own; the ParticleFX system it wraps is never drawn by Ogre itself.
class ParticleKitSystem
{
public:
    enum class State : uint8_t
    {
        PREPARED,
        STARTED,
        STOPPED,
    };

    ~ParticleKitSystem();
    ParticleKitSystem(const ParticleKitSystem&) = delete;
    ParticleKitSystem& operator=(const ParticleKitSystem&) = delete;

    const std::string& GetName() const noexcept { return m_name; }
    const std::string& GetTemplateName() const noexcept { return m_templateName; }
    Ogre::SceneManager* GetSceneManager() const noexcept { return m_scene; }
    Ogre::SceneNode* GetNode() const noexcept { return m_node; }
    Ogre::ParticleSystem* GetOgreSystem() const noexcept { return m_system; }

    void SetCastShadows(bool on);
    // Off: only Update advances the system; on: the kit's Update does.
    void SetAutoUpdate(bool on) noexcept { m_autoUpdate = on; }
    bool GetAutoUpdate() const noexcept { return m_autoUpdate; }

    State GetState() const noexcept { return m_state; }
    bool IsStopped() const noexcept { return m_state == State::STOPPED; }
    // Back to not started, without particles.
    void Prepare();
    // Emits from now on.
    void Start();
    // Stops at once: every particle is gone.
    void Stop();
    // Stops emitting; the system stops once its particles have died, or
    // when seconds have passed, whichever comes first.
    void StopFade(float seconds);
    // Stops emitting; live particles go on.
    void DisableEmitters();
    bool IsEmitting() const;
    size_t GetParticleCount() const;

    // Advances a started system: emitters, affectors, the fixed timeout and
    // the stop of a fading system.
    void Update(float seconds);
    float GetBoundingRadius() const;

    // The template's techniques: one per system here.
    size_t GetTechniqueCount() const noexcept { return 1; }
    const std::string& GetTechniqueMaterialName(size_t technique) const;
    // Hands the material name to the technique's renderer.
    void SetTechniqueMaterialName(size_t technique, const std::string& material);

    // Adds the system's renderables (its points, when it has live particles)
    // to the queue, in the system's render-queue group.
    void UpdateRenderQueue(Ogre::RenderQueue& queue);
    // Writes the output of the last render-queue fill into the GPU buffers
    // (render thread; Ogre's draws do it through the renderable's preRender).
    void UploadRenderData();
    // The renderable of the points (for tests and tools).
    Ogre::Renderable& GetPointRenderable() noexcept;

private:
    friend class ParticleKit;
    class Points;

    ParticleKitSystem(const std::string& name, const std::string& templateName, Ogre::SceneManager* scene,
                      Ogre::ParticleSystem* system, float fixedTimeout);

    std::string m_name;
    std::string m_templateName;
    Ogre::SceneManager* m_scene;
    Ogre::ParticleSystem* m_system;
    Ogre::SceneNode* m_node = nullptr;
    std::unique_ptr<Points> m_points;
    State m_state = State::PREPARED;
    bool m_autoUpdate = true;
    float m_fixedTimeout;
    // Seconds since the start, and the seconds a stop-fade has left.
    float m_runTime = 0.0f;
    bool m_fading = false;
    float m_fadeLeft = 0.0f;
};
} // namespace Varn
