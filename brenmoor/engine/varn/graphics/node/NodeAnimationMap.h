#pragma once
// The process-wide map of node animations by name, made when the resources
// start and destroyed when they shut down. No animation is read into it yet.
#include "varn/GlobalInstance.h"

namespace Varn
{
class NodeAnimationMap : public GlobalInstance<NodeAnimationMap>
{
};
} // namespace Varn
