#pragma once
// The node animations playing on a world's entities: one instance per
// entity, which remembers where the node stood when it started (the base
// transform, moved on at each loop) and who wants to hear that it ended.
#include "varn/RefCounter.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/graphics/NodeAnimation.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class NodeManager;

struct NodeAnimationInstance
{
    static constexpr uint8_t LOOP = 0x1;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void OnAnimationEnded(Entity /*entity*/, IdString /*animation*/) {}
    };

    void AddListener(Listener* listener) { m_listeners.push_back(listener); }
    // Removes the first occurrence; the others keep their order.
    void RemoveListener(Listener* listener);

    IntrusivePtr<NodeAnimation> m_animation;
    float m_time = 0.0f;
    float m_speed = 1.0f;
    uint8_t m_paused = 0;
    Math::Vector3<float> m_basePosition;
    Math::Vector3<float> m_baseScale;
    Math::Quaternion<float> m_baseOrientation;
    Vector<Listener*> m_listeners;
    uint8_t m_flags = 0;
};

class NodeAnimationMemMgr : public RefCounter
{
public:
    explicit NodeAnimationMemMgr(NodeManager* nodes) : m_nodes(nodes) {}
    ~NodeAnimationMemMgr() override;

    // A new instance starting from the entity's node's local transform; null
    // (logged) when the entity plays one already or has no node.
    NodeAnimationInstance* CreateInstance(Entity entity, const IntrusivePtr<NodeAnimation>& animation,
                                          bool loop);
    // Tells the instance's listeners that it ended, then drops it.
    void DestroyInstance(Entity entity);
    NodeAnimationInstance* GetInstance(Entity entity) const;
    Map<Entity, NodeAnimationInstance*>& GetInstances() noexcept { return m_instances; }
    NodeManager* GetNodeManager() const noexcept { return m_nodes; }

private:
    NodeManager* m_nodes;
    Map<Entity, NodeAnimationInstance*> m_instances;
};
} // namespace Varn
