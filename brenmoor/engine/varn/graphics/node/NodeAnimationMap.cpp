#include "varn/graphics/node/NodeAnimationMap.h"

namespace Varn
{
void NodeAnimationLibrary::Add(const IntrusivePtr<NodeAnimation>& animation)
{
    if (animation.get() != nullptr)
        m_animations[animation->GetId().GetValue()] = animation;
}

IntrusivePtr<NodeAnimation> NodeAnimationLibrary::Find(uint32_t id) const
{
    auto found = m_animations.find(id);
    return found != m_animations.end() ? found->second : IntrusivePtr<NodeAnimation>();
}
} // namespace Varn
