#pragma once
// The meeting point of the game side and the render side of one world. The
// game side describes each frame's changes as commands in a packet, stamps
// it with the frame's clocks and hands it over; the render side takes the
// packets in submission order, runs their commands against this scene and
// renders the newest packet, or, with an interpolation delay, a blend of
// the two newest at a render time that trails the simulation.
//
// Three packets circulate between a free queue and a ready queue: every
// packet index is at any time in exactly one place (free, ready, written
// by the game side, held by the render side), and the game side waits in
// acquiring when the render side is two packets behind.
//
// The render loop calls IsReadyToRender, then Update with its target frame
// and its lock holder, and renders while it keeps the lock. Until a render
// loop drives the scene (SetRenderThreadDriven), each swap runs the render
// side's processing of the submitted packet at once on the game thread; so
// does every swap of a closed scene, whose reader is gone.
#include "varn/RefCounter.h"
#include "varn/UniquePtr.h"
#include "varn/container/Vector.h"
#include "varn/graphics/MeshRenderable.h"
#include "varn/math/Aabb.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace Varn
{
class DynamicRenderable;
class GraphicsFrame;
class GraphicsIncomingState;
class SynchronizableRenderable;

// Follows the render side's interpolation; the GUI keys its own per-packet
// state by the same packet indices.
class GraphicsSceneListener
{
public:
    virtual ~GraphicsSceneListener() = default;
    // The frame being rendered is from's frame blended towards to's by t in [0, 1].
    virtual void Interpolate(uint64_t /*from*/, uint64_t /*to*/, float /*t*/) {}
    virtual void AfterInterpolate() {}
    // The packet's commands ran.
    virtual void StateProcessed(uint64_t /*index*/) {}
};

class GraphicsScene : public RefCounter
{
public:
    static constexpr uint32_t PACKET_COUNT = 3;
    // Longest frame delta handed to the blending, in seconds.
    static constexpr float MAX_FRAME_DELTA = 0.066f;

    // Where each packet index is; see GetPacketPlaces.
    struct PacketPlaces
    {
        uint32_t free[PACKET_COUNT] = {};
        uint32_t ready[PACKET_COUNT] = {};
        uint32_t written[PACKET_COUNT] = {};
        uint32_t held[PACKET_COUNT] = {};
    };

    explicit GraphicsScene(const Math::Aabb<float>& worldBox);
    ~GraphicsScene() override;
    GraphicsScene(const GraphicsScene&) = delete;
    GraphicsScene& operator=(const GraphicsScene&) = delete;

    // Centre and half-extents, as the world's creator gave them.
    const Math::Aabb<float>& GetWorldBox() const noexcept { return m_worldBox; }

    // Render thread. The scene owns the renderable from now on.
    void AddRenderable(UniquePtr<DynamicRenderable> renderable);
    // Destroys the renderable; one the scene does not hold is ignored.
    void RemoveRenderable(DynamicRenderable* renderable);
    // Whether the renderable was added and not removed: commands check it
    // before they touch the renderable behind a pointer.
    bool HasRenderable(const DynamicRenderable* renderable) const;
    const Vector<UniquePtr<DynamicRenderable>>& GetDynamicRenderables() const noexcept
    {
        return m_dynamicRenderables;
    }
    // Render thread: lists a pooled renderable under its type; the pools,
    // not the scene, own it. Removing runs nothing on it and ignores one
    // that is not listed.
    void AddRenderable(SynchronizableRenderable* renderable);
    void RemoveRenderable(SynchronizableRenderable* renderable);
    // The listed pooled renderables of the type, in listing order.
    const Vector<SynchronizableRenderable*>& GetRenderables(uint8_t type) const noexcept
    {
        return m_listedRenderables[type < LISTED_TYPE_COUNT ? type : 0];
    }
    // Game side: where pooled renderables are made and returned.
    RenderablePools& GetRenderablePools() noexcept { return m_renderablePools; }

    // --- Game side (the thread of the state that owns the scene) ---

    // Waits until a packet is free and takes it.
    GraphicsIncomingState& AcquireIncomingState();
    // Hands the packet to the render side.
    void SubmitIncomingState(GraphicsIncomingState& state);
    // Ends the game frame: submits the packet being written and takes the
    // next free one, which is returned and written from now on.
    GraphicsIncomingState& SwapIncomingState();
    // The packet being written; packet 0 in a new scene.
    GraphicsIncomingState& GetWriteState();
    // Index of the packet being written; -1 only while a swap waits.
    int32_t GetWriteIndex() const noexcept { return m_writeIndex.load(std::memory_order_relaxed); }

    void AddListener(GraphicsSceneListener* listener);
    // Removes the registered occurrence, keeping the others' order; an
    // unknown listener is ignored.
    void RemoveListener(GraphicsSceneListener* listener);

    // 0 renders every packet as it is; more renders that far behind the
    // simulation, blending the two packets around the render time.
    void SetInterpolationDelay(float seconds);
    int64_t GetInterpolationDelayMicroseconds() const noexcept { return m_delayMicroseconds; }

    // Ends the render side for good; returns whether it had ended before.
    bool Stop();
    // Stops the scene and, once a frame being rendered has ended, gives back
    // every packet the render side held or had not taken yet (their commands
    // run): a game side that still swaps never waits for a reader that is
    // gone. Not with the scene lock held.
    void Close();
    bool IsStopped() const noexcept { return m_stopped.load(); }
    // The lock the render thread holds while it renders a frame.
    std::unique_lock<std::mutex> LockScene() { return std::unique_lock<std::mutex>(m_sceneLock); }

    // Whether a render loop takes the packets. Set before the first swap
    // that it should see; until then swaps process the packets inline.
    void SetRenderThreadDriven(bool driven) noexcept { m_renderThreadDriven = driven; }

    // --- Render side (the render thread) ---

    // Takes the oldest ready packet, or null; it is held from now on.
    GraphicsIncomingState* PopReadyState();
    // The oldest ready packet without taking it, or null.
    GraphicsIncomingState* PeekReadyState();
    // Takes the oldest ready packet, runs its commands, lets every renderable
    // type with a sync step see its renderables (in increasing type index)
    // and regroups the packet's camera records onto its renderable records;
    // false when none is ready.
    bool ProcessIncomingState();
    // Gives the oldest held packet back to the game side. Any other packet
    // is refused with a log line: held packets leave in ring order.
    void ReleaseIncomingState(GraphicsIncomingState& state);
    // Gives every held packet back.
    void ReleaseAllStates();
    // The oldest and the newest held packet, or null when none is held.
    GraphicsIncomingState* GetPreviousState();
    GraphicsIncomingState* GetCurrentState();
    // Whether Update would have something to render now.
    bool IsReadyToRender();
    // One render frame: the frame time is the render loop's in seconds; the
    // held packets are blended into target. With a lock holder the scene
    // lock is taken and moved into it (its old lock is released). True when
    // a state was prepared for rendering.
    bool Update(GraphicsFrame& target, float frameTime, std::unique_lock<std::mutex>* lockHolder);
    // Seconds between the last two rendered states, in [0, MAX_FRAME_DELTA].
    float GetFrameDelta() const noexcept { return m_frameDelta; }
    // Commands the last processed packet ran.
    uint32_t GetLastCommandCount() const noexcept { return m_lastCommandCount; }

    // Where each index is now, taking each queue's mutex in turn: exact only
    // while neither side moves packets.
    PacketPlaces GetPacketPlaces();

private:
    // The render side's step of a swap on the game thread: the held packet
    // goes back and the submitted one is processed.
    void ProcessInline();
    // Each renderable type's step after a packet's commands ran (slot 13).
    void SyncRenderableTypes(GraphicsIncomingState& state);
    bool UpdateDirect(GraphicsFrame& target);
    bool UpdateInterpolated(GraphicsFrame& target, int64_t frameNanoseconds);
    // Render time of the interpolating mode after the step that follows the
    // oldest ready packet; restart tells whether the held packets would go.
    int64_t FollowReady(int64_t renderClock, int64_t& newClock, bool& restart);
    // Renders from blended towards to and takes the state's wall time for the frame delta.
    void Blend(GraphicsFrame& target, GraphicsIncomingState& from, GraphicsIncomingState& to, float t,
               int64_t wallTime);
    GraphicsIncomingState* StateAt(int32_t index);

    Math::Aabb<float> m_worldBox;
    Vector<UniquePtr<DynamicRenderable>> m_dynamicRenderables;
    static constexpr uint8_t LISTED_TYPE_COUNT = 2;
    Vector<SynchronizableRenderable*> m_listedRenderables[LISTED_TYPE_COUNT];
    // The renderables handed to a type's sync step, reused.
    Vector<void*> m_syncScratch;
    RenderablePools m_renderablePools;
    Vector<GraphicsSceneListener*> m_listeners;
    IntrusivePtr<GraphicsIncomingState> m_states[PACKET_COUNT];

    std::mutex m_freeMutex;
    std::condition_variable m_freeCondition;
    std::deque<uint32_t> m_freeQueue;
    std::mutex m_readyMutex;
    std::condition_variable m_readyCondition;
    std::deque<uint32_t> m_readyQueue;

    // Written by one side, read by the other's checks: atomics.
    std::atomic<int32_t> m_currentIndex{-1};
    std::atomic<int32_t> m_previousIndex{-1};
    std::atomic<int32_t> m_writeIndex{0};
    int32_t m_heldCount = 0;

    int64_t m_renderClock = 0;
    int64_t m_lastWallTime = 0;
    int64_t m_delayMicroseconds = 0;
    float m_frameDelta = 0.0f;
    uint32_t m_lastCommandCount = 0;
    std::atomic<bool> m_stopped{false};
    bool m_renderThreadDriven = false;
    std::mutex m_sceneLock;
};
} // namespace Varn
