#pragma once
// The path planner: owns the ground paths of a mission. Waves register named
// path descriptions; the planner turns each into a region path over the
// navigation graph (one request started, one search run and one point list
// rebuilt per frame), tells the units and the renderers about new paths and
// shows or hides each path as units walk it.
#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/system/PathPlannerHelperLogic.h"
#include "varn/concurrent/LockFreeRingBuffer.h"
#include "varn/container/Map.h"
#include "varn/math/Vector.h"

#include <cstdint>
#include <memory>

namespace Varn
{
class ConsoleCommandHandle;
class SparseGraph;
} // namespace Varn

namespace Tarvik
{
class AchievementsContainer;
class AddUnitToPathMsg;
class CheckLastUnitSpawnedMsg;
class CreateAirPathMsg;
class CreateDynamicPathMsg;
class DeployCheckMsg;
class OutOfControlMsg;
class OutOfControlWithNoiseMsg;
class StartToSlowDownMsg;
class WatchUnitMovementMsg;
class RemovePathMsg;
class LastBuildTowerMsg;
class TowerConnectedMsg;
class FormationData;
class PathPlannerData;
class PathSearchCostAStar;
class UpdateUnitMsg;
class FindSpotAtCoreMsg;
class FindSpotOnMapMsg;
class FindArtillerySpotOnMapMsg;
struct MovementComp;

class PathPlannerSystem : public WorldSystem
{
public:
    // The console commands, in their order of registration.
    enum Command : uint8_t
    {
        CMD_SMOOTH_PATH,
        CMD_MERGE_PATH,
        CMD_SHOW_DEBUG_PATH,
        CMD_SHOW_SPOTS,
        CMD_CHECK_PATH_MERGE_FIX,
        CMD_SHOW_ACTIVE_PATHS,
        COMMAND_COUNT
    };
    static const char* const COMMAND_NAMES[COMMAND_COUNT];
    // A coordinate of m_dangerCheckPosition while no check position is kept.
    static constexpr float NO_DANGER_CHECK = -2147483648.0f;

    // A unit's spot on the map: where it stands, how far it may stray, and
    // the marker entity shown there (-1 when none).
    struct UnitSpot
    {
        Varn::Math::Vector3<float> position;
        float radius;
        uint32_t unit;
        int32_t marker;
    };
    using UnitSpots = Varn::Vector<UnitSpot>;
    // A path longer than this on the achievement's map unlocks it.
    static const char* const LONG_PATH_MAP;
    static constexpr float LONG_PATH_LENGTH = 1200.0f;
    static constexpr int32_t LONG_PATH_ACHIEVEMENT = 14;

    explicit PathPlannerSystem(World* world);
    ~PathPlannerSystem() override;

    void Update(float dt, float realDt, uint32_t pass) override;

    // Runs the pending search and hands a found path to the planner logic;
    // the logic is idle again afterwards.
    void RunPendingSearch(Varn::SparseGraph& graph);
    // The reports that follow a rebuild, on the path's length (the sum of
    // the distances between consecutive points): the long-path achievement
    // on its map, and PathLengthMsg while asked for. The first form reads
    // the map and the achievements from the world's mission.
    void ReportPathLength(const PathPlannerSingleData& path);
    void ReportPathLength(const PathPlannerSingleData& path, const Varn::UtfString& mapBaseName,
                          AchievementsContainer* achievements);
    // What a console command does; any thread may call it, the work is done
    // by the next Update.
    void QueueCommand(Command command, bool on);

    // Gives the unit (or its formation's leader) its route from where it
    // stands back onto the named path and on to the path's end; posts the
    // message again later while the world is not ready for it.
    void OnUpdateUnitMsg(const UpdateUnitMsg& message);
    // A box sweep from `from` to `to` through the planner's physics scene,
    // filtered by the collision-group mask; the last blocker's position goes
    // to `hit`.
    bool SweepForBlocker(const Varn::Math::Vector3<float>& from, const Varn::Math::Vector3<float>& to,
                         uint32_t typeMask, uint32_t movementMask, Varn::Math::Vector3<float>& hit) const;
    // The two tangent handles of a curve at the joint p1.
    static void ComputeCornerTangents(const Varn::Math::Vector3<float>& p0, const Varn::Math::Vector3<float>& p1,
                                      const Varn::Math::Vector3<float>& p2, Varn::Math::Vector3<float>& handleIn,
                                      Varn::Math::Vector3<float>& handleOut, float radius);

    PathPlannerHelperLogic& GetHelperLogic() noexcept { return m_logic; }
    const PathPlannerHelperLogic& GetHelperLogic() const noexcept { return m_logic; }
    PathPlannerData* GetPathPlannerData() const noexcept { return m_logic.GetPathPlannerData(); }
    FormationData* GetFormations() const noexcept { return m_formations; }
    bool GetShowAllPaths() const noexcept { return m_showAllPaths; }
    bool GetShowDebugPath() const noexcept { return m_showDebugPath; }
    bool GetSmoothPath() const noexcept { return m_smoothPath; }
    bool GetMergePath() const noexcept { return m_mergePath; }
    bool GetCheckPathMergeFix() const noexcept { return m_checkPathMergeFix; }
    bool GetShowSpots() const noexcept { return m_showSpots; }
    bool GetSendPathLength() const noexcept { return m_sendPathLength; }
    bool WasReplannedThisFrame() const noexcept { return m_replannedThisFrame; }
    float GetTimeSinceConnection() const noexcept { return m_timeSinceConnection; }
    // The last player action that may have blocked a path: ids -1 and times
    // (whole seconds of logic time) 0 while there is none.
    int32_t GetLastBuiltTower() const noexcept { return m_lastBuiltTower; }
    int32_t GetLastBuildTime() const noexcept { return m_lastBuildTime; }
    int32_t GetConnectedTowerA() const noexcept { return m_connectedTowerA; }
    int32_t GetConnectedTowerB() const noexcept { return m_connectedTowerB; }
    int32_t GetConnectionFence() const noexcept { return m_connectionFence; }
    int32_t GetConnectionTime() const noexcept { return m_connectionTime; }
    // Towers sold for closing a path, each reported once a mission.
    const Varn::Vector<int32_t>& GetReportedTowers() const noexcept { return m_reportedTowers; }
    // Seconds after a fence connection before a blocked path looks for chunks.
    static constexpr float CHUNK_CHECK_DELAY = 2.0f;
    const Varn::Math::Vector3<float>& GetDangerCheckPosition() const noexcept
    {
        return m_dangerCheckPosition;
    }
    UnitSpots& GetArtillerySpotUnits() noexcept { return m_artillerySpotUnits; }
    // The unit's first spot goes, and its marker with it.
    void ReleaseUnitSpot(uint32_t unit);

    // ---- Spots ----
    using Vec3 = Varn::Math::Vector3<float>;
    // The spots at the core.
    UnitSpots& GetSpotUnits() noexcept { return m_spotUnits; }
    // Spots ever added to the map list.
    uint32_t GetSpotCounter() const noexcept { return m_spotCounter; }
    void OnFindSpotAtCoreMsg(const FindSpotAtCoreMsg& message);
    void OnFindSpotOnMapMsg(const FindSpotOnMapMsg& message);
    void OnFindArtillerySpotOnMapMsg(const FindArtillerySpotOnMapMsg& message);
    // A free spot on the rings around the core point, reserved for the unit;
    // false (nothing reserved) when ten rings hold none.
    bool FindSpotAtCore(const Vec3& core, float radius, uint32_t unit, const Vec3& unitPosition, int32_t unitSize,
                        Vec3& out);
    // A free, reachable spot on the ground around start, reserved for the
    // unit; with a distance, beside its way and only while the target (when
    // there is one) is in weapon range.
    bool FindSpotOnMap(const Vec3& start, float radius, uint32_t unit, const Vec3& unitPosition, int32_t unitSize,
                       int32_t distance, Vec3& out, uint32_t target);
    // A shooting spot beside the path just ahead of the unit with the target
    // in range of its weapons, reserved for the unit.
    bool FindArtillerySpot(uint32_t unit, MovementComp& movement, float radius, Vec3& out, uint32_t target);
    bool FindArtillerySpotOnPath(int32_t from, int32_t to, const MovementComp& movement, const Vec3& unitPosition,
                                 float step, float lateral, const Vec3& targetPosition, int32_t farRange, int32_t nearRange,
                                 float radius, Vec3& out, uint32_t target, uint32_t unit);
    // The point of the line through first and last that stands for point
    // (coordinate-wise products, exact only along an axis); false when it
    // lies off the segment or the segment is too short.
    static bool ProjectOntoSegment(const Vec3& first, const Vec3& last, const Vec3& point, Vec3& out);
    // A box sweep of half extents 1 from `from` to `to` against the bodies
    // of the collision groups in mask; the first hit's position goes to hit.
    // The caller holds the physics read lock.
    bool SweepBlocked(const Vec3& from, const Vec3& to, uint32_t mask, Vec3& hit) const;
    // A flat circle marker at the position; its entity id.
    uint32_t CreateSpotCircle(const Vec3& position, float radius, const char* colour);
    // Tells the path displays that the unit left its path for a spot.
    void AnnounceUnitLeftPath(uint32_t unit);
    // Markers of every spot shown (or destroyed).
    void OnShowSpotsCommand(bool on);
    // ---- Re-routing ----
    // Puts the unit on the best existing path to the end entity, or asks
    // the mission flow for a new wave that carries it.
    void OnCreateDynamicPathMsg(const CreateDynamicPathMsg& message);
    // The first path by name that is shown, lets the unit cross what it
    // must and passes within the distance with the end entity as its end.
    // `name` comes in as the placeholder name; on false it may name the
    // path passing within 40 of the unit (not usable).
    bool ChooseDynamicPath(uint32_t unit, Varn::UtfString& name, uint32_t endEntity, float maxDistance);
    // A running wave of the path, or the placeholder name.
    Varn::UtfString FindRunningWaveOfPath(const Varn::UtfString& pathName) const;
    // An air wave's path from its spline; a name already registered keeps
    // its path and announces nothing.
    void OnCreateAirPathMsg(const CreateAirPathMsg& message);

    // ---- Danger zones ----
    // The effect a tower (or the build ghost) carries while it stands in a
    // shown danger zone.
    static constexpr const char* DANGER_EFFECT = "effects/misc/tower_in_danger";
    static constexpr const char* ARTILLERY_MARKER_EFFECT = "effects/misc/artillery_marker";
    // Shown zones by name, each with the towers marked for it (-1 where a
    // tower was taken out).
    using TowersInDanger = Varn::Map<Varn::UtfString, Varn::Vector<int32_t>>;
    const TowersInDanger& GetTowersInDanger() const noexcept { return m_towersInDanger; }
    void MarkTowersInZone(const Varn::UtfString& name);
    void UnmarkZone(const Varn::UtfString& name);
    void RemoveAllDangerEffects();
    void RemoveTowerFromZones(uint32_t tower);
    void CheckTowerAgainstZones(uint32_t tower);
    void CheckGhostTower(uint32_t ghost);

    // ---- Movement overrides of single units ----
    void OnOutOfControlMsg(const OutOfControlMsg& message);
    void OnOutOfControlWithNoiseMsg(const OutOfControlWithNoiseMsg& message);
    void OnStartToSlowDownMsg(const StartToSlowDownMsg& message);
    void OnDeployCheckMsg(const DeployCheckMsg& message);
    void OnWatchUnitMovementMsg(const WatchUnitMovementMsg& message);

private:
    struct PendingCommand
    {
        Command command;
        bool on;
    };

    void RegisterHandlers();
    void RegisterCommands();
    void ReadConfig();
    void ApplyCommands();
    void ShowActivePaths() const;
    // Display events and debug drawing of one path, then its dead units go.
    void UpdatePathDisplay(PathPlannerSingleData& path);
    void DrawDebugPath(const PathPlannerSingleData& path) const;
    void RebuildNewestQueuedPath(Varn::SparseGraph& graph);
    void OnAddUnitToPathMsg(const AddUnitToPathMsg& message);
    void OnRemovePathMsg(const RemovePathMsg& message);
    void OnUpdateAllPathsMsg();
    void OnCheckLastUnitSpawnedMsg(const CheckLastUnitSpawnedMsg& message);
    void OnResetOnIntermissonMsg();
    void OnLastBuildTowerMsg(const LastBuildTowerMsg& message);
    void OnTowerConnectedMsg(const TowerConnectedMsg& message);
    // A search that found no way: what closed it (chunks, a tower, a laser
    // fence) is found on a relaxed search and resolved, and announced.
    void HandleBlockedPath(const PathPlannerSingleData& path, const PathSearchCostAStar& failed,
                           const Varn::SparseGraph& graph);
    bool CheckChunkBlock(const PathSearchCostAStar& failed, const Varn::SparseGraph& graph);
    void FindBlockingTowersAndFences(const PathSearchCostAStar& failed, const Varn::SparseGraph& graph);
    void ReportFenceBlock(int32_t towerA, int32_t towerB, int32_t fence, bool forced);
    // Sells the tower back, tells the scripts and forgets the last action.
    void SellBlockingTower(int32_t tower);
    void CallPathBlockedScript();
    void ResetBlockerBookkeeping();
    void RegisterAirPathHandler();
    void RegisterSpotHandlers();
    // Spots of units without a movement component go, with their markers.
    void RemoveOrphanSpots();
    // The largest maximum and smallest minimum range of the unit's
    // spherical and cylindrical aim volumes (0 and FLT_MAX without any).
    void CollectWeaponRanges(uint32_t unit, float& minRange, float& maxRange) const;
    // A map spot's marker: the shooting-spot marker with a target, else a
    // circle while spots are shown; -1 for none.
    int32_t CreateMapSpotMarker(const Vec3& at, float radius, uint32_t target);
    // The unit (or its formation's leader) that holds spots, or INVALID_ID.
    uint32_t SpotHolder(uint32_t unit) const;
    void RegisterDynamicPathHandlers();
    void RegisterDangerZoneHandlers();
    void RegisterOverrideHandlers();
    // The unit dies through the normal health path.
    void DestroyUnit(uint32_t unit);

    std::unique_ptr<Varn::ConsoleCommandHandle> m_commandHandles[COMMAND_COUNT];
    // Console commands wait here for the planner's thread.
    Varn::LockFreeRingBuffer<PendingCommand, 16> m_pendingCommands;
    PathPlannerHelperLogic m_logic;
    // Not owned: the mission logic keeps it.
    FormationData* m_formations = nullptr;
    bool m_showAllPaths = false;
    bool m_showDebugPath = false;
    bool m_smoothPath = true;
    bool m_mergePath = true;
    bool m_checkPathMergeFix = true;
    bool m_showSpots = false;
    bool m_replannedThisFrame = false;
    bool m_sendPathLength = false;
    float m_timeSinceConnection = 0.0f;
    int32_t m_lastBuiltTower = -1;
    int32_t m_lastBuildTime = 0;
    int32_t m_connectedTowerA = -1;
    int32_t m_connectedTowerB = -1;
    int32_t m_connectionFence = -1;
    int32_t m_connectionTime = 0;
    float m_chunkCheckDelay = CHUNK_CHECK_DELAY;
    Varn::Vector<int32_t> m_reportedTowers;
    Varn::Math::Vector3<float> m_dangerCheckPosition{NO_DANGER_CHECK, NO_DANGER_CHECK, NO_DANGER_CHECK};
    TowersInDanger m_towersInDanger;
    UnitSpots m_artillerySpotUnits;
    UnitSpots m_spotUnits;
    uint32_t m_spotCounter = 0;
};
} // namespace Tarvik
