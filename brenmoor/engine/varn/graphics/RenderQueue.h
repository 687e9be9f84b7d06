#pragma once
// Render-side renderables as the render queues see them, the queues of a
// pass, the ordering of a pass's queue items, and the allocator the queue
// visitors place shader constants with.
//
// The game side writes a renderable's queue group and visibility mask while
// the render thread may read them for an older packet, so both are relaxed
// atomics: each value is read whole, and the packet swap orders the rest.
#include "varn/math/Vector.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace Varn
{
// What queueing needs of a renderable's material: its own queue group, when
// its script sets one, and whether any of its techniques is transparent.
struct RenderMaterialTraits
{
    bool hasQueueGroup = false;
    uint8_t queueGroup = 0;
    bool transparent = false;
};

class RenderQueue;

// The plain data part of a render-side renderable: what queueing reads of
// it, from its material to its visibility mask. No virtual operations.
class FlatRenderable
{
public:
    // The group that stands for "the material's group, else this one".
    static constexpr uint8_t DEFAULT_QUEUE_GROUP = 50;
    // The group that keeps a renderable out of every queue.
    static constexpr uint8_t NO_QUEUE_GROUP = 255;

    FlatRenderable() = default;
    explicit FlatRenderable(uint8_t typeIndex) : m_typeIndex(typeIndex) {}
    FlatRenderable(const FlatRenderable&) = delete;
    FlatRenderable& operator=(const FlatRenderable&) = delete;

    uint8_t GetOwnQueueGroup() const noexcept { return m_queueGroup.load(std::memory_order_relaxed); }
    void SetQueueGroup(uint8_t group) noexcept { m_queueGroup.store(group, std::memory_order_relaxed); }
    uint32_t GetVisibilityMask() const noexcept { return m_visibilityMask.load(std::memory_order_relaxed); }
    void SetVisibilityMask(uint32_t mask) noexcept
    {
        m_visibilityMask.store(mask, std::memory_order_relaxed);
    }
    uint8_t GetTypeIndex() const noexcept { return m_typeIndex; }

    const RenderMaterialTraits& GetMaterialTraits() const noexcept { return m_material; }
    void SetMaterialTraits(const RenderMaterialTraits& traits) noexcept { m_material = traits; }

    // The renderable's group, or the material's when the renderable keeps
    // the default and the material sets one.
    uint8_t GetQueueGroup() const noexcept;

protected:
    ~FlatRenderable() = default;

private:
    RenderMaterialTraits m_material;
    std::atomic<uint8_t> m_queueGroup{DEFAULT_QUEUE_GROUP};
    std::atomic<uint32_t> m_visibilityMask{~0u};
    uint8_t m_typeIndex = 0;
};

class Renderable : public FlatRenderable
{
public:
    Renderable() = default;
    virtual ~Renderable() = default;
    Renderable(const Renderable&) = delete;
    Renderable& operator=(const Renderable&) = delete;

    // Adds the renderable to its group's opaque or transparent list; a
    // renderable in group 255 stays out.
    void Queue(RenderQueue& queue);

protected:
    explicit Renderable(uint8_t typeIndex) : FlatRenderable(typeIndex) {}
};

// A renderable made and fed by a game-side proxy. The render thread lets
// go of it by setting its release countdown; the game side counts that down
// once per packet swap and frees the renderable at 0, so that packets still
// queued that list it stay valid.
class SynchronizableRenderable : public Renderable
{
public:
    static constexpr uint8_t ALIVE = 255;

    // Render thread: the render side is done with the renderable; it may be
    // freed after the next swap.
    virtual void Release() noexcept { m_releaseCountdown.store(0, std::memory_order_relaxed); }

    uint8_t GetReleaseCountdown() const noexcept
    {
        return m_releaseCountdown.load(std::memory_order_relaxed);
    }
    // Game side, once per packet swap: true when the renderable may be freed
    // now. A renderable still alive is never counted down.
    bool CountDownRelease() noexcept;

    // The game-side proxy that feeds the renderable; opaque here.
    void* GetProxy() const noexcept { return m_proxy; }
    void SetProxy(void* proxy) noexcept { m_proxy = proxy; }

    // The three per-packet data blocks (one per packet index) and their
    // size class; class 0 means the renderable has none.
    uint8_t* GetPacketBlock(uint32_t packet) const noexcept { return m_packetBlocks[packet % 3]; }
    uint64_t GetPacketBlockClass() const noexcept { return m_packetBlockClass; }
    void SetPacketBlocks(uint64_t sizeClass, uint8_t* const (&blocks)[3]) noexcept
    {
        m_packetBlockClass = sizeClass;
        for (uint32_t i = 0; i < 3; ++i)
            m_packetBlocks[i] = blocks[i];
    }

protected:
    explicit SynchronizableRenderable(uint8_t typeIndex) : Renderable(typeIndex) {}
    // For renderables that keep drawing for a few packets after release.
    void SetReleaseCountdown(uint8_t packets) noexcept
    {
        m_releaseCountdown.store(packets, std::memory_order_relaxed);
    }

private:
    // Written once by the render thread, then only by the game side.
    std::atomic<uint8_t> m_releaseCountdown{ALIVE};
    void* m_proxy = nullptr;
    uint8_t* m_packetBlocks[3] = {};
    uint64_t m_packetBlockClass = 0;
};

// A pass's renderables by queue group, each group with its opaque list
// first and its transparent list second.
class RenderQueue
{
public:
    struct GroupLists
    {
        std::vector<Renderable*> opaque;
        std::vector<Renderable*> transparent;
    };

    void Add(uint8_t group, Renderable* renderable, bool transparent);
    const std::map<uint8_t, GroupLists>& GetGroups() const noexcept { return m_groups; }
    void Clear() { m_groups.clear(); }

private:
    std::map<uint8_t, GroupLists> m_groups;
};

// One draw of a pass: what it draws, the record of the renderable that
// queued it (items of one record share their distance), the pass it draws
// with, its renderable type and render group, and the world position the
// queueing slot read from that record.
struct QueueItem
{
    const void* part = nullptr;
    const void* record = nullptr;
    const void* pass = nullptr;
    uint8_t type = 0;
    uint8_t renderGroup = 0;
    Math::Vector3<float> position;
};

struct QueueItemGroup
{
    uint32_t first = 0;
    uint32_t count = 0;
};

// Pass sort codes that order items by distance from the camera.
enum class QueueSortCode : uint8_t
{
    NEAR_FIRST = 2,
    FAR_FIRST = 3,
    GROUP_THEN_NEAR_FIRST = 4,
    GROUP_THEN_FAR_FIRST = 5,
};

// Orders items by distance (codes 2 and 3) and makes one group per item.
void SortByDistance(std::vector<QueueItem>& items, QueueSortCode code, const Math::Vector3<float>& camera,
                    std::vector<QueueItemGroup>& groups);
// Orders items by render group, then by distance (codes 4 and 5); one group
// per item.
void SortByGroupAndDistance(std::vector<QueueItem>& items, QueueSortCode code,
                            const Math::Vector3<float>& camera, std::vector<QueueItemGroup>& groups);
// Orders items by pass and renderable type and makes one group per run of
// items that share both.
void GroupByPass(std::vector<QueueItem>& items, std::vector<QueueItemGroup>& groups);

// Hands out consecutive byte ranges of one constant block.
class ConstantAllocator
{
public:
    ConstantAllocator(uint8_t* base, int32_t capacity) : m_base(base), m_capacity(capacity) {}

    // The address and offset of bytes fresh bytes, or false (nothing
    // taken) when they do not fit behind those already handed out.
    bool Reserve(int32_t bytes, uint8_t*& address, int32_t& offset);
    int32_t GetUsed() const noexcept { return m_used; }
    void Reset() noexcept { m_used = 0; }

private:
    uint8_t* m_base;
    int32_t m_capacity;
    int32_t m_used = 0;
};
} // namespace Varn
