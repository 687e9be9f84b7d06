#include "varn/entity/OwnershipManager.h"

#include "varn/base/Errors.h"
#include "varn/entity/DestroyedEntities.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/OwnershipComp.h"

namespace Varn
{
OwnershipManager::OwnershipManager() : m_records(new OwnershipMemMgr()) {}

void OwnershipManager::ProcessDestroyedEntities(EventManager& events)
{
    ForEachDestroyedEntity(events, [this](Entity entity) { m_records->OnEntityDestroyed(entity); });
}

void OwnershipManager::ApplyOwnershipComp(const OwnershipComp* component, Entity owner)
{
    if (component == nullptr)
        return;
    const Vector<Entity>& children = component->m_children;
    const Vector<UtfString>& names = component->m_names;
    // The component comes from blueprint files and saves: a mismatch is bad
    // data, not a broken assumption of ours.
    if (!names.empty() && names.size() != children.size())
        Log("names.empty() || names.size() == children.size()", VARN_SOURCE, 44);
    for (size_t i = 0; i < children.size(); ++i)
    {
        if (i < names.size() && !names[i].empty())
            m_records->SetNamedOwner(owner, children[i], IdString(names[i]));
        else
            m_records->SetOwner(owner, children[i]);
    }
}

void OwnershipManager::ApplyBlueprintComponent(const EntityBlueprint& blueprint, Entity owner)
{
    ApplyOwnershipComp(blueprint.FindComponent<OwnershipComp>(), owner);
}

void OwnershipManager::ApplyComponent(Entity owner, EntitiesState& state)
{
    const OwnershipComp* component = state.Get<OwnershipComp>(owner);
    if (component == nullptr)
        return;
    ApplyOwnershipComp(component, owner);
    state.RemoveComponent(owner, EntitiesState::TypeIndexOf<OwnershipComp>());
}

void OwnershipManager::StoreComponent(Entity owner, EntitiesState& state)
{
    Vector<Entity> children;
    m_records->GetOwnedEntities(owner, children, false);
    OwnershipComp* component = state.GetOrAdd<OwnershipComp>(owner);
    if (component == nullptr)
        return;
    component->m_children = children;
    component->m_names.clear();
    for (Entity child : children)
    {
        const IdString name = m_records->GetNameOf(owner, child);
        component->m_names.push_back(name.IsEmpty() ? UtfString() : UtfString(name.GetString()));
    }
}

void OwnershipManager::StoreComponents(EntitiesState& state)
{
    Vector<Entity> owners;
    m_records->GetOwners(owners);
    for (Entity owner : owners)
        StoreComponent(owner, state);
}
} // namespace Varn
