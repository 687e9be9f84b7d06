#pragma once
// The gameplay managers the world owns and the logic step visits. Only what
// the local server reaches of them is here: their per-step passes, the
// camera look-up, the ammunition limits and the level's water.
#include "tarvik/gameplay/CameraInstance.h"
#include "tarvik/gameplay/ClutterLimiter.h"
#include "tarvik/gameplay/GameplayCallTrace.h"
#include "tarvik/gameplay/Octree.h"
#include "tarvik/gameplay/StepPasses.h"
#include "tarvik/gameplay/TurretMemMgr.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UniquePtr.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/UnorderedMap.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/script/Lua.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace Varn
{
class Camera;
class ClipRecorder;
class ClipRecorderSession;
class EventManager;
class OgreDataStream;
class GuiScene;
class GuiItem;
struct GuiTransformList;
class Menu;
} // namespace Varn

namespace Varn
{
namespace Math
{
struct Transform;
template <class T>
struct Aabb;
} // namespace Math
class Bone;
class CameraProxy;
class EntitiesState;
class EntityBlueprint;
class IOStream;
class InputContext;
struct Node;
class PhysicsBatchQuery;
class PhysicsShape;
struct PhysicsFilterData;
struct Entity;
struct PhysicsRayHit;
} // namespace Varn

namespace Tarvik
{
class Player;
class BehaviourManager;
class ShallowWaterResolver;
struct SimulationParams;
struct WaterStepHold;
class SoundClient;
class World;

// A gameplay manager the world creates: its per-step passes and its two
// registrations of an entity's component, from the component store (the
// component then leaves the store, unless the manager keeps it there) and
// from a blueprint (the store is not touched).
class GameplayManager : public StepPasses
{
public:
    GameplayManager(World* world, const char* name);
    ~GameplayManager() override;
    GameplayManager(const GameplayManager&) = delete;
    GameplayManager& operator=(const GameplayManager&) = delete;

    virtual void RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex);
    virtual void RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                                       int32_t typeIndex);

    World* GetWorld() const noexcept { return m_world; }
    const char* GetName() const noexcept { return m_name; }

protected:
    // "<name>.<call> <entity>" for the trace, with the component type's name.
    void Trace(const char* call, Varn::Entity entity, int32_t typeIndex) const;

    World* m_world;
    const char* m_name;
};

class DebrisManager;
class EffectManager;
class WorldFxManager;

class AmmoAbstract;
class AmmoInstance;
class BeamInstance;
class DamageService;
class FlameInstance;

// Every piece of ammunition in flight: the instances of the world's
// ammunition entities (those with an AmmoComp, a BeamComp or a FlameComp),
// one per entity, in one list per kind. Each frame it flies and collides the
// shots with batched physics queries, applies their hits and drops what is
// spent; beams and flames redraw themselves from their hits.
class AmmoManager : public GameplayManager
{
public:
    using Vec3 = Varn::Math::Vector3<float>;
    using Quat = Varn::Math::Quaternion<float>;

    // The per-kind lists, in this order.
    enum List : uint32_t
    {
        LIST_PROJECTILES = 0,
        LIST_ARTILLERY = 1,
        LIST_MISSILES = 2,
        LIST_INSTANTS = 3,
        LIST_FLAK = 4,
        LIST_BOMBS = 5,
        LIST_BEAMS = 6,
        LIST_FLAMES = 7,
        LIST_COUNT = 8,
    };
    // Query kinds.
    static constexpr uint32_t QUERY_SCREEN = 1;
    static constexpr uint32_t QUERY_WORLD = 2;
    // How a hit entity stands to the shot.
    enum HitRelation : uint32_t
    {
        HIT_INVALID = 1,
        HIT_WORLD = 2,
        HIT_FRIENDLY = 4,
        HIT_ENEMY = 8,
        HIT_NEUTRAL = 16,
        HIT_ENEMY_SHIELD = 32,
        HIT_WATER = 64,
        HIT_FRIENDLY_SHIELD = 128,
    };
    // One queued physics query; its index in the list is the query's user value.
    struct AmmoQuery
    {
        uint32_t m_kind = QUERY_WORLD;
        uint32_t m_firer = Varn::Entity::INVALID_ID;
        uint32_t m_ammo = Varn::Entity::INVALID_ID;
        // Beam screen queries: the camera the query was built for.
        Varn::CameraProxy* m_camera = nullptr;
        AmmoAbstract* m_instance = nullptr;
    };
    // One hit of a multi-hit query, kept for sorting by distance.
    struct AmmoHit
    {
        uint32_t m_kind = QUERY_WORLD;
        uint32_t m_entity = Varn::Entity::INVALID_ID;
        float m_distance = 0.0f;
        AmmoAbstract* m_instance = nullptr;
        const Varn::PhysicsRayHit* m_hit = nullptr;
    };

    // The list of an ammunition kind; LIST_COUNT outside 1..8.
    static uint32_t ListOfKind(int32_t ammoKind);

    // Reads "ammo_height_limit"; the damage service may be null (the
    // world's is used then).
    AmmoManager(World* world, DamageService* damageService = nullptr);
    ~AmmoManager() override;

    // Build the instance from the component the entity carries (an AmmoComp,
    // else a BeamComp, else a FlameComp) and take the component off it.
    void RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex) override;
    void RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                               int32_t typeIndex) override;
    // Pass 0: the instances of the destroyed entities go.
    void Events(uint32_t pass) override;
    // The frame's ammunition work.
    void Update(float dt, float realDt, uint32_t pass) override;

    // The instance built from the components (the first non-null one, in
    // that order); an entity that has one already keeps it (returned).
    AmmoAbstract* AddAmmo(uint32_t entity, const AmmoComp* ammo, const BeamComp* beam, const FlameComp* flame);
    // The entity's instance; null when it has none.
    AmmoAbstract* GetAmmo(uint32_t entity) const;
    // Stops the instance and drops it from its list (swap with the last) and
    // from the table; false when the entity had none.
    bool RemoveAmmo(uint32_t entity);
    size_t GetSize() const noexcept { return m_instances.size(); }
    const Varn::Vector<AmmoAbstract*>& GetList(uint32_t list) const { return m_lists[list]; }
    const Varn::UnorderedMap<uint32_t, Varn::SharedPtr<AmmoAbstract>>& GetInstances() const noexcept
    {
        return m_instances;
    }
    float GetHeightLimit() const noexcept { return m_heightLimit; }
    const Varn::Vector<Varn::CameraProxy*>& GetActiveCameras() const noexcept { return m_activeCameras; }
    // Queries a batch refused because it was full, since the manager was made.
    uint64_t GetOverflowCount() const noexcept { return m_overflowCount; }
    // The five batches, in the order they are made.
    enum Batch : uint32_t
    {
        BATCH_SINGLE_RAYCASTS = 0,
        BATCH_SINGLE_SWEEPS = 1,
        BATCH_FLAME_SWEEPS = 2,
        BATCH_MULTI_RAYCASTS = 3,
        BATCH_MULTI_SWEEPS = 4,
    };
    Varn::PhysicsBatchQuery* GetBatch(uint32_t batch) const;

    // How the entity hit stands to the ammunition.
    static HitRelation GetHitRelation(uint32_t ammo, uint32_t hit, World& world);

    // ---- Queries (queued into the batches, evaluated after all kinds) ----
    void QueueProjectileQueries(uint32_t ammo, uint32_t firer, const Vec3& start, const Vec3& direction,
                                float length, const AmmoDef& definition, AmmoInstance& instance);
    void QueueMissileQueries(uint32_t ammo, uint32_t firer, const Vec3& start, const Vec3& direction,
                             float length, const AmmoDef& definition, AmmoInstance& instance);
    void QueueInstantQueries(uint32_t ammo, uint32_t firer, const Vec3& position, const Quat& orientation,
                             const Vec3& direction, const AmmoDef& definition, AmmoInstance& instance);
    void QueueBeamQueries(uint32_t ammo, uint32_t firer, const Vec3& origin, const Quat& orientation,
                          const Vec3& direction, const BeamAmmoDef& definition, BeamInstance& instance);
    void QueueFlameQueries(uint32_t ammo, uint32_t firer, const Vec3& position, const Quat& orientation,
                           const Vec3& direction, const FlameAmmoDef& definition, FlameInstance& instance);
    void ProcessFirstHits();
    void ProcessMultiHits(float dt);
    void ProcessFlameHits(float dt);

    // ---- Hit outcomes ----
    // True when the ammunition is used up.
    bool ProcessHit(uint32_t hitEntity, uint32_t ammo, uint32_t queryKind, const Varn::PhysicsRayHit& hit,
                    AmmoInstance& instance);
    void ApplyHitDamage(uint32_t target, const Varn::PhysicsRayHit& hit, AmmoInstance& instance, uint32_t team);
    void ProcessInstantHits(uint32_t ammo, Varn::Vector<AmmoHit>& hits);
    void ProcessBeamHits(float dt, uint32_t ammo, Varn::Vector<AmmoHit>& hits);
    void ApplyBeamDamage(uint32_t target, const Varn::PhysicsRayHit& hit, BeamInstance& instance, uint32_t team,
                         float dt, const BeamAmmoDef& definition, bool ramp);
    void UpdateDamageFactor(float dt, BeamInstance& beam);
    // True when the bomb went off (or cannot).
    bool UpdateBomb(float dt, uint32_t entity, const BombAmmoDef& definition, AmmoInstance& instance);
    void BurstFlak(uint32_t entity, uint32_t target, const FlakAmmoDef& definition, AmmoInstance& instance);
    // Where flak aimed at the target bursts, before its dispersion: the
    // target's body, else the centre of its bounds (both facing up), else its
    // node (facing the node's up); false when the target has none of these.
    bool FindFlakBurst(uint32_t target, Vec3& point, Vec3& direction) const;
    void RetargetMissile(float dt, uint32_t entity, const MissileAmmoDef& definition, AmmoInstance& instance);
    void EmitShockWave(const Vec3& position, const ShockWavePattern& pattern);
    void SpawnHitEffect(Varn::IdString effect, const Vec3& position, const Vec3& normal);
    // The definition's "on_decal_hit_effect" decal at the hit.
    void AddHitDecal(const AmmoDef& definition, const Vec3& position, const Vec3& normal);

private:
    // Appends the query record and hands its index to the batch as user value.
    uint32_t AddQuery(uint32_t kind, uint32_t firer, uint32_t ammo, AmmoAbstract* instance,
                      Varn::CameraProxy* camera = nullptr);
    // Adds the definition's clutter points to every player that sees the point.
    void AccumulateClutter(const AmmoDef& definition, const Vec3& position);
    // Queues a query record and its raycast or sweep; a full batch refuses
    // the query, which is logged as an overflow and counted.
    bool QueueRaycast(uint32_t batch, uint32_t kind, uint32_t firer, AmmoAbstract* instance, const Vec3& origin,
                      const Vec3& direction, float distance, int32_t maxHits, const Varn::PhysicsFilterData& filter,
                      Varn::CameraProxy* camera = nullptr);
    bool QueueSweep(uint32_t batch, uint32_t kind, uint32_t firer, AmmoAbstract* instance,
                    const Varn::PhysicsShape& shape, const Vec3& position, const Quat& orientation,
                    const Vec3& direction, float distance, int32_t maxHits, const Varn::PhysicsFilterData& filter,
                    Varn::CameraProxy* camera = nullptr);
    void ReportOverflow(uint32_t batch);
    // A projectile's screen box with a diameter, tested at once from the
    // camera; true when a hit used the shot up.
    bool ScreenBoxTest(uint32_t ammo, uint32_t firer, const Vec3& start, const Vec3& direction, float length,
                       float diameter, const Vec3& eye, const AmmoDef& definition, AmmoInstance& instance);
    // Whether the physics group is one of the groups of the level itself.
    bool IsWorldGroup(uint8_t group) const;
    // Places the projectile's visual copies, one per camera (or the first on
    // the shot when fixed-size visuals are off); false when the shot is
    // above the height limit and is being taken away.
    bool UpdateProjectileVisuals(AmmoInstance& shot, Varn::Node& node, bool fixedSize);

    // A camera that renders this frame and the aim point of its player's ship.
    struct CameraAim
    {
        Vec3 m_aim;
        Varn::CameraProxy* m_camera = nullptr;
    };
    Varn::Vector<CameraAim> m_cameraAims;
    Varn::Vector<Varn::Entity> m_ownedScratch;

    struct ClutterTotal
    {
        const void* m_playerKey = nullptr;
        Varn::IdString m_tag;
        float m_total = 0.0f;
    };
    Varn::Vector<ClutterTotal> m_clutterTotals;
    uint64_t m_overflowCount = 0;
    // The frame's overflows per batch, logged once a frame.
    uint32_t m_frameOverflows[5] = {};

    Varn::Vector<AmmoQuery> m_queries;
    uint32_t m_queryCount = 0;
    float m_heightLimit = 0.0f;
    Varn::UnorderedMap<uint32_t, Varn::Vector<AmmoHit>> m_hitsByAmmo;
    Varn::Vector<Varn::CameraProxy*> m_activeCameras;
    Varn::Vector<uint32_t> m_explodedBombs;
    Varn::Vector<uint32_t> m_handledInstants;
    DamageService* m_damageService = nullptr;
    // Owned; made through the physics layer, null without a physics scene.
    Varn::PhysicsBatchQuery* m_singleRaycasts = nullptr;
    Varn::PhysicsBatchQuery* m_singleSweeps = nullptr;
    Varn::PhysicsBatchQuery* m_flameSweeps = nullptr;
    Varn::PhysicsBatchQuery* m_multiRaycasts = nullptr;
    Varn::PhysicsBatchQuery* m_multiSweeps = nullptr;
    Varn::UnorderedMap<uint32_t, Varn::SharedPtr<AmmoAbstract>> m_instances;
    Varn::Vector<AmmoAbstract*> m_lists[LIST_COUNT];
};

class DecalManager;

// The entities a mission save leaves out, as the save collects them.
using ExcludedEntitySet = Varn::Set<uint32_t>;

// The links the gameplay managers keep between entities that go together (a
// tower and the parts it placed): records sorted by entity id, each with the
// ids linked to it.
class EntityLinks
{
public:
    // Adds linked to the entity's record, once.
    void Link(uint32_t entity, uint32_t linked);
    // The entity's record goes; nothing when it has none.
    void RemoveEntity(uint32_t entity);
    // Appends the ids linked to the entity; nothing when it has no record.
    void GetLinkedEntities(uint32_t entity, Varn::Vector<uint32_t>& out) const;

private:
    struct Record
    {
        uint32_t entity;
        Varn::Vector<uint32_t> linked;
    };
    Varn::Vector<Record> m_records;
};

// Puts the entity into the set with every entity it owns (all the way down)
// and every entity linked to it.
void CollectWithOwnedAndLinked(World& world, uint32_t entity, ExcludedEntitySet& excluded);

// Destroys the entities whose life time runs out; keeps one record per
// entity with a LifeTimeComp, sorted by entity id. A "camera" life time only
// runs while its entity is out of every camera's view.
class LifeTimeManager : public GameplayManager
{
public:
    struct Record
    {
        uint32_t entity;
        LifeTimeComp lifeTime;
    };

    explicit LifeTimeManager(World* world) : GameplayManager(world, "LifeTimeManager") {}
    void RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex) override;
    void RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                               int32_t typeIndex) override;
    // Pass 0: the records of the destroyed entities go.
    void Events(uint32_t pass) override;
    // Counts the enabled life times down and destroys the entities whose
    // time is up; their records go when their destruction is reported.
    void Update(float dt, float realDt, uint32_t pass) override;
    // The entity's record becomes a copy of this one (made when it had
    // none); the stored record, valid until the next Add or Remove.
    LifeTimeComp* Add(uint32_t entity, const LifeTimeComp& lifeTime);
    void Remove(uint32_t entity);
    // The entity's record, or null.
    LifeTimeComp* Find(uint32_t entity);
    const Varn::Vector<Record>& GetRecords() const noexcept { return m_records; }
    // Save hook: every entity with a record, with what it owns and what is linked to it.
    void CollectExcluded(ExcludedEntitySet& excluded) const;

private:
    bool IsInView(uint32_t entity) const;

    Varn::Vector<Record> m_records;
    Varn::Vector<uint32_t> m_expired;
};

// Pad vibrations asked for by entities (VibrateComp) and messages
// (VibrateMsg). Each frame every player's pad gets the sums of the
// vibrations meant for it, clamped to [0, 1], as its motor speeds; a
// vibration ends once its duration has run out. Off while the key
// "vibrations" is 0.
class VibrationManager : public GameplayManager, public Varn::Cms::Node
{
public:
    struct Request
    {
        float left;
        float right;
        float duration;
        // 1 the lead player, 2 the other player, 4 every player.
        uint32_t target;
    };

    explicit VibrationManager(World* world);
    // Stops the pads.
    ~VibrationManager() override;
    // A VibrateComp of the blueprint (unless the entity has its own) or of
    // the entity (which then loses it: a vibration happens once) is queued
    // for its ship colour's player.
    void RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex) override;
    void RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                               int32_t typeIndex) override;
    // Empties the queue and sends 0/0 to every pad.
    void Stop();
    // Drives the pads' motors and counts the vibrations down.
    void Update(float dt, float realDt, uint32_t pass) override;

    // Dropped when vibrations are off, or for the second player while the
    // world has fewer than two players.
    void Queue(float left, float right, float duration, int32_t target);
    bool IsEnabled() const noexcept { return m_enabled; }
    const Varn::Vector<Request>& GetPendingRequests() const noexcept { return m_pending; }
    // Where the players' pads are found; the application's input when none is set.
    void SetInputContext(Varn::InputContext* input) noexcept { m_input = input; }

private:
    void QueueForColour(const VibrateComp& vibrate);
    Varn::InputContext* GetInputContext() const;

    bool m_enabled = true;
    // The watcher of "vibrations".
    uint64_t m_enabledCallback = 0;
    Varn::Vector<Request> m_pending;
    Varn::InputContext* m_input = nullptr;
};

// Keeps a state per turret of every registered turret entity (the turret
// store) and, for the whole world, the targets of the player's and of the
// enemy's side with an octree over each. Update pass 0 searches, aims and
// reports every turret; pass 1 starts the octrees' rebuild on the task pool
// and pass 2, the frame's last step, waits for it.
class TurretManager : public GameplayManager
{
public:
    using Vec3 = Varn::Math::Vector3<float>;

    // Target modes the aiming tells apart (the kind of the turret's weapon).
    static constexpr uint32_t AIM_LEAD = 1;
    static constexpr uint32_t AIM_BALLISTIC = 6;
    // How far (units) a player's ship high above the muzzle is aimed behind
    // itself along the camera ray, and the height that gives the full amount.
    static constexpr float PLAYER_AIM_PUSH = 25.0f;
    static constexpr float PLAYER_AIM_HEIGHT = 30.0f;
    // The point an artillery turret aims at: this far along its launch.
    static constexpr float BALLISTIC_AIM_DISTANCE = 10.0f;
    // Records of each report channel a frame holds; the rest is dropped.
    static constexpr uint32_t REPORT_CAPACITY = 2000;

    // The result of a search and of a turret's step: the target (-1 none)
    // and its status (a TurretState::STATUS_ value).
    struct SearchResult
    {
        int32_t target = -1;
        int32_t status = 0;
    };
    // What ValidateTarget says of a followed target.
    static constexpr int32_t TARGET_LOST = 0;
    static constexpr int32_t TARGET_AIMING = 1;
    static constexpr int32_t TARGET_IN_RANGE = 2;
    static constexpr int32_t TARGET_BLOCKED = 8;

    explicit TurretManager(World* world);
    ~TurretManager() override;
    // A state for each turret of the entity's TurretComp, in order.
    void RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex) override;
    void RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                               int32_t typeIndex) override;
    // The entity's turrets stop at once (an entity turned into a wreck).
    void RemoveTurrets(uint32_t entity) { m_turrets.Remove(entity); }
    // The two target octrees: index 0 holds the enemy's side (what turrets
    // of the player's side search), index 1 the player's. Made over the
    // scene's box on first use.
    using CandidateOctree = Octree<uint32_t>;
    CandidateOctree& GetCandidateOctree(size_t index);
    TurretMemMgr& GetTurretMemMgr() noexcept { return m_turrets; }

    // Pass 0: the turrets of the destroyed entities go.
    void Events(uint32_t pass) override;
    // An entity with health and a type: a target once the next rebuild has
    // sorted it into its side.
    void AddTarget(Varn::Entity entity);
    // Every entity given to AddTarget, in that order.
    const Varn::Vector<uint32_t>& GetHealthTypeEntities() const noexcept { return m_healthTypeEntities; }
    const Varn::Vector<uint32_t>& GetPendingTargets() const noexcept { return m_pendingTargets; }
    const Varn::Vector<uint32_t>& GetEnemyTargets() const noexcept { return m_enemyTargets; }
    const Varn::Vector<uint32_t>& GetPlayerTargets() const noexcept { return m_playerTargets; }
    // The units of one side (team 2 the player's, team 4 the enemy's) whose
    // aim point lies within radius of centre, appended in the order they
    // were registered. False, with nothing appended, for any other team.
    bool FindTeamUnitsInSphere(uint32_t team, const Vec3& centre, float radius, Varn::Vector<uint32_t>& out) const;

    // The point a target is aimed at: the centre of its first physics body,
    // else its node's world position. False, and nothing written, for an
    // entity that is gone, has no team or has no node.
    bool GetTargetPosition(uint32_t entity, Vec3& position) const;
    // The world position of the turret's bone ("pitch", else "yaw"); of the
    // entity's node when it has no skeleton or no such bone; zero without a
    // node.
    Vec3 GetMuzzlePosition(uint32_t entity, const Turret& turret) const;
    // The point the turret aims at for the target in the mode: mode 1 leads
    // a moving target (speedValue is added to its speed) and aims past a
    // player's ship; mode 6 lobs a 45-degree shot and stores its launch in
    // the turret's state; every other mode aims at the target. Outside modes
    // 1 with a lead and 6 the turret's aim offset is added, turned with its
    // bone (or with its node when it has no such bone). False, with point and
    // state untouched, when the target has no aim position: the turret then
    // keeps its aim.
    bool ComputeAimPoint(Vec3& point, uint32_t entity, const Turret& turret, uint32_t target, uint32_t mode,
                         float speedValue);
    // Pass 0: UpdateTurrets; pass 1: StartTargetRebuild; pass 2:
    // WaitTargetRebuild.
    void Update(float dt, float realDt, uint32_t pass) override;
    // Turns the turret's yaw and pitch bones towards the world point by at
    // most maxStepDegrees within the limits of the skeleton's constraint
    // set (the set named as the skeleton). True when they point at it and
    // no limit holds them; false without a skeleton or bones.
    bool RotateTowards(float maxStepDegrees, uint32_t entity, const Turret& turret, const Vec3& point);

    // Every search request of the store, an entity's requests together on
    // one thread (its turrets share its skeleton): the calling thread and
    // helpers on the task pool take the entities one by one. Then the
    // reports: the turret resets into channel 104, the status changes into
    // channel 103, in request order whatever the threads' timing.
    void UpdateTurrets(float dt);
    // How many threads at most UpdateTurrets spreads the entities over, the
    // calling one included (one helper for each 8 entities at most); 0 (the
    // default) one per processor.
    void SetTaskCount(uint32_t count) noexcept { m_taskCount = count; }

    // The search of one band of the turret's volume: without flag 4
    // [range_min, range_max], with it [range_max, aiming_range]; the
    // candidates of the other side strictly inside, filtered by priority,
    // the nearest (farthest with flag 2) that can be shot.
    SearchResult SearchSpherical(const TurretState& state, uint32_t flags, uint32_t team, const Vec3& position);
    SearchResult SearchCylindrical(const TurretState& state, uint32_t flags, uint32_t team, const Vec3& position);
    // The nearest candidate in sight of the turret's inner band, with the
    // entity's sweep spread around it over the other candidates in sight.
    SearchResult SearchFlame(const TurretState& state, uint32_t team, const Vec3& position);
    // Keeps the candidates of the best-ranked type of the list present
    // among them (a candidate without a listed type never stays).
    void FilterByPriority(Varn::Vector<uint32_t>& candidates, const TypeList& types) const;
    // What the followed target is to the turret now: TARGET_ values.
    int32_t ValidateTarget(const TurretState& state, int32_t target, bool checkSight);
    // One turret's step after its search: keeps or replaces the target,
    // turns or resets the turret and reports a change into the slot.
    struct Reports;
    void UpdateTurret(float dt, SearchResult result, TurretState& state, Reports& reports);

    // Sorts the pending targets into their sides and fills both octrees
    // from scratch at the targets' aim points (a target without one leaves
    // its side's list).
    void RebuildTargetOctrees();
    void StartTargetRebuild();
    // Waits for the rebuild StartTargetRebuild began; at once when none was.
    // False, logged, when the rebuild failed.
    bool WaitTargetRebuild();

private:
    struct Work;
    struct AimBones;

    // The bone the turret turns and shoots from; null when none.
    Varn::Bone* FindTurretBone(uint32_t entity, const Turret& turret) const;
    bool FindAimBones(uint32_t entity, const Turret& turret, bool withConstraints, AimBones& bones) const;
    void AddTurrets(Varn::Entity entity, const TurretComp& turrets);
    // Moves a point at a player's ship along the ray from the player's camera.
    Vec3 PushAlongPlayerCamera(const Player& player, const Vec3& target, const Vec3& muzzle) const;
    // The octree a turret of the team searches; null for a team of neither side.
    const CandidateOctree* OctreeForTeam(uint32_t team);
    // Mode 1 and 0 requests' search; false when the turret is not updated.
    bool PreStep(const TurretFindRequest& request, uint32_t list, SearchResult& result);
    SearchResult Choose(const TurretState& state, Varn::Vector<uint32_t>& candidates, const Vec3& position,
                        bool farthest) const;
    SearchResult ChooseFlameSweep(Varn::Vector<uint32_t>& candidates, uint32_t entity, const Vec3& position);
    void ReportStatus(SearchResult result, TurretState& state, Reports& reports);
    void SweepFlame(float dt, const TurretState& state, FlameSweep& sweep);
    void IdleSwing(float dt, TurretState& state);
    bool ResetAim(float dt, const TurretState& state);
    void SortSide(Varn::Vector<uint32_t>& targets, CandidateOctree& octree);

    TurretMemMgr m_turrets;
    Varn::Vector<uint32_t> m_healthTypeEntities;
    Varn::Vector<uint32_t> m_pendingTargets;
    Varn::Vector<uint32_t> m_enemyTargets;
    Varn::Vector<uint32_t> m_playerTargets;
    Varn::UniquePtr<CandidateOctree> m_candidates[2];
    uint32_t m_taskCount = 0;
    // The frame's scratch, report buffers and the rebuild's future.
    std::unique_ptr<Work> m_work;
};

// The ids of the entities that saves leave out, sorted.
class NoSaveManager : public GameplayManager
{
public:
    explicit NoSaveManager(World* world) : GameplayManager(world, "NoSaveManager") {}
    // From the store the NoSaveComp goes as well.
    void RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex) override;
    void RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                               int32_t typeIndex) override;
    // Sorted unique insert: the id's place in the list, and whether it was
    // new (an id that is there already changes nothing).
    std::pair<Varn::Vector<uint32_t>::const_iterator, bool> Add(uint32_t entity);
    // An id that is not there changes nothing.
    void Remove(uint32_t entity);
    bool Contains(uint32_t entity) const;
    const Varn::Vector<uint32_t>& GetEntities() const noexcept { return m_entities; }
    // Pass 0: the destroyed entities leave the list.
    void Events(uint32_t pass) override;
    // Save hook: every listed entity, with what it owns and what is linked to it.
    void CollectExcluded(ExcludedEntitySet& excluded) const;

private:
    Varn::Vector<uint32_t> m_entities;
};

// Video highlights of the mission, recorded through the platform's clip
// recorder while "g_shadowplay" is on: many close-quarters kills
// ("Overkill"), many destroyed units ("Epic catastrophe"), many broken joints
// ("Structural fail") within a few seconds, a win with the core nearly lost
// ("Lucky win"), and the highlights the mission asks for.
//
// Events pass 0 reads the damage (108) and destroy (107) channels, pass 1 the
// joint breaks (113); its update ages the events and fires the first three.
class HighlightManager : public StepNode
{
public:
    static constexpr const char* GROUP_NAME_PREFIX = "Zentaph_Highlights_";

    // One kind of counted event: the ages of its events (seconds) and when
    // it fires.
    struct Counter
    {
        const char* highlight;
        uint32_t limit;
        float time;
        float timeAfter;
        Varn::Vector<float> ages;
    };
    struct CoreDamageEvent
    {
        float age;
        float damage;
    };

    // Over the application's clip recorder.
    explicit HighlightManager(World* world);
    // Over the given recorder (not owned; null: no highlights).
    HighlightManager(World* world, Varn::ClipRecorder* recorder);
    ~HighlightManager() override;
    HighlightManager(const HighlightManager&) = delete;
    HighlightManager& operator=(const HighlightManager&) = delete;
    World* GetWorld() const noexcept { return m_world; }

    void Events(uint32_t pass) override;
    // Opens the recorder's group when there is none yet, then ages the
    // events and records the highlights whose counters are full.
    void Update(float dt, float realDt, uint32_t pass) override;

    // Records the highlight unless there is no group, highlights are off or
    // the previous highlight's after time has not passed.
    void RecordHighlight(const Varn::UtfString& name, float secondsBefore, float secondsAfter);
    // The "Lucky win" test of a won mission.
    void OnMissionSuccess();

    void OnDamageEvents(Varn::EventManager& events);
    void OnDestroyEvents(Varn::EventManager& events);
    void OnJointBreakEvents(Varn::EventManager& events);

    // A group is open and "g_shadowplay" is on: events are counted.
    bool IsActive() const noexcept { return m_session != nullptr && m_enabled; }
    const Counter& GetMeleeKills() const noexcept { return m_meleeKills; }
    const Counter& GetDestructions() const noexcept { return m_destructions; }
    const Counter& GetJointBreaks() const noexcept { return m_jointBreaks; }
    const Varn::Vector<CoreDamageEvent>& GetCoreDamage() const noexcept { return m_coreDamage; }
    const Varn::UtfString& GetGroupName() const noexcept { return m_groupName; }
    float GetLastHighlightTime() const noexcept { return m_lastHighlightTime; }
    float GetNextHighlightTime() const noexcept { return m_nextHighlightTime; }

private:
    void ReadConfiguration();
    // The entity's node lies in the view of an active camera.
    bool IsOnScreen(uint32_t entity) const;
    // Ages the counter's events and records its highlight when it is full.
    void Check(Counter& counter, float dt);

    World* m_world;
    Varn::ClipRecorder* m_recorder;
    Varn::ClipRecorderSession* m_session = nullptr;
    Varn::UtfString m_groupName;
    bool m_enabled = true;
    // The watcher of "g_shadowplay".
    uint64_t m_enabledCallback = 0;
    Counter m_meleeKills{"Overkill", 15, 5.0f, 5.0f, {}};
    Counter m_destructions{"Epic catastrophe", 50, 5.0f, 1.0f, {}};
    Counter m_jointBreaks{"Structural fail", 200, 5.0f, 1.0f, {}};
    Varn::Vector<CoreDamageEvent> m_coreDamage;
    float m_coreDamageLimit = 200.0f;
    float m_coreDamageTime = 5.0f;
    float m_coreDamageTimeAfter = 1.0f;
    float m_coreHealthPercentage = 0.1f;
    Varn::IdString m_melee;
    uint64_t m_unitMask = 0;
    uint64_t m_infantryMask = 0;
    float m_lastHighlightTime = 0.0f;
    float m_nextHighlightTime = 0.0f;
};

class CameraManager : public GameplayManager
{
public:
    // What the manager knows of one entity's camera shake.
    struct ShakeSource
    {
        uint32_t entity;
        CameraShakeComp shake;
    };
    // The names of the cameras the manager makes.
    static constexpr const char* MAIN_CAMERA = "camera_0";
    static constexpr const char* SPLIT_CAMERA_LEFT = "camera_split_screen_0";
    static constexpr const char* SPLIT_CAMERA_RIGHT = "camera_split_screen_1";
    // The view modes: before any camera was switched on, one view, split screen.
    static constexpr uint32_t VIEW_NONE = 0;
    static constexpr uint32_t VIEW_SINGLE = CameraInstance::KIND_MAIN;
    static constexpr uint32_t VIEW_SPLIT = CameraInstance::KIND_SPLIT_SCREEN;

    // Reads max_shake_power.
    explicit CameraManager(World* world);
    ~CameraManager() override;
    // The world's cameras, once its players are known: "camera_0" always;
    // with one player it follows that player over the whole window; with
    // two, "camera_split_screen_0" shows the player of slot 0 on the left
    // half and "camera_split_screen_1" the other player on the right half.
    // The first follow switches the view on (one compositor message).
    void CreateCameras();
    // The render window's size in pixels, for the cameras' aspect ratio; a
    // height of 0 (a minimised window) keeps the last aspect.
    void SetWindowSize(uint32_t width, uint32_t height);
    float GetWindowAspect() const noexcept { return m_lastAspect; }
    // A camera entity with its proxy (and its own weather entity when the
    // level has a weather effect), stored under the name; a camera stored
    // there before is released.
    Varn::IntrusivePtr<CameraInstance> CreateCamera(const char* name, uint32_t kind);
    // Stores the camera under the name, replacing (and releasing) one there.
    void Add(Varn::IdString name, const Varn::IntrusivePtr<CameraInstance>& camera);
    // Null when no camera has that name.
    CameraInstance* GetCamera(Varn::IdString name) const;
    // Every camera whose proxy is on, in name-id order; appended.
    void GetActiveCameras(Varn::Vector<Varn::IntrusivePtr<CameraInstance>>& cameras) const;
    // Called by every follow and teleport: a camera of the other kind than
    // the view shown switches the view (proxies, controllers, compositor).
    void ActivateCamera(CameraInstance& camera);
    uint32_t GetViewMode() const noexcept { return m_viewMode; }

    // Camera shake sources, one per entity: from a blueprint the component
    // is only read; from the store it is also removed from the entity.
    void RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                               int32_t typeIndex) override;
    void RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex) override;
    // Stores the entity's source, replacing one there; nothing while shake is
    // suppressed, and nothing (a log line) for data no shake can be made of.
    void AddShakeSource(uint32_t entity, const CameraShakeComp& shake);
    const Varn::Vector<ShakeSource>& GetShakeSources() const noexcept { return m_shakeSources; }
    float GetMaxShakePower() const noexcept { return m_maxShakePower; }
    // Drops the sources of the entities destroyed in the last step.
    void ProcessEvents(Varn::EventManager& events);
    void Events(uint32_t pass) override;
    // Each step, after the players' controllers: every camera's controller
    // (dropped once it has finished) and its shake, then the sources' clocks.
    void Update(float dt, float realDt, uint32_t pass) override;
    // The shake step of one camera.
    void ApplyShake(CameraInstance& camera, float dt);

    // The hold counter that the build mode and the action menu raise while
    // they hold the view; it never goes below zero.
    void SuppressShake() noexcept { ++m_shakeSuppression; }
    // The count after the call.
    uint32_t ReleaseShakeSuppression() noexcept
    {
        if (m_shakeSuppression > 0)
            --m_shakeSuppression;
        return m_shakeSuppression;
    }
    uint32_t GetShakeSuppressionCount() const noexcept { return m_shakeSuppression; }

private:
    // Sorted by name id.
    Varn::Vector<std::pair<uint32_t, Varn::IntrusivePtr<CameraInstance>>> m_cameras;
    uint32_t m_viewMode = VIEW_NONE;
    float m_maxShakePower = 30.0f;
    // Sorted by entity id.
    Varn::Vector<ShakeSource> m_shakeSources;
    uint32_t m_shakeSuppression = 0;
    // The window's last aspect ratio, kept while its height is 0.
    float m_lastAspect = 16.0f / 9.0f;
};

// The weapons of each entity that has any. The store owns them; each is in
// the index under its entity and weapon name and in the one list of its
// kind, which the manager steps in turn.
class WeaponMemMgr
{
public:
    using Weapons = Varn::Vector<Varn::IntrusivePtr<WeaponInstance>>;
    // The lists, in the order the manager steps them.
    enum List : uint32_t
    {
        LIST_ARTILLERY = 0,
        LIST_BURST = 1,
        LIST_INSTANT = 2,
        LIST_CONTINUOUS = 3,
        LIST_COUNT = 4,
    };

    WeaponMemMgr(WeaponManager* owner, World* world) : m_owner(owner), m_world(world) {}
    // The instances go before their index entries: a weapon's release may
    // look its entity up.
    ~WeaponMemMgr();
    WeaponMemMgr(const WeaponMemMgr&) = delete;
    WeaponMemMgr& operator=(const WeaponMemMgr&) = delete;

    // The list an instance of the definition kind joins; LIST_COUNT for a
    // kind outside 1..10.
    static List ListOfKind(uint32_t kind) noexcept;
    // The instance class of the record's weapon kind, with its ammunition's
    // clutter tag, in its list and in the index under the record's name (an
    // earlier instance of that name leaves the index only). Null, nothing
    // stored, for a kind outside 1..10.
    WeaponInstance* AddWeapon(uint32_t entity, Weapon* weapon);
    // An instance made elsewhere, stored as AddWeapon stores its own.
    WeaponInstance* AddInstance(uint32_t entity, const Varn::IntrusivePtr<WeaponInstance>& instance, List list);
    // Null when the entity has no weapon of that name.
    WeaponInstance* FindWeapon(uint32_t entity, Varn::IdString name) const;
    // Every (name, instance) of the entity's index entry; a name already in
    // the map keeps its instance.
    void CollectWeapons(uint32_t entity, Varn::UnorderedMap<Varn::IdString, WeaponInstance*>& out) const;
    // The same instances appended in the order they were made.
    void CollectWeapons(uint32_t entity, Varn::Vector<WeaponInstance*>& out) const;
    // Destroys every instance of the entity, also those a later one of the
    // same name hid from the index, and drops its entry; false when it had none.
    bool RemoveEntity(uint32_t entity);
    // Out of its list and its entity's entry, then destroyed.
    void RemoveInstance(WeaponInstance* instance);
    // Every instance of the entity in the order made; null when it has none.
    const Weapons* Find(uint32_t entity) const;
    // Entities with weapons.
    size_t GetSize() const noexcept { return m_index.size(); }
    const Weapons& GetList(List list) const { return m_lists[list]; }

private:
    struct EntityWeapons
    {
        // By the hash of the weapon's name: the latest instance of it.
        Varn::UnorderedMap<uint32_t, WeaponInstance*> byName;
        // Every instance, in the order made.
        Weapons all;
    };

    WeaponManager* m_owner;
    World* m_world;
    Varn::UnorderedMap<uint32_t, EntityWeapons> m_index;
    Weapons m_lists[LIST_COUNT];
};

class WeaponManager : public GameplayManager
{
public:
    explicit WeaponManager(World* world) : GameplayManager(world, "WeaponManager"), m_weapons(this, world) {}
    static constexpr const char* AMMO_LIMITS_FILE = "scripts/ammo/ammo_limits.kvp";

    void RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex) override;
    void RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                               int32_t typeIndex) override;
    // Pass 0 (run by the world's UpdateControllers): the weapons of the
    // destroyed entities are released.
    void Events(uint32_t pass) override;
    // The weapons of an entity that stops being armed (it became a wreck).
    void RemoveEntityWeapons(uint32_t entity) { m_weapons.RemoveEntity(entity); }
    WeaponMemMgr& GetWeaponMemMgr() noexcept { return m_weapons; }
    // The owner's weapon of that name; null when there is none.
    WeaponInstance* FindWeaponInstance(uint32_t owner, Varn::IdString name) const;
    // The artillery, burst, instant and continuous lists in turn, each in
    // its order: every switched-on instance's targeting, then its Update.
    void Update(float dt, float realDt, uint32_t pass) override;
    // The targeting of a switched-on instance by its weapon's controller:
    // its target, then its requested mode (fire with a target, else idle).
    void UpdateTargeting(WeaponInstance& instance);
    // The clutter the ammunition manager counted this frame per player (the
    // player's controller compound is the key) and tag.
    void ResetClutterTotals() { m_clutterLimiter.ResetTotals(); }
    void SetClutterTotal(const void* playerKey, Varn::IdString tag, float total)
    {
        m_clutterLimiter.SetTotal(playerKey, tag.GetValue(), total);
    }
    // True while the player's clutter of that tag is under its limit.
    bool CanFire(const void* playerKey, Varn::IdString tag) const
    {
        return m_clutterLimiter.CanFire(playerKey, tag.GetValue());
    }
    // The clutter tag of the ammunition blueprint's AmmoDef; "default_clutter_tag"
    // when it has none or the weapon names no ammunition; the empty tag,
    // logged, when there is no such blueprint.
    Varn::IdString GetClutterTag(Varn::IdString ammoBlueprint) const;

    // The clutter limiter's configuration ("scripts/ammo/ammo_limits.kvp").
    // False, logged, when the stream is missing or not a key/value text;
    // what was read before stays.
    bool LoadConfig(Varn::OgreDataStream* stream);
    ClutterLimiter& GetClutterLimiter() noexcept { return m_clutterLimiter; }
    const ClutterLimiter& GetClutterLimiter() const noexcept { return m_clutterLimiter; }

private:
    ClutterLimiter m_clutterLimiter;
    WeaponMemMgr m_weapons;
};

} // namespace Tarvik

// The managers with units of their own; they need the base above.
#include "tarvik/gameplay/DebrisManager.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/WorldFxManager.h"
