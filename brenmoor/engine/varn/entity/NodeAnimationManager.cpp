#include "varn/entity/NodeAnimationManager.h"

#include "varn/entity/DestroyedEntities.h"
#include "varn/entity/NodeManager.h"

namespace Varn
{
NodeAnimationManager::NodeAnimationManager(NodeManager* nodes)
    : m_animations(new NodeAnimationMemMgr(nodes)), m_nodes(nodes)
{
}

void NodeAnimationManager::ProcessDestroyedEntities(EventManager& events)
{
    ForEachDestroyedEntity(events, [this](Entity entity) { m_animations->DestroyInstance(entity); });
}

void NodeAnimationManager::Update(float seconds)
{
    for (auto& entry : m_animations->GetInstances())
    {
        NodeAnimationInstance& instance = *entry.second;
        if (instance.m_paused == 0)
            instance.m_time += seconds * instance.m_speed;
        const NodeAnimation::KeyFrame sample = instance.m_animation->SampleAt(instance.m_time);
        const Math::Transform written{instance.m_baseOrientation * sample.rotation,
                                      instance.m_basePosition +
                                          instance.m_baseOrientation * sample.translation,
                                      Math::Vector3<float>(instance.m_baseScale.x * sample.scale.x,
                                                           instance.m_baseScale.y * sample.scale.y,
                                                           instance.m_baseScale.z * sample.scale.z)};
        // The node can have gone while the entity lives on (its parent was
        // destroyed); the animation then has nothing to drive.
        if (Node* node = m_nodes->GetNode(entry.first))
            node->SetTransform(written);
        if (instance.m_time < instance.m_animation->GetLength())
            continue;
        if ((instance.m_flags & NodeAnimationInstance::LOOP) != 0)
        {
            // Each pass goes on from where the last one ended.
            instance.m_time = 0.0f;
            instance.m_basePosition = written.position;
            instance.m_baseOrientation = written.orientation;
            instance.m_baseScale = written.scale;
        }
        else
        {
            m_finished.push_back(entry.first);
        }
    }
    for (Entity entity : m_finished)
        m_animations->DestroyInstance(entity);
    m_finished.clear();
}
} // namespace Varn
