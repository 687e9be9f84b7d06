#pragma once
// The game's world: the engine world with the gameplay managers, the
// world-owned services and the pointers to the systems the logic stage owns.
//
// The logic step reaches the engine managers through the Run... passes below,
// one per visit, so that a step is the ordered list of the stage's calls.
//
// The managers and services are only named here: code that calls one
// includes its header.
#include "tarvik/gameplay/SceneParams.h"
#include "tarvik/gameplay/EntityLinks.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UniquePtr.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/entity/World.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class EntitiesState;
class EntityBlueprint;
class FocusedShadowCameraPreparer;
struct ControllerId;
} // namespace Varn

namespace Tarvik
{
template <class T>
class Octree;
class Tree;
// The world's octree of the level's tree behaviours.
using GameplayOctree = Octree<Tree*>;

class AimService;
class AmmoManager;
class BehaviourManager;
class CameraManager;
class DamageService;
class DebrisManager;
class DecalManager;
class EffectManager;
class EffectService;
class HealthManager;
class HealthMemMgr;
class HealthInstance;
class HudManager;
class LifeTimeManager;
class MissionService;
class NoSaveManager;
class Player;
class PlayerInfo;
class PlayerInfoCollection;
class TowerManager;
class TowerInstance;
struct TurretState;
class TurretManager;
class VibrationManager;
class WeaponManager;
class WorldFxManager;

class AISystem;
class InfluenceMap;
class LuaInstance;
class LuaManager;
class MoveSystem;
class NodeCullerSystem;
class PathPlannerHelperLogic;
class PathPlannerSystem;

class World : public Varn::World
{
public:
    // The engine managers' visits of one logic step, in the order the stage makes them.
    enum class EnginePass : uint8_t
    {
        ENTITY_EVENTS,         // the entity manager's pending events into the event channels
        NODE_ANIMATION,        // events, then update with dt
        GRAPHICS_PROXY_EVENTS, // the graphics proxies drop destroyed entities
        SKELETON,              // events, update with dt, post-update (bones)
        NODE,                  // events, then update
        SKELETON_FINAL,        // skeletons follow their nodes
        BOUNDS,                // events, then update
        SOUND,                 // pre-update, events, update, post-update
        OWNERSHIP_EVENTS,
        OCTREE,
        AFFECTOR, // update with dt and the world, then events
    };

    World(const Varn::WorldSetup& setup, const SceneParams& sceneParams);
    ~World() override;

    // Physics, then the gameplay managers, the world's services and the
    // octree, in a fixed order. Called once by the creator before the
    // systems set-up.
    virtual void Init();
    // The players' controllers, cameras and weapons (UpdateControllers). The
    // engine managers run as separate passes (RunEnginePass) and the graphics
    // packet is submitted once per tick (SubmitGraphicsPacket), both by the
    // owning state.
    void Update(double dt) override;
    // The players' controllers, then the camera and weapon managers' events
    // and updates, then the time warps (which set the world's time factor).
    virtual void UpdateControllers(float dt);

    // ---- Entities and their registration by component mask ----
    // The components of the managed types never enter the store when an
    // entity is made from a blueprint: the engine and gameplay managers read
    // them from the blueprint.
    static uint64_t GetManagedMask();
    Varn::Entity CreateEntityFromBlueprint(uint32_t blueprintHash, Varn::Entity parent,
                                           const Varn::Math::Transform& transform,
                                           uint64_t excludeMask) override;
    Varn::Entity CreateRootEntityFromBlueprint(uint32_t blueprintHash, const Varn::Math::Transform& transform,
                                               uint64_t excludeMask) override;
    // The entity and every entity hung below its node take the team (their
    // TeamComp made where missing).
    void SetTeamOfTree(Varn::Entity entity, uint32_t team);
    Varn::Entity CreateBoneEntityFromBlueprint(uint32_t blueprintHash, Varn::Entity parent,
                                               Varn::IdString bone, const Varn::Math::Transform& transform,
                                               uint64_t excludeMask);
    Varn::Entity CreateParentedEntityFromBlueprint(uint32_t blueprintHash, Varn::Entity parent,
                                                   const Varn::Math::Transform& transform,
                                                   uint64_t excludeMask);
    // A new entity on a new node hung on the parent's bone; logged, and the
    // invalid entity, when the parent has no skeleton or no such bone.
    Varn::Entity CreateNodeEntityOnBone(Varn::Entity parent, Varn::IdString bone,
                                        const Varn::Math::Transform& transform);
    Varn::Entity CreateBoneChildEntityFromBlueprint(uint32_t blueprintHash, Varn::Entity parent,
                                                    Varn::IdString bone,
                                                    const Varn::Math::Transform& transform,
                                                    uint64_t excludeMask);
    // Runtime parts only: nothing enters the store; the entity is never saved.
    Varn::Entity CreateLightEntity(uint32_t blueprintHash, Varn::Entity parent,
                                   const Varn::Math::Transform& transform);
    Varn::Entity CreateOwnedLightEntity(uint32_t blueprintHash, Varn::Entity parent,
                                        const Varn::Math::Transform& transform);
    void InitEntityComponents(const Varn::EntityBlueprint& blueprint, Varn::Entity entity,
                              uint64_t excludeMask) override;
    // The blueprint (or the one its RandomBlueprintComp picks) onto the
    // entity, its systems, its children and hit boxes, and its physics group.
    void InitEntityFromBlueprint(Varn::Entity entity, uint32_t blueprintHash, uint64_t excludeMask);
    // An entity whose components are already in the store (read from a level
    // or a save, or assembled by gameplay code), optionally completed from
    // its blueprint.
    void RegisterEntity(Varn::Entity entity, const Varn::EntityBlueprint* blueprint);
    // The entity's owned entities first, then its effects, then itself.
    void DestroyEntity(Varn::Entity entity) override;
    // The last physics entity group handed out (0 before the first).
    static uint32_t GetPhysicsEntityGroupCounter() noexcept;
    virtual void RunEnginePass(EnginePass pass, float dt);
    // The frame's packet for the render side (dynamic geometry, commands,
    // cameras), once per running tick.
    void SubmitGraphicsPacket(float realSeconds, float simulatedSeconds);

    // ---- The physics hand-off of the logic step ----
    // Starts the simulation of dt (records it; the step itself runs in
    // FetchPhysicsResult).
    virtual void StartPhysics(float dt);
    // Runs the recorded simulation and answers whether its result may be
    // applied. The stage's worker thread calls it; nothing else uses the
    // physics world until the logic step has the answer. The step's results
    // wait for TakePhysicsResult.
    virtual bool FetchPhysicsResult();
    // On the logic step's thread once FetchPhysicsResult has answered: the
    // step's contacts, triggers, broken joints and body releases reach the
    // contact callback and the event channels, and the moved bodies' poses
    // become readable.
    virtual void TakePhysicsResult();
    // The simulated poses into the bodies' scene nodes.
    virtual void ApplyPhysicsPoses();
    // The step's bookkeeping, then the contact callback's trigger events.
    virtual void FinishPhysicsStep();

    // ---- The mission's players, one per signed-in player, in creation order ----
    // A controller for the record, registered with the world's router when
    // the world has one, and the player made from both; the world's list
    // holds it alive.
    Player* CreatePlayer(const PlayerInfo& info);
    // The first player whose record leads; null when none.
    Player* FindLeadPlayer() const;
    // The same, but a missing leader is logged.
    Player* GetLeadPlayer() const;
    // The first player whose controller controls that entity.
    Player* FindPlayerByEntity(uint32_t entityId) const;
    // The first player whose controller shows it through that camera entity.
    Player* FindPlayerByCamera(uint32_t cameraEntity) const;
    // The first player whose record has that id (all 64 bits compared).
    Player* FindPlayerById(uint64_t playerId) const;
    // The first player whose record's device list holds the device (kind and
    // index both equal); null when none.
    Player* FindPlayerByDevice(const Varn::ControllerId& device) const;
    uint32_t GetPlayerCount() const noexcept { return static_cast<uint32_t>(m_players.size()); }
    const Varn::Vector<Varn::IntrusivePtr<Player>>& GetPlayers() const noexcept { return m_players; }
    // Gives each player the collection's record of the same id, under the
    // collection's lock; players without one keep theirs. The handler of
    // PlayerInfoCollectionHasChangedMsg.
    void RefreshPlayerInfos(PlayerInfoCollection& players);

    const SceneParams& GetSceneParams() const noexcept { return m_sceneParams; }
    // The scripts' camera offsets and limits change the level's record.
    SceneParams& GetSceneParams() noexcept { return m_sceneParams; }
    float GetTimeFactor() const noexcept { return m_timeFactor; }
    // Also the engine sound manager's time factor.
    void SetTimeFactor(float factor) noexcept;
    const Varn::FocusedShadowCameraPreparer* GetShadowCameraPreparer() const noexcept
    {
        return m_shadowPreparer.get();
    }
    // Read by gameplay code.
    uint8_t m_paused = 0;
    uint8_t m_rewinding = 0;
    bool m_skipEffectsInCoop = false;
    void SetPaused(bool paused) noexcept { m_paused = paused ? 1 : 0; }
    bool IsPaused() const noexcept { return m_paused != 0; }
    void SetRewinding(bool rewinding) noexcept { m_rewinding = rewinding ? 1 : 0; }
    bool IsRewinding() const noexcept { return m_rewinding != 0; }
    // Set while the game shows a menu over the whole window (mission failed,
    // end of mission, survival): the players' cameras then give the mouse
    // the whole window.
    void SetFullWindowMenu(bool shown) noexcept { m_fullWindowMenu = shown; }
    bool IsFullWindowMenu() const noexcept { return m_fullWindowMenu; }
    // In a game of two players, destruction levels marked so leave out their effects.
    void SetSkipEffectsInCoop(bool skip) noexcept { m_skipEffectsInCoop = skip; }
    bool GetSkipEffectsInCoop() const noexcept { return m_skipEffectsInCoop; }

    void SetNodeCullerSystem(NodeCullerSystem* system) noexcept { m_nodeCullerSystem = system; }
    void SetAISystem(AISystem* system) noexcept { m_aiSystem = system; }
    void SetMoveSystem(MoveSystem* system) noexcept { m_moveSystem = system; }
    void SetPathPlannerSystem(PathPlannerSystem* system) noexcept { m_pathPlannerSystem = system; }
    NodeCullerSystem* GetNodeCullerSystem() const noexcept { return m_nodeCullerSystem; }
    AISystem* GetAISystem() const noexcept { return m_aiSystem; }
    MoveSystem* GetMoveSystem() const noexcept { return m_moveSystem; }
    PathPlannerSystem* GetPathPlannerSystem() const noexcept { return m_pathPlannerSystem; }
    // The towers' influence map (not owned; null while no one set it).
    void SetInfluenceMap(InfluenceMap* map) noexcept { m_influenceMap = map; }
    InfluenceMap* GetInfluenceMap() const noexcept { return m_influenceMap; }
    // The path planner's path creation; null without a path planner.
    PathPlannerHelperLogic* GetPathPlannerHelperLogic() const noexcept;

    CameraManager* GetCameraManager() const noexcept { return m_cameraManager.get(); }
    WeaponManager* GetWeaponManager() const noexcept { return m_weaponManager.get(); }
    WorldFxManager* GetWorldFxManager() const noexcept { return m_worldFxManager.get(); }
    WorldFxManager* GetShockwaveManager() const noexcept { return m_worldFxManager.get(); }
    HudManager* GetHudManager() const noexcept { return m_hudManager.get(); }
    LuaManager* GetLuaManager() const noexcept { return m_luaManager.get(); }
    LifeTimeManager* GetLifeTimeManager() const noexcept { return m_lifeTimeManager.get(); }
    VibrationManager* GetVibrationManager() const noexcept { return m_vibrationManager.get(); }
    EffectManager* GetEffectManager() const noexcept { return m_effectManager.get(); }
    HealthManager* GetHealthManager() const noexcept { return m_healthManager.get(); }
    DebrisManager* GetDebrisManager() const noexcept { return m_debrisManager.get(); }
    AmmoManager* GetAmmoManager() const noexcept { return m_ammoManager.get(); }
    BehaviourManager* GetBehaviourManager() const noexcept { return m_behaviourManager.get(); }
    DecalManager* GetDecalManager() const noexcept { return m_decalManager.get(); }
    TurretManager* GetTurretManager() const noexcept { return m_turretManager.get(); }
    TowerManager* GetTowerManager() const noexcept { return m_towerManager.get(); }
    // The tower's live record; null when the entity is no tower.
    TowerInstance* FindTower(uint32_t entity) const;
    // A "misc/laser_fence" beam between the points (a preview when not real:
    // its own material, never saved); the invalid id when the fence would be
    // longer than the mission allows.
    uint32_t CreateLaserFence(const Varn::Math::Vector3<float>& from, const Varn::Math::Vector3<float>& to,
                              bool real);
    // A fence connector at the tower facing the point: diagonal beyond one
    // cell and a half, straight otherwise, "_ghost" when not real.
    uint32_t CreateLaserFenceConnector(const Varn::Math::Vector3<float>& point,
                                       const Varn::Math::Vector3<float>& tower, bool real);
    // The script instance the Lua bridge keeps for the entity; null when
    // it has none.
    LuaInstance* FindLuaInstance(uint32_t entity) const;
    // The run-time state of the owner's turret of that slot (its place in the
    // owner's "Turrets"); null when there is none.
    TurretState* FindTurret(uint32_t owner, uint32_t slot) const;
    NoSaveManager* GetNoSaveManager() const noexcept { return m_noSaveManager.get(); }
    AimService* GetAimService() const noexcept { return m_aimService.get(); }
    EffectService* GetEffectService() const noexcept { return m_effectService.get(); }
    MissionService* GetMissionService() const noexcept { return m_missionService.get(); }
    DamageService* GetDamageService() const noexcept { return m_damageService.get(); }
    GameplayOctree* GetTreeOctree() const noexcept { return m_octree.get(); }
    // The health manager's store; null before Init.
    HealthMemMgr* GetHealthMemMgr() const noexcept { return m_healthMemMgr; }
    // The entity's health record, or null.
    HealthInstance* FindHealth(Varn::Entity entity) const;
    // Adds the id to the no-save manager's set (present ids change nothing).
    void AddNoSaveEntity(Varn::Entity entity);
    // ---- The managers' part in a mission save ----
    // The entities the save leaves out: the no-save manager's, then the
    // life-time manager's, each with what it owns and what is linked to it.
    void CollectSaveExcluded(ExcludedEntitySet& excluded) const;
    // Once the live entities are in the snapshot: the HUD's markers, the
    // laser fences and towers, the health records, the behaviours, then the
    // script instances.
    void WriteManagerSaveState(Varn::EntitiesState& snapshot) const;
    // The gameplay managers' links between entities.
    EntityLinks& GetEntityLinks() noexcept { return m_entityLinks; }
    const EntityLinks& GetEntityLinks() const noexcept { return m_entityLinks; }

protected:
    Varn::Vector<Varn::IntrusivePtr<Player>> m_players;
    SceneParams m_sceneParams;
    float m_timeFactor = 1.0f;
    float m_pendingPhysicsDt = 0.0f;
    bool m_fullWindowMenu = false;
    NodeCullerSystem* m_nodeCullerSystem = nullptr;
    AISystem* m_aiSystem = nullptr;
    MoveSystem* m_moveSystem = nullptr;
    PathPlannerSystem* m_pathPlannerSystem = nullptr;
    InfluenceMap* m_influenceMap = nullptr;

    // Created by Init in the order of these declarations' use there; see World.cpp.
    Varn::UniquePtr<CameraManager> m_cameraManager;
    Varn::UniquePtr<EffectManager> m_effectManager;
    Varn::UniquePtr<LifeTimeManager> m_lifeTimeManager;
    Varn::UniquePtr<TurretManager> m_turretManager;
    Varn::UniquePtr<WeaponManager> m_weaponManager;
    Varn::UniquePtr<BehaviourManager> m_behaviourManager;
    Varn::UniquePtr<TowerManager> m_towerManager;
    Varn::UniquePtr<AmmoManager> m_ammoManager;
    Varn::UniquePtr<HealthManager> m_healthManager;
    HealthMemMgr* m_healthMemMgr = nullptr;
    Varn::UniquePtr<DebrisManager> m_debrisManager;
    Varn::UniquePtr<DecalManager> m_decalManager;
    Varn::UniquePtr<WorldFxManager> m_worldFxManager;
    Varn::IntrusivePtr<HudManager> m_hudManager;
    Varn::IntrusivePtr<LuaManager> m_luaManager;
    Varn::UniquePtr<VibrationManager> m_vibrationManager;
    Varn::UniquePtr<NoSaveManager> m_noSaveManager;
    Varn::IntrusivePtr<AimService> m_aimService;
    Varn::IntrusivePtr<EffectService> m_effectService;
    Varn::IntrusivePtr<MissionService> m_missionService;
    Varn::IntrusivePtr<DamageService> m_damageService;
    Varn::UniquePtr<GameplayOctree> m_octree;
    Varn::UniquePtr<Varn::FocusedShadowCameraPreparer> m_shadowPreparer;
    EntityLinks m_entityLinks;
    // The entities whose DestroyEntity runs: ownership read from data may
    // loop back to one of them.
    Varn::Vector<uint32_t> m_destroying;

private:
    // Installs the handler of PlayerInfoCollectionHasChangedMsg.
    void RegisterPlayerHandlers();
    // Registration steps (World registration source).
    void RegisterGameplayFromBlueprint(const Varn::EntityBlueprint& blueprint, Varn::Entity entity,
                                       uint64_t mask);
    void RegisterPartsFromStore(Varn::Entity entity, const Varn::EntityBlueprint* blueprint);
    void RegisterWithSystems(Varn::Entity entity, const Varn::EntityBlueprint* blueprint);
    void CreateChildEntities(Varn::Entity parent);
    void CreateHitBoxes(Varn::Entity entity, const Varn::EntityBlueprint& blueprint);
    void AssignPhysicsEntityGroup(Varn::Entity entity);
    void EnsureNode(Varn::Entity entity);
    void AddHealthTypeUnit(Varn::Entity entity, bool hasType);
    // The blueprint of the hash, replaced by the pick of its RandomBlueprintComp.
    const Varn::EntityBlueprint* FindBlueprintForEntity(uint32_t blueprintHash) const;
};
} // namespace Tarvik
