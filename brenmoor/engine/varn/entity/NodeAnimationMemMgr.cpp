#include "varn/entity/NodeAnimationMemMgr.h"

#include "varn/base/Errors.h"
#include "varn/entity/NodeManager.h"

#include <algorithm>

namespace Varn
{
void NodeAnimationInstance::RemoveListener(Listener* listener)
{
    auto found = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (found != m_listeners.end())
        m_listeners.erase(found);
}

NodeAnimationMemMgr::~NodeAnimationMemMgr()
{
    while (!m_instances.empty())
        DestroyInstance(m_instances.begin()->first);
}

NodeAnimationInstance*
NodeAnimationMemMgr::CreateInstance(Entity entity, const IntrusivePtr<NodeAnimation>& animation, bool loop)
{
    if (m_instances.find(entity) != m_instances.end())
    {
        if (enable_logs)
            Log("Cannot create node animation instance for entity because entity already has it's own node "
                "animation.",
                VARN_SOURCE, 88);
        return nullptr;
    }
    // Scripts start node animations on entities of their choice: one without
    // a node has nothing to animate.
    Node* node = m_nodes->GetNode(entity);
    if (node == nullptr || animation.get() == nullptr)
    {
        if (enable_logs)
            Log("Cannot create node animation instance for an entity without a node", VARN_SOURCE, __LINE__);
        return nullptr;
    }
    NodeAnimationInstance* instance = new NodeAnimationInstance();
    instance->m_animation = animation;
    instance->m_flags = loop ? NodeAnimationInstance::LOOP : 0;
    const Math::Transform local = node->GetTransform();
    instance->m_basePosition = local.position;
    instance->m_baseScale = local.scale;
    instance->m_baseOrientation = local.orientation;
    m_instances.emplace(entity, instance);
    return instance;
}

void NodeAnimationMemMgr::DestroyInstance(Entity entity)
{
    auto found = m_instances.find(entity);
    if (found == m_instances.end())
        return;
    NodeAnimationInstance* instance = found->second;
    // A listener may stop other animations from its notification, so the
    // instance leaves the map first.
    m_instances.erase(found);
    const Vector<NodeAnimationInstance::Listener*> listeners(instance->m_listeners);
    for (NodeAnimationInstance::Listener* listener : listeners)
        listener->OnAnimationEnded(entity, instance->m_animation->GetId());
    delete instance;
}

NodeAnimationInstance* NodeAnimationMemMgr::GetInstance(Entity entity) const
{
    auto found = m_instances.find(entity);
    return found != m_instances.end() ? found->second : nullptr;
}
} // namespace Varn
