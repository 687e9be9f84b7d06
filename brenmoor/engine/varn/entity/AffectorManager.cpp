#include "varn/entity/AffectorManager.h"

namespace Varn
{
AffectorManager::~AffectorManager()
{
    // Each affector unlinks itself from its entity's list as it goes.
    m_affectors.clear();
    m_entityAffectors.clear();
}

void AffectorManager::AddAffector(Entity entity, UniquePtr<Affector> affector)
{
    if (affector == nullptr)
        return;
    Affector& added = *affector;
    m_affectors.push_back(std::move(affector));
    m_entityAffectors[entity].push_back(added);
}

void AffectorManager::Update(float dt, UpdateContext& context)
{
    // Every affector is updated before any is removed: one that finishes is
    // updated in that pass and in no later one.
    Vector<Affector*> finished;
    const size_t count = m_affectors.size();
    for (size_t i = 0; i < count; ++i)
    {
        Affector* affector = m_affectors[i].get();
        affector->Update(dt, context);
        if ((affector->m_flags & Affector::REMOVE_WHEN_FINISHED) != 0 && affector->m_finished)
            finished.push_back(affector);
    }
    for (Affector* affector : finished)
    {
        if (m_entityAffectors.find(affector->m_entity) == m_entityAffectors.end())
            continue;
        if (affector->is_linked())
            affector->unlink();
        DestroyAffector(affector);
    }
}

void AffectorManager::RemoveEntityAffectors(Entity entity)
{
    const auto entry = m_entityAffectors.find(entity);
    if (entry == m_entityAffectors.end())
        return;
    EntityAffectorList& list = entry->second;
    for (auto it = list.begin(); it != list.end();)
    {
        Affector& affector = *it;
        ++it;
        DestroyAffector(&affector);
    }
    list.clear();
    m_entityAffectors.erase(entry);
}

void AffectorManager::DestroyAffector(Affector* affector)
{
    for (size_t i = 0; i < m_affectors.size(); ++i)
    {
        if (m_affectors[i].get() != affector)
            continue;
        // Exchanging with the last element spares shifting the array; the
        // former last affector is updated in this one's place from now on.
        std::swap(m_affectors[i], m_affectors.back());
        m_affectors.pop_back();
        return;
    }
}
} // namespace Varn
