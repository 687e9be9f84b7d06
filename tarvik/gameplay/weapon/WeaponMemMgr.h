#pragma once
// The store of the world's weapon instances.
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/container/UnorderedMap.h"
#include "varn/container/Vector.h"
#include "varn/entity/component/ArmamentComponents.h"

#include <cstddef>
#include <cstdint>

namespace Tarvik
{
class WeaponManager;
class World;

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
} // namespace Tarvik
