#pragma once
// The affectors of one world: owned in one array in update order, and listed
// per entity so that an entity's affectors go with it.
#include <cstdint>
#include <utility>

#include <boost/intrusive/list.hpp>

#include "varn/AllocationRequest.h"
#include "varn/Containers.h"
#include "varn/UniquePtr.h"
#include "varn/base/Errors.h"
#include "varn/entity/Affector.h"

namespace Varn
{
class AffectorManager
{
public:
    // An entity's affectors; the list owns nothing.
    using EntityAffectorList = boost::intrusive::list<Affector, boost::intrusive::base_hook<AffectorHook>,
                                                      boost::intrusive::constant_time_size<false>>;

    AffectorManager() = default;
    AffectorManager(const AffectorManager&) = delete;
    AffectorManager& operator=(const AffectorManager&) = delete;
    ~AffectorManager();

    // Creates a float affector for entity: every update the function gives a
    // value and whether it has ended, and the accessor receives (entity, value,
    // context). With removeWhenFinished the affector is destroyed at the end of
    // the update pass in which its function ends. Returns the affector, which
    // stays valid while the manager holds it; null when no memory was left.
    template <class Accessor, class Function>
    TemplatedAffector<float>* CreateAffector(Entity entity, Accessor accessor, Function function,
                                             bool removeWhenFinished);

    // Takes the affector over (the holder is left empty) and links it at the
    // end of the entity's affector list.
    void AddAffector(Entity entity, UniquePtr<Affector> affector);

    // Updates every affector, then destroys those that finished in this pass
    // and asked to be removed when finished.
    void Update(float dt, UpdateContext& context);

    // Destroys every affector of the entity and forgets the entity.
    void RemoveEntityAffectors(Entity entity);

private:
    // Takes the affector out of the array (the last one takes its place) and
    // destroys it.
    void DestroyAffector(Affector* affector);

    Vector<UniquePtr<Affector>> m_affectors;
    Map<Entity, EntityAffectorList> m_entityAffectors;
};

template <class Accessor, class Function>
TemplatedAffector<float>* AffectorManager::CreateAffector(Entity entity, Accessor accessor, Function function,
                                                          bool removeWhenFinished)
{
    UniquePtr<Affector> holder(nullptr, UniquePtrDeleter<Affector>(AllocatorCore::Instance()));
    const AllocationRequest request(AllocatorCore::Instance(), 47, "AffectorType", VARN_SOURCE);
    TemplatedAffector<float>* affector =
        request.Construct<TemplatedAffector<float>>(entity, std::move(accessor), std::move(function));
    if (affector == nullptr)
    {
        Log("Out of memory for an affector", VARN_SOURCE, __LINE__);
        return nullptr;
    }
    holder.reset(affector);
    AddAffector(entity, std::move(holder));
    affector->m_flags = (affector->m_flags & ~Affector::REMOVE_WHEN_FINISHED) |
                        (removeWhenFinished ? Affector::REMOVE_WHEN_FINISHED : 0u);
    return affector;
}
} // namespace Varn
