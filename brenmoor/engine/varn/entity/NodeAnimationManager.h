#pragma once
// Plays node animations on a world's entities: each frame it samples every
// instance and writes its entity's node's local transform, loops or ends the
// animation and tells the listeners when it ends.
#include "varn/RefCounter.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/entity/NodeAnimationMemMgr.h"

namespace Varn
{
class EventManager;
class NodeManager;

class NodeAnimationManager : public RefCounter
{
public:
    explicit NodeAnimationManager(NodeManager* nodes);

    NodeAnimationMemMgr& GetNodeAnimationMemMgr() noexcept { return *m_animations; }

    void ProcessDestroyedEntities(EventManager& events);
    void Update(float seconds);

private:
    IntrusivePtr<NodeAnimationMemMgr> m_animations;
    NodeManager* m_nodes;
    Vector<Entity> m_finished;
};
} // namespace Varn
