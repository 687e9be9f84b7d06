#pragma once
// The node animation that drives an entity's node.
#include "varn/IdString.h"
#include "varn/serialization/TypeId.h"

namespace Varn
{
struct NodeAnimationComp
{
    VARN_TYPE_NAME("NodeAnimationComp")

    IdString m_name;
    bool m_isLooped = false;
};
} // namespace Varn
