// The node's default preparation, kept apart from CompositorNode.cpp so that
// only this source compiles boost's futures.
#include "varn/graphics/compositor/CompositorNode.h"

#include <boost/thread/future.hpp>

namespace Varn
{
boost::future<void> CompositorNode::Prepare(CompositorNodeEntry& /*entry*/, const GraphicsFrameData& /*data*/)
{
    return boost::make_ready_future();
}
} // namespace Varn
