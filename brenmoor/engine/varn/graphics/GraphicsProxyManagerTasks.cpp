// The preparation of a frame's renderables on the task pool and the end of an
// incoming state, which waits for it; kept apart from GraphicsProxyManager.cpp
// so that only this source compiles boost's futures.
#include "varn/graphics/GraphicsProxyManager.h"

#include "varn/concurrent/TaskFutures.h"
#include "varn/graphics/GraphicsIncomingState.h"
#include "varn/graphics/RenderableTypeRegistry.h"

#include <algorithm>
#include <unordered_set>

namespace Varn
{
boost::future<void> GraphicsProxyManager::PrepareRenderables(GraphicsFrame& frame)
{
    const ProxyWriteContext context{m_nodes, m_skeletons};
    Vector<boost::future<void>> chunks;
    for (const RenderableSpan& span : frame.GetData().spans)
    {
        if (span.count == 0)
            continue;
        RenderableTypeEntry& entry = RenderableTypeRegistry::Instance().GetEntry(span.first->type);
        if (entry.writeProxies == nullptr)
            continue;
        for (uint64_t first = 0; first < span.count; first += PREPARE_CHUNK)
        {
            RenderableRecord* records = span.first + first;
            const uint64_t count = std::min(PREPARE_CHUNK, span.count - first);
            chunks.push_back(boost::async(GetDefaultTaskExecutor(), [&entry, records, count, &frame, context]
                                          { entry.writeProxies(entry, records, count, frame, context); }));
        }
    }
    return collect(std::move(chunks), GetInlineExecutor())
        .then(GetInlineExecutor(), [](boost::future<Vector<boost::future<void>>>) {});
}

void GraphicsProxyManager::FinishIncomingState()
{
    if (m_filling == nullptr)
        return;
    GraphicsFrame& frame = *m_filling;
    std::unordered_set<const RenderableProxy*> written;
    if (m_culledFrame == &frame)
    {
        CollectFrameRenderables(frame);
        for (const RenderableRecord& record : frame.GetData().records)
            written.insert(static_cast<const RenderableProxy*>(record.data));
        PrepareRenderables(frame).get();
    }
    else
    {
        frame.GetData().Reset();
    }
    // Proxies no camera saw still bring their render-side state up to date,
    // so that no change waits for a camera to look.
    for (RenderableProxy* proxy : m_renderableProxies)
    {
        if (written.count(proxy) != 0)
            continue;
        proxy->Sync();
        if (proxy->GetSyncCallback())
            proxy->GetSyncCallback()(*proxy);
    }
    Vector<const CameraProxy*> active;
    for (const auto& entry : m_cameras)
        if (entry.second->IsActive())
            active.push_back(entry.second.get());
    m_filling->SyncCameras(active);
    for (const auto& entry : m_cameras)
        if (entry.second->IsActive())
            entry.second->SyncToRenderCamera();
    if (m_culledFrame == &frame)
        FillCameraRecords(frame);
    m_culledFrame = nullptr;
    m_filling = nullptr;
}
} // namespace Varn
