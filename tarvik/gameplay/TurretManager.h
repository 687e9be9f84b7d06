#pragma once
// The world's turrets, their searches and their targets.
#include "tarvik/gameplay/GameplayManager.h"
#include "tarvik/gameplay/Octree.h"
#include "tarvik/gameplay/TurretMemMgr.h"
#include "varn/UniquePtr.h"
#include "varn/container/Vector.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/math/Vector.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Varn
{
class Bone;
} // namespace Varn

namespace Tarvik
{
class Player;
class World;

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
    // An entity with health and a type: a target once a rebuild has sorted
    // it into its side by its team (each rebuild sorts it again).
    void AddTarget(Varn::Entity entity);
    // Every entity given to AddTarget, in that order.
    const Varn::Vector<uint32_t>& GetHealthTypeEntities() const noexcept { return m_healthTypeEntities; }
    const Varn::Vector<uint32_t>& GetPendingTargets() const noexcept { return m_pendingTargets; }
    const Varn::Vector<uint32_t>& GetEnemyTargets() const noexcept { return m_enemyTargets; }
    const Varn::Vector<uint32_t>& GetPlayerTargets() const noexcept { return m_playerTargets; }
    // The units of one side (team 2 the player's, team 4 the enemy's) whose
    // aim point, as the last target rebuild placed it in the side's octree,
    // lies strictly within radius of centre, appended in the octree's order.
    // False, with nothing appended, for any other team.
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
    // Turns the entity's pitch and yaw bones by at most maxStepDegrees back
    // towards the direction the pitch bone has in the skeleton's binding
    // pose; reached tells whether they point there now. False, reached
    // untouched, when the entity lacks a skeleton or either bone.
    bool TurnBonesToRest(uint32_t entity, Varn::IdString pitch, Varn::IdString yaw, float maxStepDegrees,
                         bool& reached);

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

    // Sorts every target into the side of its team as it is now (the
    // pending ones, and the sorted ones whose team changed; one of no side
    // stays pending while its entity lives) and fills both octrees from
    // scratch at the targets' aim points (a target without one leaves its
    // side's list).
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
    bool FindAimBones(uint32_t entity, Varn::IdString pitch, Varn::IdString yaw, bool withConstraints,
                      AimBones& bones) const;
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
} // namespace Tarvik
