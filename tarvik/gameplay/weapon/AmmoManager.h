#pragma once
// The ammunition in flight and its hits.
#include "tarvik/gameplay/GameplayManager.h"
#include "varn/IdString.h"
#include "varn/SharedPtr.h"
#include "varn/container/UnorderedMap.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/game/AmmoDef.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <cstddef>
#include <cstdint>

namespace Varn
{
class CameraProxy;
struct Node;
class PhysicsBatchQuery;
class PhysicsShape;
struct PhysicsFilterData;
struct PhysicsRayHit;
} // namespace Varn

namespace Tarvik
{
class AmmoAbstract;
class AmmoInstance;
class BeamInstance;
class DamageService;
class FlameInstance;
class World;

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
    // Runs the batch; then every hit of its results on something, not the
    // firer of its query, goes to visit(query, hit, hit entity), in order.
    template <class Visit>
    void VisitHits(Varn::PhysicsBatchQuery& batch, const Visit& visit) const;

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
    // What both share: the batch and the record, then add(batch, user value)
    // puts the query in.
    template <class Add>
    bool QueueQuery(uint32_t batch, uint32_t kind, uint32_t firer, AmmoAbstract* instance,
                    Varn::CameraProxy* camera, const Add& add);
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
} // namespace Tarvik
