#include "varn/entity/node/NodeTransformMemMgr.h"

#include "varn/Allocator.h"
#include "varn/base/Errors.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/node/Simd4.h"

#include <cmath>
#include <cstring>
#include <new>

namespace Varn
{
namespace
{
constexpr size_t ARRAY_ALIGNMENT = 32;

// An array of count elements, 32-byte aligned, with the element count just
// before its start and the address to free before that.
template <class T>
T* AllocateAligned(size_t count, size_t elementCount)
{
    const size_t header = 2 * sizeof(uintptr_t);
    void* raw = AllocatorCore::Instance()->Allocate(count * sizeof(T) + header + ARRAY_ALIGNMENT);
    if (raw == nullptr)
        throw std::bad_alloc();
    uintptr_t start =
        (reinterpret_cast<uintptr_t>(raw) + header + ARRAY_ALIGNMENT - 1) & ~(ARRAY_ALIGNMENT - 1);
    uintptr_t* words = reinterpret_cast<uintptr_t*>(start);
    words[-1] = elementCount;
    words[-2] = reinterpret_cast<uintptr_t>(raw);
    return reinterpret_cast<T*>(start);
}

void FreeAligned(void* array)
{
    if (array != nullptr)
        AllocatorCore::Instance()->Deallocate(reinterpret_cast<void*>(static_cast<uintptr_t*>(array)[-2]));
}

void SetIdentity(SoAQuaternion& q)
{
    for (uint32_t l = 0; l < 4; ++l)
    {
        q.w[l] = 1.0f;
        q.x[l] = q.y[l] = q.z[l] = 0.0f;
    }
}

Math::Quaternion<float> ReadQ(const SoAQuaternion& q, uint32_t l)
{
    return Math::Quaternion<float>(q.w[l], q.x[l], q.y[l], q.z[l]);
}
void WriteQ(SoAQuaternion& q, uint32_t l, const Math::Quaternion<float>& value)
{
    q.w[l] = value.w;
    q.x[l] = value.x;
    q.y[l] = value.y;
    q.z[l] = value.z;
}
Math::Vector3<float> ReadV(const SoAVector3& v, uint32_t l)
{
    return Math::Vector3<float>(v.x[l], v.y[l], v.z[l]);
}
void WriteV(SoAVector3& v, uint32_t l, const Math::Vector3<float>& value)
{
    v.x[l] = value.x;
    v.y[l] = value.y;
    v.z[l] = value.z;
}

Simd::Q4 LoadQ(const SoAQuaternion& q)
{
    return Simd::Q4{Simd::F4::Load(q.w), Simd::F4::Load(q.x), Simd::F4::Load(q.y), Simd::F4::Load(q.z)};
}
Simd::V4 LoadV(const SoAVector3& v)
{
    return Simd::V4{Simd::F4::Load(v.x), Simd::F4::Load(v.y), Simd::F4::Load(v.z)};
}
void StoreQ(SoAQuaternion& out, const Simd::Q4& q)
{
    q.w.Store(out.w);
    q.x.Store(out.x);
    q.y.Store(out.y);
    q.z.Store(out.z);
}
void StoreV(SoAVector3& out, const Simd::V4& v)
{
    v.x.Store(out.x);
    v.y.Store(out.y);
    v.z.Store(out.z);
}
} // namespace

Math::Quaternion<float> NodeTransformMemMgr::BlockView::GetLocalOrientation() const
{
    return ReadQ(*localOrientation, lane);
}
Math::Vector3<float> NodeTransformMemMgr::BlockView::GetLocalPosition() const
{
    return ReadV(*localPosition, lane);
}
Math::Vector3<float> NodeTransformMemMgr::BlockView::GetLocalScale() const
{
    return ReadV(*localScale, lane);
}
Math::Quaternion<float> NodeTransformMemMgr::BlockView::GetDerivedOrientation() const
{
    return ReadQ(*derivedOrientation, lane);
}
Math::Vector3<float> NodeTransformMemMgr::BlockView::GetDerivedPosition() const
{
    return ReadV(*derivedPosition, lane);
}
Math::Vector3<float> NodeTransformMemMgr::BlockView::GetDerivedScale() const
{
    return ReadV(*derivedScale, lane);
}
void NodeTransformMemMgr::BlockView::SetLocalOrientation(const Math::Quaternion<float>& q) const
{
    WriteQ(*localOrientation, lane, q);
}
void NodeTransformMemMgr::BlockView::SetLocalPosition(const Math::Vector3<float>& v) const
{
    WriteV(*localPosition, lane, v);
}
void NodeTransformMemMgr::BlockView::SetLocalScale(const Math::Vector3<float>& v) const
{
    WriteV(*localScale, lane, v);
}
void NodeTransformMemMgr::BlockView::SetDerived(const Math::Quaternion<float>& q,
                                                const Math::Vector3<float>& position,
                                                const Math::Vector3<float>& scale) const
{
    WriteQ(*derivedOrientation, lane, q);
    WriteV(*derivedPosition, lane, position);
    WriteV(*derivedScale, lane, scale);
}

NodeTransformMemMgr::NodeTransformMemMgr(uint32_t capacityBlocks)
    : m_arrays(AllocateArrays(capacityBlocks)), m_capacity(capacityBlocks)
{
}

NodeTransformMemMgr::~NodeTransformMemMgr()
{
    ReleaseArrays(m_arrays);
}

NodeTransformMemMgr::Arrays NodeTransformMemMgr::AllocateArrays(uint32_t blocks)
{
    Arrays arrays;
    arrays.localOrientation = AllocateAligned<SoAQuaternion>(blocks, blocks);
    arrays.localPosition = AllocateAligned<SoAVector3>(blocks, blocks);
    arrays.localScale = AllocateAligned<SoAVector3>(blocks, blocks);
    arrays.derivedOrientation = AllocateAligned<SoAQuaternion>(blocks, blocks);
    arrays.derivedPosition = AllocateAligned<SoAVector3>(blocks, blocks);
    arrays.derivedScale = AllocateAligned<SoAVector3>(blocks, blocks);
    arrays.parents = AllocateAligned<Node*>(size_t(blocks) * LANES, size_t(blocks) * LANES);
    arrays.nodes = AllocateAligned<Node*>(size_t(blocks) * LANES, size_t(blocks) * LANES);
    for (uint32_t b = 0; b < blocks; ++b)
    {
        SetIdentity(arrays.localOrientation[b]);
        SetIdentity(arrays.derivedOrientation[b]);
        std::memset(&arrays.localPosition[b], 0, sizeof(SoAVector3));
        std::memset(&arrays.localScale[b], 0, sizeof(SoAVector3));
        std::memset(&arrays.derivedPosition[b], 0, sizeof(SoAVector3));
        std::memset(&arrays.derivedScale[b], 0, sizeof(SoAVector3));
    }
    Node* nullNode = NodeMemMgr::GetNullNodeIfBuilt();
    for (size_t i = 0; i < size_t(blocks) * LANES; ++i)
    {
        arrays.parents[i] = nullNode;
        arrays.nodes[i] = nullptr;
    }
    return arrays;
}

void NodeTransformMemMgr::ReleaseArrays(Arrays& arrays)
{
    FreeAligned(arrays.localOrientation);
    FreeAligned(arrays.localPosition);
    FreeAligned(arrays.localScale);
    FreeAligned(arrays.derivedOrientation);
    FreeAligned(arrays.derivedPosition);
    FreeAligned(arrays.derivedScale);
    FreeAligned(arrays.parents);
    FreeAligned(arrays.nodes);
    arrays = Arrays();
}

void NodeTransformMemMgr::Grow(uint32_t needed)
{
    uint32_t capacity = m_capacity;
    while (capacity * LANES < needed)
        capacity = static_cast<uint32_t>(std::ceil(static_cast<float>(capacity) * 1.5f));
    if (capacity == m_capacity)
        return;
    Arrays grown = AllocateArrays(capacity);
    std::memcpy(grown.localOrientation, m_arrays.localOrientation, m_capacity * sizeof(SoAQuaternion));
    std::memcpy(grown.localPosition, m_arrays.localPosition, m_capacity * sizeof(SoAVector3));
    std::memcpy(grown.localScale, m_arrays.localScale, m_capacity * sizeof(SoAVector3));
    std::memcpy(grown.derivedOrientation, m_arrays.derivedOrientation, m_capacity * sizeof(SoAQuaternion));
    std::memcpy(grown.derivedPosition, m_arrays.derivedPosition, m_capacity * sizeof(SoAVector3));
    std::memcpy(grown.derivedScale, m_arrays.derivedScale, m_capacity * sizeof(SoAVector3));
    std::memcpy(grown.parents, m_arrays.parents, size_t(m_capacity) * LANES * sizeof(Node*));
    std::memcpy(grown.nodes, m_arrays.nodes, size_t(m_capacity) * LANES * sizeof(Node*));
    Node* nullNode = NodeMemMgr::GetNullNodeIfBuilt();
    for (size_t i = m_used; i < size_t(capacity) * LANES; ++i)
        grown.parents[i] = nullNode;
    ReleaseArrays(m_arrays);
    m_arrays = grown;
    m_capacity = capacity;
}

void NodeTransformMemMgr::Allocate(uint32_t count, uint32_t& block, uint32_t& lane)
{
    Grow(m_used + count);
    block = m_used / LANES;
    lane = m_used % LANES;
    m_used += count;
}

void NodeTransformMemMgr::Free(uint32_t block, uint32_t lane, uint32_t count)
{
    uint32_t slot = block * LANES + lane;
    Node* nullNode = NodeMemMgr::GetNullNodeIfBuilt();
    if (slot + count == m_used)
    {
        m_used -= count;
        for (uint32_t i = 0; i < count; ++i)
            m_arrays.parents[slot + i] = nullNode;
        return;
    }
    for (uint32_t i = 0; i < count; ++i, ++slot)
    {
        const uint32_t last = m_used - 1;
        if (slot != last)
        {
            const BlockView to = GetBlock(slot / LANES, slot % LANES);
            CopyLane(to, GetBlock(last / LANES, last % LANES));
            if (Node* moved = to.nodes[to.lane])
                moved->m_slot = slot;
        }
        m_arrays.parents[last] = nullNode;
        m_arrays.nodes[last] = nullptr;
        m_used -= 1;
    }
}

NodeTransformMemMgr::BlockView NodeTransformMemMgr::GetBlock(uint32_t block, uint32_t lane) const
{
    return BlockView{m_arrays.localOrientation + block,
                     m_arrays.localPosition + block,
                     m_arrays.localScale + block,
                     m_arrays.derivedOrientation + block,
                     m_arrays.derivedPosition + block,
                     m_arrays.derivedScale + block,
                     m_arrays.parents + size_t(block) * LANES,
                     m_arrays.nodes + size_t(block) * LANES,
                     lane};
}

void NodeTransformMemMgr::ResetLane(const BlockView& view)
{
    const Math::Quaternion<float> identity;
    const Math::Vector3<float> zero(0.0f, 0.0f, 0.0f);
    const Math::Vector3<float> one(1.0f, 1.0f, 1.0f);
    view.SetLocalOrientation(identity);
    view.SetLocalPosition(zero);
    view.SetLocalScale(one);
    view.SetDerived(identity, zero, one);
}

void NodeTransformMemMgr::CopyLane(const BlockView& to, const BlockView& from)
{
    to.SetLocalOrientation(from.GetLocalOrientation());
    to.SetLocalPosition(from.GetLocalPosition());
    to.SetLocalScale(from.GetLocalScale());
    to.SetDerived(from.GetDerivedOrientation(), from.GetDerivedPosition(), from.GetDerivedScale());
    to.parents[to.lane] = from.parents[from.lane];
    to.nodes[to.lane] = from.nodes[from.lane];
}

void NodeTransformMemMgr::UpdateBlocks(const BlockView& view, uint32_t blockCount)
{
    // Parents of one level sit in one level above: its arrays are looked up
    // once per run of lanes with the same parent level, not per lane.
    const NodeMemMgr* cachedOwner = nullptr;
    uint16_t cachedDepth = 0;
    const Arrays* parentArrays = nullptr;
    for (uint32_t b = 0; b < blockCount; ++b)
    {
        Node* const* parents = view.parents + size_t(b) * LANES;
        const SoAQuaternion* po[LANES];
        const SoAVector3* pp[LANES];
        const SoAVector3* ps[LANES];
        uint32_t pl[LANES];
        for (uint32_t l = 0; l < LANES; ++l)
        {
            // Lanes not in use name the null node, whose derived transform is identity.
            const Node* parent = parents[l];
            if (parentArrays == nullptr || parent->m_owner != cachedOwner || parent->m_depth != cachedDepth)
            {
                cachedOwner = parent->m_owner;
                cachedDepth = parent->m_depth;
                parentArrays = &cachedOwner->GetLevel(cachedDepth)->m_arrays;
            }
            const uint32_t pb = parent->m_slot / LANES;
            pl[l] = parent->m_slot % LANES;
            po[l] = parentArrays->derivedOrientation + pb;
            pp[l] = parentArrays->derivedPosition + pb;
            ps[l] = parentArrays->derivedScale + pb;
        }
        // Gathered straight into registers: going through memory would stall
        // on four narrow stores read back as one wide load.
#define VARN_GATHER(array, field)                                                                            \
    _mm_setr_ps(array[0]->field[pl[0]], array[1]->field[pl[1]], array[2]->field[pl[2]],                      \
                array[3]->field[pl[3]])
        const Simd::Q4 parentOrientation{VARN_GATHER(po, w), VARN_GATHER(po, x), VARN_GATHER(po, y),
                                         VARN_GATHER(po, z)};
        const Simd::V4 parentPosition{VARN_GATHER(pp, x), VARN_GATHER(pp, y), VARN_GATHER(pp, z)};
        const Simd::V4 parentScale{VARN_GATHER(ps, x), VARN_GATHER(ps, y), VARN_GATHER(ps, z)};
#undef VARN_GATHER
        const Simd::V4 ls = LoadV(view.localScale[b]);
        const Simd::V4 lp = LoadV(view.localPosition[b]);
        StoreV(view.derivedScale[b],
               Simd::V4{parentScale.x * ls.x, parentScale.y * ls.y, parentScale.z * ls.z});
        StoreQ(view.derivedOrientation[b],
               Simd::Multiply(parentOrientation, LoadQ(view.localOrientation[b])));
        const Simd::V4 rotated = Simd::Rotate(
            parentOrientation, Simd::V4{parentScale.x * lp.x, parentScale.y * lp.y, parentScale.z * lp.z});
        StoreV(view.derivedPosition[b], Simd::V4{rotated.x + parentPosition.x, rotated.y + parentPosition.y,
                                                 rotated.z + parentPosition.z});
    }
}

void NodeTransformMemMgr::UpdateRange(uint32_t firstBlock, uint32_t blockCount) const
{
    for (uint32_t done = 0; done < blockCount; done += UPDATE_RUN_BLOCKS)
    {
        const uint32_t run = blockCount - done < UPDATE_RUN_BLOCKS ? blockCount - done : UPDATE_RUN_BLOCKS;
        UpdateBlocks(GetBlock(firstBlock + done, 0), run);
    }
}
} // namespace Varn
