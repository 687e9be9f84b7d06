#pragma once
// One cycle of the survival mode: a countdown during which the player
// prepares, then the attack, during which the block draws wave groups within
// its cost budget, a few at a time. When it has no children it makes its own
// successor at its entry, so the cycle repeats; every fifth cycle a save
// point goes between it and the next one.
#include "tarvik/gameplay/mission/flow/MissionChunk.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"

#include "varn/RefCounter.h"

#include <cstdint>

namespace Varn
{
class AudioSource;
}

namespace Tarvik
{
class NextWaveMsg;
class SaveBlock;
class World;

class IntermissionSurvival : public LuaChunk
{
public:
    VARN_SELF_AWARE_TYPE("IntermissionSurvival")

    // The countdown's length when it waits for the player (2 to the 32nd).
    static constexpr float ENDLESS = 4294967296.0f;
    static constexpr const char* TIMER_SOUND = "gui/survival_timer";
    static constexpr const char* WAIT_SCRIPT = "lua/observers/logic/logic_wait.lua";
    static constexpr const char* WAIT_ON_WAVES_SCRIPT = "lua/observers/logic/logic_wait_on_waves.lua";
    // The achievements that follow the survival intermission index.
    static constexpr int32_t SURVIVAL_ACHIEVEMENTS[3] = {38, 39, 40};
    // The most groups that may run at once, and the most one entry draws: a
    // group without an end never counts as running, so the count alone
    // would not stop the entry's draws.
    static constexpr int32_t MAX_ACTIVE_GROUPS = 64;

    IntermissionSurvival();
    // Every value with timers of its own and its own hold on the timer
    // sound; no script object, handlers or registration.
    IntermissionSurvival(const IntermissionSurvival& other);
    // Stops the timer sound when it plays.
    ~IntermissionSurvival() override;
    MissionChunk* CopyForSave() const override;

    // Once, when the flow starts (or when the block is made at run time).
    // A "max_active_groups" below 1 (the block would never draw, so never
    // finish) or above MAX_ACTIVE_GROUPS is logged and taken to the nearest.
    void Setup(World* world);

    void Enter() override;
    void Execute(float dt) override;
    void Exit() override;

    // Until the start delay is over the player cannot skip.
    void TickStartDelay(float dt);
    // A wait-on-waves observer and a save block below the block of the id
    // (block -> observer -> save block); the save block.
    SaveBlock* CreateWaitAndSaveBlocks(const Varn::UtfString& blockId);
    // A save point into the chain the flow file gives below this block
    // (below its logic_wait observer), or the failure logged.
    void InjectSave();

    // ---- Read by tests and the HUD ----
    const FlowTimer& GetTimer() const noexcept { return m_timer; }
    const FlowTimer& GetEndTimer() const noexcept { return m_endTimer; }
    int32_t GetBudgetLeft() const noexcept { return m_budgetLeft; }
    bool IsStarted() const noexcept { return m_started; }
    bool IsEnded() const noexcept { return m_ended; }
    bool IsSkipAllowed() const noexcept { return m_skipAllowed; }
    bool HasStartDelay() const noexcept { return m_hasStartDelay; }
    float GetDrawClock() const noexcept { return m_drawClock; }
    bool IsTimerSoundPlaying() const noexcept { return m_timerSound.get() != nullptr; }
    World* GetWorld() const noexcept { return m_world; }

    // The file's keys.
    float m_delay = 1.0f;
    float m_storeDelay = 0.0f;
    int32_t m_costBudget = 100;
    int32_t m_costMin = 5;
    int32_t m_costMax = 10;
    int32_t m_maxActiveGroups = 1;
    int32_t m_orginalIntermissionNumber = 0;
    float m_moneyFromUnitsMod = 1.0f;
    float m_towerDamageHandicapMod = 1.0f;
    float m_unitSpeedHandicapMod = 1.0f;
    Varn::Vector<RewardUpgradeData> m_rewardUpgrades;
    bool m_wasSaveBefore = false;
    bool m_dynamicCreation = false;

private:
    void OnNextWave(const NextWaveMsg& message);
    void RegisterNextWaveHandler();
    // The first draws of the entry, which wait for the countdown's end.
    void DrawAtEntry();
    // One draw attempt after the countdown.
    void DrawOnce();
    // The last attackers give up once no group can come any more.
    void EscapeAttackers(const char* which);
    void EndIntermissionTime();
    void ShowCountdown();
    void StopTimerSound();
    // Links the parent block to the child block.
    static void Link(MissionChunk& parent, MissionChunk& child);
    // A new wait-on-waves observer below the block.
    MissionChunk* MakeWaitObserver(MissionChunk& below);
    SaveBlock* MakeSaveBlock(MissionChunk& below);

    FlowTimer m_timer;
    FlowTimer m_drawTimer;
    FlowTimer m_startDelayTimer;
    FlowTimer m_goTimer;
    FlowTimer m_endTimer;
    World* m_world = nullptr;
    int32_t m_budgetLeft = 100;
    float m_drawInterval = 1.0f;
    float m_startDelay = 2.0f;
    float m_drawClock = 0.0f;
    bool m_hasStartDelay = false;
    bool m_ended = false;
    bool m_started = false;
    bool m_skipAllowed = true;
    bool m_nextWaveHandler = false;
    Varn::IntrusivePtr<Varn::AudioSource> m_timerSound;
};
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::IntermissionSurvival>();
template <>
void TypeRegistry::RegisterFields<Tarvik::RewardUpgradeData>();
} // namespace Varn
