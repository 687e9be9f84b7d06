#pragma once
// Who owns which entity: an owner's ordered list of owned entities, some of
// them under a name, each owned entity's owner, and the compound group each
// entity belongs to. All maps are sorted vectors searched by bisection.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"

#include <boost/container/flat_map.hpp>

#include <cstdint>
#include <unordered_set>

namespace Varn
{
class OwnershipMemMgr : public RefCounter
{
public:
    template <class Key, class Value>
    using FlatMap =
        boost::container::flat_map<Key, Value, std::less<Key>, StlAllocatorProxy<std::pair<Key, Value>>>;

    // Appends owned to the owner's list. An entity that had another owner
    // leaves that owner's list and names first: an entity has one owner.
    void SetOwner(Entity owner, Entity owned);
    // SetOwner, then the name names owned among the owner's children.
    void SetNamedOwner(Entity owner, Entity owned, IdString name);
    // The owner, or INVALID_ID.
    Entity GetOwner(Entity entity) const;
    // Appends the owner's list; recursive: then each owned entity's result in
    // turn. Recursively, an entity is listed once: ownership read from data
    // may loop back (an entity owning its owner), and the owner itself and
    // entities met before are left out; chains deeper than
    // MAX_OWNERSHIP_DEPTH are cut there.
    void GetOwnedEntities(Entity owner, Vector<Entity>& out, bool recursive) const;
    static constexpr uint32_t MAX_OWNERSHIP_DEPTH = 64;
    // The owner's child of that name, else the first found below its
    // children in list order; INVALID_ID when none.
    Entity FindOwnedByName(Entity owner, IdString name) const;
    // Unlinks a direct child: out of the list (order kept), its owner and its names.
    void RemoveOwned(Entity owner, Entity owned);
    // The destroyed entity leaves its owner; the entities it owned become ownerless.
    void OnEntityDestroyed(Entity entity);
    void SetEntityGroup(Entity entity, uint32_t group);
    // The group number, or the entity's own id when it has none.
    uint32_t GetEntityGroup(Entity entity) const;

    // Owners that have a list record, ascending.
    void GetOwners(Vector<Entity>& out) const;
    // The first name (in name-id order) under which owner lists owned; empty when none.
    IdString GetNameOf(Entity owner, Entity owned) const;

private:
    void CollectOwned(Entity owner, Vector<Entity>& out, std::unordered_set<uint32_t>& seen,
                      uint32_t depth) const;

    FlatMap<Entity, uint32_t> m_groups;
    FlatMap<Entity, Vector<Entity>> m_owned;
    FlatMap<Entity, Entity> m_owners;
    FlatMap<Entity, FlatMap<IdString, Entity>> m_names;
};
} // namespace Varn
