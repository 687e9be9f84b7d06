#pragma once
// The world's weapons: their targeting, their steps and the clutter limits.
#include "tarvik/gameplay/ClutterLimiter.h"
#include "tarvik/gameplay/GameplayManager.h"
#include "tarvik/gameplay/weapon/WeaponMemMgr.h"
#include "varn/IdString.h"

#include <cstdint>

namespace Varn
{
class OgreDataStream;
} // namespace Varn

namespace Tarvik
{
class World;

// The weapons of the world's armed entities, stepped list by list.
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
    // A weapon of an entity with its aim data: the pitch and yaw bones of
    // the turret that steers it (none for a weapon no turret steers).
    struct EntityWeapon
    {
        WeaponInstance* instance = nullptr;
        Varn::IdString pitch;
        Varn::IdString yaw;
    };
    // The entity's weapons in the order they were made, appended to out.
    void GetEntityWeapons(uint32_t entity, Varn::Vector<EntityWeapon>& out) const;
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
    Varn::IdString GetAmmoClutterTag(Varn::IdString ammoBlueprint) const;

    // The clutter limiter's configuration ("scripts/ammo/ammo_limits.kvp").
    // False, logged, when the stream is missing or not a key/value text;
    // what was read before stays.
    bool LoadAmmoLimits(Varn::OgreDataStream* stream);
    ClutterLimiter& GetClutterLimiter() noexcept { return m_clutterLimiter; }
    const ClutterLimiter& GetClutterLimiter() const noexcept { return m_clutterLimiter; }

private:
    ClutterLimiter m_clutterLimiter;
    WeaponMemMgr m_weapons;
};
} // namespace Tarvik
