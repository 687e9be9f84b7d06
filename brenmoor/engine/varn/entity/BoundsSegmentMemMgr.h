#pragma once
// One growable store of bounds lanes: per lane an entity's local box (in its
// own space), its world box (recomputed each world update from the local box
// and the derived transform of the entity's node), the link to the entity's
// next lane, the node and the entity. Lanes live in blocks of four
// (structure of arrays), so the world-box update and the octree's tests
// handle four boxes per vector operation; the lanes in use are always the
// first ones, a freed lane taking the last one's contents.
//
// Boxes are centre and half-extents; negative half-extents mean no box.
#include "varn/Allocator.h"
#include "varn/RefCounter.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/math/Aabb.h"

#include <cstdint>

namespace Varn
{
struct Node;
class BoundsSegmentMemMgr;

// Four boxes: centre x, y, z of lanes 0-3, then half-extents x, y, z.
struct alignas(16) SoAAabb
{
    float cx[4];
    float cy[4];
    float cz[4];
    float hx[4];
    float hy[4];
    float hz[4];
};

// One lane of a segment. Valid until the lane moves (a lane freed before it
// in the same segment): holders fetch handles again from the entity.
struct BoundsHandle
{
    BoundsSegmentMemMgr* segment = nullptr;
    uint64_t slot = 0;

    bool IsNull() const noexcept { return segment == nullptr; }
    void GetLocalAabb(Math::Aabb<float>& out) const;
    void GetWorldAabb(Math::Aabb<float>& out) const;
    // The world box follows at the next update.
    void SetLocalAabb(const Math::Aabb<float>& box) const;
};

// One block of a segment and a lane position in it (0-3).
struct SoABounds
{
    SoAAabb* local;
    SoAAabb* world;
    BoundsHandle* links;
    Node** nodes;
    Entity* entities;
    uint32_t position;

    // The view k blocks further on.
    SoABounds Advanced(uint64_t k) const
    {
        return SoABounds{local + k, world + k, links + 4 * k, nodes + 4 * k, entities + 4 * k, position};
    }
    Math::Aabb<float> GetLocal(uint32_t lane) const;
    Math::Aabb<float> GetWorld(uint32_t lane) const;
};

class BoundsSegmentMemMgr : public RefCounter
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // After Free moved the segment's last lane into a freed slot.
        virtual void OnLaneMoved(uint64_t oldSlot, uint64_t newSlot, const SoABounds& view) = 0;
    };

    static constexpr uint64_t INITIAL_BLOCKS = 16;
    static constexpr float GROWTH = 1.5f;

    explicit BoundsSegmentMemMgr(AllocatorCore* allocator);
    ~BoundsSegmentMemMgr() override;
    BoundsSegmentMemMgr(const BoundsSegmentMemMgr&) = delete;
    BoundsSegmentMemMgr& operator=(const BoundsSegmentMemMgr&) = delete;

    // count lanes at the end; the first one's slot. Their contents are not set.
    uint64_t Allocate(uint64_t count);
    void Free(uint64_t slot, uint64_t count);
    void Reserve(uint64_t count, float factor);

    void AddListener(Listener* listener) { m_listeners.push_back(listener); }
    void RemoveListener(Listener* listener);

    // No link, the null node, no world box; the local box stays.
    void InitLane(uint64_t slot);
    void CopyLane(uint64_t to, const SoABounds& from, uint32_t position);

    uint64_t GetLaneCount() const noexcept { return m_laneCount; }
    uint64_t GetCapacity() const noexcept { return m_capacity; }
    SoABounds GetView(uint64_t slot) const;

private:
    struct Arrays
    {
        SoAAabb* local = nullptr;
        SoAAabb* world = nullptr;
        BoundsHandle* links = nullptr;
        Node** nodes = nullptr;
        Entity* entities = nullptr;
    };

    Arrays AllocateArrays(uint64_t blocks) const;
    void ReleaseArrays(Arrays& arrays) const;

    AllocatorCore* m_allocator;
    Vector<Listener*> m_listeners;
    Arrays m_arrays;
    uint64_t m_capacity = 0;
    uint64_t m_laneCount = 0;
};
} // namespace Varn
