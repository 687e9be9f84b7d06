// One game frame of N mesh proxies handed to a render thread: update (each
// proxy moves), culling (a plain loop over visibility flags and a box test
// against the view box), proxy writing (each visible proxy's per-packet
// block), the hand-over, and the render side's processing of the frame
// (reading every written block). The graphics scene's ring of three packets
// against a naive hand-over: one heap command per proxy pushed into a
// mutex-guarded queue that the render thread drains. Both keep the render
// side at most two frames behind. Frame time is per game frame, real time.
//
// Two fields of proxies feed both hand-overs: a plain loop (update, flags
// and a box test), and an engine world whose mesh proxies sit on entities
// with nodes and bounds, culled each frame by the proxy manager on the task
// pool (nodes, bounds and octree updated, the camera's view chunked over the
// octree's entities).
#include <benchmark/benchmark.h>

#include "BenchMain.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "varn/entity/BoundsManager.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/World.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/graphics/GraphicsIncomingState.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/GraphicsScene.h"

namespace
{
struct Proxy
{
    float position[3];
    float velocity[3];
    uint32_t visibilityMask;
    bool visible;
};

// What a proxy writes for a frame: its transform and mask.
struct Block
{
    float position[3];
    float scale;
    uint32_t visibilityMask;
    uint32_t proxy;
};

std::vector<Proxy> MakeProxies(int64_t count)
{
    std::vector<Proxy> proxies(static_cast<size_t>(count));
    for (size_t i = 0; i < proxies.size(); ++i)
    {
        const float f = float(i);
        proxies[i] =
            Proxy{{f * 0.37f - 500.0f, 0.0f, f * 0.11f - 500.0f}, {0.1f, 0.0f, -0.1f}, 1u, i % 7 != 0};
    }
    return proxies;
}

// Update and culling, then each visible proxy's block through write().
template <class Write>
void GameFrame(std::vector<Proxy>& proxies, Write write)
{
    for (Proxy& proxy : proxies)
        for (int axis = 0; axis < 3; ++axis)
            proxy.position[axis] += proxy.velocity[axis];
    uint32_t index = 0;
    for (const Proxy& proxy : proxies)
    {
        const bool inView = proxy.position[0] > -400.0f && proxy.position[0] < 400.0f &&
                            proxy.position[2] > -400.0f && proxy.position[2] < 400.0f;
        if (proxy.visible && (proxy.visibilityMask & 1u) != 0 && inView)
            write(Block{{proxy.position[0], proxy.position[1], proxy.position[2]},
                        1.0f,
                        proxy.visibilityMask,
                        index});
        ++index;
    }
}

// The plain loop over a vector of proxies.
class PlainField
{
public:
    explicit PlainField(int64_t count) : m_proxies(MakeProxies(count)) {}
    template <class Write>
    void Frame(Write write)
    {
        GameFrame(m_proxies, write);
    }
    size_t GetCount() const { return m_proxies.size(); }

private:
    std::vector<Proxy> m_proxies;
};

// The same layout as mesh proxies of an engine world, culled by the proxy
// manager for one camera that overlooks the field.
class CulledField
{
public:
    explicit CulledField(int64_t count)
    {
        using namespace Varn;
        RegisterEntityTypes();
        WorldSetup setup;
        setup.worldBox =
            Math::Aabb<float>(Math::Vector3<float>(0, 0, 0), Math::Vector3<float>(1000, 100, 1000));
        m_world = new World(setup);
        m_manager = m_world->GetGraphicsProxyManager();
        const std::vector<Proxy> layout = MakeProxies(count);
        for (const Proxy& proxy : layout)
        {
            Math::Transform placed;
            placed.position = Math::Vector3<float>(proxy.position[0], proxy.position[1], proxy.position[2]);
            const Entity entity = m_world->CreateRootNodeEntity(placed);
            m_world->GetBoundsMemMgr()->GetOrCreateBounds(entity).SetLocalAabb(
                Math::Aabb<float>(Math::Vector3<float>(0, 0, 0), Math::Vector3<float>(0.5f, 0.5f, 0.5f)));
            m_manager->CreateMeshProxy(entity, IdString("meshes/crate.mesh"))->SetVisible(proxy.visible);
            m_entities.push_back(entity);
            m_positions.push_back(placed.position);
        }
        Math::Transform eye;
        eye.position = Math::Vector3<float>(0, 50, 400);
        CameraProxy* camera =
            m_manager->CreateCameraProxy(m_world->CreateRootNodeEntity(eye), UtfString("bench"));
        camera->SetFarClip(1000.0f);
    }
    ~CulledField() { m_world = nullptr; }

    template <class Write>
    void Frame(Write write)
    {
        for (size_t i = 0; i < m_entities.size(); ++i)
        {
            m_positions[i].x += 0.1f;
            m_positions[i].z -= 0.1f;
            m_world->GetNode(m_entities[i])->SetPosition(m_positions[i]);
        }
        m_world->GetNodeManager()->Update();
        m_manager->GetBoundsManager()->Update();
        m_manager->GetEntityOctree()->Update();
        m_used.Clear();
        m_manager->UpdateCameraSceneInfos(m_infos, m_used);
        uint32_t index = 0;
        for (const void* seen : m_infos[0]->view.renderables)
        {
            const auto* proxy = static_cast<const Varn::RenderableProxy*>(seen);
            const Varn::Math::Vector3<float>& at =
                m_positions[proxy->GetEntity().GetIndex() % m_positions.size()];
            write(Block{{at.x, at.y, at.z}, 1.0f, proxy->GetVisibilityMask(), index++});
        }
    }
    size_t GetCount() const { return m_entities.size(); }

private:
    Varn::IntrusivePtr<Varn::World> m_world;
    Varn::GraphicsProxyManager* m_manager = nullptr;
    std::vector<Varn::Entity> m_entities;
    std::vector<Varn::Math::Vector3<float>> m_positions;
    Varn::Vector<Varn::UniquePtr<Varn::CameraCullInfo>> m_infos;
    Varn::UsedRenderables m_used;
};

float Consume(const Block& block)
{
    return block.position[0] + block.position[2] * block.scale;
}

// The ring: blocks per packet index; the render side reads the blocks of
// the packet it renders.
class BlockListener : public Varn::GraphicsSceneListener
{
public:
    explicit BlockListener(std::vector<Block>* blocks) : m_blocks(blocks) {}
    void StateProcessed(uint64_t index) override
    {
        for (const Block& block : m_blocks[index])
            m_sum += Consume(block);
        m_processed.fetch_add(1, std::memory_order_release);
    }
    int64_t Processed() const { return m_processed.load(std::memory_order_acquire); }
    float m_sum = 0.0f;

private:
    std::vector<Block>* m_blocks;
    std::atomic<int64_t> m_processed{0};
};

template <class Field>
void BM_RingHandOver(benchmark::State& state)
{
    Field field(state.range(0));
    std::vector<Block> blocks[Varn::GraphicsScene::PACKET_COUNT];
    for (std::vector<Block>& packet : blocks)
        packet.reserve(field.GetCount());
    Varn::IntrusivePtr<Varn::GraphicsScene> scene(new Varn::GraphicsScene(Varn::Math::Aabb<float>()));
    scene->SetRenderThreadDriven(true);
    BlockListener listener(blocks);
    scene->AddListener(&listener);
    std::atomic<bool> done{false};
    std::thread render(
        [&]
        {
            Varn::GraphicsFrame target;
            std::unique_lock<std::mutex> holder;
            while (!done.load(std::memory_order_acquire) || scene->IsReadyToRender())
            {
                if (!scene->Update(target, 0.016f, &holder))
                    std::this_thread::yield();
                if (holder.owns_lock())
                    holder.unlock();
            }
        });
    int64_t frames = 0;
    for (auto _ : state)
    {
        Varn::GraphicsIncomingState& packet = scene->GetWriteState();
        std::vector<Block>& written = blocks[packet.GetIndex()];
        written.clear();
        field.Frame([&written](const Block& block) { written.push_back(block); });
        scene->SwapIncomingState();
        ++frames;
    }
    done.store(true, std::memory_order_release);
    render.join();
    benchmark::DoNotOptimize(listener.m_sum);
    scene->RemoveListener(&listener);
    state.counters["rendered"] = double(listener.Processed()) / double(frames);
}

// The naive peer: a heap command per proxy and one per frame end.
struct NaiveCommand
{
    explicit NaiveCommand(const Block& block, bool frameEnd = false) : block(block), frameEnd(frameEnd) {}
    Block block;
    bool frameEnd;
};

template <class Field>
void BM_NaiveHandOver(benchmark::State& state)
{
    Field field(state.range(0));
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::unique_ptr<NaiveCommand>> queue;
    int64_t submitted = 0;
    bool done = false;
    float sum = 0.0f;
    std::thread render(
        [&]
        {
            std::vector<Block> renderSide;
            std::unique_lock<std::mutex> lock(mutex);
            for (;;)
            {
                changed.wait(lock, [&] { return done || !queue.empty(); });
                if (queue.empty() && done)
                    return;
                std::unique_ptr<NaiveCommand> command = std::move(queue.front());
                queue.pop_front();
                lock.unlock();
                if (command->frameEnd)
                {
                    for (const Block& block : renderSide)
                        sum += Consume(block);
                    renderSide.clear();
                }
                else
                {
                    renderSide.push_back(command->block);
                }
                command.reset();
                lock.lock();
                // The game side may be waiting for room.
                changed.notify_all();
            }
        });
    for (auto _ : state)
    {
        field.Frame(
            [&](const Block& block)
            {
                std::unique_ptr<NaiveCommand> command(new NaiveCommand(block));
                std::lock_guard<std::mutex> lock(mutex);
                queue.push_back(std::move(command));
                changed.notify_one();
            });
        std::unique_lock<std::mutex> lock(mutex);
        queue.push_back(std::unique_ptr<NaiveCommand>(new NaiveCommand(Block{}, true)));
        ++submitted;
        changed.notify_all();
        // Like the ring, the game side runs at most two frames ahead.
        changed.wait(lock, [&] { return queue.size() <= size_t(2 * (field.GetCount() + 1)); });
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    changed.notify_all();
    render.join();
    benchmark::DoNotOptimize(sum);
    state.counters["frames"] = double(submitted);
}

BENCHMARK_TEMPLATE(BM_RingHandOver, PlainField)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_NaiveHandOver, PlainField)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_RingHandOver, CulledField)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_NaiveHandOver, CulledField)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
} // namespace

VARN_BENCHMARK_MAIN();
