#pragma once
// The running mission: it loads the level's entities into the world (a new
// game) or the saved mission state, keeps the data version its files came
// from, and advances the mission logic every step.
#include "tarvik/core/EntityLoadPostprocess.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "varn/UtfString.h"
#include "varn/base/MemoryStream.h"
#include "varn/cms/Node.h"

#include <cstdint>

namespace Tarvik
{
class EntitySystem;
class World;

// The level loader's entity callback: each entity read from a level or a
// save is post-processed, then registered with the world together with its
// blueprint. An entity naming an unknown blueprint marks the load failed.
class LoaderCallback : public EntityLoadPostprocess
{
public:
    explicit LoaderCallback(World& world);
    void Process(Varn::Entity entity, Varn::EntitiesState* state) override;

    bool HasFailed() const noexcept { return m_failed; }
    uint32_t GetRegisteredCount() const noexcept { return m_registered; }
    // Destroys every entity this callback was told about that is still
    // alive, with the entities it owns.
    void DestroyProcessed();

private:
    World& m_world;
    Varn::Vector<Varn::Entity> m_processed;
    uint32_t m_registered = 0;
    bool m_failed = false;
};

// A router node, but owned by the logic stage alone (no reference is ever taken).
class Mission : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("Mission")

    // The game mode of a survival mission.
    static constexpr uint32_t GAME_MODE_SURVIVAL = 1;

    Mission(World* world, EntitySystem* entitySystem);
    ~Mission() override;
    Mission(const Mission&) = delete;
    Mission& operator=(const Mission&) = delete;

    // "maps_K/" for the largest K from the version's number down to 1 whose
    // folder holds the map's ".game" file, else "maps/"; an empty version
    // stands for the application's data version.
    static Varn::UtfString FindMapDirectory(const Varn::UtfString& mapName, const Varn::UtfString& version);
    // directory + name + "/game/" + name.
    static Varn::UtfString GetGameDataPath(const Varn::UtfString& directory, const Varn::UtfString& name);
    // Clears out; copies the entry (decompressed when "compressed_saves" is
    // on) and answers true, or false when there is no such entry.
    static bool ReadSaveEntry(const Varn::StreamRegistry::StreamList& entries, const Varn::UtfString& name,
                              Varn::MemoryStream& out);

    // The level's entities from the maps folder of the application's data
    // version, then its mission flow (".logic", when the level has one),
    // registered and started. False, logged, when the map has no ".entities"
    // file, or it or the ".logic" file cannot be read.
    virtual bool LoadNewGame(const Varn::UtfString& missionName);
    // The mission from a save's entries; the data version is the save's
    // "version" entry. False, logged, when the entries do not hold a level.
    virtual bool LoadSavedGame(const Varn::UtfString& campaignName,
                               const Varn::StreamRegistry::StreamList& entries);
    virtual void Update(float dt);

    // Reads the entities of a ".entities" stream into the world through the
    // loader callback. False, logged, when the stream does not read or an
    // entity names an unknown blueprint; the entities read are then destroyed.
    static bool ReadLevelEntities(World& world, Varn::SeekableStream& stream, const Varn::UtfString& source);

    const Varn::UtfString& GetDataVersion() const noexcept { return m_dataVersion; }
    const Varn::UtfString& GetName() const noexcept { return m_name; }
    uint32_t GetGameMode() const noexcept { return m_gameMode; }
    void SetGameMode(uint32_t mode) noexcept { m_gameMode = mode; }
    // The defended core; the invalid id while the mission has none.
    Varn::Entity GetCoreId() const noexcept { return m_coreId; }
    void SetCoreId(Varn::Entity core) noexcept { m_coreId = core; }
    // Every player's statistics named after the mission, then the difficulty
    // stored in the leading player's progress of the campaign (when the
    // database has it) applied to the world, with a log line.
    void StartMissionDifficulty(const Varn::UtfString& campaignName);
    World* GetWorld() const noexcept { return m_world; }
    EntitySystem* GetEntitySystem() const noexcept { return m_entitySystem; }
    // The mission's flow graph.
    MissionFlow& GetMissionFlow() noexcept { return *m_missionFlow; }
    const MissionFlow& GetMissionFlow() const noexcept { return *m_missionFlow; }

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
    void ActivateReward(const Varn::UtfString& name, bool refuseIfBought);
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

protected:
    // Reads the level's entities from a ".entities" stream into the world.
    bool LoadEntities(Varn::SeekableStream& stream, const Varn::UtfString& source);
    // Reads the mission flow file into a new flow, which replaces the
    // mission's; present tells whether the level has one (a level without
    // one keeps its empty flow, which is never started). False, logged,
    // when the file does not read.
    bool LoadMissionFlow(const Varn::UtfString& path, bool& present);
    // Registers the flow with the mission's router and starts it.
    void StartMissionFlow();

    World* m_world;
    EntitySystem* m_entitySystem;
    Varn::UtfString m_dataVersion = "0";
    Varn::UtfString m_name;
    uint32_t m_gameMode = 0;
    Varn::Entity m_coreId;
    // Never null; the mission is its only owner.
    Varn::IntrusivePtr<MissionFlow> m_missionFlow;
};
} // namespace Tarvik
