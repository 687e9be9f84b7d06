#pragma once
// The level's water surface as a height field on a regular grid: waves run
// across the water blocks, reflect at their shores and are raised by
// splashes. One step is a chain of parallel stages on the task pool; its
// result goes to the GPU texture the water material samples.
//
// Threads: Step's stages run on the pool while the game thread goes on.
// Splashes may come from the game thread at any time: one that arrives while
// a step runs is kept and applied when the step ends, so the kernels never
// see heights change under them. Queries and SyncTexture are for the owner,
// after it has waited for the previous step.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/math/Aabb.h"
#include "varn/math/Vector.h"

#include "varn/graphics/GraphicsCmd.h"
#include "varn/serialization/TypeId.h"

#include "varn/concurrent/FutureFwd.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Varn
{
class ConsoleCommandHandle;
class GraphicsCommandBuffer;
class IOStream;
} // namespace Varn

namespace Tarvik
{
class World;
struct WaterTextureSlot;

struct SimulationParams
{
    VARN_TYPE_NAME("SimulationParams")

    // Cell size in world units, at least 1.
    float m_gridResolution = 2.0f;
    // Rest height of the simulated field.
    float m_level = 10.0f;
    float m_gravity = -9.81f;
    // Allowed total swing of the height around the level.
    float m_amplitude = 6.0f;
    // The four below are what a ".water" file carries.
    Varn::Math::Vector2<float> m_size;
    Varn::Math::Vector3<float> m_origin;
    // One record per whole world unit of the area, row-major with (int)size.x
    // records per row; the third float is the surface height offset there.
    Varn::Vector<Varn::Math::Vector4<float>> m_data;
    Varn::UtfString m_texture;
};

// The ".water" file's fields ("origin", "size", "texture", "data") from its
// binary form; the other fields stay as they were. False when the bytes do
// not read.
bool ReadSimulationParams(Varn::IOStream& stream, SimulationParams& params);
// The records "data" must hold for the area: trunc(size.x) x trunc(size.y).
int64_t WaterRecordsNeeded(const SimulationParams& params);

// A block of water cells: first column and row, end column and row (exclusive).
struct SimulationRegion
{
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
};

// A straight run of shore next to a region, its cells from start to end inclusive.
struct Boundary
{
    int32_t side = 0;
    int32_t startX = 0;
    int32_t startY = 0;
    int32_t endX = 0;
    int32_t endY = 0;
};

struct WaterCell
{
    int32_t x = 0;
    int32_t y = 0;
};

// The upload of one frame's heights into "water_buffer_0", run on the render
// thread from the scene packet. It holds its own copy of the heights, so a
// later SyncTexture never writes what it reads, and its own reference to the
// texture, so a packet in flight keeps the texture alive.
class SynchronizeWaterDataCmd : public Varn::GraphicsCmd
{
public:
    SynchronizeWaterDataCmd(std::shared_ptr<WaterTextureSlot> texture,
                            std::shared_ptr<const Varn::Vector<Varn::Math::Vector4<float>>> heights);
    ~SynchronizeWaterDataCmd() override;
    void Execute(Varn::GraphicsScene& scene) override;

    const Varn::Vector<Varn::Math::Vector4<float>>& GetHeights() const { return *m_heights; }
    // Texels the last executed upload wrote (0 when there was no texture).
    static size_t GetLastUploadTexels();

private:
    std::shared_ptr<WaterTextureSlot> m_texture;
    std::shared_ptr<const Varn::Vector<Varn::Math::Vector4<float>>> m_heights;
};

class ShallowWaterResolver
{
public:
    // More cells than this are refused: no level needs them and a damaged
    // file must not take the memory.
    static constexpr int64_t MAX_CELLS = 4096 * 4096;
    static constexpr size_t BOUNDARIES_PER_TASK = 30;

    ShallowWaterResolver();
    // Waits for a running step.
    ~ShallowWaterResolver();
    ShallowWaterResolver(const ShallowWaterResolver&) = delete;
    ShallowWaterResolver& operator=(const ShallowWaterResolver&) = delete;

    // Empty when the parameters can make a grid; otherwise why not (a grid
    // under 3 cells a side, too many cells, or data shorter than the area needs).
    static Varn::UtfString CheckParams(const SimulationParams& params);

    // Builds the grid over the water blocks of the world's physics scene (a
    // navigation graph over the "world", "water" and "world_blocker" groups),
    // queues the texture's creation and the first upload. Refused parameters
    // are logged and leave the solver uninitialised (false).
    bool Initialise(World* world, const SimulationParams& params);
    // The same over given water boxes in world units (each box becomes a
    // region as a graph node would).
    bool Initialise(World* world, const SimulationParams& params,
                    const Varn::Vector<Varn::Math::Aabb<float>>& boxes);

    // Starts one step; the future completes when it is done. The owner lets
    // it complete before the next Step, SyncTexture, the queries and the
    // solver's destruction.
    boost::future<void> Step(float dt);

    // Sets the water under the sphere: the centre down by power, the rim up.
    // During a step it is applied when the step ends.
    void ApplyImpulse(float radius, const Varn::Math::Vector3<float>& centre, float power);

    WaterCell WorldToCell(const Varn::Math::Vector3<float>& position) const;
    float HeightAt(WaterCell cell) const;
    Varn::Math::Vector3<float> CellToWorld(WaterCell cell) const;
    Varn::Math::Vector2<float> GetVelocity(WaterCell cell) const;

    // Fills the shared staging buffer with the displayed heights and
    // appends an upload of its own copy of them to the scene's packet (or to
    // the given buffer).
    void SyncTexture();
    // The upload appended (null when none was).
    SynchronizeWaterDataCmd* SyncTexture(Varn::GraphicsCommandBuffer* commands);
    // Tells the render thread the water's extent and binds its texture as
    // "water_data". Nothing when not initialised.
    void QueueRenderSetup();

    bool IsInitialised() const noexcept { return m_initialised != 0; }
    const SimulationParams& GetParams() const noexcept { return m_params; }
    WaterCell GetSize() const noexcept { return m_size; }
    const Varn::Vector<SimulationRegion>& GetRegions() const noexcept { return m_regions; }
    const Varn::Vector<Boundary>& GetBoundaries() const noexcept { return m_boundaries; }
    const Varn::Vector<uint8_t>& GetWaterMask() const noexcept { return m_waterMask; }
    const Varn::Vector<float>& GetHeights() const noexcept { return m_height; }
    bool IsDebugBounds() const noexcept { return m_debugBounds != 0; }
    bool IsDebugRegions() const noexcept { return m_debugRegions != 0; }
    size_t GetPendingSplashCount();

    // The staging buffer every solver shares, kept for the process.
    static Varn::Vector<Varn::Math::Vector4<float>>& GetStagingBuffer();

    // The kernels, one region (or boundary range) each; public for the
    // single-threaded comparison of the benchmark.
    enum Field
    {
        FIELD_HEIGHT,
        FIELD_VELOCITY_X,
        FIELD_VELOCITY_Y
    };
    void Advect(Field field, const SimulationRegion& region, float dt);
    void SwapField(Field field);
    void UpdateHeight(const SimulationRegion& region, float dt);
    void UpdateVelocity(const SimulationRegion& region, float dt);
    void ApplyBoundaries(size_t first, size_t end);

private:
    struct Splash
    {
        float radius;
        Varn::Math::Vector3<float> centre;
        float power;
    };
    struct StepRun;

    void BuildRegions(const Varn::Vector<Varn::Math::Aabb<float>>& boxes);
    void CollectBoundaries();
    void ApplySplash(const Splash& splash);
    void DrawRegions();
    bool IsWater(int32_t x, int32_t y) const;
    Varn::Vector<float>& FieldBuffer(Field field);
    Varn::Vector<float>& NextBuffer(Field field);
    void StartStage(const std::shared_ptr<StepRun>& run);
    void FinishStep(const std::shared_ptr<StepRun>& run);
    void QueueTextureCreation();
    // The displayed heights into the staging buffer; a copy of the grid's part of it.
    std::shared_ptr<const Varn::Vector<Varn::Math::Vector4<float>>> FillStaging();
    // Drops the texture's resource group on the render thread.
    void ReleaseTexture();

    std::unique_ptr<Varn::ConsoleCommandHandle> m_boundsCommand;
    std::unique_ptr<Varn::ConsoleCommandHandle> m_regionsCommand;
    Varn::Vector<Boundary> m_boundaries;
    // Toggled by the console while a step's tasks may read them.
    std::atomic<uint8_t> m_debugBounds{0};
    std::atomic<uint8_t> m_debugRegions{0};
    WaterCell m_size;
    World* m_world = nullptr;
    Varn::Vector<SimulationRegion> m_regions;
    SimulationParams m_params;
    Varn::Vector<float> m_height;
    Varn::Vector<float> m_velocityX;
    Varn::Vector<float> m_velocityY;
    Varn::Vector<uint8_t> m_waterMask;
    Varn::Vector<float> m_heightNext;
    Varn::Vector<float> m_velocityXNext;
    Varn::Vector<float> m_velocityYNext;
    uint8_t m_initialised = 0;
    // Made and destroyed on the render thread; uploads hold it too.
    std::shared_ptr<WaterTextureSlot> m_texture;
    // Serialises splashes against buffer exchanges and the step's start and end.
    std::mutex m_mutex;
    bool m_stepRunning = false;
    Varn::Vector<Splash> m_pendingSplashes;
    std::condition_variable m_stepDone;
};
} // namespace Tarvik
