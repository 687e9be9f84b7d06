// The compositor contexts' futures: their construction and the render loop's
// marks and waits (CompositorContextTask.h), kept apart from CompositorGraph.cpp
// so that only this source compiles boost's futures.
#include "varn/graphics/CompositorContextTask.h"
#include "varn/graphics/CompositorGraph.h"

#include <boost/thread/future.hpp>

namespace Varn
{
CompositorContext::CompositorContext(IdString id, const IntrusivePtr<RenderContext>& renderContext)
    : m_id(id), m_renderContext(renderContext), m_task(new boost::shared_future<void>())
{
}

CompositorContext::~CompositorContext() = default;

namespace detail
{
void MarkContextTaskDone(boost::shared_future<void>& task)
{
    task = boost::make_ready_future().share();
}

void WaitContextTask(const boost::shared_future<void>& task)
{
    task.wait();
}
} // namespace detail
} // namespace Varn
