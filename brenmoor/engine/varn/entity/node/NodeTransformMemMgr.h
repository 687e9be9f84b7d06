#pragma once
// The transforms of one depth level of the scene-node hierarchy, kept apart
// from the nodes in blocks of four lanes (structure of arrays), so that a
// whole level is brought up to date block by block, four nodes per vector
// operation, once the level above it is done.
//
// A node owns one lane and remembers it as its slot (block * 4 + lane). The
// lanes in use are always the first ones: freeing a lane moves the last lane
// into the hole and tells the moved node its new slot. Every lane not in use
// names the null node (the root of a process-wide store whose transforms
// stay identity) as its parent, so that a block update can read a parent for
// all four lanes without tests.
#include "varn/RefCounter.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Transform.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
struct Node;

// Four quaternions: w of lanes 0-3, then x, y and z.
struct alignas(16) SoAQuaternion
{
    float w[4];
    float x[4];
    float y[4];
    float z[4];
};

// Four vectors: x of lanes 0-3, then y and z.
struct alignas(16) SoAVector3
{
    float x[4];
    float y[4];
    float z[4];
};

class NodeTransformMemMgr : public RefCounter
{
public:
    // Lanes per block.
    static constexpr uint32_t LANES = 4;
    // The per-frame update works through a level in runs of this many blocks.
    static constexpr uint32_t UPDATE_RUN_BLOCKS = 500;

    // The eight arrays advanced to one block, and a lane of it.
    struct BlockView
    {
        SoAQuaternion* localOrientation;
        SoAVector3* localPosition;
        SoAVector3* localScale;
        SoAQuaternion* derivedOrientation;
        SoAVector3* derivedPosition;
        SoAVector3* derivedScale;
        Node** parents;
        Node** nodes;
        uint32_t lane;

        Math::Quaternion<float> GetLocalOrientation() const;
        Math::Vector3<float> GetLocalPosition() const;
        Math::Vector3<float> GetLocalScale() const;
        Math::Quaternion<float> GetDerivedOrientation() const;
        Math::Vector3<float> GetDerivedPosition() const;
        Math::Vector3<float> GetDerivedScale() const;
        void SetLocalOrientation(const Math::Quaternion<float>& q) const;
        void SetLocalPosition(const Math::Vector3<float>& v) const;
        void SetLocalScale(const Math::Vector3<float>& v) const;
        void SetDerived(const Math::Quaternion<float>& q, const Math::Vector3<float>& position,
                        const Math::Vector3<float>& scale) const;
    };

    // Room for capacityBlocks blocks, no lane in use.
    explicit NodeTransformMemMgr(uint32_t capacityBlocks);
    ~NodeTransformMemMgr() override;
    NodeTransformMemMgr(const NodeTransformMemMgr&) = delete;
    NodeTransformMemMgr& operator=(const NodeTransformMemMgr&) = delete;

    // Takes count lanes at the end (growing the storage by half when it is
    // full) and gives the block and lane of the first of them.
    void Allocate(uint32_t count, uint32_t& block, uint32_t& lane);
    // Gives lanes back; a lane that is not the last takes the last one's
    // contents, and the node owning those learns its new slot.
    void Free(uint32_t block, uint32_t lane, uint32_t count);
    BlockView GetBlock(uint32_t block, uint32_t lane) const;
    uint32_t GetUsedCount() const noexcept { return m_used; }
    uint32_t GetCapacity() const noexcept { return m_capacity; }

    // Local and derived transform of the lane: identity, origin, unit scale.
    static void ResetLane(const BlockView& view);
    // Transforms, parent and node of one lane into another.
    static void CopyLane(const BlockView& to, const BlockView& from);
    // Derived transforms of blockCount consecutive blocks from their parents'
    // derived transforms and their own local ones, four lanes at a time.
    static void UpdateBlocks(const BlockView& view, uint32_t blockCount);

    // Derived transform of a lane of blocks [first, first + count) of this
    // level: the per-frame update over a part of the level.
    void UpdateRange(uint32_t firstBlock, uint32_t blockCount) const;

private:
    struct Arrays
    {
        SoAQuaternion* localOrientation = nullptr;
        SoAVector3* localPosition = nullptr;
        SoAVector3* localScale = nullptr;
        SoAQuaternion* derivedOrientation = nullptr;
        SoAVector3* derivedPosition = nullptr;
        SoAVector3* derivedScale = nullptr;
        Node** parents = nullptr;
        Node** nodes = nullptr;
    };

    static Arrays AllocateArrays(uint32_t blocks);
    static void ReleaseArrays(Arrays& arrays);
    void Grow(uint32_t needed);

    Arrays m_arrays;
    uint32_t m_capacity = 0;
    uint32_t m_used = 0;
};
} // namespace Varn
