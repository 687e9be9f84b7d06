#include "varn/entity/OwnershipMemMgr.h"

#include <algorithm>

namespace Varn
{
void OwnershipMemMgr::SetOwner(Entity owner, Entity owned)
{
    // Left in the earlier owner's list, the entity would lose its new owner
    // when the earlier one is destroyed, and be listed under two owners.
    auto previous = m_owners.find(owned);
    if (previous != m_owners.end() && previous->second.IsValid() && previous->second != owner)
        RemoveOwned(previous->second, owned);
    m_owned[owner].push_back(owned);
    m_owners[owned] = owner;
}

void OwnershipMemMgr::SetNamedOwner(Entity owner, Entity owned, IdString name)
{
    SetOwner(owner, owned);
    m_names[owner][name] = owned;
}

Entity OwnershipMemMgr::GetOwner(Entity entity) const
{
    auto found = m_owners.find(entity);
    return found != m_owners.end() ? found->second : Entity();
}

void OwnershipMemMgr::GetOwnedEntities(Entity owner, Vector<Entity>& out, bool recursive) const
{
    auto found = m_owned.find(owner);
    if (found == m_owned.end())
        return;
    if (!recursive)
    {
        // Copied: out may be the caller's view of another list of ours.
        const Vector<Entity> list(found->second);
        out.insert(out.end(), list.begin(), list.end());
        return;
    }
    std::unordered_set<uint32_t> seen;
    seen.insert(owner.id);
    CollectOwned(owner, out, seen, 0);
}

void OwnershipMemMgr::CollectOwned(Entity owner, Vector<Entity>& out, std::unordered_set<uint32_t>& seen,
                                   uint32_t depth) const
{
    auto found = m_owned.find(owner);
    if (found == m_owned.end() || depth >= MAX_OWNERSHIP_DEPTH)
        return;
    Vector<Entity> added;
    for (const Entity child : found->second)
        if (seen.insert(child.id).second)
            added.push_back(child);
    out.insert(out.end(), added.begin(), added.end());
    for (const Entity child : added)
        CollectOwned(child, out, seen, depth + 1);
}

Entity OwnershipMemMgr::FindOwnedByName(Entity owner, IdString name) const
{
    auto names = m_names.find(owner);
    if (names != m_names.end())
    {
        auto found = names->second.find(name);
        if (found != names->second.end())
            return found->second;
    }
    auto list = m_owned.find(owner);
    if (list == m_owned.end())
        return Entity();
    for (Entity child : list->second)
    {
        const Entity found = FindOwnedByName(child, name);
        if (found.IsValid())
            return found;
    }
    return Entity();
}

void OwnershipMemMgr::RemoveOwned(Entity owner, Entity owned)
{
    Vector<Entity>& list = m_owned[owner];
    auto at = std::find(list.begin(), list.end(), owned);
    if (at == list.end())
        return;
    list.erase(at);
    m_owners.erase(owned);
    FlatMap<IdString, Entity>& names = m_names[owner];
    for (auto it = names.begin(); it != names.end();)
    {
        if (it->second == owned)
            it = names.erase(it);
        else
            ++it;
    }
}

void OwnershipMemMgr::OnEntityDestroyed(Entity entity)
{
    auto owner = m_owners.find(entity);
    if (owner != m_owners.end() && owner->second.IsValid())
        RemoveOwned(owner->second, entity);
    auto list = m_owned.find(entity);
    if (list != m_owned.end())
    {
        for (Entity child : list->second)
        {
            // Only the links to this owner end: with one owner per entity
            // that is every link, but a stale list must not cut a new owner.
            auto link = m_owners.find(child);
            if (link != m_owners.end() && link->second == entity)
                m_owners.erase(link);
        }
        m_owned.erase(entity);
    }
    m_owners.erase(entity);
    m_names.erase(entity);
    m_groups.erase(entity);
}

void OwnershipMemMgr::SetEntityGroup(Entity entity, uint32_t group)
{
    m_groups[entity] = group;
}

uint32_t OwnershipMemMgr::GetEntityGroup(Entity entity) const
{
    auto found = m_groups.find(entity);
    return found != m_groups.end() ? found->second : entity.GetId();
}

void OwnershipMemMgr::GetOwners(Vector<Entity>& out) const
{
    for (const auto& entry : m_owned)
        out.push_back(entry.first);
}

IdString OwnershipMemMgr::GetNameOf(Entity owner, Entity owned) const
{
    auto names = m_names.find(owner);
    if (names == m_names.end())
        return IdString();
    for (const auto& entry : names->second)
    {
        if (entry.second == owned)
            return entry.first;
    }
    return IdString();
}
} // namespace Varn
