#pragma once
// The virtual-emitter scene: the sounds of "virtual" groups. Instances of
// one sound that play close together share one emitter at their centre, so
// a crowd of identical sounds costs one voice. Members join the nearest
// virtual emitter of their sound within its range (the group's
// "pattern.range"; squared distances are compared), leave it when they
// drift out of range, and the shared voice follows the members' mean.
//
// A member is known by its play id (the sound manager's request id). When a
// virtual emitter's voice has finished, its members' play ids go into event
// channel 7 and the members leave in the next update, as the bone-emitter
// scene's finished sounds do; an emitter left without members is disposed of.
//
// No lock: the thread that drives the world uses it.
#include "varn/IdString.h"
#include "varn/UniquePtr.h"
#include "varn/container/UnorderedMap.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/math/Vector.h"
#include "varn/sound/AudioEmitter.h"
#include "varn/sound/AudioSource.h"

#include <cstdint>

namespace Varn
{
class AudioBase;
class EventManager;
class NodeManager;
class SkeletonManager;
class SoundDef;
class SoundLibrary;
class SoundScene;

// The members of one sound heard through one emitter. The member lists stay
// parallel; removing a member moves the last one into its place.
class VirtualEmitter
{
public:
    VirtualEmitter(IdString sound, const Math::Vector3<float>& centre, float range);
    // Releases the source and the emitter; stops nothing.
    ~VirtualEmitter() = default;
    VirtualEmitter(const VirtualEmitter&) = delete;
    VirtualEmitter& operator=(const VirtualEmitter&) = delete;

    void AddMember(uint32_t playId, Entity entity, const Math::Vector3<float>& position);
    // True after removing the member with the play id; false when none has it.
    bool RemoveSound(uint32_t playId);
    // True after removing the first member of the entity; false when none is.
    bool RemoveEntity(Entity entity);
    // Refreshes the member positions from their nodes (a member whose entity
    // has no node keeps its last one) and makes the centre their mean. The
    // centre stays without members.
    void UpdateCentre(const NodeManager& nodes);
    float SquaredDistanceToCentre(const Math::Vector3<float>& point) const;
    // The voice has played to its end (a virtual emitter not started yet has not).
    bool IsFinished() const;

    IdString GetSound() const noexcept { return m_sound; }
    size_t GetMemberCount() const noexcept { return m_playIds.size(); }
    const Vector<uint32_t>& GetPlayIds() const noexcept { return m_playIds; }
    const Vector<Entity>& GetEntities() const noexcept { return m_entities; }
    const Vector<Math::Vector3<float>>& GetPositions() const noexcept { return m_positions; }
    float GetRange() const noexcept { return m_range; }
    const Math::Vector3<float>& GetCentre() const noexcept { return m_centre; }
    const IntrusivePtr<AudioEmitter>& GetEmitter() const noexcept { return m_emitter; }
    const IntrusivePtr<AudioSource>& GetSource() const noexcept { return m_source; }

private:
    friend class VirtualEmitterScene;

    void RemoveAt(size_t index);

    IdString m_sound;
    Vector<uint32_t> m_playIds;
    Vector<Entity> m_entities;
    Vector<Math::Vector3<float>> m_positions;
    float m_range;
    Math::Vector3<float> m_centre;
    IntrusivePtr<AudioEmitter> m_emitter;
    IntrusivePtr<AudioSource> m_source;
};

class VirtualEmitterScene
{
public:
    // What FindMember gives for a play id.
    struct Member
    {
        // Empty when no virtual emitter holds the play id.
        IdString sound;
        Entity entity;
    };

    // The library outlives the scene. Members always follow their entity's
    // node: the skeleton manager and the bone-emitter scene (the sound
    // manager's other scene) are not looked at.
    VirtualEmitterScene(SoundLibrary* library, NodeManager* nodes, SkeletonManager* skeletons,
                        SoundScene* soundScene);
    // Every shared voice stops.
    ~VirtualEmitterScene();
    VirtualEmitterScene(const VirtualEmitterScene&) = delete;
    VirtualEmitterScene& operator=(const VirtualEmitterScene&) = delete;

    // The entity joins the sound's virtual emitters at the next update (an
    // entity without a scene node then is dropped).
    void QueuePlay(uint32_t playId, const SoundDef& def, Entity entity);
    // Removes the member at once from the first virtual emitter that holds it.
    void RemoveSound(uint32_t playId);
    Member FindMember(uint32_t playId) const;

    // Refreshes the members' positions, adds the queued members, regroups,
    // recentres, disposes of empty virtual emitters, starts the voices of
    // those that have none and moves every voice to its centre.
    void Update();

    // The two halves of the finished-sound step (see above).
    void PostFinished(EventManager& events);
    void RemoveFinished(EventManager& events);

    void PauseAll();
    void ResumeAll();
    // The factor on every source's own gain.
    void SetVolume(float factor);

    // The sound's virtual emitters, in list order; null when it has none.
    const Vector<UniquePtr<VirtualEmitter>>* GetEmitters(IdString sound) const;
    size_t GetEmitterCount() const;
    size_t GetQueuedCount() const noexcept { return m_pending.size(); }

private:
    struct Addition
    {
        uint32_t playId;
        Entity entity;
        const SoundDef* def;
    };
    using EmitterList = Vector<UniquePtr<VirtualEmitter>>;

    // Every virtual emitter in traversal order: the sounds in the map's
    // order, each sound's list in order.
    template <typename Visit>
    void ForEachEmitter(Visit visit);
    void AddPending();
    void Regroup(EmitterList& list);
    // The index of the emitter of the list whose centre is nearest to the
    // point among those still playing (ties keep the first); -1 for none.
    static int64_t FindNearest(const EmitterList& list, const Math::Vector3<float>& point, float& squared);
    // Lets the emitter's voice go: a looping one stops now, a one-shot plays out.
    static void Release(VirtualEmitter& emitter);

    Vector<Addition> m_pending;
    UnorderedMap<IdString, EmitterList> m_emitters;
    SoundLibrary* m_library;
    NodeManager* m_nodes;
};
} // namespace Varn
