#pragma once
// The render side of a particle effect: a particle renderable owns one
// system of its template (taken from the template's pool), moves it with its
// entity, advances it, and turns the system's render output into
// sub-renderables that the particle techniques draw. Everything here runs on
// the render thread, except SyncTransform, Update and RebuildSubRenderables,
// which a frame task runs for one renderable at a time.
//
// Life: no system -> running (started at the first update) -> releasing
// (optional: a "fade_out" template stops emitting and waits until its
// particles are gone) -> released (countdown 3; the game side frees it).
#include "varn/IdString.h"
#include "varn/container/Vector.h"
#include "varn/graphics/RenderQueue.h"
#include "varn/graphics/SimpleRenderable.h"

#include <OgrePrerequisites.h>

#include <atomic>
#include <cstdint>

namespace Varn
{
class GraphicsScene;
class Particle;
class ParticleKitSystem;

// One renderable of the system's output, as the engine draws it: its render
// operation (the base's data, borrowed from the kit's renderable), material,
// render-queue group (the base's), world matrix and the key of the particle
// technique it draws with.
class ParticleSubRenderable : public SimpleRenderable
{
public:
    struct PassEntry
    {
        const ParticleSubRenderable* renderable = nullptr;
        Ogre::Pass* pass = nullptr;
    };

    ParticleSubRenderable();
    ParticleSubRenderable(const ParticleSubRenderable& other);
    ParticleSubRenderable& operator=(const ParticleSubRenderable&) = delete;

    // One entry per pass of the technique the key selects (key 0: the
    // material's first technique), in pass order; the number written. A key
    // without a technique, or more passes than capacity, writes nothing
    // (logged): the sub-renderable is not drawn.
    uint32_t GetPasses(PassEntry* out, uint32_t capacity) const;

    uint8_t useIndexes = 0;
    uint32_t techniqueKey = 0;
    Ogre::Material* material = nullptr;
    // Column-major world matrix.
    float world[16] = {};
    // The kit's renderable it came from (its render data is written on the
    // render thread before it draws).
    Ogre::Renderable* source = nullptr;
};

class ParticleRenderable : public SynchronizableRenderable
{
public:
    static constexpr uint8_t TYPE_INDEX = 1;
    // Packets a released particle renderable stays listed for, so that the
    // ones already queued that name it remain valid.
    static constexpr uint8_t RELEASE_PACKETS = 3;

    enum Flag : uint8_t
    {
        FLAG_RELEASING = 0x1,
        FLAG_VISIBLE = 0x2,
        FLAG_STARTED = 0x4,
    };

    ParticleRenderable();
    // Gives back a system it still has and leaves the scene.
    ~ParticleRenderable() override;

    // Takes a system of the template (loading its resource and materials
    // first). A template without a particle resource, or one whose system
    // cannot be made, leaves the renderable without a system (logged).
    void Init(GraphicsScene* scene, IdString particleTemplate);
    // The system stops emitting and stops once its particles are gone, or
    // after seconds; the renderable stays in the scene and then draws nothing.
    void FadeOut(float seconds);
    // At once, unless the template fades out: then emission stops and the
    // renderable is released when its system has stopped.
    void RequestRelease(GraphicsScene* scene);
    // Gives the system back, sets the countdown to 3 and leaves the scene.
    void ReleaseNow();
    // Only sets the countdown (the system and the scene stay).
    void Release() noexcept override { SetReleaseCountdown(RELEASE_PACKETS); }

    // Starts the system at the first call, then advances it.
    void Update(float seconds);
    // Moves the system's node: the entity's position, its orientation (w, x,
    // y, z) turned 90 degrees about X, unit scale. Nothing while releasing.
    void SyncTransform(const float position[3], const float orientation[4]);
    // Rebuilds the sub-renderables from the system's output when the
    // renderable is visible this frame; empties them otherwise.
    void RebuildSubRenderables();
    // Writes the output the last rebuild took into the system's GPU buffers
    // (render thread, before the sub-renderables draw).
    void UploadRenderData();
    // The sub-renderables, or null without a running system.
    Vector<ParticleSubRenderable>* GetSubRenderables();
    // The number of sub-renderables; 0 without a running system.
    uint32_t GetPassCount() const;
    // The render-side renderable is never queued whole; its
    // sub-renderables are.
    void Queue(RenderQueue&) {}

    ParticleKitSystem* GetSystem() const noexcept { return m_system; }
    Particle* GetParticle() const noexcept { return m_particle; }
    bool HasRunningSystem() const;
    uint8_t GetFlags() const noexcept { return m_flags; }
    bool IsReleasing() const noexcept { return (m_flags & FLAG_RELEASING) != 0; }
    bool IsVisible() const noexcept { return (m_flags & FLAG_VISIBLE) != 0; }
    void SetVisible(bool visible) noexcept;
    const float* GetPosition() const noexcept { return m_position; }
    float GetBoundingRadius() const noexcept { return m_radius; }

    // True once only: the first caller reports the renderable queued for
    // drawing (any thread).
    bool TakeFirstQueued() noexcept { return !m_queued.exchange(true, std::memory_order_relaxed); }

    IdString GetTemplate() const noexcept { return m_template; }
    // Seconds the system was last asked to fade out over; 0 until asked.
    float GetFadeOutSeconds() const noexcept { return m_fadeOutSeconds; }

private:
    Vector<ParticleSubRenderable> m_slots;
    ParticleKitSystem* m_system = nullptr;
    Particle* m_particle = nullptr;
    GraphicsScene* m_scene = nullptr;
    float m_position[3] = {0.0f, 0.0f, 0.0f};
    float m_radius = 0.0f;
    uint8_t m_flags = 0;
    IdString m_template;
    float m_fadeOutSeconds = 0.0f;
    std::atomic<bool> m_queued{false};
};
} // namespace Varn
