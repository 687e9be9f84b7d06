#pragma once
// The services gameplay scripts reach as Lua globals, and the sound server.
// The routed ones are router nodes; the animation, weapon, sound and log
// services and the aim and damage services only serve calls.
//
// Each service's Lua API is a list of member functions with the exact
// parameter and result types scripts bind to (RegisterLua of the class, in
// the LuaApiServices sources); their bodies are in service/ and act on the
// world's systems and managers. Each body records its call with its
// arguments through GameplayCallTrace while somebody listens, as
// "<Service>.<Name>(<parameter types>) <arguments>". A call about an entity
// that is gone, or that needs a system the world lacks, does nothing and
// answers "nothing here" (the invalid entity id, 0, false, an empty text or
// table, nil; the neutral team).
#include "tarvik/gameplay/GameplayCallTrace.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/base/LogLimiter.h"
#include "varn/cms/Node.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/entity/Service.h"
#include "varn/entity/game/DamageOwner.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <luabind/object_fwd.hpp>

#include <cstdint>
#include <functional>

namespace Varn
{
class EntitiesState;
class GuiGroup;
class GuiItem;
class GuiScene;
class Lua;
class LuaDatabase;
class LuaStateMachine;
class LuaTimer;
class SoundLibrary;
class SoundManager;
namespace Math
{
struct Transform;
}
struct Node;
} // namespace Varn

namespace Tarvik
{
class Cmd;
class DamageOwner;
class DissolveEntityMsg;
class Mission;
struct MovementComp;
class World;
class DamagePattern;

// The teams an entity can belong to: single bits, so masks combine them.
enum class TeamMask : uint32_t
{
    UNKNOWN = 0,
    NEUTRAL = 1,
    PLAYER = 2,
    ENEMY = 4,
};

// What a player's spaceship is doing.
enum class PlayerModeType : int32_t
{
    UNKNOWN = 0,
    FIGHTER = 1,
    BUILD = 2,
};

// The medal a mission is finished with.
enum class MEDAL : int32_t
{
    NONE = 0,
    BRONZE = 1,
    SILVER = 2,
    GOLD = 3,
};

// A service of the world: it holds a reference to the world's entities
// state (none without a world).
class WorldService : public Varn::Service
{
public:
    explicit WorldService(World* world);
    World* GetWorld() const noexcept { return m_world; }

private:
    World* m_world;
};

// A world service that takes messages: the stage registers it with its router.
class RoutedWorldService : public WorldService
{
public:
    using WorldService::WorldService;
};

// Skeletal, node and boss animations of entities
// (tarvik/gameplay/service/AnimationService.cpp). An id that names no living
// entity, a missing skeleton, animation state or node animation, or a speed
// factor that is no finite number changes nothing; the queries then answer
// false or -1.
class AnimationService : public WorldService
{
public:
    static constexpr const char* SCRIPT_CLASS_NAME = "Tarvik::AnimationService";
    using WorldService::WorldService;
    static void RegisterLua(Varn::Lua& lua);

    // The Lua API (RegisterLua binds these, in this order).
    // The skeleton's state of that name from its start: looping unless told
    // otherwise, at the speed factor (1 unless told otherwise).
    void StartAnim(unsigned entity, const Varn::UtfString& name);
    void StartAnim(unsigned entity, const Varn::UtfString& name, bool loop);
    void StartAnim(unsigned entity, const Varn::UtfString& name, bool loop, float factor);
    // As StartAnim: the time changes nothing, the state starts at 0.
    void StartAnimAt(unsigned entity, const Varn::UtfString& name, bool loop, float time);
    void StartAnimAt(unsigned entity, const Varn::UtfString& name, bool loop, float time, float factor);
    void StopAnim(unsigned entity, const Varn::UtfString& name);
    // Every state of the skeleton, in its order.
    void StopAnims(unsigned entity);
    bool IsAnimActive(unsigned entity, const Varn::UtfString& name);
    void SetAnimLooped(unsigned entity, const Varn::UtfString& name, bool loop);
    // The library's node animation of that name on the entity's node; an
    // entity plays one at most. Stopping removes whatever it plays.
    void StartNodeAnim(unsigned entity, const Varn::UtfString& name, bool loop);
    void StopNodeAnim(unsigned entity, const Varn::UtfString& name);
    // Boss animations span the entity and what it owns: on each entity with
    // a skeleton the node animation "<skeleton>/<name>" and the skeletal
    // animation of the name, then the same for what it owns. An entity
    // without a skeleton stops the walk below it.
    void StartBossAnim(unsigned entity, const Varn::UtfString& name, bool loop);
    void SetBossAnimFactor(unsigned entity, const Varn::UtfString& name, float factor);
    void StopBossAnim(unsigned entity, const Varn::UtfString& name);
    // Seconds; -1 when there is no such animation.
    float GetAnimDuration(unsigned entity, const Varn::UtfString& name);
    float GetNodeAnimDuration(unsigned entity, const Varn::UtfString& name);
    // The longest of the name over the whole ownership tree, entities
    // without a skeleton included in the walk.
    float GetBossAnimDuration(unsigned entity, const Varn::UtfString& name);

private:
    void StartBossAnimOn(uint32_t entity, const Varn::UtfString& name, bool loop, uint32_t depth);
    void SetBossAnimFactorOn(uint32_t entity, const Varn::UtfString& name, float factor, uint32_t depth);
    void StopBossAnimOn(uint32_t entity, const Varn::UtfString& name, uint32_t depth);
    float OwnBossAnimDuration(uint32_t entity, const Varn::UtfString& name);
};

class BehaviorService : public RoutedWorldService
{
public:
    static constexpr const char* SCRIPT_CLASS_NAME = "Tarvik::BehaviorService";
    using RoutedWorldService::RoutedWorldService;
    static void RegisterLua(Varn::Lua& lua);

    // The Lua API (RegisterLua binds these, in this order).
    // The AI on again; a chasing, assaulting or kamikaze behaviour homes on
    // its enemy at its height. A falling helicopter or fighter stays as it is.
    void EnableBehaviors(unsigned entity);
    // The AI off and every move type with the homing target dropped.
    void DisableBehaviors(unsigned entity);
    // The last behaviour of exactly that name; none keeps the current one.
    void SetCurrentBehavior(unsigned entity, const Varn::UtfString& name);
    // A behaviour event of the named class, every field at its default, to
    // every behaviour or to the entity's behaviours. A name that is no
    // behaviour event class is a script error; an event that finds no room
    // is dropped.
    void FireBroadcastEvent(const char* className);
    void FireEvent(unsigned entity, const char* className);
    // The entity's health giver heals again, or stops healing.
    void EnableHealing(unsigned entity);
    void DisableHealing(unsigned entity);
};

class WeaponService : public WorldService
{
public:
    static constexpr const char* SCRIPT_CLASS_NAME = "Tarvik::WeaponService";
    using WorldService::WorldService;
    static void RegisterLua(Varn::Lua& lua);

    // The Lua API (RegisterLua binds these, in this order).
    void StartShoot(unsigned entity, const Varn::UtfString& name);
    void StartShootInRange(unsigned entity, const Varn::UtfString& name);
    void StartShootInSight(unsigned entity, const Varn::UtfString& name);
    void StartShootOnAim(unsigned entity, const Varn::UtfString& name);
    void StopShoot(unsigned entity);
    void StopShoot(unsigned entity, const Varn::UtfString& name);
    bool IsShooting(unsigned entity, const Varn::UtfString& name);
    bool IsBusy(unsigned entity, const Varn::UtfString& name);
    bool IsCooldownActive(unsigned entity, const Varn::UtfString& name);
    void ResetWeapon(unsigned entity, const Varn::UtfString& name);
    Varn::Vector<const char*> GetWeaponNames(unsigned entity);
};

// The world's own services report their construction and destruction.
// What a target search looks for and where (the weapon and turret managers
// fill it in).
struct AimSearchParams
{
    Varn::Math::Vector3<float> origin;
    // Candidates lie strictly between the two.
    float minRange = 0.0f;
    float maxRange = 0.0f;
    // 1: the nearest is preferred; any other value: the farthest.
    int32_t selection = 1;
    // Team bits a candidate may not share; 2 also picks the first index.
    uint32_t excludedTeams = 0;
    // Bits (0..63) of the unit-type set, the first the most wanted.
    Varn::Vector<uint32_t> typeFilter;
    // The frustum's six planes: normal x, y, z and distance, inside when
    // normal . p + distance >= 0.
    float frustum[6][4] = {};
};

// The target a search chose: -1 and type 0 when none.
struct AimSearchResult
{
    uint32_t entity = 0xFFFFFFFFu;
    float distance = -1.0f;
    uint64_t type = 0;
};

class AimService : public WorldService
{
public:
    using Vec3 = Varn::Math::Vector3<float>;
    static constexpr const char* SCRIPT_CLASS_NAME = "Tarvik::AimService";
    explicit AimService(World* world) : WorldService(world) { GameplayCallTrace::Record("AimService"); }
    ~AimService() override { GameplayCallTrace::Record("~AimService"); }
    static void RegisterLua(Varn::Lua& lua);

    // The Lua API (RegisterLua binds these, in this order). Each acts on the
    // entity's turret state of that name and does nothing when there is none.
    // Aiming at whatever the turret finds; targets dropped.
    void StartAiming(unsigned entity, const Varn::UtfString& turret);
    // Aiming at the target entity.
    void StartAimingTarget(unsigned entity, const Varn::UtfString& turret, unsigned target);
    // Stopped; the targets stay (the flag changes nothing).
    void StopAiming(unsigned entity, const Varn::UtfString& turret);
    void StopAiming(unsigned entity, const Varn::UtfString& turret, bool flag);
    // Searching, or turning back to rest; targets dropped. A missing turret
    // is logged by StartResetting.
    void StartSearching(unsigned entity, const Varn::UtfString& turret);
    void StartResetting(unsigned entity, const Varn::UtfString& turret);

    // ---- Target search (tarvik/gameplay/service/AimService.cpp) ----
    // The type filter's test: some listed bit is set.
    static bool TypeMatches(const Varn::Vector<uint32_t>& filter, uint64_t types);
    // Whether a's types rank before b's by the filter's order.
    static bool TypeOutranks(const Varn::Vector<uint32_t>& filter, uint64_t a, uint64_t b);
    // The centre of the entity's physics bounds, else its node's position.
    bool GetTargetPosition(uint32_t entity, Vec3& position) const;
    // The distance when strictly between the bounds (and, when asked, in
    // sight); -1 otherwise.
    float GetTargetDistance(uint32_t entity, const Vec3& from, float minimum, float maximum,
                            bool checkLineOfSight) const;
    bool HasLineOfSight(uint32_t entity, const Vec3& from, float& distance, Vec3& position) const;
    // A 45-degree shot under 9.81 x gravityScale, sampled at sixths of its
    // flight, meets no world geometry before it reaches the target.
    bool HasBallisticPath(uint32_t entity, float gravityScale, const Vec3& from) const;
    // The first entity a ray meets from origin + minimum along the direction,
    // when its type passes the filter and its team is not excluded; -1 else.
    uint32_t RaycastTarget(const Vec3& origin, const Vec3& direction, float minimum, float maximum,
                           const Varn::Vector<uint32_t>& typeFilter, uint32_t excludedTeams) const;
    bool FindTargetInFrustum(const AimSearchParams& params, uint32_t& entity, float& distance,
                             bool checkLineOfSight) const;
    bool FindTargetInSphere(const AimSearchParams& params, uint32_t& entity, float& distance,
                            bool checkLineOfSight) const;
    void SelectBestTarget(const AimSearchParams& params, const Varn::Vector<uint32_t>& candidates,
                          AimSearchResult& result, bool checkLineOfSight) const;
    // Nearest first; those without a position last; ties keep their order.
    void SortByDistance(Varn::Vector<uint32_t>& candidates, const Vec3& point) const;
    // The first candidate, from the far or the near end, that passes the
    // test (or the first at all with the test off); false for none.
    bool PickFarthestBallistic(Varn::Vector<uint32_t>& candidates, const Vec3& from, float gravityScale,
                               bool test, uint32_t& entity) const;
    bool PickNearestBallistic(Varn::Vector<uint32_t>& candidates, const Vec3& from, float gravityScale,
                              bool test, uint32_t& entity) const;
    bool PickFarthestVisible(Varn::Vector<uint32_t>& candidates, const Vec3& from, bool test,
                             uint32_t& entity) const;
    // As above for a firing unit: the sight test is off when the unit has
    // physics bounds and its weapon's aim needs no sight.
    bool PickFarthestVisibleFor(Varn::Vector<uint32_t>& candidates, const Vec3& from, uint32_t firer,
                                bool aimNeedsSight, uint32_t& entity) const;
    bool PickNearestVisibleFor(Varn::Vector<uint32_t>& candidates, const Vec3& from, uint32_t firer,
                               bool aimNeedsSight, uint32_t& entity) const;

private:
    // Whether a ray of that length from the point meets the world's blocking
    // groups.
    bool IsRayBlocked(const Vec3& from, const Vec3& direction, float length) const;
    bool FindTargetIn(const AimSearchParams& params, bool frustum, uint32_t& entity, float& distance,
                      bool checkLineOfSight) const;
    bool Pick(Varn::Vector<uint32_t>& candidates, const Vec3& from, bool farthest,
              const std::function<bool(uint32_t)>& test, uint32_t& entity) const;
};

// Scripts' hold on single entities (tarvik/gameplay/service/EntityService*.cpp).
// Ids are checked by their generation: a stale id, INVALID_ID or an id of no
// living entity does nothing and answers the neutral result. Numbers that
// are not finite, and negative times, radii and sizes, are Lua errors.
class EntityService : public RoutedWorldService
{
public:
    static constexpr const char* SCRIPT_CLASS_NAME = "Tarvik::EntityService";
    // Fills the component-name table and registers the handlers of the
    // routed destroy patterns and dissolves.
    explicit EntityService(World* world);
    static void RegisterLua(Varn::Lua& lua);

    // The Lua API (RegisterLua binds these, in this order).
    Varn::LuaStateMachine* CreateStateMachine(unsigned entity);
    Varn::LuaStateMachine* CreateStateMachine(unsigned entity, const luabind::object& argument);
    Varn::LuaTimer* CreateSequence(unsigned entity);
    Varn::LuaTimer* CreateSequence(unsigned entity, bool flag);
    Varn::LuaTimer* CreateSequence(unsigned entity, bool flag, float value);
    Varn::LuaTimer* CreateSequence(unsigned entity, bool flag, float value, const luabind::object& argument);
    void CreateAnimationListener(unsigned entity, const char* name);
    void DestroyAnimationListener(unsigned entity);
    void DestroySequence(unsigned entity, Varn::LuaTimer* timer);
    Varn::LuaDatabase* GetData(unsigned entity);
    luabind::object GetLuaObject(unsigned entity);
    unsigned GetEntityByName(const Varn::UtfString& name);
    unsigned GetChild(unsigned entity, const Varn::UtfString& name);
    Varn::Vector<unsigned> GetChildren(unsigned entity, bool flag);
    unsigned GetParent(unsigned entity);
    Varn::UtfString GetName(unsigned entity);
    Varn::UtfString GetGroup(unsigned entity);
    void SetParent(unsigned entity1, unsigned entity2);
    void SetName(unsigned entity, const Varn::UtfString& name);
    void SetGroup(unsigned entity, const Varn::UtfString& name);
    float GetHealth(unsigned entity);
    float GetHealthInPercentage(unsigned entity);
    float GetMaxHealth(unsigned entity);
    float GetPositionX(unsigned entity);
    float GetPositionY(unsigned entity);
    float GetPositionZ(unsigned entity);
    void EnableRegeneration(unsigned entity);
    void DisableRegeneration(unsigned entity);
    float AddHealthInPercentage(unsigned entity, float value);
    float AddHealthInUnits(unsigned entity, float value);
    void SetHealth(unsigned entity, float value);
    void SetMaxHealth(unsigned entity, float value);
    void SetImmortality(unsigned entity, bool flag);
    void SetHealthBarVisible(unsigned entity, bool flag);
    void SetLifeTime(unsigned entity, float value);
    float GetLifeTime(unsigned entity);
    void CreateLifeTime(unsigned entity, float value, const Varn::UtfString& name);
    void RemoveLifeTime(unsigned entity);
    void EnableCollisions(unsigned entity);
    void EnableCollision(unsigned entity, const Varn::UtfString& name);
    void EnableCollisionsByGroup(unsigned entity, const Varn::UtfString& name);
    void DisableCollisions(unsigned entity);
    void DisableCollision(unsigned entity, const Varn::UtfString& name);
    void DisableCollisionsByGroup(unsigned entity, const Varn::UtfString& name);
    void AddComponent(unsigned entity, const Varn::UtfString& name);
    void RemoveComponent(unsigned entity, const Varn::UtfString& name);
    unsigned SpawnEntity(const Varn::UtfString& name1, float value1, float value2, float value3,
                         const Varn::UtfString& name2);
    unsigned SpawnEntity(const Varn::UtfString& name1, const Varn::UtfString& name2,
                         const Varn::UtfString& name3);
    unsigned SpawnEntity(const Varn::UtfString& name1, unsigned entity, const Varn::UtfString& name2);
    unsigned SpawnEntity(const Varn::UtfString& name1, unsigned entity, const Varn::UtfString& name2,
                         const Varn::UtfString& name3);
    Varn::Vector<unsigned> SpawnAirFormation(const Varn::Math::Vector3<float>& position,
                                             const Varn::Math::Quaternion<float>& orientation,
                                             const Varn::UtfString& name1, const Varn::UtfString& name2,
                                             const Varn::UtfString& name3);
    Varn::Vector<unsigned> SpawnAirFormation(const Varn::UtfString& name1, const Varn::UtfString& name2,
                                             const Varn::UtfString& name3, const Varn::UtfString& name4);
    Varn::Vector<unsigned> SpawnAirFormation(unsigned entity, const Varn::UtfString& name1,
                                             const Varn::UtfString& name2, const Varn::UtfString& name3);
    unsigned SpawnAndAttachEntity(const Varn::UtfString& name1, unsigned entity, const Varn::UtfString& name2,
                                  const Varn::UtfString& name3);
    void SpawnEntities(const Varn::UtfString& name1, const Varn::UtfString& name2,
                       const Varn::UtfString& name3, const Varn::UtfString& name4);
    void SpawnEntities(const Varn::UtfString& name1, const Varn::UtfString& name2,
                       const Varn::UtfString& name3);
    void AttachEntity(unsigned entity1, unsigned entity2);
    void AttachEntity(unsigned entity1, unsigned entity2, const Varn::UtfString& name);
    void DetachEntity(unsigned entity);
    bool IsAlive(unsigned entity);
    void DestroyEntity(unsigned entity);
    void DestroyEntity(unsigned entity, bool flag);
    void DestroyEntity(unsigned entity, const Varn::UtfString& name, bool flag);
    void RemoveEntity(unsigned entity);
    void RemoveEntity(unsigned entity, float value);
    // The entity dissolves over time seconds through the world effects
    // manager, the flag being the dissolve's queue flag; a fallen tree also
    // dissolves its stump. An entity already dissolving keeps its first
    // dissolve; a dead entity or a time that is not finite does nothing.
    void DissolveEntity(unsigned entity, float time, bool flag);
    void DissolveEntitiesInRadius(unsigned entity, float value);
    void RequestDestroyPattern(unsigned entity, const Varn::UtfString& name);
    void RequestDestroyPattern(unsigned entity, const Varn::UtfString& name, float value);
    unsigned CreateGroundFormation(const Varn::UtfString& name1, const Varn::UtfString& name2,
                                   unsigned entity, const Varn::UtfString& name3,
                                   const Varn::UtfString& name4);
    unsigned CreateGroundFormation(const Varn::UtfString& name1, const Varn::UtfString& name2,
                                   const Varn::Math::Vector3<float>& position,
                                   const Varn::Math::Quaternion<float>& orientation, TeamMask team);
    void SetInitialLuaState(unsigned entity, const Varn::UtfString& name);
    void SetInitialDataFloat(unsigned entity, const Varn::UtfString& name, float value);
    void SetInitialDataInt(unsigned entity, const Varn::UtfString& name, int number);
    void SetInitialDataString(unsigned entity, const Varn::UtfString& name1, const Varn::UtfString& name2);
    void Teleport(unsigned entity1, unsigned entity2);
    void SetScale(unsigned entity, float value1, float value2, float value3);
    void SetPosition(unsigned entity, float value1, float value2, float value3);
    void SetOrientation(unsigned entity, float value1, float value2, float value3, float value4);
    void SetWorldOrientation(unsigned entity, float value1, float value2, float value3, float value4);
    float GetAngleTo(unsigned entity1, unsigned entity2);
    float GetAngleBetween(unsigned entity1, unsigned entity2);
    float GetDistanceBetween(unsigned entity1, unsigned entity2);
    float GetDistance2DBetween(unsigned entity1, unsigned entity2);
    bool HasInArc(unsigned entity1, unsigned entity2, float value1, float value2);
    void ChangePhysicsGroupId(unsigned entity, const Varn::UtfString& name);
    void ChangeType(unsigned entity, const Varn::UtfString& name);
    bool CompareType(unsigned entity, const Varn::UtfString& name);
    bool CompareType(unsigned entity1, unsigned entity2);
    Varn::UtfString GetType(unsigned entity);
    Varn::UtfString GetBlueprintName(unsigned entity);
    void ChangeMesh(unsigned entity, const Varn::UtfString& name);
    void ChangeMaterial(unsigned entity, const Varn::UtfString& name);
    Varn::UtfString GetOverridenMaterial(unsigned entity);
    void SetAmmoDef(unsigned entity1, unsigned entity2, const Varn::UtfString& name);
    unsigned CullNavMeshUnderEntity(unsigned entity, float value);
    void SetVisible(unsigned entity, bool flag);
    void SetGraphicsUniform(unsigned entity, const Varn::UtfString& name, float value);
    void SetGraphicsUniform(unsigned entity, const Varn::UtfString& name, float value1, float value2);
    void SetGraphicsUniform(unsigned entity, const Varn::UtfString& name, float value1, float value2,
                            float value3);
    void SetGraphicsUniform(unsigned entity, const Varn::UtfString& name, float value1, float value2,
                            float value3, float value4);
    void SetGraphicsUniform(unsigned entity1, unsigned entity2, const Varn::UtfString& name, float value);
    void SetGraphicsUniform(unsigned entity1, unsigned entity2, const Varn::UtfString& name, float value1,
                            float value2);
    void SetGraphicsUniform(unsigned entity1, unsigned entity2, const Varn::UtfString& name, float value1,
                            float value2, float value3);
    void SetGraphicsUniform(unsigned entity1, unsigned entity2, const Varn::UtfString& name, float value1,
                            float value2, float value3, float value4);
    void ResetPathPlanner();
    void ActivateWreck(unsigned entity, const Varn::UtfString& name1, const Varn::UtfString& name2,
                       float value);
    void ActivateWreck(unsigned entity, const Varn::UtfString& name, float value);
    void ActivateWreck(unsigned entity, const Varn::UtfString& name1, const Varn::UtfString& name2,
                       float value, const Varn::UtfString& name3);
    void ActivatePropWreck(unsigned entity, const Varn::UtfString& name, float value);
    void ActivateFallingDownWreck(unsigned entity1, unsigned entity2);
    void ChangeToDynamic(unsigned entity, float value);
    void AddSeparationRegion(unsigned entity);
    void AddSeparationRegion(unsigned entity, float value);
    void RemoveSeparationRegion(unsigned entity);
    void ActivateGhostArea(unsigned entity);
    void DeactivateGhostArea(unsigned entity);
    bool CheckTriggerIntersection(unsigned entity1, unsigned entity2);
    void RemoveChildOwnership(unsigned entity1, unsigned entity2);

    // The spawning cores: the blueprint's root entity at the place (with
    // the team's value and its descendants' when one is given), its node
    // updated, its movement target its spawn point, its cullers primed; -1
    // (logged) for a blueprint that does not exist.
    unsigned SpawnFromBlueprint(uint32_t blueprint, const Varn::Math::Vector3<float>& position,
                                const Varn::Math::Quaternion<float>& orientation);
    unsigned SpawnFromBlueprint(uint32_t blueprint, const Varn::Math::Vector3<float>& position,
                                const Varn::Math::Quaternion<float>& orientation, uint32_t team);
    // One unit per slot of the formation at the transform, the first one
    // leading; empty for a formation the database does not know.
    Varn::Vector<unsigned> SpawnFormationAt(const Varn::Math::Transform& transform,
                                            const Varn::UtfString& blueprint, const Varn::UtfString& formation,
                                            const Varn::UtfString& team);
    // The ids the last SpawnEntities made (-1 for a failed one).
    const Varn::Vector<unsigned>& GetLastSpawned() const noexcept { return m_spawned; }
    // The component type index of a name's hash; -1 for a name that is no
    // registered component type.
    int32_t FindComponentIndex(uint32_t nameHash) const;

private:
    void OnDissolveEntity(DissolveEntityMsg& message);
    // The wreck activation the Lua forms share, with the collision group of
    // the wreck's physics objects.
    void ActivateWreckIn(unsigned entity, const Varn::UtfString& damageType, const Varn::UtfString& scriptPath,
                         float damageValue, const Varn::UtfString& collisionGroup);
    void WriteDestroyRequest(unsigned entity, uint32_t key, uint32_t flags);
    // The bodies the Lua forms share, each call recorded once by its form.
    void DissolveOne(unsigned entity, float time, bool flag);
    void SpawnGroup(const Varn::UtfString& blueprint, const Varn::UtfString& group, const Varn::UtfString& team);
    unsigned CreateGroundFormationAt(const Varn::UtfString& blueprint, const Varn::UtfString& formation,
                                     const Varn::Math::Vector3<float>& position,
                                     const Varn::Math::Quaternion<float>& orientation, uint32_t team);

    // (hash of a component type's name, its type index), sorted by hash.
    Varn::Vector<std::pair<uint32_t, uint32_t>> m_componentSlots;
    Varn::Vector<unsigned> m_spawned;
};

// Looks entities up by name, group, unit type or blueprint
// (tarvik/gameplay/service/FindService.cpp). Candidates are the entities
// with the key's component in ascending id order; the nearest of a
// reference wins by strictly smaller distance, so ties keep the lower id.
// The cursor forms walk a list filled when the walk starts: the blueprint
// and the type walks share one list and one cursor. A reference that names
// no living entity or has no scene node, and a distance that is no finite
// number, find nothing.
class FindService : public RoutedWorldService
{
public:
    static constexpr const char* SCRIPT_CLASS_NAME = "Tarvik::FindService";
    using RoutedWorldService::RoutedWorldService;
    static void RegisterLua(Varn::Lua& lua);
    // The key a search compares: the IdComp's name or group, the unit types,
    // the blueprint name.
    enum class Key : uint8_t
    {
        NAME,
        GROUP,
        TYPE,
        BLUEPRINT,
    };

    // The Lua API (RegisterLua binds these, in this order).
    unsigned FindEntityByName(unsigned entity, const char* name);
    unsigned FindEntityByGroup(unsigned entity, const char* name);
    unsigned FindEntityByType(unsigned entity, const char* name);
    unsigned FindEntityByBlueprint(unsigned entity, const char* name);
    unsigned FindEntityByName(const char* name);
    unsigned FindEntityByGroup(const char* name);
    unsigned FindEntityByType(const char* name);
    unsigned FindEntityByBlueprint(const char* name);
    unsigned FindEntityByNameInDistance(unsigned entity, const char* name, float value);
    unsigned FindEntityByGroupInDistance(unsigned entity, const char* name, float value);
    unsigned FindEntityByTypeInDistance(unsigned entity, const char* name, float value);
    unsigned FindEntityByBlueprintInDistance(unsigned entity, const char* name, float value);
    unsigned FindEntityByNameInDistanceRange(unsigned entity, const char* name, float value1, float value2);
    unsigned FindEntityByGroupInDistanceRange(unsigned entity, const char* name, float value1, float value2);
    unsigned FindEntityByTypeInDistanceRange(unsigned entity, const char* name, float value1, float value2);
    unsigned FindEntityByBlueprintInDistanceRange(unsigned entity, const char* name, float value1,
                                                  float value2);
    unsigned FindNextEntityByName(const char* name);
    unsigned FindNextEntityByGroup(const char* name);
    unsigned FindNextEntityByType(const char* name);
    unsigned FindNextEntityByBlueprint(const char* name);
    Varn::Vector<unsigned> FindEntitiesByGroupInRadius(unsigned entity, const char* name, float value);
    Varn::Vector<unsigned> FindEntitiesByTypeInRadius(unsigned entity, const char* name, float value);
    Varn::Vector<unsigned> FindEntitiesByBlueprintInRadius(unsigned entity, const char* name, float value);
    Varn::Vector<unsigned> FindEntitiesByName(const char* name);
    Varn::Vector<unsigned> FindEntitiesByGroup(const char* name);
    Varn::Vector<unsigned> FindEntitiesByType(const char* name);
    Varn::Vector<unsigned> FindEntitiesByBlueprint(const char* name);

private:
    unsigned FindNearest(unsigned reference, Key key, const char* value);
    // Refuses (logged, -1 or empty) a radius or minimum that is no finite
    // number; the method names the call in the log.
    unsigned FindNearestInSphere(unsigned reference, Key key, const char* value, float radius,
                                 float minDistance, const char* method);
    unsigned StartWalk(Key key, const char* value);
    unsigned StepWalk(Key key, const char* value);
    Varn::Vector<unsigned> FindAll(Key key, const char* value);
    Varn::Vector<unsigned> FindAllInRadius(unsigned reference, Key key, const char* value, float radius,
                                           const char* method);
    Varn::Vector<uint32_t>& WalkList(Key key);
    size_t& WalkCursor(Key key);

    // The last sphere query's answer, kept for its capacity.
    Varn::Vector<uint32_t> m_found;
    Varn::Vector<uint32_t> m_nameList;
    Varn::Vector<uint32_t> m_groupList;
    Varn::Vector<uint32_t> m_blueprintTypeList;
    size_t m_nameCursor = 0;
    size_t m_groupCursor = 0;
    size_t m_blueprintTypeCursor = 0;
};

class TeamService : public RoutedWorldService
{
public:
    static constexpr const char* SCRIPT_CLASS_NAME = "Tarvik::TeamService";
    using RoutedWorldService::RoutedWorldService;
    static void RegisterLua(Varn::Lua& lua);

    // The Lua API (RegisterLua binds these, in this order).
    // NEUTRAL_TEAM for an entity without a team (a dead or unknown one too).
    unsigned GetTeam(unsigned entity);
    bool IsInTheSameTeam(unsigned entity1, unsigned entity2);
    // The team of the entity and of everything it owns.
    void SetTeam(unsigned entity, unsigned team);
};

class BossMovementService : public RoutedWorldService
{
public:
    static constexpr const char* SCRIPT_CLASS_NAME = "Tarvik::BossMovementService";
    using RoutedWorldService::RoutedWorldService;
    static void RegisterLua(Varn::Lua& lua);

    // The Lua API (RegisterLua binds these, in this order).
    void InitBossMovement(unsigned entity1, unsigned entity2, Varn::UtfString name1, Varn::UtfString name2,
                          int number1, int number2, int number3);
    void InitBossMovement(unsigned entity1, unsigned entity2, Varn::UtfString name1, Varn::UtfString name2,
                          int number1, int number2);
    void RemoveBossMovement(unsigned entity);
    void SetNodeAnimationMovement(unsigned entity);
    void ShowPath(unsigned entity);
    void HidePath(unsigned entity);
    void RequestBossPath(unsigned entity);
    void AcceptPath(unsigned entity);
    void RejectPath(unsigned entity);

private:
    // The set-up message, and with blocking groups the first path request
    // three seconds later.
    void StartBossMovement(unsigned boss, unsigned target, const Varn::UtfString& graph,
                           const Varn::UtfString& blockingGroups, int arrivalRadius, int dangerRadius,
                           int pathUnits);
};

class PlayerService : public RoutedWorldService
{
public:
    static constexpr const char* SCRIPT_CLASS_NAME = "Tarvik::PlayerService";
    using RoutedWorldService::RoutedWorldService;
    static void RegisterLua(Varn::Lua& lua);

    // The Lua API (RegisterLua binds these, in this order).
    int GetPlayersCount();
    unsigned GetSpaceshipEntByPlayerId(unsigned long long player);
    unsigned long long GetPlayerIdBySpaceshipEnt(unsigned entity);
    Varn::UtfString GetPlayerColor(unsigned entity);
    unsigned GetSpaceship(unsigned entity);
    Varn::Vector<unsigned> GetSpaceships();
    Varn::Vector<unsigned> GetAllTowers();
    Varn::Vector<unsigned> GetTowersInRadius(unsigned entity, float value);
    // The same around a world position (game code only).
    Varn::Vector<unsigned> GetTowersInRadius(const Varn::Math::Vector3<float>& position, float radius);
    unsigned GetNearestSpaceship(unsigned entity);
    unsigned GetNearestSpaceshipInRange(unsigned entity, float value);
    unsigned GetNearestSpaceshipMode(unsigned entity, PlayerModeType mode);
    unsigned GetNearestSpaceshipModeInRange(unsigned entity, PlayerModeType mode, float value);
    PlayerModeType GetSpaceshipMode(unsigned entity);
    void AddMoney(unsigned long long player, float value);
    void AddMoneyForAll(float value);
    void SetMoney(unsigned long long player, float value);
    void SetMoneyForAll(float value);
    float GetMoney(unsigned long long player);
    void RespawnSpaceship(unsigned entity);
    void TeleportToSpawn(unsigned entity);
    void RespawnSpaceships();
    void SetSpaceshipSpawnPoint(unsigned entity);
    void SwitchToBuild(unsigned entity);
    void SwitchToFight(unsigned entity);
    bool IsPlayerMoving(unsigned entity);
    void SetSelectorTarget(unsigned long long player, unsigned entity);
    void SetSelectorVisible(unsigned long long player, bool flag);
    void EnablePlayerInputs();
    void EnablePlayerInput(unsigned entity);
    void EnablePlayerInput(unsigned entity1, unsigned entity2);
    void DisablePlayerInput(unsigned entity);
    void DisablePlayerInput(unsigned entity1, unsigned entity2);
    void DisablePlayerInputs();
    void SetPermission(unsigned entity1, unsigned entity2, bool flag);
    void SetPermission(unsigned entity, const Varn::UtfString& name, bool flag);
    void SetPermissions(unsigned entity, bool flag);
    void SetPermissions(unsigned entity1, bool flag, unsigned entity2);
    void SetPermissions(const Varn::UtfString& name, bool flag);
    bool GetPermission(unsigned entity1, unsigned entity2);
    void SetTowerSelectable(unsigned entity, bool flag);
    void ShowCustomCooldown(unsigned entity, const Varn::UtfString& name, float value);
};

class MoveService : public RoutedWorldService
{
public:
    static constexpr const char* SCRIPT_CLASS_NAME = "Tarvik::MoveService";
    using RoutedWorldService::RoutedWorldService;
    static void RegisterLua(Varn::Lua& lua);

    // The Lua API (RegisterLua binds these, in this order).
    void StartMove(unsigned entity);
    void StopMove(unsigned entity);
    void SetSpeed(unsigned entity, float value);
    void SetGravity(unsigned entity, float value);
    float GetSpeed(unsigned entity);
    float GetMaxSpeed(unsigned entity);
    void SetAngleSpeed(unsigned entity, float value);
    void SetAcceleration(unsigned entity, float value);
    void SetRandomTargetPoint(unsigned entity, Varn::Math::Vector3<float> position, int number);
    void SetHomingTarget(unsigned entity1, unsigned entity2);
    unsigned GetHomingTarget(unsigned entity);
    float GetAngleSpeed(unsigned entity);
    bool IsMoving(const unsigned& entity);
    void ChangeSpline(unsigned entity, const Varn::UtfString& name);
    void ChangeLocalSpline(unsigned entity, const Varn::UtfString& name);
    void AddUnitToSpline(const Varn::UtfString& name, unsigned entity);
    void ShowSpline(const Varn::UtfString& name1, int number, const Varn::UtfString& name2);
    void HideSpline(const Varn::UtfString& name);
    bool HasPathEnd(unsigned entity);
    bool IsJumping(unsigned entity);
    bool IsCrawling(unsigned entity);
    void SetMoveType(unsigned entity, const Varn::UtfString& name, const bool& flag);
    float DistanceToTarget(unsigned entity);
    void UpdateOrientation(unsigned entity, const bool& flag);
    bool IsMoveTypeOn(unsigned entity, const Varn::UtfString& name);
    void JumpFinished(unsigned entity);
    void FindArtillerySpot(unsigned entity1, unsigned entity2);
    void FindSpot(unsigned entity1, unsigned entity2);
    void JumpStart(unsigned entity);
    bool JumpIncoming(unsigned entity);
    void RotateToTarget(unsigned entity1, unsigned entity2);
    void OutOfControl(unsigned entity, float value);
    void OutOfControlWithNoise(unsigned entity, float value);
    void HelicopterDown(unsigned entity);
    void HelicopterDown(unsigned entity, const Varn::UtfString& name);
    void FighterDown(unsigned entity);
    void FighterDown(unsigned entity, float value);
    void RocketDown(unsigned entity);
    void MoveTo(const unsigned& entity1, const unsigned& entity2);
    void MoveTo(const unsigned& entity, const Varn::UtfString& name);
    void MoveTo(const unsigned& entity1, const unsigned& entity2, float value);
    void MoveTo(const unsigned& entity, const Varn::UtfString& name, float value);
    void MoveStraightTo(const unsigned& entity1, const unsigned& entity2, bool flag);
    bool HasFormation(unsigned entity);
    void RemoveUnitFromFormation(unsigned entity);
    void BackToPath(unsigned entity);
    void ClearAllMoveTypes(unsigned entity);
    void SetMaxSpeed(unsigned entity, float value);
    void SetCurrentSpeed(unsigned entity, float value);
    void WreckExplosionForce(unsigned entity, float value);
    void SetMoveManual(unsigned entity, bool flag);
    void EscapePlayerAttackers();
    void GoingToDeploy(unsigned entity);
    void DeployEnd(unsigned entity);
    void AddWatchUnitMovement(unsigned entity);

private:
    // Every lookup is null for an id that names no living entity.
    bool IsLiving(unsigned entity) const;
    MovementComp* FindMovement(unsigned entity) const;
    Varn::Node* FindNode(unsigned entity) const;
    // -1 is no entity.
    Varn::Node* FindNode(int32_t entity) const;
    void RemoveAI(unsigned entity);
    // To every node of the type "Node" (the planner, the AI system).
    void SendToNodes(Varn::Cms::Message* message);
    void PostToNodes(Varn::Cms::Message* message, float delay);
    void MoveToEntity(unsigned unit, unsigned target, float distance);
    void MoveToMarker(unsigned unit, const Varn::UtfString& name, float distance);
    void CrashHelicopter(unsigned entity, const Varn::UtfString& reason);
    void CrashFighter(unsigned entity, float force);
};

class CameraManager;
class CameraService : public RoutedWorldService
{
public:
    static constexpr const char* SCRIPT_CLASS_NAME = "Tarvik::CameraService";
    static void RegisterLua(Varn::Lua& lua);

    using RoutedWorldService::RoutedWorldService;
    void SetCameraManager(CameraManager* cameras) noexcept { m_cameras = cameras; }
    CameraManager* GetCameraManager() const noexcept { return m_cameras; }

    // The Lua API (RegisterLua binds these, in this order).
    void FollowPlayers();
    void FollowEntity(unsigned entity);
    void FollowEntity(unsigned entity, float value1, float value2, float value3);
    void FollowEntity(unsigned entity, float value, bool flag);
    void FollowEntity(unsigned entity, float value1, bool flag, float value2, float value3, float value4);
    void FollowEntity(unsigned entity, const Varn::UtfString& name);
    void FollowSpline(const Varn::UtfString& name, float value);
    void FollowSpline(const Varn::UtfString& name1, float value, const Varn::UtfString& name2);
    void FollowNodeAnimation(const Varn::UtfString& name);
    void FollowNodeAnimation(const Varn::UtfString& name1, const Varn::UtfString& name2);
    void FollowNodeAnimation(const Varn::UtfString& name, unsigned entity);
    void FollowNodeAnimation(const Varn::UtfString& name1, unsigned entity, const Varn::UtfString& name2);
    void Teleport(unsigned entity);
    void Teleport(unsigned entity, const Varn::UtfString& name);
    void SetCameraLimits(float value1, float value2, float value3, float value4, float value5, float value6);
    void SetCameraLimits(const Varn::UtfString& name);
    bool HasEntityInFrustum(unsigned entity, const Varn::UtfString& name);
    bool HasEntityInFrustum(unsigned entity);
    void SetPlayerCameraOffset(float value);
    void SetSplitScreenPlayerCameraOffset(float value);
    float GetPlayerCameraOffset();
    unsigned GetCameraLookAtTarget();
    float GetSplitScreenPlayerCameraOffset();

private:
    CameraManager* m_cameras = nullptr;
};

class MissionService : public RoutedWorldService
{
public:
    static constexpr const char* SCRIPT_CLASS_NAME = "Tarvik::MissionService";
    static void RegisterLua(Varn::Lua& lua);

    explicit MissionService(World* world) : RoutedWorldService(world)
    {
        GameplayCallTrace::Record("MissionService");
    }
    ~MissionService() override { GameplayCallTrace::Record("~MissionService"); }
    // Not owned: the logic stage owns the mission.
    void SetMission(Mission* mission) noexcept { m_mission = mission; }
    Mission* GetMission() const noexcept { return m_mission; }
    // Where the first player who has a ship started it; without one, where
    // the mission puts the players' ships.
    Varn::Math::Vector3<float> GetSpaceshipSpawnPoint() const;

    // The Lua API (RegisterLua binds these, in this order).
    bool IsCoreWeaponActive();
    bool IsCoreShockWaveDamageActive();
    unsigned GetCoreId();
    unsigned SpawnCore();
    void SpawnSpaceships();
    float GetSpaceshipSpawnPointX();
    float GetSpaceshipSpawnPointY();
    float GetSpaceshipSpawnPointZ();
    void SwitchToGhostMode();
    void SwitchToFighterMode();
    bool UnitExists(const Varn::UtfString& name);
    void CreateLaserFence(unsigned entity1, unsigned entity2);
    bool CheckLaserFence(unsigned entity1, unsigned entity2);
    void SetGroundWaveParameters(const Varn::UtfString& name1, const Varn::UtfString& name2,
                                 const float& value1, const Varn::UtfString& name3,
                                 const Varn::UtfString& name4, const Varn::UtfString& name5,
                                 const float& value2, const int& number);
    void SetAirWaveParameters(const Varn::UtfString& name1, const Varn::UtfString& name2, const float& value1,
                              const Varn::UtfString& name3, const Varn::UtfString& name4,
                              const Varn::UtfString& name5, const float& value2, const int& number);
    void SetLightAmbient(unsigned entity, float value1, float value2, float value3);
    void SetLightDiffuse(unsigned entity, float value1, float value2, float value3);
    void SetLightSpecular(unsigned entity, float value1, float value2, float value3);
    void SetLightDirection(unsigned entity, float value1, float value2, float value3);
    void LockTowers(const Varn::UtfString& name);
    void UnlockTowers(const Varn::UtfString& name);
    bool IsTowerLocked(const Varn::UtfString& name);
    void CreateInfluence(unsigned entity);
    void UpgradeInfluence(unsigned entity, float value1, float value2, float value3, float value4);
    void AllowActions(const Varn::UtfString& name);
    void DisallowActions(const Varn::UtfString& name);
    bool IsActionAllowed(const Varn::UtfString& name);
    void AddGameRule(const Varn::UtfString& name);
    void RemoveGameRule(const Varn::UtfString& name);
    void MissionSucceed();
    void MissionFailed();
    void RestoreAllPermissions();
    void RestoreStorePermissions();
    const Varn::UtfString& GetLevelName();
    const Varn::UtfString& GetCurrentDifficulty();
    void UpdateAllPaths();
    void SellTower(unsigned entity);
    void RefundTower(unsigned entity);
    void RewindStart(float value);
    void RewindStop();
    void StopMissionFlow();
    void SetChunkAsFinished(const Varn::UtfString& name);
    void InformAboutPathDistanceStart();
    void InformAboutPathDistanceStop();
    void UnlockAchievement(int number);
    void ShowWavePath(Varn::UtfString name);
    void HideWavePath(Varn::UtfString name);
    void RecordEvent(float value1, float value2);
    void ActivateNextRewardPool();
    void ActivateRewards(const Varn::UtfString& name);
    bool IsNightMode();
    void SetNightMode(bool flag);
    MEDAL GetMissionMedal();
    bool CanPlayDialog(Varn::UtfString name1, Varn::UtfString name2, int number);
    void PlayingDialog(Varn::UtfString name1, Varn::UtfString name2);
    bool IsInIntermission();

    // The medal the lead player's figures earn against the scoring
    // parameters; no medal without a core whose health has a maximum.
    MEDAL ComputeMedal() const;

private:
    Mission* m_mission = nullptr;
    // SetNightMode's switch, which buildings set up at night read.
    bool m_nightMode = false;
    // Per dialog group, the dialogs played in its current cycle, in order.
    Varn::Map<Varn::UtfString, Varn::Vector<Varn::UtfString>> m_playedDialogs;
    // The dialog played last, in any group.
    Varn::UtfString m_lastDialog;
};

// Keeps its own reference to the entities state.
class StateService
{
public:
    explicit StateService(Varn::EntitiesState* state);
    ~StateService();
    StateService(const StateService&) = delete;
    StateService& operator=(const StateService&) = delete;
    Varn::EntitiesState* GetEntitiesState() const noexcept { return m_state.get(); }

private:
    Varn::IntrusivePtr<Varn::EntitiesState> m_state;
};

// The server side of game sounds: a play message gives its entity the sound
// in its sound component, which the entity sound system then plays.
class SoundServer : public Varn::Cms::Node, public StateService
{
public:
    VARN_SELF_AWARE_TYPE("SoundServer")

    // Defined with the game's sound client (tarvik/sound).
    SoundServer(Varn::EntitiesState* state, Varn::SoundLibrary* library);
    Varn::SoundLibrary* GetSoundLibrary() const noexcept { return m_library; }

    // Requests to the sound clients of every node. The volume is sent at
    // once; the others are posted for the router's next update.
    // Plays the sound without an entity.
    void Play(const Varn::UtfString& name);
    // Takes the sound off the entity's sound component (which goes once it
    // holds no sound and no bone sound) and stops it on the entity; all
    // ones stops every playing instance of the sound without an entity.
    void Stop(uint32_t entity, const Varn::UtfString& name);
    // Keeps the name as the current playlist; the request is posted even
    // when it names the current one.
    void ChangePlaylist(const Varn::UtfString& name);
    const Varn::UtfString& GetPlaylist() const noexcept { return m_playlist; }
    void PauseMusic();
    // The server command "sv_pause_music"; its arguments are not read.
    void OnPauseMusicCmd(const Cmd* cmd, const Varn::Vector<Varn::UtfString>& arguments);
    void SetMusicVolume(float volume);
    // The length of the sound in seconds; 0 without a library.
    float GetSoundDuration(Varn::IdString sound) const;
    // Switches the sound clients' listener model: the id of "optimal",
    // "camera" or "ship" (the clients log any other).
    void SetEarsMode(Varn::IdString mode);

private:
    Varn::SoundLibrary* m_library;
    Varn::UtfString m_playlist;
};

class SoundService : public Varn::Service
{
public:
    static constexpr const char* SCRIPT_CLASS_NAME = "Tarvik::SoundService";
    static void RegisterLua(Varn::Lua& lua);

    SoundService(Varn::EntitiesState* state, SoundServer* server, Varn::SoundManager* sounds)
        : Varn::Service(state), m_server(server), m_sounds(sounds)
    {
    }
    SoundServer* GetSoundServer() const noexcept { return m_server; }
    Varn::SoundManager* GetSoundManager() const noexcept { return m_sounds; }

    // The Lua API (RegisterLua binds these, in this order).
    void Play(const char* name);
    void Stop(const char* name);
    void Play(const char* name, unsigned entity);
    void Stop(const char* name, unsigned entity);
    void Play(const char* name1, unsigned entity, const char* name2);
    void Stop(const char* name1, unsigned entity, const char* name2);
    float GetSoundDuration(const char* name);
    void ChangePlaylist(const char* name);
    void SetMusicVolume(float value);
    void SetEarsMode(const Varn::UtfString& name);
    bool IsRuntimeFreqRatioControlEnabled(const char* name);

private:
    SoundServer* m_server;
    Varn::SoundManager* m_sounds;
};

class LogService : public Varn::Service
{
public:
    using Varn::Service::Service;
    static constexpr const char* SCRIPT_CLASS_NAME = "Tarvik::LogService";
    static void RegisterLua(Varn::Lua& lua);

    // The Lua API (RegisterLua binds these, in this order).
    void Log(const Varn::UtfString& name);
    void Log(unsigned entity, const Varn::UtfString& name);

private:
    // A script's loop could otherwise write the disk full.
    Varn::LogLimiter m_lines{100, 1000};
};

class GuiService : public Varn::Service
{
public:
    static constexpr const char* SCRIPT_CLASS_NAME = "Tarvik::GuiService";
    static void RegisterLua(Varn::Lua& lua);

    GuiService(Varn::EntitiesState* state, Varn::GuiScene* scene) : Varn::Service(state), m_scene(scene) {}
    Varn::GuiScene* GetScene() const noexcept { return m_scene; }
    // The Lua methods' trace lines in the log (with the optional logs on);
    // off at construction.
    void SetTrace(bool trace) noexcept { m_trace = trace; }

    // The Lua API (RegisterLua binds these, in this order).
    void Show(const Varn::UtfString& name1, const Varn::UtfString& name2);
    void ShowSpecific(const Varn::UtfString& name1, const Varn::UtfString& name2, float value);
    void ShowScalable(const Varn::UtfString& name1, const Varn::UtfString& name2, float value, bool flag);
    void Hide(const Varn::UtfString& name1, const Varn::UtfString& name2);
    void ShowCutsceneStripes();
    void HideCutsceneStripes();
    void ShowMarker(unsigned entity);
    void HideMarker(unsigned entity);
    void StartAnimation(const Varn::UtfString& name1, const Varn::UtfString& name2, int number);
    void StopAnimation(const Varn::UtfString& name1, const Varn::UtfString& name2);
    void Set(const Varn::UtfString& name1, const Varn::UtfString& name2, const Varn::UtfString& name3,
             const Varn::UtfString& name4);
    void ShowHud(const Varn::UtfString& name);
    void HideHud(const Varn::UtfString& name);
    // Queues a dialog window in the HUD: the template, its text, its voice,
    // the priority (in thousandths on the queue), the least seconds shown,
    // whether it stays until hidden, whether its queue timeout runs on game
    // time, whether it cuts in, and the seconds it may wait (0: for ever).
    void ShowDialog(const Varn::UtfString& guiId, const Varn::UtfString& localizationId,
                    const Varn::UtfString& soundName, float priority, float duration, bool infinite, bool slowdown,
                    bool interrupt, float timeout);
    void HideDialog(const Varn::UtfString& name);
    // The money bar's highlight on or off.
    void HighlightMoneyBar(bool on);
    void ShowControlsScreen();
    void QueueDebugLabel(float value1, float value2, const Varn::UtfString& name);
    void ShowSurvivalStartup(float value);

    // HUD item bits of ShowHud and HideHud.
    static constexpr uint32_t HUD_MONEY_BAR = 0x1;
    static constexpr uint32_t HUD_MARKERS = 0x4;
    static constexpr uint32_t HUD_HEALTH_CORE = 0x10;
    static constexpr uint32_t HUD_MINIMAP = 0x20;
    static constexpr uint32_t HUD_INTERMISSION = 0x40;
    static constexpr uint32_t HUD_HOLOTAGS = 0x80;
    static constexpr uint32_t HUD_COOLDOWNS = 0x2000;
    // The bits of the HUD item names joined by "|", matched by exact text;
    // an unknown name or an empty piece adds nothing.
    static uint32_t ParseHudItems(const Varn::UtfString& names);

private:
    // The HUD screen "hud" of the scene; null when it has none.
    Varn::GuiGroup* FindHudScreen() const;
    // The HUD screen's element at the dotted id, else the one named by the
    // id's last part.
    Varn::GuiItem* FindHudElement(const Varn::UtfString& id) const;
    // Shows (again) the HUD element, creating it from the HUD definition
    // when needed, else a GUI screen of that id; then plays the animation.
    void ShowElement(const Varn::UtfString& id, const Varn::UtfString& animation, float speed, bool scalable);
    // Hides the HUD element, else destroys the screen ShowElement made.
    void HideElement(const Varn::UtfString& id);

    Varn::GuiScene* m_scene;
    bool m_trace = false;
};
} // namespace Tarvik

// The services with units of their own; they need the bases above.
#include "tarvik/gameplay/service/DamageService.h"
#include "tarvik/gameplay/service/EffectService.h"
