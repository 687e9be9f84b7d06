#pragma once
// The skeleton instances of a world's entities, grouped by skeleton so that
// the bone pass hands all instances of one skeleton (one bone layout) to the
// same task. Instances follow their entity's scene node: the store listens
// to attach and detach.
#include "varn/Allocator.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/SkeletonInstance.h"

namespace Varn
{
class NodeManager;

class SkeletonMemMgr : public NodeMemMgr::Listener
{
public:
    struct SkeletonGrouped
    {
        IntrusivePtr<Skeleton> skeleton;
        Vector<SkeletonInstance*> instances;
    };
    using Groups = Map<IdString, SkeletonGrouped>;

    SkeletonMemMgr(NodeManager* nodes, AllocatorCore* allocator);
    ~SkeletonMemMgr() override;
    SkeletonMemMgr(const SkeletonMemMgr&) = delete;
    SkeletonMemMgr& operator=(const SkeletonMemMgr&) = delete;

    // A new instance bound to the entity's node; null (logged) when the
    // entity has one already.
    SkeletonInstance* CreateInstance(Entity entity, const IntrusivePtr<Skeleton>& skeleton);
    void DestroyInstance(Entity entity);
    SkeletonInstance* GetSkeleton(Entity entity) const;

    const Groups& GetGroups() const noexcept { return m_groups; }
    const Map<Entity, IntrusivePtr<SkeletonInstance>>& GetInstances() const noexcept { return m_instances; }

    void OnAttach(Entity entity, Node* node) override;
    void OnDetach(Entity entity, Node* node) override;

private:
    AllocatorCore* m_allocator;
    NodeManager* m_nodes;
    Groups m_groups;
    Map<Entity, IntrusivePtr<SkeletonInstance>> m_instances;
};
} // namespace Varn
