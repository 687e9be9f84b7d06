#pragma once
// What every wave kind shares: a flow block that spawns enemy units in timed
// groups, follows them while they live and lets the flow go on once enough
// of them are gone. The kinds say how an enemy entry turns into units; the
// wave keeps the counts, the end rule, the HUD marker that one of its units
// carries, the lookup of spawn and end points, the names of its groups'
// paths and the reservation of a survival spawn point.
//
// Everything runs on the local server's thread, in the flow's update and in
// the router's delivery.
#include "tarvik/gameplay/mission/flow/Enemy.h"
// The flow's timer pair.
#include "tarvik/gameplay/mission/flow/Intermission.h"
#include "tarvik/gameplay/mission/flow/MissionChunk.h"

#include "varn/IdString.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Transform.h"
#include "varn/math/Vector.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Varn
{
class EntityManager;
class EventManager;
class NodeManager;
} // namespace Varn

namespace Tarvik
{
class CoreIdMsg;
class FormationData;
class InjectUnitToWaveMsg;
class MovementDestroy;
class MovementIgnore;
class World;
struct MovementComp;
struct WaveParameters;

class BaseWave : public MissionChunk
{
public:
    // The survival spawn points are retried, and given back, at this interval.
    static constexpr float RESERVE_INTERVAL = 1.0f;
    // Path names of groups without an end point use this in its place.
    static constexpr uint32_t NO_END_POINT = 0xFFFFFFFFu;
    static constexpr const char* SURVIVAL_WAVE_WARNING_EFFECT = "effects/misc/survial_wave_warning";
    // The most groups one wave spawns over all its entries: the counts of a
    // wave's units, doubled for transports and grown by its formations, stay
    // far inside int32.
    static constexpr int32_t MAX_WAVE_SPAWNS = 1 << 16;
    // The team of every unit a wave spawns.
    static constexpr uint32_t ENEMY_TEAM = 4;

    BaseWave();
    // Every value, run-time ones included, with timers of its own.
    BaseWave(const BaseWave& other);
    BaseWave& operator=(const BaseWave&) = delete;
    ~BaseWave() override;

    // ---- What the flow asks ----
    // The end rule: a wave that does not play, or was skipped, is done;
    // otherwise the share of gone units, truncated to whole percent, reaches
    // "percentage_units_to_end_wave" (never with no units at all).
    bool IsDone() override;
    int32_t GetEndPercentage() override { return m_percentageUnitsToEndWave; }
    // Once, when the flow starts: the world, the spawn point, the counters
    // and the kind's message handlers.
    virtual void InitWave(World* world);

    // ---- Per kind (ground waves put down end-point triggers and paths) ----
    virtual void CreateEndPoints() {}
    virtual void DestroyEndPoints() {}
    // 1 "core", 2 "drop_point" or 4 "after_core", from the entries' blueprints.
    virtual int32_t GetDrawPathMode();
    virtual void RemovePaths() {}
    // The obstacle types every entry's blueprint may destroy, with the
    // lowest cost of each.
    virtual void BuildMovementDestroy();
    // Draws a free spawn point of "SpawnPoints" and reserves it with the flow.
    virtual bool ReserveSpawnPoint();
    // At a survival intermission: one of "SpawnPoints" that the pool still
    // holds (taken out of it), else any of them; the list keeps only that one.
    void DrawSurvivalSpawnPoint(Varn::Vector<Varn::UtfString>& pool);
    virtual void OnUnitAdded(Varn::Entity /*unit*/) {}
    virtual void OnUnitSpawned(Varn::Entity unit);

    // ---- Shared steps ----
    // One player: plays unless "two_players"; two: unless "one_player";
    // any other number of players: never.
    bool IsPlaying() const;
    // The timer, the entries and the counters for a fresh run; units alive,
    // the marker unit and whether anything spawned carry over.
    void Reset();
    // The units destroyed during the last tick leave the wave.
    void ProcessDestroyedUnits(Varn::EventManager& events);
    // Forgets one unit: counters go down once, its marker goes, and the
    // wave's marker moves on when it carried it.
    void RemoveUnit(Varn::Entity unit);
    void SetMarkerUnit(Varn::Entity unit);
    void ClearUnitMarker(Varn::Entity unit);
    // The last entity with a scene node whose IdComp name is the name; out
    // keeps its value when none is.
    void FindSpawnPointNode(const Varn::UtfString& name, Varn::Entity& out) const;
    void SetSpawnPoint(const Varn::UtfString& name);
    // Groups still to spawn, over all entries.
    uint32_t GetUnspawnedCount() const;
    // The mask of the wave's destroy rule; 0, reported, before it was built.
    int32_t GetDestroyCommonTypesMask() const;
    // The name of the path the entry's groups walk: start and end entities,
    // then the costs and jumps of the blueprint's movement (which share a
    // path when they are alike); the wave's id without a movement component.
    Varn::UtfString GetPathName(const Enemy& enemy) const;
    Varn::UtfString GetPathName(const Enemy& enemy, Varn::Entity start) const;
    // The path the cargo of a transport walks from the drop point: the name
    // from there with "@TRANSPORT" after it.
    Varn::UtfString GetTransportPathName(const Enemy& enemy, Varn::Entity dropPoint) const;
    // A rule of its own kind for a path, so that the blueprint's stays as it is.
    static Varn::SharedPtr<MovementIgnore> CopyRule(const MovementIgnore& rule);
    // Whether every crossing rule of the movement destroys (none counts).
    static bool AllRulesDestroy(const MovementComp& movement);
    // The largest unit size of the entries' blueprints, as the air paths are
    // sized; an entry without a blueprint or movement counts 0 (reported).
    int32_t GetLargestEntryUnitSize() const;
    // The largest danger radius of the entries' blueprints; 0 once one is missing.
    int32_t GetMaxDangerZoneRadius() const;
    // The units one spawn of the entry makes: 1 without a formation, else
    // the description's offsets; a description that is missing or empty
    // counts as 1 (logged).
    uint32_t GetUnitsPerSpawn(const Enemy& enemy) const;
    // The label of the wave's units and end points: "group_name", or the
    // wave's id for "universal".
    Varn::UtfString GetGroupLabel() const;

    int32_t GetAliveUnits() const noexcept { return m_aliveUnits; }
    int32_t GetRemainingUnits() const noexcept { return m_remainingUnits; }
    int32_t GetTotalUnits() const noexcept { return m_totalUnits; }
    uint32_t GetCurrentEnemy() const noexcept { return m_currentEnemy; }
    const FlowTimer& GetTimer() const noexcept { return m_timer; }
    const Varn::Map<uint32_t, Varn::Entity>& GetUnits() const noexcept { return m_units; }
    Varn::Entity GetMarkerUnit() const noexcept { return m_markerUnit; }
    Varn::Entity GetSpawnPointEntity() const noexcept { return m_spawnPointEntity; }
    const Varn::Vector<Varn::Entity>& GetEndPointEntities() const noexcept { return m_endPointEntities; }
    bool IsActive() const noexcept { return m_active; }
    bool HasSpawnedAny() const noexcept { return m_spawnedAny; }
    bool ArePathsRegistered() const noexcept { return m_pathsRegistered; }
    bool IsSpawnPointReserved() const noexcept { return m_spawnPointReserved; }
    bool IsSpawnPointReleased() const noexcept { return m_spawnPointReleased; }
    FormationData* GetFormationRegister() const noexcept { return m_formationRegister; }
    void SetFormationRegister(FormationData* formations) noexcept { m_formationRegister = formations; }
    World* GetWorld() const noexcept { return m_world; }
    const Varn::Vector<Varn::SharedPtr<MovementDestroy>>& GetMovementDestroy() const noexcept
    {
        return m_movementDestroy;
    }

    // The file's keys.
    float m_delay = 1.0f;
    Varn::Vector<Enemy> m_enemies;
    Varn::UtfString m_spawnPoint;
    Varn::UtfString m_groupName;
    bool m_displayPath = true;
    int32_t m_percentageUnitsToEndWave = 100;
    Varn::UtfString m_playMode;
    Varn::Vector<SpawnPoint> m_spawnPoints;
    // The marker one unit of the wave carries; the kind's default when empty.
    Varn::IdString m_markerName;

protected:
    // With the core's id: every entry's path from the start (the spawn
    // point, or a transport's drop point) to its end point or the core is
    // made and shown as the wave says; the factor takes the slowest entry's
    // speed. Transport paths bear the transport name and never end at the
    // end point.
    void RegisterEntryPaths(const CoreIdMsg& message, Varn::Entity start, bool transport,
                            float& unitSpeedFactor);
    // A unit (and its formation mates) joins the running wave, or is removed
    // when the wave has finished; ground waves also put the mates on the path
    // and clear their markers.
    void TakeInjectedUnit(const InjectUnitToWaveMsg& message, bool ground);
    // The handler of RemoveUnitFromWaveMsg: honoured only while the wave runs.
    void RegisterRemoveUnitHandler();
    void RegisterFormationsHandler();
    // Parameters a script sets for the wave by its name: the entries are
    // dropped and the spawn point and delay taken; false, and nothing
    // changed, when they name another wave.
    bool TakeWaveParameters(const WaveParameters& parameters);
    // The flow's skip mode; false without a flow.
    bool FlowSkipMode() const;
    // A wave made at run time for injected units: its id is "DYNAMIC_PATH",
    // possibly followed by '#' and a number.
    bool IsInjectedWave() const;
    // Registers the member function as the handler of its message type.
    template <class Msg, class Kind>
    void HandleWith(void (Kind::*handler)(const Msg&))
    {
        Kind* self = static_cast<Kind*>(this);
        RegisterHandler(Varn::GetTypeId<Msg>(), [self, handler](Varn::Cms::Message& message)
                        { (self->*handler)(static_cast<Msg&>(message)); });
    }
    // The set-up every kind starts with: the world, its spawn point and a
    // fresh run; and the one it ends with: the removal handler and the
    // kind's default marker when the file names none.
    void BeginInit(World* world);
    void EndInit(const char* defaultMarker);
    // A report names the unit that writes it (VARN_SOURCE there): each
    // kind's lines carry its own file, the shared steps' the kind's too
    // where the kind's file is the one a reader looks for.
    void LogInfo(const char* text, const char* source, int32_t line) const;
    void LogInfo(const std::string& text, const char* source, int32_t line) const
    {
        LogInfo(text.c_str(), source, line);
    }
    // The entity and every entity hung below its node take the team.
    void SetUnitTeam(Varn::Entity entity, uint32_t team) const;
    // A unit with a script gets the wave's data blocks as script values
    // (later blocks of a name win) and the entry's initial state.
    void SetUpUnitScript(Varn::Entity unit, const Enemy& enemy) const;
    // The survival kinds' warning effect, on the first unit of a run.
    void ShowSurvivalWarning(Varn::Entity unit);
    // A report about the level's data: always written.
    void LogDataError(const char* text, const char* source, int32_t line) const;
    // "Missing <what> : <name> for wave : <id>" when the name found no entity.
    void ReportMissingPoint(const char* what, const Varn::UtfString& name, Varn::Entity entity,
                            const char* source, int32_t line) const;

    // ---- The steps the kinds' runs share ----
    // The start of a run: a wave that does not play, or enters in skip mode,
    // logs "Skipping [ENTER] <kind> <id>" and is finished (false); otherwise
    // it logs "[ENTER] <kind> <id>", starts afresh, asks itself for its
    // paths, tells every node that it started and is active (true), and
    // says anew when it has no place to spawn. The lines are the kind's
    // (its source and line).
    bool StartRun(const char* kind, const char* source, int32_t line);
    // The head of every tick: the units destroyed meanwhile leave the wave;
    // a wave that plays counts the time, and one with no units left is
    // finished. Whether the wave goes on to spawn.
    bool BeginTick(float dt);
    // In skip mode the groups still to spawn are given up and no longer
    // held against the end rule.
    void DropUnspawnedInSkipMode();
    // The current entry's next group, once the wave's delay and the entry's
    // interval have passed (the wave's very first group does not wait for
    // the interval); spawn makes it and says whether it could. An entry with
    // nothing left to spawn hands over to the next one.
    void SpawnDueGroup(float dt, const std::function<bool(Enemy&)>& spawn);
    // The tick of the waves that give up their groups in skip mode: the
    // head of the tick, the skip-mode drop, then the due group.
    void RunSpawningTick(float dt, const std::function<bool(Enemy&)>& spawn);
    // Once the last entry has been handed over: the planner is asked to
    // check the wave's last spawned unit on the wave's path.
    virtual void OnLastEntryHandedOver();

    // ---- The steps the kinds' spawns share ----
    // The units one spawn of the entry makes, and whether they go in
    // formation: a description of fewer than two offsets makes none.
    uint32_t GetGroupSize(const Enemy& enemy, bool& inFormation) const;
    // A unit of the wave made from the blueprint at the transform: of the
    // team, without a name and in the group.
    Varn::Entity CreateWaveUnit(uint32_t blueprint, const Varn::Math::Transform& transform, uint32_t team,
                                const Varn::UtfString& group);
    // The invisible leader of a formation, made after the unit's movement
    // and AI (and its team when asked); its id.
    uint32_t SpawnLeaderLike(Varn::Entity unit, bool withTeam,
                             const Varn::Math::Quaternion<float>& orientation,
                             const Varn::Math::Vector3<float>& position);
    // The first unit of a formation group names the formation (the wave's
    // id, then the unit's) and announces it; the name.
    Varn::UtfString AnnounceFormation(const Enemy& enemy, Varn::Entity first, uint32_t leader, int32_t kind);
    // A further unit joins the formation at its place.
    void JoinFormation(const Varn::UtfString& formation, Varn::Entity unit, uint32_t place);
    // The first unit of a run that shows its path carries the marker; the
    // others carry none.
    void PlaceMarkerOrClear(Varn::Entity unit);

    // One group in the making: its size, whether it goes in formation, the
    // formation's name once the first unit named it, and its leader.
    struct GroupSpawn
    {
        uint32_t size = 1;
        bool inFormation = false;
        Varn::UtfString formation = Varn::UtfString("no_formation");
        uint32_t leader = Varn::Entity::INVALID_ID;
    };
    GroupSpawn BeginGroup(const Enemy& enemy) const;
    // The flow's handicap on the units' pace; 1 without a flow.
    float GetMoveHandicap() const;
    // Both speeds of the unit's movement, when it has one, times the factor.
    void ScaleUnitSpeed(Varn::Entity unit, float factor) const;
    // The unit's place in a group that goes in formation (nothing
    // otherwise): the first, unit 0, takes the leader that makeLeader makes
    // (INVALID_ID for none) and announces the formation; a further one joins
    // it and adds unitsPerMember to the wave's counts. Each follows the leader.
    void PlaceInFormation(GroupSpawn& group, const Enemy& enemy, Varn::Entity unit, uint32_t n, int32_t kind,
                          int32_t unitsPerMember, const std::function<uint32_t()>& makeLeader);
    // A formation's leader, when there is one, moves as its first unit and
    // follows no one.
    void HandMovementToLeader(uint32_t leader, const MovementComp& movement) const;
    // A data error written the first time only (reported is the flag).
    void LogDataErrorOnce(bool& reported, const std::string& text, const char* source, int32_t line) const;

    // ---- The survival variants' spawn-point reservation ----
    // Their reports name the survival variant's unit (source).
    // The retry timer; a wave without spawn points is reported.
    void InitSurvival(const char* source);
    // A tick of a survival wave: without a reserved spawn point the
    // reservation is retried every interval and nothing else runs; with one
    // the kind's tick runs, and once nothing is left to spawn for an
    // interval the point is given back to the flow (logged when asked).
    void RunSurvivalTick(float dt, const std::function<void(float)>& runWave, bool logRelease,
                         const char* source);
    // On exit the reserved point goes back to the flow unless it already has.
    void ReleaseSurvivalSpawnPointOnExit(const char* source);

    FlowTimer m_timer;
    uint32_t m_currentEnemy = 0;
    int32_t m_aliveUnits = 0;
    int32_t m_remainingUnits = 0;
    int32_t m_totalUnits = 0;
    Varn::EntityManager* m_entityManager = nullptr;
    Varn::NodeManager* m_nodeManager = nullptr;
    World* m_world = nullptr;
    // Entity id -> entity, the living units.
    Varn::Map<uint32_t, Varn::Entity> m_units;
    Varn::Entity m_spawnPointEntity;
    FormationData* m_formationRegister = nullptr;
    Varn::Vector<Varn::Entity> m_endPointEntities;
    bool m_spawnedAny = false;
    bool m_active = false;
    bool m_markerPlaced = false;
    Varn::Entity m_markerUnit;
    bool m_pathsRegistered = false;
    Varn::Vector<Varn::SharedPtr<MovementDestroy>> m_movementDestroy;
    bool m_spawnPointReleased = false;
    bool m_spawnPointReserved = false;
    float m_reserveInterval = RESERVE_INTERVAL;
    FlowTimer m_survivalTimer;
    bool m_warningShown = false;
    // A wave that has no place to spawn its groups says so once per run.
    bool m_spawnPlaceReported = false;
    // The formations without a usable description, reported once each.
    mutable Varn::Set<Varn::UtfString> m_reportedFormations;
};
} // namespace Tarvik
