#pragma once
// The wave of ground units: every group of an entry is made at the wave's
// spawn point, walks the path the planner plans for the entry (to the core,
// or to the entry's end point) and is followed until it is gone. The
// survival variant draws a free spawn point from its list instead and holds
// it while it spawns.
#include "tarvik/gameplay/mission/flow/BaseWave.h"
#include "tarvik/gameplay/mission/flow/SurvivalWave.h"

#include <string>

namespace Tarvik
{
class CoreIdMsg;
class InjectUnitToWaveMsg;
class SetGroundWaveParametersMsg;
class UpdatePathMsg;

class WaveGround : public BaseWave
{
public:
    VARN_SELF_AWARE_TYPE("WaveGround")

    // The blueprint of the trigger put down at an entry's end point.
    static constexpr const char* END_POINT_BLUEPRINT = "logic/volume_trigger_endpoint";
    // The speed a wave's units get before the slowest blueprint lowers it.
    static constexpr float DEFAULT_UNIT_SPEED_FACTOR = 100.0f;
    // path_follow, unit_slow_down and look_for_spot.
    static constexpr uint32_t SPAWN_MOVE_TYPES = 0x1104;
    // The team of end-point triggers.
    static constexpr uint32_t NEUTRAL_TEAM = 1;

    WaveGround();
    // A wave made at run time for injected units.
    explicit WaveGround(const Varn::UtfString& selfId);
    WaveGround(const WaveGround& other);
    MissionChunk* CopyForSave() const override;

    void InitWave(World* world) override;
    void Enter() override;
    void Execute(float dt) override;
    void Exit() override;
    void CreateEndPoints() override;
    void DestroyEndPoints() override;
    void RemovePaths() override;
    void OnLastEntryHandedOver() override;

    // The mission's answer to the wave's request for the core: the paths of
    // the entries are made, shown as the wave says, and the wave's pace set.
    void OnCoreIdMsg(const CoreIdMsg& message);
    // A unit (and its formation mates) joins the running wave, or is removed
    // when the wave has finished.
    void OnInjectUnitToWaveMsg(const InjectUnitToWaveMsg& message);
    // The wave's paths are asked for again.
    void OnUpdatePathMsg(const UpdatePathMsg& message);
    void OnSetGroundWaveParametersMsg(const SetGroundWaveParametersMsg& message);

    float GetUnitSpeedFactor() const noexcept { return m_unitSpeedFactor; }

private:
    // Only at a spawn point that is there (EnsureSpawnPoint); whether it spawned.
    bool SpawnGroup(Enemy& enemy);
    // The spawn point's node is gone: the name is resolved again, and when
    // that fails the entry's spawns are counted as gone. Whether it spawns.
    bool EnsureSpawnPoint(Enemy& enemy);

    float m_unitSpeedFactor = DEFAULT_UNIT_SPEED_FACTOR;
};

class WaveGroundSurvival : public SurvivalWave<WaveGround, WaveGroundSurvival>
{
public:
    VARN_SELF_AWARE_TYPE("WaveGroundSurvival")

    // The variant's order: the retry timer before the kind's set-up, the
    // entry line before the draw, a line when the point is given back and
    // one of its own after the kind's exit.
    static constexpr bool SURVIVAL_TIMER_FIRST = true;
    static constexpr bool SURVIVAL_LOG_BEFORE_RESERVE = true;
    static constexpr bool SURVIVAL_LOG_RELEASE = true;
    static constexpr bool SURVIVAL_LOG_EXIT = true;

    WaveGroundSurvival();
    WaveGroundSurvival(const WaveGroundSurvival& other) = default;
    // This unit's name in the reports.
    static const char* LogSource();

    // The reserved spawn point's entity; a name no entity carries is reported.
    void TakeReservedSpawnPoint();
};

// The wave kinds' records, with their keys (static initialisation).
void RegisterWaveTypes();
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::WaveGround>();
template <>
void TypeRegistry::RegisterFields<Tarvik::WaveGroundSurvival>();
} // namespace Varn
