#pragma once
// Wave groups: a stretch of the flow that opens at a WaveGroupStart and
// closes at its WaveGroupEnd. The survival mode draws whole groups into the
// running flow by their cost; a group may be marked skippable.
#include "tarvik/gameplay/mission/flow/MissionChunk.h"

#include <cstdint>
#include <limits>

namespace Tarvik
{
class World;

class WaveGroupStart : public MissionChunk
{
public:
    VARN_SELF_AWARE_TYPE("WaveGroupStart")

    // The longest "cooldown": one past it would hold the group back for the
    // rest of the game, and its intermission with it.
    static constexpr float MAX_COOLDOWN = 3600.0f;

    WaveGroupStart() { m_type = WAVE_GROUP_START; }
    // Every value, "cooldown" and the cooldown clock included: a snapshot or
    // a drawn copy keeps the group's pace.
    WaveGroupStart(const WaveGroupStart& other) = default;
    MissionChunk* CopyForSave() const override;

    // Once, when the flow starts: the world; the cooldown is ready at once.
    // The file's values that would stall the draw are logged and mended: a
    // "cost" below 1 (the budget would never run out) becomes 1, a
    // "cooldown" that is negative or no number 0, one past MAX_COOLDOWN
    // MAX_COOLDOWN.
    void Setup(World* world);

    void Enter() override;
    // Holds the group's waves back while a survival intermission's time runs.
    void Execute(float dt) override;
    void Exit() override;

    // ---- Cooldown (read on the pool's templates only) ----
    bool IsCooledDown() const noexcept { return m_cooldownTimer.HasRunOut(); }
    void RestartCooldown() noexcept { m_cooldownTimer = FlowTimer{0.0f, m_cooldown}; }
    void ResetCooldownClock() noexcept { m_cooldownTimer.elapsed = 0.0f; }
    void AdvanceCooldown(float dt) noexcept { m_cooldownTimer.elapsed += dt; }
    const FlowTimer& GetCooldownTimer() const noexcept { return m_cooldownTimer; }

    // The ids of the waves of the group, breadth first from the start up to
    // its end (the list its survival waves draw their spawn points in).
    const Varn::Vector<Varn::UtfString>& GetWaveIds();
    // Each survival wave of the group that plays takes a spawn point of the
    // pool (distinct while the pool lasts) and asks for its paths again.
    void PrepareSurvivalWaves(Varn::Vector<Varn::UtfString>& pool);

    World* GetWorld() const noexcept { return m_world; }

    // The file's keys.
    int32_t m_cost = 10;
    int32_t m_allowedInMinIntermissionCount = 0;
    int32_t m_allowedInMaxIntermissionCount = std::numeric_limits<int32_t>::max();
    float m_drawDelay = 0.0f;
    float m_cooldown = 1.0f;
    bool m_isSkippable = false;

    // Put into the ids of the next drawn copy, then raised.
    int32_t m_generation = 1;

private:
    Varn::Vector<Varn::UtfString> m_waveIds;
    FlowTimer m_cooldownTimer;
    World* m_world = nullptr;
};

class WaveGroupEnd : public MissionChunk
{
public:
    VARN_SELF_AWARE_TYPE("WaveGroupEnd")

    static constexpr const char* NO_PARENT_WAVE_GROUP_NAME = "NO_PARENT_WAVE_GROUP_NAME";

    WaveGroupEnd() : m_groupStart(NO_PARENT_WAVE_GROUP_NAME) { m_type = WAVE_GROUP_END; }
    WaveGroupEnd(const WaveGroupEnd& other) = default;
    MissionChunk* CopyForSave() const override;

    // Finishes at once: one drawn group fewer runs and the group leaves the
    // register of running groups.
    void Enter() override;
    void Exit() override;

    // The id of the start whose group this block closes.
    Varn::UtfString m_groupStart;
};

// Pairs the start with the first end met breadth first along child links.
// A second end, or none, is a data error: logged; with none nothing is
// paired. Returns the paired end, or null.
WaveGroupEnd* FindWaveGroupEnd(MissionFlow& flow, WaveGroupStart& start);
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::WaveGroupStart>();
template <>
void TypeRegistry::RegisterFields<Tarvik::WaveGroupEnd>();
} // namespace Varn
