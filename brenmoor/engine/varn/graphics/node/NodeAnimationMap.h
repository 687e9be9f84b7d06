#pragma once
// The process-wide library of node animations, by the IdString of their full
// name ("<file without extension, with '/'>/<animation name>"). Made at
// start-up before any resource group is parsed, destroyed at shutdown.
// Adding happens while groups are parsed and lookups after it: no lock.
#include "varn/GlobalInstance.h"
#include "varn/RefCounter.h"
#include "varn/container/UnorderedMap.h"
#include "varn/graphics/NodeAnimation.h"

#include <cstdint>

namespace Varn
{
class NodeAnimationLibrary : public GlobalInstance<NodeAnimationLibrary>
{
public:
    // Stores the animation under its id, replacing (and releasing) one there.
    void Add(const IntrusivePtr<NodeAnimation>& animation);
    // Null when there is none.
    IntrusivePtr<NodeAnimation> Find(uint32_t id) const;
    size_t GetCount() const noexcept { return m_animations.size(); }

private:
    UnorderedMap<uint32_t, IntrusivePtr<NodeAnimation>> m_animations;
};
} // namespace Varn
