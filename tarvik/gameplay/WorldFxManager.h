#pragma once
// The world's effects that act on the world as a whole rather than through
// effect entities: entities dissolving away, time warps (slow motion with
// colour grading, handed to the scene's post-processing), shockwaves and
// the level's water.
#include "tarvik/gameplay/GameplayManager.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/GraphicsCmd.h"
#include "varn/math/Vector.h"

#include <cstdint>
#include <memory>

namespace Varn
{
class EntityBlueprint;
class EventManager;
class IOStream;
namespace Math
{
struct Transform;
} // namespace Math
} // namespace Varn

namespace Tarvik
{
class ShallowWaterResolver;
struct SimulationParams;
struct WaterStepHold;

// The post-processing values of one frame, for the render thread: the
// level's bloom parameters and the time warps' (desaturation, contrast,
// brightness - 1, 0), into the GPU shared parameter sets
// "bloom_shared_params" ("cBloomParams") and "post_shared_params"
// ("cPostParams").
class PostProcessUpdateCmd : public Varn::GraphicsCmd
{
public:
    PostProcessUpdateCmd(const Varn::Math::Vector4<float>& bloom, const Varn::Math::Vector4<float>& post)
        : m_bloom(bloom), m_post(post)
    {
    }
    void Execute(Varn::GraphicsScene& scene) override;

    Varn::Math::Vector4<float> m_bloom;
    Varn::Math::Vector4<float> m_post;
};

// An instant shockwave, also the record of event channel 105.
struct InstantShockwave
{
    Varn::Math::Vector3<float> position;
    uint32_t power = 0;
    float radius = 0.0f;
};
static_assert(sizeof(InstantShockwave) == 20, "channel 105 holds 20-byte records");

// The record of event channel 106: a travelling shockwave as the
// ammunition writes it (not yet grown, its hit list empty).
struct TravellingShockwaveRecord
{
    Varn::Math::Vector3<float> position;
    uint32_t power = 0;
    float radius = 0.0f;
    float speed = 0.0f;
    float currentRadius = 0.0f;
    float previousRadius = 0.0f;
    uint8_t unlimited = 0;
    uint8_t padding[3] = {};
};

// A ring that grows at its speed up to its radius and acts on what it passes
// over, each entity once.
struct TravellingShockwave
{
    Varn::Math::Vector3<float> position;
    uint32_t power = 0;
    float radius = 0.0f;
    float speed = 0.0f;
    float currentRadius = 0.0f;
    float previousRadius = 0.0f;
    bool unlimited = false;
    Varn::Vector<uint32_t> hits;
};

// Dissolving and damage highlights, shockwaves, time warps and the water.
class WorldFxManager : public GameplayManager
{
public:
    explicit WorldFxManager(World* world);
    ~WorldFxManager() override;
    // The level's ".water" file from the maps folder of that data version;
    // a level without water has none. A file that is read and makes a grid
    // starts the water simulation (ApplyWater). Answers whether it did.
    bool LoadWater(const Varn::UtfString& mapName, const Varn::UtfString& version);
    const Varn::UtfString& GetWaterFile() const noexcept { return m_waterFile; }
    // Every Water behaviour's volume goes into the water volumes; with
    // unlit set they show the plain water mesh (no simulated surface).
    void RegisterWaterVolumes(bool unlit);
    static constexpr const char* UNLIT_WATER_MESH = "meshes/volumes/water_blue_deep.mesh";
    static constexpr const char* UNLIT_WATER_MATERIAL = "base/unlit_water";
    // Reads ".water" bytes into the parameters (the configuration's grid
    // resolution, level and amplitude, the physics scene's gravity); false,
    // logged, when they do not read.
    static bool ReadWaterFile(Varn::IOStream& stream, SimulationParams& params,
                              const Varn::UtfString& source);
    // Initialises the solver with the parameters and queues the render
    // setup; a refused grid leaves the simulation off.
    bool ApplyWater(const SimulationParams& params);
    // Each frame: waits for the last step, uploads the field while the water
    // area is in an active camera's view, and starts the next step.
    void UpdateWater(float dt);
    // Waits for a running step (before the solver is read).
    void WaitForWater();
    bool IsWaterOn() const noexcept;
    // Null until a ".water" file was applied.
    ShallowWaterResolver* GetWaterSolver() const noexcept { return m_water.get(); }
    // ---- Objects on the water ----
    // An object in the water: its lift, its damping there, whether it rides
    // the waves (a kinematic "floating_object").
    struct FloatingObject
    {
        uint32_t entity = 0;
        float buoyancy = -1.0f;
        float waterHeight = 0.0f;
        float linearDamping = 0.0f;
        float angularDamping = 0.0f;
        bool floating = false;
        float timer = 0.0f;
        float period = 1.0f;
    };
    enum SplashClassIndex : int32_t
    {
        SPLASH_SMALL = 0,
        SPLASH_MEDIUM = 1,
        SPLASH_BIG = 2,
    };
    struct SplashClass
    {
        Varn::IdString effect;
        float radius = 0.0f;
        float power = 0.0f;
        Varn::Vector<uint32_t> groups;
    };
    // A physics object touched the water at the contact point (its z the
    // water surface): it floats from now on and splashes, once per touch.
    void EnterWater(uint32_t entity, const Varn::Math::Vector3<float>& contact);
    void OnWaterContact(uint32_t entity, const Varn::Math::Vector3<float>& surfacePoint)
    {
        EnterWater(entity, surfacePoint);
    }
    // The object rose out of the water: its damping is back and it splashes.
    void LeaveWater(uint32_t entity, const Varn::Math::Vector3<float>& position);
    // A splash of the class where a water volume lies near the point: its
    // effect (when spawn is set) and a disturbance of the simulation.
    void Splash(const Varn::Math::Vector3<float>& position, int32_t splashClass, bool spawn);
    // The same with the radius and the small class's effect and power.
    void WaterContact(const Varn::Math::Vector3<float>& position, float radius, bool spawn);
    // A water volume of the level (its world box) for the splash tests.
    // Levels have a handful of volumes: they are kept in a list.
    void AddWaterVolume(uint32_t entity, const Varn::Math::Aabb<float>& box);
    bool IsFloating(uint32_t entity) const { return m_floatingObjects.count(entity) != 0; }
    const FloatingObject* FindFloatingObject(uint32_t entity) const;
    size_t GetFloatingCount() const noexcept { return m_floatingObjects.size(); }
    const SplashClass& GetSplashClass(int32_t index) const { return m_splashClasses[index]; }
    // The simulation runs when switched on ("g_water_simulation") and a
    // ".water" file set it up.
    bool IsSimulationEnabled() const noexcept { return m_simulationEnabled; }
    // Moves the transform a step (inertia x 0.16 of the way) towards the
    // water surface sampled under its box: the box's half extents, its
    // wave offset, the heights at its back, front, left and right.
    static void FloatTransform(const Varn::Math::Vector3<float>& halfExtents, float inertia, float waveOffset,
                               const float (&heights)[4], Varn::Math::Transform& transform);
    void UpdateFloatingObjects(float dt);

    // ---- Dissolves ----
    // Unless the entity dissolves already: its mesh renderables go to the
    // render-queue group 125 (queue) or 120 (unless a damage highlight or
    // group 129 holds them) and get "cDissolveSize" 0.25 and
    // "cDissolveColor" the colour; from the next step on "cDissolveAmount"
    // is elapsed / duration, and past the duration the entity is destroyed.
    void StartDissolve(uint32_t entity, float duration, bool queue, const Varn::Math::Vector4<float>& colour);
    bool IsDissolving(uint32_t entity) const;
    // The same without the queue flag (the render queue group 120).
    void StartDamageHighlight(uint32_t entity, float duration, const Varn::Math::Vector4<float>& colour)
    {
        StartDissolve(entity, duration, false, colour);
    }
    bool HasDamageHighlight(uint32_t entity) const { return IsDissolving(entity); }
    void UpdateDissolves(float dt);
    void UpdateDamageHighlights(float dt) { UpdateDissolves(dt); }

    // ---- Time warps: records by entity, blended every step into the
    // world's time factor and the scene's colour parameters ----
    // What the running warps add up to; neutral without any.
    struct TimeWarpBlend
    {
        float desaturation = 0.0f;
        float brightness = 1.0f;
        float contrast = 1.0f;
        float bloomScale = 1.0f;
        float timeFactor = 1.0f;
    };
    // The world never runs slower than this: a warp of time factor 0 would
    // stop the clocks that end it.
    static constexpr float MIN_TIME_FACTOR = 0.01f;
    // Stores the record under the entity (replacing one stored before).
    void AddTimeWarp(uint32_t entity, const TimeWarpComp& record);
    void SetTimeWarp(uint32_t entity, const TimeWarpComp& record) { AddTimeWarp(entity, record); }
    // The blueprint's TimeWarpComp (its own or an ancestor's), unless more
    // than one player plays and the warp is disabled in co-op.
    void AddBlueprintTimeWarp(uint32_t entity, const Varn::EntityBlueprint& blueprint);
    // Null when the entity has no record.
    TimeWarpComp* FindTimeWarp(uint32_t entity);
    void RemoveTimeWarp(uint32_t entity);
    size_t GetTimeWarpCount() const noexcept { return m_timeWarps.size(); }
    // Every record's timer runs on by dt in unscaled seconds; a record acts
    // once its delay has passed, weighted by its fade-in and, in the last
    // fade_out_time seconds of its duration, its fade-out. The acting
    // records are blended (desaturation and bloom scale by their largest,
    // desaturation within [0, 1], bloom within [0, 10]; brightness and
    // contrast, each clamped to [0, 2], by their summed deviations from 1;
    // the time factor by the smallest 1 - w + w * time_factor, within
    // [MIN_TIME_FACTOR, 1]). Records past their duration go, and their
    // entity with them unless the life-time manager keeps it. The scene's
    // post-processing gets the blend (PostProcessUpdateCmd) and the world
    // the time factor.
    void UpdateTimeWarps(float dt);
    const TimeWarpBlend& GetTimeWarpBlend() const noexcept { return m_timeWarpBlend; }

    // The event channels of the instant and the travelling shock waves.
    static constexpr uint32_t SHOCKWAVE_INSTANT_CHANNEL = 105;
    static constexpr uint32_t SHOCKWAVE_TRAVELLING_CHANNEL = 106;

    // ---- Shockwave pushes, thinned out per cell of a grid of
    // "shockwave_limit_radius" and dropped out of every camera's view ----
    // The blueprint's ShockWaveComp starts a wave at the entity's node.
    void AddBlueprintShockwave(uint32_t entity, const Varn::EntityBlueprint& blueprint);
    // Queued for the next PreUpdate unless its cell had one in this 0.1 s period.
    void AddInstantShockwave(const InstantShockwave& wave);
    // Kept unless a limited wave's cell holds one at most "shockwave_limit_time" old.
    void AddTravellingShockwave(const TravellingShockwave& wave);
    // Steps the travelling waves, applies the instant ones, runs the period clock.
    void PreUpdate(float dt);
    // The key of a position's cell; equal cells give equal keys.
    uint32_t GetShockwaveCell(const Varn::Math::Vector3<float>& position) const;
    static float RoundAt(float value);
    size_t GetInstantQueueSize() const noexcept { return m_instantQueue.size(); }
    size_t GetTravellingCount() const;

    void RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                               int32_t typeIndex) override;
    // Pass 0: destroyed entities lose their warps and their water contact;
    // the shock-wave channels are emptied.
    void Events(uint32_t pass) override;
    void ProcessEvents(Varn::EventManager& events);
    // Pass 1: time warps, then dissolves.
    void Update(float dt, float realDt, uint32_t pass) override;

private:
    bool IsShockwaveCellVisible(const Varn::Math::Vector3<float>& position, float radius) const;
    void ApplyInstantShockwave(const InstantShockwave& wave);
    // Whether the wave has passed its final radius.
    bool StepTravellingShockwave(TravellingShockwave& wave, float dt);
    void PushShockwaveObject(uint32_t entity, const Varn::Math::Vector3<float>& from, float power,
                             float radius, bool byBounds);
    void ShockwaveWaterContact(const Varn::Math::Vector3<float>& position, bool spawn);

    Varn::UnorderedMap<uint32_t, Varn::Vector<TravellingShockwave>> m_travellingWaves;
    float m_shockwaveLimitRadius = 25.0f;
    float m_shockwaveLimitTime = 0.5f;
    bool m_shockwaveDebug = false;
    Varn::Vector<InstantShockwave> m_instantQueue;
    Varn::Vector<uint32_t> m_recentCells;
    float m_periodClock = 0.0f;
    float m_periodLength = 0.0f;
    Varn::Vector<Varn::Entity> m_queryResult;

    Varn::UtfString m_waterFile;
    std::unique_ptr<ShallowWaterResolver> m_water;
    std::unique_ptr<WaterStepHold> m_waterStep;
    struct DissolveEntry
    {
        float duration;
        float elapsed;
    };
    Varn::Map<uint32_t, DissolveEntry> m_dissolving;
    Varn::Map<uint32_t, FloatingObject> m_floatingObjects;
    float m_normalLinearDamping = 0.0f;
    float m_normalAngularDamping = 0.0f;
    float m_waterVelocityDamping = 30.0f;
    float m_floatInertia = 0.3f;
    float m_floatHeightChange = 0.5f;
    float m_floatHeightChangeSpeed = 1.0f;
    bool m_lava = false;
    float m_shockwaveWaterPower = 0.001f;
    float m_shockwaveWaterRadius = 4.0f;
    float m_waterDrag = 50000.0f;
    bool m_simulationEnabled = true;
    uint64_t m_simulationCallback = 0;
    Varn::Vector<std::pair<uint32_t, Varn::Math::Aabb<float>>> m_waterVolumeList;
    SplashClass m_splashClasses[3];
    Varn::Map<uint32_t, TimeWarpComp> m_timeWarps;
    TimeWarpBlend m_timeWarpBlend;
};
} // namespace Tarvik
