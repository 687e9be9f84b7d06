#include "varn/entity/BoundsManager.h"

#include "varn/concurrent/TaskFutures.h"
#include "varn/entity/DestroyedEntities.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/TempEntityList.h"
#include "varn/entity/component/LocalAabbComp.h"
#include "varn/entity/component/RenderableDescComp.h"
#include "varn/entity/node/Simd4.h"
#include "varn/graphics/Mesh.h"

namespace Varn
{
BoundsManager::BoundsManager(NodeManager* nodes)
{
    m_memMgrs.push_back(IntrusivePtr<BoundsMemMgr>(new BoundsMemMgr(AllocatorCore::Instance(), nodes)));
}

BoundsHandle BoundsManager::CreateBoundsFromMesh(IdString mesh, Entity entity)
{
    MeshManager* meshes = MeshManager::GetInstance();
    if (mesh.IsEmpty() || meshes == nullptr)
        return BoundsHandle();
    const IntrusivePtr<Mesh> resource = meshes->LoadMesh(mesh.GetValue());
    if (resource.get() == nullptr || !resource->IsLoaded())
        return BoundsHandle();
    const Math::Vector3<float>& minimum = resource->GetBoundsMinimum();
    const Math::Vector3<float>& maximum = resource->GetBoundsMaximum();
    const BoundsHandle handle = m_memMgrs[0]->GetOrCreateBounds(entity);
    handle.SetLocalAabb(Math::Aabb<float>((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f));
    return handle;
}

void BoundsManager::CreateBoundsForEntity(const EntitiesState& state, Entity entity)
{
    if (state.Get<LocalAabbComp>(entity) != nullptr)
        return;
    if (const RenderableDescComp* renderable = state.Get<RenderableDescComp>(entity))
        CreateBoundsFromMesh(renderable->m_mesh, entity);
}

void BoundsManager::CreateBoundsForBlueprint(const EntityBlueprint& blueprint, Entity entity)
{
    if (blueprint.FindComponent<LocalAabbComp>() != nullptr)
        return;
    if (const RenderableDescComp* renderable = blueprint.FindComponent<RenderableDescComp>())
        CreateBoundsFromMesh(renderable->m_mesh, entity);
}

void BoundsManager::CreateBoundsForAllEntities(const EntitiesState& state)
{
    const int32_t renderable = EntitiesState::TypeIndexOf<RenderableDescComp>();
    if (renderable < 0)
        return;
    TempEntityList::Scope scope;
    state.GetEntities(scope.Get(), uint64_t(1) << renderable);
    for (Entity entity : scope.Get())
        CreateBoundsForEntity(state, entity);
}

bool BoundsManager::CreatePointBounds(Entity entity)
{
    m_memMgrs[0]->GetOrCreateBounds(entity).SetLocalAabb(
        Math::Aabb<float>(Math::Vector3<float>::ZERO, Math::Vector3<float>(0.0001f, 0.0001f, 0.0001f)));
    return true;
}

void BoundsManager::SetBoundsFromComponent(const EntityBlueprint& blueprint, Entity entity)
{
    if (const LocalAabbComp* box = blueprint.FindComponent<LocalAabbComp>())
        m_memMgrs[0]->GetOrCreateBounds(entity).SetLocalAabb(box->m_localAabb);
}

void BoundsManager::ApplyComponent(EntitiesState& state, Entity entity)
{
    const LocalAabbComp* box = state.Get<LocalAabbComp>(entity);
    if (box == nullptr)
        return;
    m_memMgrs[0]->GetOrCreateBounds(entity).SetLocalAabb(box->m_localAabb);
    state.RemoveComponent(entity, EntitiesState::TypeIndexOf<LocalAabbComp>());
}

void BoundsManager::StoreComponents(EntitiesState& state, uint32_t index)
{
    for (const auto& entry : m_memMgrs[index]->GetEntityMap())
    {
        if (LocalAabbComp* box = state.GetOrAdd<LocalAabbComp>(Entity(entry.first)))
            entry.second.GetLocalAabb(box->m_localAabb);
    }
}

void BoundsManager::ProcessDestroyedEntities(EventManager& events)
{
    ForEachDestroyedEntity(events, [this](Entity entity) { m_memMgrs[0]->RemoveBounds(entity); });
}

void BoundsManager::Update()
{
    Update(boost::thread::hardware_concurrency());
}

void BoundsManager::Update(uint32_t processors, uint64_t lanesUpdatedHere)
{
    const auto updateSegment = [](const IntrusivePtr<BoundsSegmentMemMgr>& segment)
    { UpdateSegmentBlocks(*segment, 0, (segment->GetLaneCount() + 3) / 4); };
    Vector<boost::future<void>> futures;
    for (const IntrusivePtr<BoundsMemMgr>& memMgr : m_memMgrs)
    {
        const Vector<IntrusivePtr<BoundsSegmentMemMgr>>& segments = memMgr->GetSegments();
        // A few thousand boxes take less time here than waking the pool's
        // threads and waiting for them.
        uint64_t lanes = 0;
        for (const IntrusivePtr<BoundsSegmentMemMgr>& segment : segments)
            lanes += segment->GetLaneCount();
        if (lanes <= lanesUpdatedHere)
        {
            for (const IntrusivePtr<BoundsSegmentMemMgr>& segment : segments)
                updateSegment(segment);
            continue;
        }
        detail::ParallelForChunks(segments.begin(), segments.end(), updateSegment, futures,
                                  GetTaskExecutor(DEFAULT_TASK_PRIORITY), processors);
        for (boost::future<void>& future : futures)
            future.get();
        futures.clear();
    }
}

void BoundsManager::UpdateSegmentBlocks(BoundsSegmentMemMgr& segment, uint64_t firstBlock,
                                        uint64_t blockCount)
{
    using Simd::F4;
    alignas(16) float q[4][4];
    alignas(16) float p[3][4];
    alignas(16) float s[3][4];
    const SoABounds first = segment.GetView(firstBlock * 4);
    for (uint64_t b = 0; b < blockCount; ++b)
    {
        const SoABounds view = first.Advanced(b);
        for (uint32_t l = 0; l < 4; ++l)
        {
            // Lanes past the count name the null node: identity.
            const NodeTransformMemMgr::BlockView node = view.nodes[l]->GetView();
            const uint32_t nl = node.lane;
            q[0][l] = node.derivedOrientation->w[nl];
            q[1][l] = node.derivedOrientation->x[nl];
            q[2][l] = node.derivedOrientation->y[nl];
            q[3][l] = node.derivedOrientation->z[nl];
            p[0][l] = node.derivedPosition->x[nl];
            p[1][l] = node.derivedPosition->y[nl];
            p[2][l] = node.derivedPosition->z[nl];
            s[0][l] = node.derivedScale->x[nl];
            s[1][l] = node.derivedScale->y[nl];
            s[2][l] = node.derivedScale->z[nl];
        }
        const F4 w = F4::Load(q[0]), x = F4::Load(q[1]), y = F4::Load(q[2]), z = F4::Load(q[3]);
        const F4 one = F4::Splat(1.0f), two = F4::Splat(2.0f);
        const F4 sx = F4::Load(s[0]), sy = F4::Load(s[1]), sz = F4::Load(s[2]);
        // M = R(q) diag(scale): column j of the rotation times scale j.
        const F4 m00 = (one - two * (y * y + z * z)) * sx, m01 = two * (x * y - w * z) * sy,
                 m02 = two * (x * z + w * y) * sz;
        const F4 m10 = two * (x * y + w * z) * sx, m11 = (one - two * (x * x + z * z)) * sy,
                 m12 = two * (y * z - w * x) * sz;
        const F4 m20 = two * (x * z - w * y) * sx, m21 = two * (y * z + w * x) * sy,
                 m22 = (one - two * (x * x + y * y)) * sz;
        const SoAAabb& local = *view.local;
        SoAAabb& world = *view.world;
        const F4 cx = F4::Load(local.cx), cy = F4::Load(local.cy), cz = F4::Load(local.cz);
        const F4 hx = F4::Load(local.hx), hy = F4::Load(local.hy), hz = F4::Load(local.hz);
        (m00 * cx + m01 * cy + m02 * cz + F4::Load(p[0])).Store(world.cx);
        (m10 * cx + m11 * cy + m12 * cz + F4::Load(p[1])).Store(world.cy);
        (m20 * cx + m21 * cy + m22 * cz + F4::Load(p[2])).Store(world.cz);
        (Simd::Abs(m00) * hx + Simd::Abs(m01) * hy + Simd::Abs(m02) * hz).Store(world.hx);
        (Simd::Abs(m10) * hx + Simd::Abs(m11) * hy + Simd::Abs(m12) * hz).Store(world.hy);
        (Simd::Abs(m20) * hx + Simd::Abs(m21) * hy + Simd::Abs(m22) * hz).Store(world.hz);
    }
}
} // namespace Varn
