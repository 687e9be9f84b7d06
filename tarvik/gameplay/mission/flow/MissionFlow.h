#pragma once
// The mission flow: the graph of blocks that drives a mission. Once per tick
// the blocks that finished leave and let their children become candidates,
// candidates whose parents allow it enter, and the running blocks execute.
// The mission is won when the flow's end block leaves.
//
// The flow is a routing node; its blocks are registered with the flow's
// router. Everything here runs on the local server's thread.
#include "tarvik/gameplay/mission/flow/MissionChunk.h"

#include "varn/UtfString.h"
#include "varn/cms/Node.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace Tarvik
{
class ChangeDisplayWavePathMsg;
class FormationData;
class InjectNewWaveMsg;
class GameLogicKeeper;
class IntermissionSurvival;
class MissionStart;
class WaveGroupStart;
class World;

// A reward upgrade a survival cycle offers in its shop.
class RewardUpgradeData
{
public:
    VARN_TYPE_NAME("RewardUpgradeData")

    Varn::UtfString m_rewardUpgrade;
    int32_t m_percentageStrength = 0;
};

class MissionFlow : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("MissionFlow")

    // Ids compared byte by byte as unsigned values; a prefix sorts first.
    using ActiveChunks = Varn::Map<Varn::UtfString, MissionChunk*>;

    // The reward states of a mission: reward name to whether it is active.
    using RewardStates = Varn::Map<Varn::UtfString, bool>;

    MissionFlow();
    // The snapshot a save writes: the file's counters, the base name, the
    // survival flag and the world; a copy of every block (MakeCopy) and of
    // every injected group, and the active set mapped onto the copies. Never
    // started or registered; it owns all its blocks.
    MissionFlow(const MissionFlow& other);
    MissionFlow& operator=(const MissionFlow&) = delete;
    // Deletes the blocks of the main list.
    ~MissionFlow() override;

    // Once, after the flow was read and registered with its router: chooses
    // the start block, sets every block up and checks the start.
    void Start(World* world);
    void Update(float dt);

    // A new block of the block's kind holding its values as plain data; null,
    // logged, for a kind that cannot be copied.
    static MissionChunk* MakeCopy(const MissionChunk& block);
    // Once, on a copy before it is written: replaces every start block by one
    // new start "MissionStart_SavePoint<n>" whose children are the save block
    // or intermission the mission resumes at and the important running
    // observers. In a survival flow the reward states given (the mission's)
    // that are active are kept for the load; without them none are.
    void PrepareForSave(const RewardStates* rewardStates = nullptr);

    // The block with the id, from the main list (in file order) and then the
    // blocks made at run time; null when none.
    MissionChunk* FindChunk(const Varn::UtfString& selfId) const;
    // Whoever changes the lists other than through the flow's own calls, or
    // the id of a block in them, says so before the next lookup: a block of
    // the lists renamed from the old id, or any change at all (the lookup
    // then walks the lists once).
    void ChunkRenamed(const Varn::UtfString& oldId, MissionChunk& chunk) const;
    void MarkChunksChanged() const noexcept;
    // The block at the index of the main list; null past its end.
    MissionChunk* GetChunk(size_t index) const;
    bool IsChunkRunning(const Varn::UtfString& selfId) const;
    // The first start block of that id in file order (any start block for an
    // empty id) and its index; null and 0 when none.
    std::pair<MissionStart*, size_t> FindStartChunk(const Varn::UtfString& name) const;
    // "Active mission chunks:" and the id of every running block, while logs are on.
    void PrintActiveChunks() const;
    // Whether the level needs the graph's jump links: a survival
    // intermission, or a wave whose enemies jump, reachable from the first
    // running block.
    bool HasJumpingUnits() const;
    // The units alive in the running ground, air and survival waves.
    uint32_t CountLiveEnemyUnits() const;
    // The unit leaves the running ground, air, air-transport or ground- and
    // air-survival wave its movement names, without being destroyed (it
    // turned into a wreck, the path planner gave it up). Nothing for an
    // entity without movement.
    void RemoveUnitFromWave(Varn::Entity unit);
    // Gives each intermission met along the flow from its first start its
    // number and the count of real intermissions, unless the file did.
    void NumberIntermissions();

    // The running wave groups and whether each may be skipped.
    void AddSkippableWaveGroup(const Varn::UtfString& groupId, bool skippable);
    void RemoveSkippableWaveGroup(const Varn::UtfString& groupId);
    bool AllActiveWaveGroupsSkippable() const;
    // The spawn points the survival waves hold, in reservation order.
    void ReserveSpawnPointName(const Varn::UtfString& name);
    void ReleaseSpawnPointName(const Varn::UtfString& name);
    const Varn::Vector<Varn::UtfString>& GetReservedSpawnPoints() const noexcept
    {
        return m_reservedSpawnPoints;
    }

    // ---- Survival groups ----
    // Once per flow: every group start of the main list becomes a template
    // of the pool, and the ghost paths of the survival spawn points are made.
    void PrepareSurvival();
    // Draws one template at random among those the budget affords, the
    // intermission number allows, the clock has reached and whose cooldown is
    // over, and copies its stretch into the running flow. heldBack tells
    // whether a template passed all but its cooldown.
    bool InjectSurvivalGroup(int32_t budget, int32_t intermissionNumber, float clock, int32_t& cost,
                             WaveGroupStart*& group, bool& heldBack);
    // The test of the draw without drawing.
    bool AnySurvivalGroupEligible(int32_t budget, int32_t intermissionNumber, float clock, bool& heldBack) const;
    // The template's stretch, breadth first, as new blocks under ids with
    // "_GENERATION_<n>" appended; the copy of the start, or null.
    WaveGroupStart* CreateSurvivalChunks(const Varn::UtfString& templateId);
    void ResetGroupCooldownClocks();
    void RestartGroupCooldowns();
    void AdvanceGroupCooldowns(float dt);
    // A group end entered.
    void OnSurvivalGroupEnded() noexcept { --m_activeSurvivalGroups; }
    const Varn::Vector<WaveGroupStart*>& GetSurvivalGroupPool() const noexcept { return m_survivalGroupPool; }

    // ---- Survival intermission chain ----
    // A copy of the survival intermission of the id, set up and appended to
    // the main list under the id with "_INTERMISSION_DYNAMIC_<n>" appended;
    // null, logged, when the id names no survival intermission.
    IntermissionSurvival* CreateSurvivalIntermission(const Varn::UtfString& sourceId);
    // A block made at run time joins the flow: registered, linked, set up as
    // at start and appended to the main list.
    void AdoptChunk(MissionChunk* chunk);
    // The survival intermissions reachable from the block, itself included,
    // each once.
    Varn::Vector<MissionChunk*> CollectSurvivalIntermissions(const MissionChunk& from) const;
    // The process-wide index from the chosen start (or the saved one).
    void RestoreSurvivalProgress(const MissionStart& start);
    // The block's set-up of the flow's start, by its kind.
    void InitChunk(MissionChunk& chunk);

    // Takes the block, which must come from the default allocator core, as
    // the last of the main list.
    void AddChunk(MissionChunk* chunk);
    const Varn::Vector<MissionChunk*>& GetChunks() const noexcept { return m_chunks; }
    const ActiveChunks& GetActiveChunks() const noexcept { return m_activeChunks; }
    const Varn::UtfString& GetBaseName() const noexcept { return m_baseName; }
    World* GetWorld() const noexcept { return m_world; }
    bool IsStopped() const noexcept { return m_stopped; }
    FormationData* GetFormations() const noexcept { return m_formations; }
    bool IsSkipMode() const noexcept { return m_skipMode; }
    void SetSkipMode(bool skip) noexcept { m_skipMode = skip; }
    GameLogicKeeper* GetRulesKeeper() const noexcept { return m_rulesKeeper; }
    bool IsSurvival() const noexcept { return m_survival == 1; }
    void SetSurvival(bool survival) noexcept { m_survival = survival ? 1 : 0; }

    // How many survival intermissions have entered, for the whole process.
    static int32_t s_survivalIntermissionIndex;

    // Whether the flow stands in a survival intermission (between the waves
    // of a survival mission, while its shop may be open).
    bool m_survivalIntermissionRunning = false;

    // The file's keys.
    Varn::Vector<MissionChunk*> m_chunks;
    int32_t m_dynamicWaveCounter = 0;
    int32_t m_saveCounter = 0;
    int32_t m_dynamicSurvivalIntermissionWaveCounter = 1;
    float m_moneyFromUnitsMod = 1.0f;
    float m_currentDamageHandicap = 1.0f;
    float m_damageHandicapStep = 0.0f;
    float m_currentUnitMoveHandicap = 1.0f;
    float m_unitMoveHandicapStep = 0.0f;
    int32_t m_currentSurvivalIntermission = 0;
    Varn::Vector<Varn::UtfString> m_unlockedSurvivalRewards;
    bool m_shouldStopTimer = true;

    // The reward upgrades of the survival intermission that entered last.
    Varn::Vector<RewardUpgradeData> m_rewardUpgrades;
    // Drawn groups whose end has not entered yet.
    int32_t m_activeSurvivalGroups = 0;

private:
    // Phase 1: finished blocks leave, done ones let their children in.
    void ExitAndActivate();
    // Phase 2: candidates whose parents allow it enter.
    void EnterReady();
    // Phase 3.
    void ExecuteRunning(float dt);
    void ActivateChildren(const MissionChunk& chunk);
    // Takes a finished block whose id is "DYNAMIC_PATH#..." out of the graph.
    void CutOut(const MissionChunk& chunk);
    bool IsReady(const MissionChunk& chunk) const;
    bool IsOnCycle(const MissionChunk& chunk) const;
    // The templates that pass the draw's test, each once, in pool order.
    Varn::Vector<Varn::UtfString> CollectSurvivalCandidates(int32_t budget, int32_t intermissionNumber, float clock,
                                                            bool& heldBack) const;
    // A ghost path from every survival spawn point to the core.
    void MakeGhostPaths();
    void CheckStartPoint(MissionStart* start);
    // The intermissions met along the flow from the block, in order, and the
    // count of the real ones.
    void CollectIntermissions(const MissionChunk& from, Varn::Vector<Varn::UtfString>& found,
                              int32_t& realCount) const;
    void OnChangeDisplayWavePath(const ChangeDisplayWavePathMsg& message);
    // The planner gave up on a unit: a dynamic ground wave in the place of
    // the unit's wave takes it on a new path from where it stands. A source
    // wave that is not found, or a unit without node or movement, makes
    // nothing.
    void InjectNewWave(const InjectNewWaveMsg& message);

    ActiveChunks m_activeChunks;
    World* m_world = nullptr;
    Varn::UtfString m_baseName;
    // Executed after the running blocks on every tick; one of the blocks.
    GameLogicKeeper* m_rulesKeeper = nullptr;
    // 1 once a survival intermission has been set up.
    int32_t m_survival = 0;
    // Not owned: the mission logic keeps it.
    FormationData* m_formations = nullptr;
    bool m_skipMode = false;
    bool m_stopped = false;
    // Blocks made while the mission runs; searched after the main list.
    Varn::Vector<Varn::Vector<MissionChunk*>> m_injectedGroups;
    // The blocks of both lists by id, each id to its first block in search
    // order; made again at the first lookup after the lists changed.
    struct ChunkIndex;
    const ChunkIndex& UpToDateChunkIndex() const;
    // Whether the index saw the lists as they are.
    bool ChunkIndexCurrent() const noexcept;
    // The last block of the main list, or the last group, was just appended.
    void IndexAppendedChunk() const;
    void IndexAppendedGroup() const;
    mutable std::unique_ptr<ChunkIndex> m_chunkIndex;
    Varn::Map<Varn::UtfString, bool> m_skippableWaveGroups;
    Varn::Vector<Varn::UtfString> m_reservedSpawnPoints;
    bool m_survivalPrepared = false;
    // Templates of the main list, which owns them.
    Varn::Vector<WaveGroupStart*> m_survivalGroupPool;
    // The cycle rule of the auto-balancing test level; read at start.
    bool m_cyclesRevisit = false;
};
} // namespace Tarvik

namespace Varn
{
// The flow file's root record: "MissionChunks" and the survival counters.
template <>
void TypeRegistry::RegisterFields<Tarvik::MissionFlow>();
} // namespace Varn
