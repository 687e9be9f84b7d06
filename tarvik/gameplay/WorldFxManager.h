#pragma once
// The world's effects that act on the world as a whole rather than through
// effect entities: entities dissolving away, time warps (slow motion with
// colour grading, handed to the scene's post-processing), shockwaves and
// the level's water.
#include "tarvik/gameplay/GameplayManagers.h"
#include "varn/graphics/GraphicsCmd.h"
#include "varn/math/Vector.h"

#include <cstdint>
#include <memory>

namespace Varn
{
class EntityBlueprint;
class EventManager;
class IOStream;
} // namespace Varn

namespace Tarvik
{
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
    // An entity touched the water at the surface point: from then on it is
    // in that water, and it splashes there.
    void OnWaterContact(uint32_t entity, const Varn::Math::Vector3<float>& surfacePoint);
    // Where the entity last touched the water; null when it never did.
    const Varn::Math::Vector3<float>* FindWaterContact(uint32_t entity) const;

    // Whether the entity floats on the water (it touched the water).
    bool IsFloating(uint32_t entity) const { return FindWaterContact(entity) != nullptr; }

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

    void RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                               int32_t typeIndex) override;
    // Pass 0: destroyed entities lose their warps and their water contact;
    // the shock-wave channels are emptied.
    void Events(uint32_t pass) override;
    void ProcessEvents(Varn::EventManager& events);
    // Pass 1: time warps, then dissolves.
    void Update(float dt, float realDt, uint32_t pass) override;

private:
    Varn::UtfString m_waterFile;
    std::unique_ptr<ShallowWaterResolver> m_water;
    std::unique_ptr<WaterStepHold> m_waterStep;
    struct DissolveEntry
    {
        float duration;
        float elapsed;
    };
    Varn::Map<uint32_t, DissolveEntry> m_dissolving;
    Varn::Map<uint32_t, Varn::Math::Vector3<float>> m_waterContacts;
    Varn::Map<uint32_t, TimeWarpComp> m_timeWarps;
    TimeWarpBlend m_timeWarpBlend;
};
} // namespace Tarvik
