#pragma once
// The run-time side of one piece of ammunition in flight: a shot, a missile,
// a beam or a flame. The ammunition manager builds one from the entity's
// ammunition component when the entity enters the world and keeps it until
// the entity goes. The instance holds the definition it was made from, who
// fired it, what it aims at and who is credited with its damage.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/container/UnorderedMap.h"
#include "varn/entity/Entity.h"
#include "varn/entity/game/AmmoDef.h"
#include "varn/entity/game/DamageOwner.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Tarvik
{
class AmmoManager;
class ArtilleryWeaponInstance;
class World;
struct AmmoComp;

class AmmoAbstract
{
public:
    // Takes a reference to the owner; parent and target none, list index 0.
    AmmoAbstract(World* world, AmmoManager* manager, AmmoDef* definition, DamageOwner* owner, uint32_t entity);
    virtual ~AmmoAbstract();
    AmmoAbstract(const AmmoAbstract&) = delete;
    AmmoAbstract& operator=(const AmmoAbstract&) = delete;

    // Called once by what fires the shot, right after the instance exists.
    // The base launch stores parent, target and owner and gives the shot
    // the parent's team.
    virtual void Launch(uint32_t parent, uint32_t target, Varn::IntrusivePtr<DamageOwner> owner);
    // The entity goes: the instance drops what it made.
    virtual void Stop();
    virtual void Update(float dt) = 0;

    // Hangs the ammunition entity on the parent (at the bone when given).
    void AttachTo(uint32_t parent, Varn::IdString bone);
    // Scene queries of the shot's own physics leave the entity out.
    void IgnoreFiringEntityInPhysics(uint32_t entity);
    // Moves the ammunition entity's scene node.
    void SetPosition(const Varn::Math::Vector3<float>& position);

    AmmoManager* GetManager() const noexcept { return m_manager; }
    World* GetWorld() const noexcept { return m_world; }
    const AmmoDef* GetDefinition() const noexcept { return m_definition; }
    DamageOwner* GetOwner() const noexcept { return m_owner.get(); }
    void SetOwner(Varn::IntrusivePtr<DamageOwner> owner) { m_owner = std::move(owner); }
    uint32_t GetEntity() const noexcept { return m_entity; }
    uint32_t GetParent() const noexcept { return m_parent; }
    void SetParent(uint32_t parent) noexcept { m_parent = parent; }
    uint32_t GetTarget() const noexcept { return m_target; }
    uint32_t GetListIndex() const noexcept { return m_listIndex; }
    void SetListIndex(uint32_t index) noexcept { m_listIndex = index; }

protected:
    // Stores parent, target and owner; copies the parent's team to the shot.
    void BaseLaunch(uint32_t parent, uint32_t target, Varn::IntrusivePtr<DamageOwner> owner);
    // Gives the ammunition entity the parent's team (added when missing).
    void CopyParentTeam(uint32_t parent);

    AmmoManager* m_manager;
    World* m_world;
    // Kept alive by the blueprint.
    AmmoDef* m_definition;
    Varn::IntrusivePtr<DamageOwner> m_owner;
    uint32_t m_entity;
    uint32_t m_parent = Varn::Entity::INVALID_ID;
    uint32_t m_target = Varn::Entity::INVALID_ID;
    uint32_t m_listIndex = 0;
};

// A point-like shot: projectile, missile, instant hit, flak, bomb or
// artillery shell. The manager flies and collides it.
class AmmoInstance : public AmmoAbstract
{
public:
    using Vec3 = Varn::Math::Vector3<float>;

    AmmoInstance(World* world, AmmoManager* manager, const AmmoComp& comp, uint32_t entity);
    ~AmmoInstance() override;

    // By kind: the projectile's spread and inherited ship speed, the
    // missile's swarm path or homing, the base launch for instant, flak and
    // bomb; nothing for artillery (see LaunchArtillery).
    void Launch(uint32_t parent, uint32_t target, Varn::IntrusivePtr<DamageOwner> owner) override;
    void Stop() override {}
    void Update(float /*dt*/) override {}

    // The artillery shell's ballistic launch towards the weapon's target.
    void LaunchArtillery(uint32_t parent, const ArtilleryWeaponInstance& weapon,
                         Varn::IntrusivePtr<DamageOwner> owner);

    // Subtracts the amount from the damage still carried; what is left.
    float TakeDamage(float amount);
    // Counts the entity once against the dissipation count.
    void RecordHit(uint32_t entity);
    bool HasHit(uint32_t entity) const { return m_hits.count(entity) != 0; }

    float GetDamage() const noexcept { return m_damage; }
    const Vec3& GetLastPosition() const noexcept { return m_lastPosition; }
    void SetLastPosition(const Vec3& position) noexcept { m_lastPosition = position; }
    int32_t GetDissipationCount() const noexcept { return m_dissipationCount; }
    void SetDissipationCount(int32_t count) noexcept { m_dissipationCount = count; }
    // Bomb fuse and missile re-targeting clock.
    float GetTimerElapsed() const noexcept { return m_timerElapsed; }
    void SetTimerElapsed(float elapsed) noexcept { m_timerElapsed = elapsed; }
    float GetTimerInterval() const noexcept { return m_timerInterval; }
    void SetTimerInterval(float interval) noexcept { m_timerInterval = interval; }

    // How many missile swarm paths and segments were started by the process.
    static uint32_t GetSwarmCounter();

private:
    void LaunchProjectile(uint32_t parent, Varn::IntrusivePtr<DamageOwner> owner);
    void LaunchMissile(uint32_t parent, Varn::IntrusivePtr<DamageOwner> owner);

    float m_damage = 0.0f;
    Vec3 m_lastPosition = Vec3::ZERO;
    int32_t m_dissipationCount = 0;
    Varn::UnorderedMap<uint32_t, bool> m_hits;
    float m_timerElapsed = 0.0f;
    float m_timerInterval = 0.0f;
};
} // namespace Tarvik
