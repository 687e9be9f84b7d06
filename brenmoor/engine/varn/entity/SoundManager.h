#pragma once
// Turns the sound components of entities into playing sounds and keeps track
// of them: play requests are queued when an entity gets its sounds and played
// once per tick, in the bone-emitter scene (an emitter per sound, following
// the entity's node or a bone) or, for sounds of "virtual" groups, in the
// virtual-emitter scene (near instances share one emitter). The sounds of
// destroyed entities stop (playing their end sound where they were), game
// code stops, finds, pauses and resumes sounds through it, and a saved world
// keeps the looping sounds that play.
//
// No lock: the thread that drives the world uses it.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UniquePtr.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"

#include <cstdint>

namespace Varn
{
class AudioSource;
class EntitiesState;
class EntityBlueprint;
class EventManager;
class GraphicsProxyManager;
class NodeManager;
class SkeletonManager;
class SoundLibrary;
class SoundScene;
class VirtualEmitterScene;
struct SoundComp;

class SoundManager : public RefCounter
{
public:
    struct SoundRequest
    {
        uint32_t m_requestId;
        IdString m_sound;
        Entity m_entity;
        // The bone the sound follows; empty for the entity itself.
        IdString m_bone;
        // Played when the sound is stopped; empty for none.
        IdString m_endSound;
    };

    struct ActiveSound
    {
        IdString m_endSound;
        IdString m_bone;
        Entity m_entity;
        IdString m_sound;
        // SCENE_DIRECT (the bone-emitter scene) or SCENE_VIRTUAL.
        uint32_t m_scene;
        // The id the scene knows the sound by.
        uint32_t m_requestId;
    };

    static constexpr uint32_t SCENE_DIRECT = 0;
    static constexpr uint32_t SCENE_VIRTUAL = 1;

    // Without a library (or a back end with voices) nothing is heard: sounds
    // of the bone-emitter scene are dropped, grouped sounds wait unstarted.
    SoundManager(SoundLibrary* library, NodeManager* nodes, SkeletonManager* skeletons,
                 GraphicsProxyManager* proxies);
    ~SoundManager() override;
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // Queues the component's sounds (and their start sounds); nothing for null.
    void AddSounds(const SoundComp* component, Entity entity);
    void AddSoundsFromBlueprint(const EntityBlueprint& blueprint, Entity entity);
    // The entity's own component, which is then removed.
    void AddSoundsFromEntity(EntitiesState& state, Entity entity);
    // Queues one sound; it plays at the next ProcessRequests.
    void QueueSound(IdString sound, Entity entity, IdString bone, IdString endSound);
    // Stops every playing sound with exactly these four values.
    void StopSound(IdString sound, Entity entity, IdString bone, IdString endSound);
    // The first source of a direct-scene sound of that sound, entity and
    // bone; null when none plays (yet).
    AudioSource* FindSource(IdString sound, Entity entity, IdString bone);
    // Stops every sound and drops every queued request; no end sounds.
    void StopAll();
    void PauseScenes();
    void ResumeScenes();

    // Writes the looping sounds that play into their entities' SoundComp
    // (replacing it), so that a saved world plays them again; entities
    // without a looping sound are left alone.
    void StoreLoopingSounds(EntitiesState& state);

    // Per tick, in this order.
    void ProcessRequests();
    void ProcessEvents(EventManager& events);
    void UpdateScenes();
    void ApplyFactor();

    GraphicsProxyManager* GetGraphicsProxyManager() const noexcept { return m_proxies; }
    // Null when the world plays no sound.
    SoundLibrary* GetSoundLibrary() const noexcept { return m_library; }
    float GetFactor() const noexcept { return m_factor; }
    void SetFactor(float factor) noexcept { m_factor = factor; }

    const Vector<SoundRequest>& GetRequests() const noexcept { return m_requests; }
    const Vector<ActiveSound>& GetActiveSounds() const noexcept { return m_activeSounds; }
    SoundScene& GetSoundScene() noexcept { return *m_directScene; }
    VirtualEmitterScene& GetVirtualEmitterScene() noexcept { return *m_virtualScene; }

private:
    // requested: a stop asked for (the end sound is queued) rather than the
    // entity's destruction (the end sound plays once where the sound was).
    void StopActiveSound(size_t position, bool requested);

    GraphicsProxyManager* m_proxies;
    Vector<SoundRequest> m_requests;
    Vector<ActiveSound> m_activeSounds;
    SoundLibrary* m_library;
    UniquePtr<SoundScene> m_directScene;
    UniquePtr<VirtualEmitterScene> m_virtualScene;
    float m_factor = 1.0f;
};
} // namespace Varn
