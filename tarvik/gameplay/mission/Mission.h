#pragma once
// The running mission: it loads a level into the world (a new game) or a
// saved mission, spawns the core and the spaceships, builds the mission's
// save package, offers the mission's console commands and advances the
// mission flow every step.
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "varn/UtfString.h"
#include "varn/base/MemoryStream.h"
#include "varn/cms/Node.h"
#include "varn/concurrent/FutureFwd.h"
#include "varn/concurrent/LockFreeRingBuffer.h"
#include "varn/container/Map.h"
#include "varn/math/Quaternion.h"
#include "varn/save/SaveInterface.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Varn
{
class ConsoleCommandHandle;
}

namespace Tarvik
{
class AchievementsContainer;
class StatisticsInfo;
class HealthInstance;
class MissionLogic;
class EntitySystem;
class InitialDataMsg;
class World;

// A console command waiting for the simulation thread: its kind and its
// first argument word.
struct MissionCmd
{
    // The two debug views share one ring; the other kinds have their own.
    static constexpr int32_t BLOCKER_VIEW = 0;
    static constexpr int32_t GRID_VIEW = 1;
    static constexpr int32_t WIN = 2;
    static constexpr int32_t LOSE = 3;
    static constexpr int32_t SHOW_ACTIVE_CHUNKS = 4;
    static constexpr int32_t KILL_ALL_UNITS = 5;

    int32_t kind = 0;
    Varn::UtfString argument;
};

// A router node, but owned by the logic stage alone (no reference is ever taken).
class Mission : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("Mission")

    // The game mode of a survival mission.
    static constexpr uint32_t GAME_MODE_SURVIVAL = 1;
    // The content version never searched above: a version is a small number,
    // and a huge one must not make the search walk billions of folder names.
    static constexpr long MAX_CONTENT_VERSION = 9999;
    // The navigation graph's cell size of a generated graph.
    static constexpr uint16_t GRAPH_CELL_SIZE = 4;
    // The HUD elements shown once a saved mission is back.
    static constexpr uint32_t SAVED_GAME_HUD_MASK = 8757;
    // The HUD elements shown once the spaceships are spawned.
    static constexpr uint32_t SPAWN_HUD_MASK = 8708;
    static const char* const CORE_BLUEPRINT;
    static const char* const DEBUG_CUBE_MESH;
    static const char* const CULLING_HIERARCHY_FILE;

    // Registers the seven console commands and the message handlers.
    Mission(World* world, EntitySystem* entitySystem);
    ~Mission() override;
    Mission(const Mission&) = delete;
    Mission& operator=(const Mission&) = delete;

    // ---- Map folders ----
    // "maps_K/" for the largest K from the version's number down to 1 whose
    // folder holds the map's ".game" file, else "maps/"; an empty version
    // stands for the application's content version.
    static Varn::UtfString FindMapDirectory(const Varn::UtfString& mapName, const Varn::UtfString& version);
    // directory + name + "/game/" + name.
    static Varn::UtfString GetGameDataPath(const Varn::UtfString& directory, const Varn::UtfString& name);
    // The game-data path of the map under the application's content version.
    static Varn::UtfString GetCurrentGameDataPath(const Varn::UtfString& mapName);
    // The last "/"-component of the game-data path: the map's name.
    Varn::UtfString GetMapBaseName() const;

    // ---- Save entries ----
    // Clears out; copies the entry and answers true, or false when there is
    // no such entry. An entry that is a complete zlib stream is inflated, any
    // other is read as it stands, whatever "compressed_saves" says now.
    static bool ReadSaveEntry(const Varn::StreamRegistry::StreamList& entries, const Varn::UtfString& name,
                              Varn::MemoryStream& out);
    // Writes the whole source into the entry (created when absent), deflated
    // when "compressed_saves" is on. False when it cannot be written whole.
    static bool WriteSaveEntry(Varn::StreamRegistry::StreamList& entries, const Varn::UtfString& name,
                               Varn::MemoryStream& source);

    // ---- Loading (once, on the local server's thread, before the first step) ----
    // A new game of the map. False, logged, when the map has no ".entities"
    // file or a level file does not read; the caller then goes back to the menu.
    virtual bool LoadNew(const Varn::UtfString& mapName);
    // The mission from a save package whose entries are named with the
    // prefix. The entries are taken for the load and given back at its end.
    // False, logged, when the package holds no readable mission.
    virtual bool LoadFromSave(const Varn::UtfString& prefix, Varn::StreamRegistry::StreamList& package);
    // The mission's save package, entries named with the prefix. What the
    // pool tasks write is taken on the calling (server) thread first, so the
    // simulation may go on meanwhile.
    boost::future<Varn::SavePackage> BuildSave(const Varn::UtfString& prefix);
    // Recomputes the out-of-camera-limits mark (0x800) of the graph's nodes.
    void UpdateCameraLimitNodes();

    virtual void Update(float dt);
    // Applies the queued console commands.
    void ProcessCommands();

    // ---- Debug views of the navigation graph ----
    void ShowGridView(const Varn::UtfString& argument);
    void HideGridView();
    void ShowBlockerView(const Varn::UtfString& argument);
    void HideBlockerView();
    const Varn::Vector<uint32_t>& GetGridViewEntities() const noexcept { return m_gridViewEntities; }
    const Varn::Vector<uint32_t>& GetBlockerViewEntities() const noexcept { return m_blockerViewEntities; }

    // The nodes within the core blueprint's culler reach of the core's place
    // are reserved: no tower is built there. Again after every tower
    // footprint release, which may clear some of them.
    void ReserveCoreArea();
    // The map's scoring parameters in the leading player's current campaign,
    // else the campaign's, else the defaults.
    const StatisticsInfo& FindScoringParameters() const;
    // The board of the mission's entry in the leading player's campaign;
    // "error" when the campaign has no such entry.
    Varn::UtfString GetLeaderboardName() const;
    // Scores of a million and more are left off the boards, and a story
    // mission must have been played for more than ten minutes; a user
    // campaign's scores always go.
    static bool IsScoreUploaded(int32_t score, float playedSeconds, bool userContent, bool survival);
    static constexpr int32_t SCORE_UPLOAD_LIMIT = 1000000;
    static constexpr float STORY_UPLOAD_MIN_SECONDS = 600.0f;

    // ---- Spawning ----
    void SpawnCore(const Varn::Math::Vector3<float>& position,
                   const Varn::Math::Quaternion<float>& orientation);
    // Every player's data names the mission's core.
    void SetPlayersCore();
    void SpawnSpaceships(const Varn::Math::Vector3<float>& position,
                         const Varn::Math::Quaternion<float>& orientation);
    // Deals the largest damage to every ground and air unit but towers and the core.
    void KillAllUnits();
    // Asks every router for a new gameplay state of this map.
    void Restart();

    // Reads the entities of a ".entities" stream into the world; once the
    // whole stream has read, the entity system's post-load pass finishes
    // them (post-process, blueprint, registration with the world), parents
    // first; without a system, one made for the world does. False, logged,
    // when the stream does not read or an entity names an unknown blueprint;
    // the entities read are then destroyed. keepIds keeps the stream's
    // entity ids (a save's entities refer to each other by id).
    static bool ReadLevelEntities(World& world, Varn::SeekableStream& stream, const Varn::UtfString& source,
                                  bool keepIds = false, EntitySystem* finisher = nullptr);
    // Where the generated navigation graphs are kept ("$XDG_CACHE_HOME/zentaph/",
    // "~/.cache/zentaph/" by default): the game data may be read-only.
    static std::string GetGraphCacheFolder();

    const Varn::UtfString& GetContentVersion() const noexcept { return m_contentVersion; }
    const Varn::UtfString& GetMapName() const noexcept { return m_mapName; }
    const Varn::UtfString& GetGameDataPath() const noexcept { return m_gameDataPath; }
    // Survival once the flow holds a survival intermission, else what was set.
    uint32_t GetGameMode() const noexcept { return m_flow->IsSurvival() ? GAME_MODE_SURVIVAL : m_gameMode; }
    void SetGameMode(uint32_t mode) noexcept { m_gameMode = mode; }
    // The defended core; the invalid id while the mission has none.
    Varn::Entity GetCoreId() const noexcept { return Varn::Entity(m_coreEntity); }
    void SetCoreId(Varn::Entity core) noexcept { m_coreEntity = core.id; }
    // Where the flow's start puts the players' ships.
    const Varn::Math::Vector3<float>& GetPlayerSpawnPosition() const noexcept
    {
        return m_playerSpawnPosition;
    }
    bool IsWon() const noexcept { return m_won; }
    // The level is played at night: buildings read it when they set up
    // their chunks.
    void SetNightMode(bool night) noexcept { m_nightMode = night; }
    bool IsNightMode() const noexcept { return m_nightMode; }
    bool IsFailed() const noexcept { return m_failed; }
    bool IsLoadedFromSave() const noexcept { return m_loadedFromSave; }
    // Every player's statistics named after the map, then the difficulty
    // stored in the leading player's progress of the campaign (when the
    // database has it) applied to the world, with a log line.
    void StartMissionDifficulty(const Varn::UtfString& campaignName);
    World* GetWorld() const noexcept { return m_world; }
    EntitySystem* GetEntitySystem() const noexcept { return m_entitySystem; }
    // The mission's flow graph (an empty one until a load made the level's).
    MissionFlow& GetMissionFlow() noexcept { return *m_flow; }
    const MissionFlow& GetMissionFlow() const noexcept { return *m_flow; }
    // The mission's achievements; null before a load.
    AchievementsContainer* GetAchievements() const noexcept { return m_achievements.get(); }
    // The mission's logic node; null before a load.
    MissionLogic* GetMissionLogic() const noexcept { return m_logic.get(); }

    // Rewards, locked towers and disallowed actions
    // The last steps of every load: the leading player's rewards of the
    // current campaign ("unlock_all" set to "1" buys them all) lock the
    // towers not bought or not listed as rewards, set every player's weapon
    // permissions and become the reward states.
    void ApplyCampaignRewards();
    // After a survival save is loaded: the rewards take the restored
    // states, and the active spaceship upgrades are applied again.
    void RestoreSurvivalRewards();
    // Activates the reward of that name: its state, its tower, every
    // player's permissions and its upgrade; then "OnPermissionUpdate" is
    // posted to every node. With refuseIfBought, a reward already active
    // is only logged.
    void TakeReward(const Varn::UtfString& name, bool refuseIfBought);
    // Unlocks the towers whose rewards are bought and sets the players'
    // weapon permissions again ("unlock_all" first, as at loading).
    void RestorePermissions();
    void SetRewardState(const Varn::UtfString& name, bool active);
    // False for a name without a state.
    bool IsRewardActive(const Varn::UtfString& name) const;
    // Each name is held once; unlocking removes it.
    void LockTower(const Varn::UtfString& name);
    void UnlockTower(const Varn::UtfString& name);
    bool IsTowerLocked(const Varn::UtfString& name) const;
    const Varn::Vector<Varn::UtfString>& GetLockedTowers() const noexcept { return m_lockedTowers; }
    void DisallowAction(const Varn::UtfString& name);
    void AllowAction(const Varn::UtfString& name);
    bool IsActionAllowed(const Varn::UtfString& name) const;

private:
    Varn::Vector<Varn::UtfString> m_lockedTowers;
    Varn::Vector<Varn::UtfString> m_disallowedActions;
    Varn::Map<Varn::UtfString, bool> m_rewardStates;
    // The saves whose entries the pool still writes (MissionSave.cpp): the
    // mission waits for them before it goes, so that a game quitting right
    // after a checkpoint does not leave that work to run during the
    // process's exit.
    struct SaveGatherings;
    std::shared_ptr<SaveGatherings> m_saveGatherings;
    void WaitForSaveGatherings();

protected:
    void RegisterCommands();
    void RegisterHandlers();
    // Queues a command for the next update; a full ring drops it (logged).
    void PushCommand(int32_t kind, const Varn::UtfString& argument);
    void ApplyCommand(const MissionCmd& command);
    void OnInitialData(const InitialDataMsg& message);
    // Each logs the outcome once, with the mission's name and what brought
    // it (the sender of the message).
    void OnMissionSuccess(Varn::Cms::NodeId sender);
    // Every player's score of the won mission, from the core's remaining
    // health and the campaign's scoring parameters for the map, into the
    // player's statistics.
    // Answers the last player's score (0 without players).
    float ScoreMission();
    // The leading player's score to the mission's leaderboard, when it counts.
    void UploadScore(float score);
    void OnMissionFailed(Varn::Cms::NodeId sender);
    // Who ended the mission, in the log's words: the console, a script
    // through the mission service, or (a win) the flow's end.
    const char* DescribeOutcomeSender(Varn::Cms::NodeId sender, bool won) const;
    // The core's health record; null without a core or a record.
    const HealthInstance* FindCoreHealth() const;
    // The core has a health record and no health left.
    bool IsCoreDestroyed() const;
    // "with the core's health at <health> of <maximum>" for the log (a save
    // and the mission resumed from it say the same).
    std::string DescribeCoreHealth() const;
    // A cube of the debug views; the invalid id when it cannot be made.
    uint32_t CreateDebugCube(const Varn::Math::Vector3<float>& position,
                             const Varn::Math::Vector3<float>& scale, const char* material);
    void DestroyViewEntities(Varn::Vector<uint32_t>& entities);
    // Starts the debug views "show_grid" and "show_nav_mesh" ask for.
    void StartConfiguredViews();
    // Reads the level's files into the world, steps 4 to 11 of a new load.
    bool LoadLevelFiles();
    // Creates the flow, reads the file into it when present, registers and
    // starts it. False, logged, when the file does not read.
    bool LoadFlow(Varn::SeekableStream* stream, const Varn::UtfString& source);
    // The level's splines and navigation graphs into their libraries, from
    // the files the level has of them.
    void LoadLevelLibraries();
    // The mission's logic node, registered with the mission's router and,
    // when the level ships no ".data" file, given its default data.
    void CreateMissionLogic();
    // The navigation graph from the cache file or by generation.
    void ProvideNavigationGraph();
    // Binds the players to the saved player-controller entities; destroys
    // the ones no player took (with the entities they control). Answers how
    // many the save held.
    uint32_t BindSavedControllers();
    // A second player joining a one-player save: a controller, a spaceship
    // next to the first player's and the first player's money.
    void CompleteSecondPlayer();
    // A fresh controller entity for every player of a new game.
    void CreatePlayerControllers();
    // "GAME_MP" with more than one player, else "GAME_SP", for every player.
    void SetPlayersPresence();
    // The mission's achievement table, made anew for every load.
    void CreateAchievements();
    // The cost-type ids the grid's loader and generator take.
    static void LookUpCostTypes(uint32_t (&groups)[5]);

    // Reads the level's entities from a ".entities" stream into the world.
    bool LoadEntities(Varn::SeekableStream& stream, const Varn::UtfString& source);

    std::unique_ptr<Varn::ConsoleCommandHandle> m_commandHandles[7];
    bool m_loadedFromSave = false;
    Varn::Math::Vector3<float> m_playerSpawnPosition{0.0f, 0.0f, 0.0f};
    Varn::Math::Quaternion<float> m_playerSpawnOrientation{1.0f, 0.0f, 0.0f, 0.0f};
    Varn::Math::Vector3<float> m_coreSpawnPosition{0.0f, 0.0f, 0.0f};
    Varn::Math::Quaternion<float> m_coreSpawnOrientation{1.0f, 0.0f, 0.0f, 0.0f};
    Varn::UtfString m_gameDataPath;
    Varn::UtfString m_mapName = "error";
    uint32_t m_coreEntity = Varn::Entity::INVALID_ID;
    World* m_world;
    EntitySystem* m_entitySystem;
    // Never null; the mission is its only owner.
    Varn::IntrusivePtr<MissionFlow> m_flow;
    // Null until a load creates it; the mission is its only owner.
    Varn::IntrusivePtr<MissionLogic> m_logic;
    // Null until a load creates it; the mission is its only owner.
    Varn::IntrusivePtr<AchievementsContainer> m_achievements;
    Varn::Vector<uint32_t> m_gridViewEntities;
    Varn::Vector<uint32_t> m_blockerViewEntities;
    bool m_failed = false;
    bool m_won = false;
    bool m_nightMode = false;
    // The debug views' commands, drained by the update.
    Varn::LockFreeRingBuffer<MissionCmd, 4> m_commands;
    // win, lose, show_active_mission_chunks and kill_all_units: they change
    // or read the simulation, so they too wait for the update.
    Varn::LockFreeRingBuffer<MissionCmd, 16> m_actions;
    Varn::UtfString m_contentVersion = "0";
    uint32_t m_gameMode = 0;
};
} // namespace Tarvik
