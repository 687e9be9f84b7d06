#include "varn/graphics/SceneCulling.h"

#include "varn/concurrent/TaskPool.h"

#include <boost/thread/future.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>

#include <algorithm>
#include <atomic>
#include <memory>

namespace Varn
{
UsedRenderables::UsedRenderables() : m_mutex(new boost::mutex()) {}

UsedRenderables::~UsedRenderables() = default;

void UsedRenderables::Add(const void* proxy)
{
    boost::lock_guard<boost::mutex> lock(*m_mutex);
    m_proxies.insert(proxy);
}

bool UsedRenderables::Contains(const void* proxy) const
{
    boost::lock_guard<boost::mutex> lock(*m_mutex);
    return m_proxies.count(proxy) != 0;
}

size_t UsedRenderables::GetCount() const
{
    boost::lock_guard<boost::mutex> lock(*m_mutex);
    return m_proxies.size();
}

void UsedRenderables::Clear()
{
    boost::lock_guard<boost::mutex> lock(*m_mutex);
    m_proxies.clear();
}

CullingSplit CullingSplit::For(uint32_t entityCount)
{
    CullingSplit split;
    split.chunkSize = (entityCount + MAX_CHUNKS - 1) / MAX_CHUNKS;
    split.chunkCount = std::min(entityCount, MAX_CHUNKS);
    return split;
}

void CullingSplit::GetRange(uint32_t chunk, uint32_t entityCount, uint32_t& first, uint32_t& end) const
{
    first = std::min(entityCount, chunk * chunkSize);
    end = std::min(entityCount, first + chunkSize);
}

namespace
{
struct ChunkedRun
{
    std::atomic<uint32_t> pending{0};
    boost::promise<void> done;
    std::function<void(uint32_t, uint32_t, uint32_t)> work;
    std::function<void()> join;
};

void Finish(ChunkedRun& run)
{
    try
    {
        run.join();
        run.done.set_value();
    }
    catch (...)
    {
        run.done.set_exception(boost::current_exception());
    }
}
} // namespace

boost::future<void> RunChunked(uint32_t entityCount,
                               std::function<void(uint32_t, uint32_t, uint32_t)> chunkWork,
                               std::function<void()> join)
{
    auto run = std::make_shared<ChunkedRun>();
    run->work = std::move(chunkWork);
    run->join = std::move(join);
    boost::future<void> result = run->done.get_future();
    const CullingSplit split = CullingSplit::For(entityCount);
    if (split.chunkCount == 0)
    {
        Finish(*run);
        return result;
    }
    // Set before any task starts, so no early task can reach zero.
    run->pending.store(split.chunkCount, std::memory_order_relaxed);
    for (uint32_t chunk = 0; chunk < split.chunkCount; ++chunk)
    {
        GetDefaultTaskExecutor().submit(
            [run, split, chunk, entityCount]
            {
                uint32_t first = 0;
                uint32_t end = 0;
                split.GetRange(chunk, entityCount, first, end);
                if (first < end)
                    run->work(chunk, first, end);
                // acq_rel: the last task sees every other chunk's writes.
                if (run->pending.fetch_sub(1, std::memory_order_acq_rel) == 1)
                    Finish(*run);
            });
    }
    return result;
}

namespace
{
struct ChunkRecord
{
    std::vector<const void*> proxies;
    // Those of them that mark their renderable used.
    std::vector<const void*> drawn;
    Math::Aabb<float> casterBox;
};

struct CullingRun
{
    std::vector<Entity> entities;
    ChunkRecord chunks[CullingSplit::MAX_CHUNKS];
};
} // namespace

boost::future<void> CullCameraRenderables(const CullingSource& source, const Math::Frustum<float>& frustum,
                                          uint32_t layerBit, CameraCullResult& result, UsedRenderables& used)
{
    auto run = std::make_shared<CullingRun>();
    source.QueryFrustum(frustum, run->entities);
    return RunChunked(
        static_cast<uint32_t>(run->entities.size()),
        [run, &source, layerBit](uint32_t chunk, uint32_t first, uint32_t end)
        {
            ChunkRecord& record = run->chunks[chunk];
            std::vector<CullingProxy> proxies;
            for (uint32_t i = first; i < end; ++i)
            {
                const Entity entity = run->entities[i];
                proxies.clear();
                source.GetProxies(entity, proxies);
                for (const CullingProxy& proxy : proxies)
                {
                    if (!proxy.visible || (proxy.visibilityMask & layerBit) == 0)
                        continue;
                    Math::Aabb<float> bounds;
                    if (proxy.castsShadows && source.GetWorldBounds(entity, bounds))
                        record.casterBox.Merge(bounds);
                    record.proxies.push_back(proxy.proxy);
                    // Particles are drawn through their own list.
                    if (!proxy.isParticle)
                        record.drawn.push_back(proxy.proxy);
                }
            }
        },
        [run, &result, &used]
        {
            result.casterBox = Math::Aabb<float>();
            for (const ChunkRecord& record : run->chunks)
            {
                result.casterBox.Merge(record.casterBox);
                for (const void* proxy : record.drawn)
                    used.Add(proxy);
                result.renderables.insert(result.renderables.end(), record.proxies.begin(),
                                          record.proxies.end());
            }
        });
}

boost::future<void> CullShadowCasters(const CullingSource& source, const Math::Frustum<float>& lightFrustum,
                                      uint32_t layerBit, std::vector<const void*>& casters,
                                      UsedRenderables& used)
{
    auto run = std::make_shared<CullingRun>();
    source.QueryFrustum(lightFrustum, run->entities);
    return RunChunked(
        static_cast<uint32_t>(run->entities.size()),
        [run, &source, layerBit](uint32_t chunk, uint32_t first, uint32_t end)
        {
            std::vector<CullingProxy> proxies;
            for (uint32_t i = first; i < end; ++i)
            {
                proxies.clear();
                source.GetProxies(run->entities[i], proxies);
                for (const CullingProxy& proxy : proxies)
                {
                    if (proxy.visible && (proxy.visibilityMask & layerBit) != 0 && proxy.castsShadows)
                        run->chunks[chunk].proxies.push_back(proxy.proxy);
                }
            }
        },
        [run, &casters, &used]
        {
            for (const ChunkRecord& record : run->chunks)
            {
                for (const void* proxy : record.proxies)
                    used.Add(proxy);
                casters.insert(casters.end(), record.proxies.begin(), record.proxies.end());
            }
        });
}

namespace
{
struct LightStage
{
    std::atomic<uint32_t> pending{0};
    boost::promise<void> done;
    // The continuations of the started cullings, kept until the stage ends
    // (they hold the stage: dropping them then breaks the cycle).
    std::vector<boost::future<void>> continuations;

    void Release()
    {
        if (pending.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        std::vector<boost::future<void>> finished = std::move(continuations);
        done.set_value();
    }
};
} // namespace

boost::future<void> RunShadowLightStage(uint32_t lightCount, const std::function<bool(uint32_t)>& prepare,
                                        const std::function<boost::future<void>(uint32_t)>& cullCasters)
{
    auto stage = std::make_shared<LightStage>();
    // One count per light and one for this loop, so that no light finishing
    // early completes the stage before every light was started.
    stage->pending.store(lightCount + 1, std::memory_order_relaxed);
    boost::future<void> result = stage->done.get_future();
    for (uint32_t light = 0; light < lightCount; ++light)
    {
        if (!prepare(light))
        {
            stage->Release();
            continue;
        }
        stage->continuations.push_back(cullCasters(light).then(GetInlineExecutor(),
                                                               [stage](boost::future<void> culled)
                                                               {
                                                                   culled.wait();
                                                                   stage->Release();
                                                               }));
    }
    stage->Release();
    return result;
}
} // namespace Varn
