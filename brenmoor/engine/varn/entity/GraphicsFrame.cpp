#include "varn/entity/GraphicsFrame.h"

#include "varn/base/Errors.h"
#include "varn/concurrent/TaskFutures.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/CameraCullInfo.h"
#include "varn/graphics/RenderableTypeRegistry.h"

#include <algorithm>

namespace Varn
{
namespace
{
void WaitAll(Vector<boost::future<void>>& futures)
{
    for (boost::future<void>& future : futures)
        future.wait();
    futures.clear();
}

// Pairs b's records of one type with a's records of the same type (none when
// a has no span of it), both ascending by key: a key of b alone pairs b's
// record with itself, a key of a alone is dropped.
void PairSpan(const RenderableSpan& newer, const RenderableSpan* older, Vector<RenderableRecordPair>& out)
{
    const RenderableRecord* a = older != nullptr ? older->first : nullptr;
    const RenderableRecord* aEnd = older != nullptr ? older->first + older->count : nullptr;
    for (uint64_t i = 0; i < newer.count; ++i)
    {
        const RenderableRecord* b = newer.first + i;
        while (a != aEnd && a->key < b->key)
            ++a;
        if (a != aEnd && a->key == b->key)
            out.push_back(RenderableRecordPair{a++, b});
        else
            out.push_back(RenderableRecordPair{b, b});
    }
}
} // namespace

GraphicsFrame::GraphicsFrame() = default;

GraphicsFrame::GraphicsFrame(uint32_t index) : m_index(index) {}

GraphicsFrame::~GraphicsFrame() = default;

boost::executors::generic_executor_ref& GraphicsFrame::GetExecutor()
{
    // The calling thread: the render side's thread runs a frame's batches
    // itself, one after another.
    return GetInlineExecutor();
}

void GraphicsFrame::Clear()
{
    m_values.clear();
    m_cameras.clear();
    m_extraCameras.clear();
    m_data.Reset();
    m_recordArea.Reset();
}

void GraphicsFrame::Build(const GraphicsFrame& a, const GraphicsFrame& b, double time, float t)
{
    if (&a == this || &b == this)
    {
        Log("A graphics frame cannot be built from itself", VARN_SOURCE, __LINE__);
        return;
    }
    Clear();
    m_values = b.m_values;
    m_cameras = b.m_cameras;
    // The extra cameras are the render side's working cameras: a name new to
    // this frame starts as a fresh working camera, a known one takes b's.
    for (const auto& entry : b.m_extraCameras)
    {
        const auto found = m_extraCameras.find(entry.first);
        if (found != m_extraCameras.end())
            found->second = entry.second;
        else
            m_extraCameras.emplace(entry.first, CameraSceneInfo());
    }
    BlendCameras(a, t);
    SynchroniseRecords(a, b, time, t);
    RelinkCameras();
}

void GraphicsFrame::BlendCameras(const GraphicsFrame& a, float t)
{
    for (auto& entry : m_cameras)
    {
        const auto older = a.m_cameras.find(entry.first);
        if (older == a.m_cameras.end())
            continue;
        CameraSceneInfo& camera = entry.second;
        const float f = camera.GetSkipInterpolation() ? 1.0f : t;
        // The record holds b's view: blending it with itself as b reads each
        // value before it is replaced.
        camera.Blend(older->second, camera, f);
        const size_t shared = std::min(older->second.m_subCameras.size(), camera.m_subCameras.size());
        for (size_t i = 0; i < shared; ++i)
            camera.m_subCameras[i].Blend(older->second.m_subCameras[i], camera.m_subCameras[i], f);
    }
}

void GraphicsFrame::SynchroniseRecords(const GraphicsFrame& a, const GraphicsFrame& b, double time, float t)
{
    Vector<Vector<RenderableRecordPair>> pairs;
    uint64_t total = 0;
    for (const RenderableSpan& span : b.m_data.spans)
    {
        if (span.count == 0)
            continue;
        pairs.emplace_back();
        PairSpan(span, a.m_data.FindSpan(span.first->type), pairs.back());
        total += pairs.back().size();
    }

    m_data.Reset();
    m_data.records.resize(total);
    Vector<boost::future<void>> tasks;
    RenderableRecord* out = m_data.records.data();
    for (const Vector<RenderableRecordPair>& spanPairs : pairs)
    {
        const uint64_t count = spanPairs.size();
        const uint8_t type = spanPairs.front().second->type;
        // Every output record carries its renderable's key and type before
        // the type fills in the rest.
        for (uint64_t i = 0; i < count; ++i)
        {
            out[i].key = spanPairs[i].second->key;
            out[i].type = type;
        }
        m_data.spans.push_back(RenderableSpan{out, count});
        RenderableTypeEntry& entry = RenderableTypeRegistry::Instance().GetEntry(type);
        if (entry.begin != nullptr)
            entry.begin(entry, out, count);
        const uint64_t batch = type == 1 ? BATCH_SIZE_TYPE_1 : BATCH_SIZE;
        for (uint64_t first = 0; first < count; first += batch)
        {
            const uint64_t size = std::min(batch, count - first);
            RenderableRecord* batchOut = out + first;
            const RenderableRecordPair* batchPairs = spanPairs.data() + first;
            tasks.push_back(boost::async(GetExecutor(),
                                         [&entry, batchOut, size, batchPairs, this, time, t]()
                                         {
                                             if (entry.batch != nullptr)
                                                 entry.batch(entry, batchOut, size, batchPairs, m_data, time,
                                                             t);
                                         }));
        }
        out += count;
    }
    WaitAll(tasks);
}

template <class Function>
void GraphicsFrame::ForEachCamera(Function f)
{
    for (auto& entry : m_cameras)
    {
        f(entry.second);
        for (CameraSceneInfo& sub : entry.second.m_subCameras)
            f(sub);
    }
}

void GraphicsFrame::Finish()
{
    Vector<boost::future<void>> steps;
    ForEachCamera([&steps](CameraSceneInfo& camera) { steps.push_back(camera.RunMeshCallbacks()); });
    for (boost::future<void>& step : steps)
        step.wait();
    for (const RenderableSpan& span : m_data.spans)
    {
        RenderableTypeEntry& entry = RenderableTypeRegistry::Instance().GetEntry(span.first->type);
        if (entry.end != nullptr)
            entry.end(span.first, span.count);
    }
    steps.clear();
}

void GraphicsFrame::SyncCameras(const Vector<const CameraProxy*>& cameras)
{
    const auto listed = [&cameras](const std::string& name)
    {
        for (const CameraProxy* camera : cameras)
            if (name == camera->GetName().c_str())
                return true;
        return false;
    };
    for (auto it = m_cameras.begin(); it != m_cameras.end();)
    {
        if (listed(it->first))
            ++it;
        else
            it = m_cameras.erase(it);
    }
    for (const CameraProxy* camera : cameras)
    {
        const std::string name = camera->GetName().c_str();
        if (m_cameras.find(name) == m_cameras.end())
        {
            // A camera that got no layer (all were taken) sees no layer's renderables.
            const uint8_t layer = camera->GetVisibilityLayer();
            const uint32_t mask = layer < CameraProxy::NO_VISIBILITY_LAYER ? 1u << layer : 0u;
            m_cameras.emplace(name, CameraSceneInfo(name, mask));
        }
    }
}

uint32_t GraphicsFrame::HashCameraName(const std::string& name)
{
    uint32_t hash = 2166136261u;
    for (const char byte : name)
    {
        hash ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(byte)));
        hash *= 16777619u;
    }
    return hash;
}

CameraSceneInfo* GraphicsFrame::FindCamera(const std::string& name)
{
    const uint32_t hash = HashCameraName(name);
    for (auto& entry : m_cameras)
        if (HashCameraName(entry.second.GetName()) == hash)
            return &entry.second;
    const auto found = m_extraCameras.find(name);
    return found != m_extraCameras.end() ? &found->second : nullptr;
}

void GraphicsFrame::SetFog(uint32_t mode, const Math::Vector4<float>& color, float density, float start,
                           float end)
{
    m_fogMode = mode;
    m_fogColor = color;
    m_fogDensity = density;
    m_fogStart = start;
    m_fogEnd = end;
}

void GraphicsFrame::GetFog(uint32_t& mode, Math::Vector4<float>& color, float& density, float& start,
                           float& end) const
{
    mode = m_fogMode;
    color = m_fogColor;
    density = m_fogDensity;
    start = m_fogStart;
    end = m_fogEnd;
}

void GraphicsFrame::RebuildGroups()
{
    ForEachCamera([](CameraSceneInfo& camera) { camera.BuildTypeRanges(); });
}

boost::future<void> GraphicsFrame::PrepareCameras()
{
    Vector<boost::future<void>> prepared;
    ForEachCamera([this, &prepared](CameraSceneInfo& camera)
                  { prepared.push_back(camera.Prepare(m_cameraPasses)); });
    return collect(std::move(prepared), GetInlineExecutor())
        .then(GetInlineExecutor(), [](boost::future<Vector<boost::future<void>>>) {});
}

void GraphicsFrame::RelinkCameras()
{
    ForEachCamera([this](CameraSceneInfo& camera) { camera.LinkVisibleEntries(m_data); });
}
} // namespace Varn
