#include "varn/entity/SkeletonMemMgr.h"

#include "varn/base/Errors.h"
#include "varn/entity/NodeManager.h"

#include <algorithm>

namespace Varn
{
SkeletonMemMgr::SkeletonMemMgr(NodeManager* nodes, AllocatorCore* allocator)
    : m_allocator(allocator), m_nodes(nodes)
{
    m_nodes->AddListener(this);
}

SkeletonMemMgr::~SkeletonMemMgr()
{
    m_nodes->RemoveListener(this);
    while (!m_instances.empty())
        DestroyInstance(m_instances.begin()->first);
}

SkeletonInstance* SkeletonMemMgr::CreateInstance(Entity entity, const IntrusivePtr<Skeleton>& skeleton)
{
    if (skeleton.get() == nullptr)
        return nullptr;
    if (m_instances.find(entity) != m_instances.end())
    {
        if (enable_logs)
            Log("Cannot create skeleton instance for entity because entity already has it's own skeleton.",
                VARN_SOURCE, 22);
        return nullptr;
    }
    IntrusivePtr<SkeletonInstance> instance(new SkeletonInstance(m_allocator, skeleton));
    m_instances.emplace(entity, instance);
    SkeletonGrouped& group = m_groups[IdString(skeleton->GetHandle())];
    if (group.skeleton.get() == nullptr)
        group.skeleton = skeleton;
    group.instances.push_back(instance.get());
    if (Node* node = m_nodes->GetNode(entity))
        instance->SetOwnerNode(node);
    return instance.get();
}

void SkeletonMemMgr::DestroyInstance(Entity entity)
{
    auto found = m_instances.find(entity);
    if (found == m_instances.end())
        return;
    IntrusivePtr<SkeletonInstance> instance = found->second;
    m_instances.erase(found);
    auto group = m_groups.find(IdString(instance->GetSkeleton()->GetHandle()));
    if (group != m_groups.end())
    {
        Vector<SkeletonInstance*>& list = group->second.instances;
        auto at = std::find(list.begin(), list.end(), instance.get());
        if (at != list.end())
        {
            *at = list.back();
            list.pop_back();
        }
        if (list.empty())
            m_groups.erase(group);
    }
    // Its bone nodes go with it (nodes hung under them move to the root).
    instance->SetOwnerNode(nullptr);
}

SkeletonInstance* SkeletonMemMgr::GetSkeleton(Entity entity) const
{
    auto found = m_instances.find(entity);
    return found != m_instances.end() ? found->second.get() : nullptr;
}

void SkeletonMemMgr::OnAttach(Entity entity, Node* node)
{
    if (SkeletonInstance* instance = GetSkeleton(entity))
        instance->SetOwnerNode(node);
}

void SkeletonMemMgr::OnDetach(Entity entity, Node*)
{
    if (SkeletonInstance* instance = GetSkeleton(entity))
        instance->SetOwnerNode(nullptr);
}
} // namespace Varn
