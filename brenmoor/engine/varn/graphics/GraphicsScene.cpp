#include "varn/graphics/GraphicsScene.h"

#include "varn/base/Errors.h"
#include "varn/graphics/DynamicRenderable.h"
#include "varn/graphics/GraphicsIncomingState.h"
#include "varn/graphics/RenderableTypeRegistry.h"

#include <algorithm>
#include <utility>

namespace Varn
{
namespace
{
constexpr int64_t NANOSECONDS_PER_MICROSECOND = 1000;

int64_t ToMicroseconds(float seconds)
{
    return static_cast<int64_t>(1000000.0 * double(seconds));
}
} // namespace

GraphicsScene::GraphicsScene(const Math::Aabb<float>& worldBox) : m_worldBox(worldBox)
{
    for (uint32_t index = 0; index < PACKET_COUNT; ++index)
        m_states[index] = new GraphicsIncomingState(index);
    for (uint32_t index = 1; index < PACKET_COUNT; ++index)
        m_freeQueue.push_back(index);
}

GraphicsScene::~GraphicsScene()
{
    // Commands still queued in the packets may hold renderables: they go
    // first, then the renderables the scene holds.
    for (IntrusivePtr<GraphicsIncomingState>& state : m_states)
        state = nullptr;
    m_dynamicRenderables.clear();
}

void GraphicsScene::AddRenderable(UniquePtr<DynamicRenderable> renderable)
{
    if (renderable != nullptr)
        m_dynamicRenderables.push_back(std::move(renderable));
}

void GraphicsScene::RemoveRenderable(DynamicRenderable* renderable)
{
    for (auto it = m_dynamicRenderables.begin(); it != m_dynamicRenderables.end(); ++it)
    {
        if (it->get() == renderable)
        {
            m_dynamicRenderables.erase(it);
            return;
        }
    }
}

void GraphicsScene::AddRenderable(SynchronizableRenderable* renderable)
{
    if (renderable != nullptr && renderable->GetTypeIndex() < LISTED_TYPE_COUNT)
        m_listedRenderables[renderable->GetTypeIndex()].push_back(renderable);
}

void GraphicsScene::RemoveRenderable(SynchronizableRenderable* renderable)
{
    if (renderable == nullptr || renderable->GetTypeIndex() >= LISTED_TYPE_COUNT)
        return;
    Vector<SynchronizableRenderable*>& list = m_listedRenderables[renderable->GetTypeIndex()];
    const auto found = std::find(list.begin(), list.end(), renderable);
    if (found != list.end())
        list.erase(found);
}

bool GraphicsScene::HasRenderable(const DynamicRenderable* renderable) const
{
    for (const UniquePtr<DynamicRenderable>& held : m_dynamicRenderables)
        if (held.get() == renderable)
            return true;
    return false;
}

GraphicsIncomingState& GraphicsScene::AcquireIncomingState()
{
    std::unique_lock<std::mutex> lock(m_freeMutex);
    m_freeCondition.wait(lock, [this] { return !m_freeQueue.empty(); });
    const uint32_t index = m_freeQueue.front();
    m_freeQueue.pop_front();
    return *m_states[index];
}

void GraphicsScene::SubmitIncomingState(GraphicsIncomingState& state)
{
    {
        std::lock_guard<std::mutex> lock(m_readyMutex);
        m_readyQueue.push_back(state.GetIndex());
    }
    m_readyCondition.notify_one();
}

GraphicsIncomingState& GraphicsScene::SwapIncomingState()
{
    GraphicsIncomingState& written = GetWriteState();
    // While the swap waits the game side writes no packet: the index must
    // not name the one the render side may already hold.
    m_writeIndex.store(-1, std::memory_order_relaxed);
    SubmitIncomingState(written);
    if (!m_renderThreadDriven)
        ProcessInline();
    else if (m_stopped.load())
    {
        // Closed: the packets come back through this side now, in step with
        // a Close still giving back what the render side held.
        std::lock_guard<std::mutex> lock(m_sceneLock);
        ProcessInline();
    }
    GraphicsIncomingState& next = AcquireIncomingState();
    m_writeIndex.store(static_cast<int32_t>(next.GetIndex()), std::memory_order_relaxed);
    return next;
}

void GraphicsScene::ProcessInline()
{
    ReleaseAllStates();
    ProcessIncomingState();
}

GraphicsIncomingState& GraphicsScene::GetWriteState()
{
    const int32_t index = m_writeIndex.load(std::memory_order_relaxed);
    return *m_states[index < 0 ? 0 : index];
}

void GraphicsScene::AddListener(GraphicsSceneListener* listener)
{
    if (listener != nullptr)
        m_listeners.push_back(listener);
}

void GraphicsScene::RemoveListener(GraphicsSceneListener* listener)
{
    const auto found = std::find(m_listeners.begin(), m_listeners.end(), listener);
    if (found != m_listeners.end())
        m_listeners.erase(found);
}

void GraphicsScene::SetInterpolationDelay(float seconds)
{
    m_delayMicroseconds = std::max<int64_t>(0, ToMicroseconds(seconds));
}

bool GraphicsScene::Stop()
{
    return m_stopped.exchange(true);
}

void GraphicsScene::Close()
{
    Stop();
    std::lock_guard<std::mutex> lock(m_sceneLock);
    // The packets the render side never took go through here too: their
    // commands run once, and a game side that waits for a free packet gets
    // one however far the reader was behind.
    do
        ReleaseAllStates();
    while (ProcessIncomingState());
}

GraphicsIncomingState* GraphicsScene::StateAt(int32_t index)
{
    return index >= 0 && index < int32_t(PACKET_COUNT) ? m_states[index].get() : nullptr;
}

GraphicsIncomingState* GraphicsScene::PopReadyState()
{
    uint32_t index = 0;
    {
        std::lock_guard<std::mutex> lock(m_readyMutex);
        if (m_readyQueue.empty())
            return nullptr;
        index = m_readyQueue.front();
        m_readyQueue.pop_front();
    }
    m_currentIndex.store(int32_t(index), std::memory_order_relaxed);
    if (m_previousIndex.load(std::memory_order_relaxed) == -1)
        m_previousIndex.store(int32_t(index), std::memory_order_relaxed);
    ++m_heldCount;
    return m_states[index].get();
}

GraphicsIncomingState* GraphicsScene::PeekReadyState()
{
    std::lock_guard<std::mutex> lock(m_readyMutex);
    return m_readyQueue.empty() ? nullptr : m_states[m_readyQueue.front()].get();
}

bool GraphicsScene::ProcessIncomingState()
{
    GraphicsIncomingState* state = PopReadyState();
    if (state == nullptr)
        return false;
    m_lastCommandCount = state->GetCommands().Execute(*this);
    SyncRenderableTypes(*state);
    // The cameras' render records, grouped by type, find the packet's records.
    state->RebuildGroups();
    state->RelinkCameras();
    for (GraphicsSceneListener* listener : m_listeners)
        listener->StateProcessed(state->GetIndex());
    return true;
}

void GraphicsScene::SyncRenderableTypes(GraphicsIncomingState& state)
{
    // Types in increasing index: the listed pooled renderables, then the
    // dynamic renderables (type 2).
    RenderableTypeRegistry& registry = RenderableTypeRegistry::Instance();
    for (uint8_t type = 0; type < LISTED_TYPE_COUNT; ++type)
    {
        const Vector<SynchronizableRenderable*>& listed = m_listedRenderables[type];
        RenderableTypeEntry& entry = registry.GetEntry(type);
        if (listed.empty() || entry.sync == nullptr)
            continue;
        m_syncScratch.assign(listed.begin(), listed.end());
        entry.sync(entry, state, m_syncScratch.data(), static_cast<uint32_t>(m_syncScratch.size()));
    }
    RenderableTypeEntry& dynamic = registry.GetEntry(RenderableTypeRegistry::DYNAMIC_TYPE);
    if (!m_dynamicRenderables.empty() && dynamic.sync != nullptr)
    {
        m_syncScratch.clear();
        for (const UniquePtr<DynamicRenderable>& renderable : m_dynamicRenderables)
            m_syncScratch.push_back(renderable.get());
        dynamic.sync(dynamic, state, m_syncScratch.data(), static_cast<uint32_t>(m_syncScratch.size()));
    }
}

void GraphicsScene::ReleaseIncomingState(GraphicsIncomingState& state)
{
    const int32_t previous = m_previousIndex.load(std::memory_order_relaxed);
    if (previous < 0 || StateAt(previous) != &state)
    {
        Log("Released a graphics packet the render side does not hold first", VARN_SOURCE, __LINE__);
        return;
    }
    // The dynamic renderables lock this packet's buffers again for the game
    // side; the camera records forget their skip-interpolation requests.
    for (const UniquePtr<DynamicRenderable>& renderable : m_dynamicRenderables)
        if (renderable->IsInitialized())
            renderable->LockState(state.GetIndex());
    for (auto& entry : state.GetCameras())
        entry.second.SetSkipInterpolation(false);

    // The bookkeeping is done before the packet is free, so the game side
    // never acquires a packet that an index still names.
    if (--m_heldCount == 0)
    {
        m_currentIndex.store(-1, std::memory_order_relaxed);
        m_previousIndex.store(-1, std::memory_order_relaxed);
    }
    else
    {
        m_previousIndex.store((previous + 1) % int32_t(PACKET_COUNT), std::memory_order_relaxed);
    }
    {
        std::lock_guard<std::mutex> lock(m_freeMutex);
        m_freeQueue.push_back(state.GetIndex());
    }
    m_freeCondition.notify_one();
}

void GraphicsScene::ReleaseAllStates()
{
    while (GraphicsIncomingState* previous = GetPreviousState())
        ReleaseIncomingState(*previous);
}

GraphicsIncomingState* GraphicsScene::GetPreviousState()
{
    return StateAt(m_previousIndex.load(std::memory_order_relaxed));
}

GraphicsIncomingState* GraphicsScene::GetCurrentState()
{
    return StateAt(m_currentIndex.load(std::memory_order_relaxed));
}

int64_t GraphicsScene::FollowReady(int64_t renderClock, int64_t& newClock, bool& restart)
{
    const int64_t delay = m_delayMicroseconds * NANOSECONDS_PER_MICROSECOND;
    const int64_t renderTime = std::max<int64_t>(0, renderClock - delay);
    newClock = renderClock;
    restart = false;
    if (const GraphicsIncomingState* ready = PeekReadyState())
    {
        const int64_t t = ready->GetSimulationTime();
        // Behind the oldest ready packet: start again from it.
        if (t < renderTime)
        {
            restart = true;
            newClock = t;
        }
        // The game side ran far ahead: jump to it.
        if (t - renderTime > 2 * delay)
            newClock = t;
    }
    return std::max<int64_t>(0, newClock - delay);
}

bool GraphicsScene::IsReadyToRender()
{
    if (m_stopped.load())
        return false;
    if (m_delayMicroseconds == 0)
        return PeekReadyState() != nullptr;
    int64_t clock = 0;
    bool restart = false;
    const int64_t renderTime = FollowReady(m_renderClock, clock, restart);
    const GraphicsIncomingState* current = GetCurrentState();
    if (current != nullptr && !restart && renderTime < current->GetSimulationTime())
        return true;
    return PeekReadyState() != nullptr;
}

bool GraphicsScene::Update(GraphicsFrame& target, float frameTime, std::unique_lock<std::mutex>* lockHolder)
{
    const int64_t frameNanoseconds = ToMicroseconds(frameTime) * NANOSECONDS_PER_MICROSECOND;
    if (lockHolder != nullptr)
        *lockHolder = std::unique_lock<std::mutex>(m_sceneLock);
    if (m_stopped.load())
        return false;
    return m_delayMicroseconds == 0 ? UpdateDirect(target) : UpdateInterpolated(target, frameNanoseconds);
}

void GraphicsScene::Blend(GraphicsFrame& target, GraphicsIncomingState& from, GraphicsIncomingState& to,
                          float t, int64_t wallTime)
{
    // A packet rendered alone is no blend: the listeners get factor 0, as
    // they blend their own per-packet states from it.
    const float listenerFactor = &from == &to ? 0.0f : t;
    for (GraphicsSceneListener* listener : m_listeners)
        listener->Interpolate(from.GetIndex(), to.GetIndex(), listenerFactor);
    target.Build(from, to, m_frameDelta, t);
    target.Finish();
    for (GraphicsSceneListener* listener : m_listeners)
        listener->AfterInterpolate();
    const float delta = float(wallTime - m_lastWallTime) / 1.0e9f;
    m_frameDelta = std::max(0.0f, std::min(delta, MAX_FRAME_DELTA));
    m_lastWallTime = wallTime;
}

bool GraphicsScene::UpdateDirect(GraphicsFrame& target)
{
    if (GraphicsIncomingState* current = GetCurrentState())
        ReleaseIncomingState(*current);
    if (!ProcessIncomingState())
        return false;
    GraphicsIncomingState& current = *GetCurrentState();
    Blend(target, current, current, 1.0f, current.GetWallTime());
    return true;
}

bool GraphicsScene::UpdateInterpolated(GraphicsFrame& target, int64_t frameNanoseconds)
{
    bool restart = false;
    int64_t clock = 0;
    int64_t renderTime = FollowReady(m_renderClock, clock, restart);
    if (restart)
        ReleaseAllStates();
    m_renderClock = clock;

    bool needNext = true;
    if (GraphicsIncomingState* current = GetCurrentState())
    {
        if (renderTime < current->GetSimulationTime())
        {
            needNext = false;
        }
        else
        {
            // The render time passed the newest packet: only it stays.
            while (GetPreviousState() != current)
                ReleaseIncomingState(*GetPreviousState());
        }
    }
    m_renderClock += frameNanoseconds;
    if (needNext && !ProcessIncomingState())
    {
        ReleaseAllStates();
        return false;
    }

    GraphicsIncomingState* current = GetCurrentState();
    GraphicsIncomingState* previous = GetPreviousState();
    if (current == nullptr || previous == nullptr)
        return false;
    renderTime = std::min(renderTime, current->GetSimulationTime());
    const int64_t span = current->GetSimulationTime() - previous->GetSimulationTime();
    if (current == previous || span == 0)
    {
        Blend(target, *current, *current, 0.0f, current->GetWallTime());
        if (current != previous)
            ReleaseIncomingState(*previous);
        return true;
    }
    const float t =
        std::max(0.0f, std::min(1.0f, float(renderTime - previous->GetSimulationTime()) / float(span)));
    const int64_t wallTime =
        previous->GetWallTime() + int64_t(float(current->GetWallTime() - previous->GetWallTime()) * t);
    Blend(target, *previous, *current, t, wallTime);
    // The next frame renders past the newer packet: the older one is done.
    if (current->GetSimulationTime() < renderTime + frameNanoseconds)
        ReleaseIncomingState(*previous);
    return true;
}

GraphicsScene::PacketPlaces GraphicsScene::GetPacketPlaces()
{
    PacketPlaces places;
    {
        std::lock_guard<std::mutex> lock(m_freeMutex);
        for (uint32_t index : m_freeQueue)
            ++places.free[index];
    }
    {
        std::lock_guard<std::mutex> lock(m_readyMutex);
        for (uint32_t index : m_readyQueue)
            ++places.ready[index];
    }
    const int32_t written = m_writeIndex.load(std::memory_order_relaxed);
    if (written >= 0)
        ++places.written[written];
    const int32_t previous = m_previousIndex.load(std::memory_order_relaxed);
    const int32_t current = m_currentIndex.load(std::memory_order_relaxed);
    if (previous >= 0 && current >= 0)
        for (int32_t index = previous;; index = (index + 1) % int32_t(PACKET_COUNT))
        {
            ++places.held[index];
            if (index == current)
                break;
        }
    return places;
}
} // namespace Varn
