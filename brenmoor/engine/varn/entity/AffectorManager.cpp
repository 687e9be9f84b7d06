#include "varn/entity/AffectorManager.h"

#include "varn/UtfString.h"
#include "varn/entity/DestroyedEntities.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/serialization/TypeRegistry.h"

namespace Varn
{
namespace
{
// The accessor that the descriptor names, constructed through the type
// registry with the descriptor's mode; null (after a log line) when the name
// is no registered accessor type. Types that do not derive from "Accessor"
// are refused before anything is built: constructing one and calling it as an
// accessor would run unrelated code on the data of a blueprint.
SharedPtr<Accessor> MakeAccessor(const AffectorDesc& desc)
{
    const TypeDesc* type = TypeRegistry::Get().Find(desc.m_accessor.GetValue());
    if (type == nullptr || !IsAccessorType(type) || type->m_size < sizeof(Accessor))
    {
        if (enable_logs)
        {
            UtfString message("Invalid affector accessor: ");
            message += desc.m_accessor.GetString();
            Log(message.c_str(), VARN_SOURCE, __LINE__);
        }
        return SharedPtr<Accessor>();
    }
    AllocatorCore* core = AllocatorCore::Instance();
    void* memory = core->Allocate(type->m_size);
    if (memory == nullptr)
    {
        Log("Out of memory for an affector accessor", VARN_SOURCE, __LINE__);
        return SharedPtr<Accessor>();
    }
    type->m_construct(memory);
    // Every accessor class derives from Accessor alone, so the object starts
    // with its Accessor part.
    Accessor* accessor = static_cast<Accessor*>(memory);
    accessor->m_mode = static_cast<AccessorMode>(desc.m_accessorMode);
    return SharedPtr<Accessor>(accessor, core);
}
} // namespace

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
    m_entityAffectors[entity].push_front(added);
}

void AffectorManager::CreateAffectors(Entity entity, const AffectorComp* comp)
{
    if (comp == nullptr)
        return;
    const uint32_t vector4 = GetTypeId<Math::Vector4<float>>();
    const uint32_t vector3 = GetTypeId<Math::Vector3<float>>();
    const uint32_t vector2 = GetTypeId<Math::Vector2<float>>();
    const uint32_t scalar = GetTypeId<float>();
    for (const AffectorDesc& desc : comp->m_affectorDescVec)
    {
        SharedPtr<Accessor> accessor = MakeAccessor(desc);
        if (!accessor)
            continue;
        const uint32_t valueType = accessor->GetValueType();
        if (valueType == vector4)
            CreateFromDesc<Math::Vector<float, 4>>(accessor, desc, entity);
        else if (valueType == vector3)
            CreateFromDesc<Math::Vector<float, 3>>(accessor, desc, entity);
        else if (valueType == vector2)
            CreateFromDesc<Math::Vector<float, 2>>(accessor, desc, entity);
        else if (valueType == scalar)
            CreateFromDesc<float>(accessor, desc, entity);
        // The accessor lives on inside the affector's setter, or goes here
        // when none was made.
    }
}

void AffectorManager::CreateAffectorsFromBlueprint(const EntityBlueprint& blueprint, Entity entity)
{
    CreateAffectors(entity, blueprint.FindComponent<AffectorComp>());
}

void AffectorManager::CreateAffectorsFromState(EntitiesState& state, Entity entity)
{
    const int32_t typeIndex = EntitiesState::TypeIndexOf<AffectorComp>();
    CreateAffectors(entity, static_cast<const AffectorComp*>(state.GetComponent(entity, typeIndex)));
    state.RemoveComponent(entity, typeIndex);
}

void AffectorManager::Update(float dt, World& world)
{
    // Every affector is updated before any is removed: one that finishes is
    // updated in that pass and in no later one.
    Vector<Affector*> finished;
    const size_t count = m_affectors.size();
    for (size_t i = 0; i < count; ++i)
    {
        Affector* affector = m_affectors[i].get();
        affector->Update(dt, world);
        if ((affector->m_flags & Affector::REMOVE_WHEN_FINISHED) != 0 && affector->m_finished)
            finished.push_back(affector);
    }
    for (Affector* affector : finished)
        RemoveAffector(affector);
}

void AffectorManager::RemoveAffector(Affector* affector)
{
    if (affector == nullptr || m_entityAffectors.find(affector->m_entity) == m_entityAffectors.end())
        return;
    if (affector->is_linked())
        affector->unlink();
    DestroyAffector(affector);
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

void AffectorManager::OnEntitiesDestroyed(EventManager& events)
{
    ForEachDestroyedEntity(events, [this](Entity entity) { RemoveEntityAffectors(entity); });
}

const AffectorManager::EntityAffectorList* AffectorManager::FindEntityAffectors(Entity entity) const
{
    const auto entry = m_entityAffectors.find(entity);
    return entry != m_entityAffectors.end() ? &entry->second : nullptr;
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
