#pragma once
// The affectors of one world: owned in one array in update order, and listed
// per entity (newest first) so that an entity's affectors go with it.
//
// Affectors are made on request around a value function already built, or
// from the affector descriptors of an entity's AffectorComp: each descriptor
// names an accessor type (created through the type registry), a combine mode,
// a function kind and its parameters. Everything runs on the thread that
// updates the world; nothing locks.
#include <cstdint>
#include <type_traits>
#include <utility>

#include <boost/intrusive/list.hpp>

#include "varn/AllocationRequest.h"
#include "varn/IdString.h"
#include "varn/SharedPtr.h"
#include "varn/UniquePtr.h"
#include "varn/base/Errors.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/entity/Accessor.h"
#include "varn/entity/Affector.h"
#include "varn/entity/AffectorFunction.h"
#include "varn/entity/component/AffectorComp.h"

namespace Varn
{
class EntitiesState;
class EntityBlueprint;
class EventManager;

namespace detail
{
// The value type an affector over T computes in and hands its accessor: the
// named vector for the bare vector forms, T itself otherwise.
template <class T>
struct AccessedValue
{
    using Type = T;
};
template <>
struct AccessedValue<Math::Vector<float, 2>>
{
    using Type = Math::Vector2<float>;
};
template <>
struct AccessedValue<Math::Vector<float, 3>>
{
    using Type = Math::Vector3<float>;
};
template <>
struct AccessedValue<Math::Vector<float, 4>>
{
    using Type = Math::Vector4<float>;
};

// The setter of the affectors made from descriptors: holds a reference to the
// accessor and forwards each value to it. The manager checked the accessor's
// value type before it chose T.
template <class T>
struct AccessorSetter
{
    using Value = typename AccessedValue<T>::Type;

    void operator()(Entity entity, const T& value, World& world) const
    {
        static_cast<TemplatedAccessor<Value>*>(m_accessor.get())->Set(entity, Value(value), world);
    }

    SharedPtr<Accessor> m_accessor;
};
} // namespace detail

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

    // Creates an affector over T for entity: every update the function gives a
    // value and whether it has ended, and the setter receives (entity, value,
    // world). With removeWhenFinished the affector is destroyed at the end of
    // the update pass in which its function ends. Returns the affector, which
    // stays valid while the manager holds it; null when no memory was left.
    template <class T, class Setter, class Function>
    TemplatedAffector<T>* CreateAffector(Entity entity, Setter setter, Function function,
                                         bool removeWhenFinished);

    // Takes the affector over (the holder is left empty) and links it at the
    // front of the entity's affector list.
    void AddAffector(Entity entity, UniquePtr<Affector> affector);

    // Creates the affectors that comp's descriptors describe, in order; a null
    // comp creates nothing. A descriptor whose accessor is no registered
    // accessor type is logged and skipped.
    void CreateAffectors(Entity entity, const AffectorComp* comp);
    // CreateAffectors with the blueprint's AffectorComp (its own or an ancestor's).
    void CreateAffectorsFromBlueprint(const EntityBlueprint& blueprint, Entity entity);
    // CreateAffectors with the entity's AffectorComp in state, which is then
    // removed from the entity: the descriptors are used up.
    void CreateAffectorsFromState(EntitiesState& state, Entity entity);
    // Builds the function of the descriptor's kind over T around the accessor
    // and creates the affector (removed when finished). An unknown kind
    // creates nothing.
    template <class T>
    void CreateFromDesc(SharedPtr<Accessor> accessor, const AffectorDesc& desc, Entity entity);

    // Updates every affector, then destroys those that finished in this pass
    // and asked to be removed when finished.
    void Update(float dt, World& world);

    // Destroys one affector of this manager (nothing when its entity has no entry).
    void RemoveAffector(Affector* affector);
    // Destroys every affector of the entity and forgets the entity.
    void RemoveEntityAffectors(Entity entity);
    // RemoveEntityAffectors for every id on event channel 0.
    void OnEntitiesDestroyed(EventManager& events);

    // The number of affectors held, and the entity's list (null when the
    // entity has no entry).
    size_t GetAffectorCount() const { return m_affectors.size(); }
    const EntityAffectorList* FindEntityAffectors(Entity entity) const;

private:
    // Takes the affector out of the array (the last one takes its place) and
    // destroys it.
    void DestroyAffector(Affector* affector);

    Vector<UniquePtr<Affector>> m_affectors;
    Map<Entity, EntityAffectorList> m_entityAffectors;
};

template <class T, class Setter, class Function>
TemplatedAffector<T>* AffectorManager::CreateAffector(Entity entity, Setter setter, Function function,
                                                      bool removeWhenFinished)
{
    UniquePtr<Affector> holder(nullptr, UniquePtrDeleter<Affector>(AllocatorCore::Instance()));
    const AllocationRequest request(AllocatorCore::Instance(), 47, "AffectorType", VARN_SOURCE);
    TemplatedAffector<T>* affector =
        request.Construct<TemplatedAffector<T>>(entity, std::move(setter), std::move(function));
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

namespace detail
{
// The first components of a descriptor's four-component field.
template <class V>
V LeadingComponents(const Math::Vector4<float>& source)
{
    V value{};
    for (size_t i = 0; i < AffectorValue::Components<V>::COUNT; ++i)
        AffectorValue::Components<V>::At(value, i) = source[i];
    return value;
}
} // namespace detail

template <class T>
void AffectorManager::CreateFromDesc(SharedPtr<Accessor> accessor, const AffectorDesc& desc, Entity entity)
{
    using V = typename detail::AccessedValue<T>::Type;
    static const uint32_t LINEAR = IdString("linear").GetValue();
    static const uint32_t CONST = IdString("const").GetValue();
    static const uint32_t CONST_MUL_DT = IdString("const_mul_dt").GetValue();
    static const uint32_t SINE = IdString("sine").GetValue();
    static const uint32_t PERLIN = IdString("perlin").GetValue();

    const float duration = desc.m_duration;
    const V constant = detail::LeadingComponents<V>(desc.m_constValue);
    const V scale = detail::LeadingComponents<V>(desc.m_scale);
    detail::AccessorSetter<T> setter{std::move(accessor)};
    const uint32_t kind = desc.m_function.GetValue();
    if (kind == LINEAR)
    {
        const V start = AffectorValue::Add(detail::LeadingComponents<V>(desc.m_startValue), constant);
        const V end = AffectorValue::Add(detail::LeadingComponents<V>(desc.m_endValue), constant);
        CreateAffector<T>(entity, setter, MakeLinearAffectorFunction(start, end, duration), true);
    }
    else if (kind == CONST)
        CreateAffector<T>(entity, setter, MakeConstAffectorFunction(constant, duration), true);
    else if (kind == CONST_MUL_DT)
        CreateAffector<T>(entity, setter, MakeConstMulDtAffectorFunction(constant, duration), true);
    else if (kind == SINE)
        CreateAffector<T>(entity, setter, MakeSineAffectorFunction(desc.m_frequency, scale, duration), true);
    else if (kind == PERLIN)
        CreateAffector<T>(entity, setter,
                          MakePerlinAffectorFunction(desc.m_persistance, desc.m_frequency, desc.m_steps,
                                                     scale, constant, duration),
                          true);
}
} // namespace Varn
