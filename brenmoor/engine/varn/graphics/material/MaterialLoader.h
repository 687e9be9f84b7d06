#pragma once
// The three resource steps of materials. A load prepares and loads the Ogre
// material, lets the technique builders add the techniques the render
// passes pick by name (G-buffer, particle, shadow, outline) and builds the
// render states of every pass, the builders' included.
//
// Load mode 1: Load prepares the material itself. Load mode 2 (the GPU kind,
// the engine's choice): the load worker runs Prepare on a worker thread and
// Load at the render thread's frame end, when no task reads materials; Load
// then only finishes a material an earlier Prepare prepared.
//
// Every step of every material loader runs under one process-wide lock: Ogre's
// material system, the state cache and the builders are not safe for use from
// several threads. The builders are shared by all loaders: the first Attach
// makes them and the last attached loader to go destroys them.
#include "varn/graphics/OgreFwd.h"
#include "varn/resource/Resource.h"

#include <cstdint>
#include <mutex>

namespace Varn
{
class GBufferTechniqueGenerator;
class OutlineTechniqueBuilder;
class ParticleTechniqueBuilder;
class ShadowTechniqueBuilder;

class MaterialLoader : public ResourceLoader
{
public:
    // The render system is not owned (null: none, as in tests that draw
    // nothing); loadMode is KIND_WORKER (1) or KIND_GPU (2). Reads
    // "resource_log".
    explicit MaterialLoader(Ogre::RenderSystem* renderSystem = nullptr, int32_t loadMode = KIND_GPU);
    // Takes back this loader's attachments; the builders go with the last.
    ~MaterialLoader() override;
    MaterialLoader(const MaterialLoader&) = delete;
    MaterialLoader& operator=(const MaterialLoader&) = delete;

    void Prepare(IntrusivePtr<Resource> resource) override;
    void Load(IntrusivePtr<Resource> resource) override;
    void Unload(IntrusivePtr<Resource> resource) override;

    // One more use of the loaders' shared builders (the resource listener
    // attaches each time it loads a resource group): with none attached,
    // CreateBuilders (the most derived) makes them first. Any thread.
    void Attach();
    // This loader's attachments.
    int32_t GetAttachCount() const;
    // Attachments of every loader.
    static int64_t GetTotalAttachCount();

    Ogre::RenderSystem* GetRenderSystem() const noexcept { return m_renderSystem; }

    // The shared builders; null while none are made.
    static GBufferTechniqueGenerator* GetGBufferGenerator();
    static ParticleTechniqueBuilder* GetParticleBuilder();
    static ShadowTechniqueBuilder* GetShadowBuilder();
    static OutlineTechniqueBuilder* GetOutlineBuilder();

    // The lock every material step holds.
    static std::mutex& MaterialLoadMutex();

    // What a load adds to a material Ogre has loaded: the shared builders'
    // techniques (G-buffer techniques for a G-buffer material, then particle
    // techniques for a particle material, or else shadow and outline
    // techniques). Also for a material Ogre loads on its own.
    static void AddEngineTechniques(Ogre::Material& material);
    // False while the builders a G-buffer or particle material needs are
    // not there yet (no loader attached): its techniques cannot be made.
    static bool CanAddEngineTechniques(const Ogre::Material& material);
    // Then every technique compiled and loaded with its pass states.
    static void LoadTechniques(Ogre::Material& material);

    // The application's own technique generators, run by AddEngineTechniques
    // after the engine's (for every material but particle materials); null:
    // none. Installed by an application loader's CreateBuilders; release is
    // called (and the hook removed) when the shared builders go, whichever
    // loader destroys them, since the generators hold templates of the same
    // Ogre as the builders.
    using TechniqueHook = void (*)(Ogre::Material& material);
    using TechniqueHookRelease = void (*)();
    static void SetTechniqueHook(TechniqueHook hook, TechniqueHookRelease release);

protected:
    // Makes the four shared builders: the G-buffer generator, the particle
    // builder, the shadow builder on the material "depth" and the outline
    // builder on "outline" (each found in any resource group; a missing
    // template leaves its builder without one).
    virtual void CreateBuilders();
    // Destroys them in the same order.
    virtual void DestroyBuilders();

private:
    Ogre::RenderSystem* m_renderSystem;
    int32_t m_attachCount = 0;
};
} // namespace Varn
