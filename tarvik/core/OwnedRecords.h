#pragma once
// Lists that own reflected records through raw pointers (a campaign's
// missions, a progress's mission entries, a reward list). The records come
// from the default allocator core, as the serializers make them, and are
// given back there.
#include "varn/Allocator.h"
#include "varn/UniquePtr.h"
#include "varn/container/Vector.h"
#include "varn/serialization/Serializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>
#include <type_traits>

namespace Tarvik
{
// Destroys every record of the list and empties it.
template <class T>
void DestroyOwned(Varn::Vector<T*>& list)
{
    for (T* record : list)
    {
        if (record != nullptr)
            Varn::detail::DestroyAndDeallocate(record, Varn::AllocatorCore::Instance());
    }
    list.clear();
}

// A copy of the record as its own dynamic type, made through that type's
// registry entry; null when the type is not registered or no memory is left.
template <class T>
T* CloneOwned(const T& source)
{
    static_assert(std::is_base_of<Varn::SelfAwareType, T>::value, "the record answers its dynamic type");
    const Varn::TypeDesc* type = Varn::TypeRegistry::Get().Find(source.GetTypeId());
    if (type == nullptr)
        return nullptr;
    const Varn::AllocationInfo info{"KAL general alloc", type->m_name, 0};
    void* memory = Varn::AllocatorCore::Instance()->Allocate(static_cast<size_t>(type->m_size), 16, &info);
    if (memory == nullptr)
        return nullptr;
    type->m_copy(memory, &source);
    return dynamic_cast<T*>(type->m_asSelfAware(memory));
}

// The list as copies of the other's records (CloneOwned; records that cannot
// be copied are left out).
template <class T>
void CopyOwned(Varn::Vector<T*>& list, const Varn::Vector<T*>& other)
{
    Varn::Vector<T*> copies;
    copies.reserve(other.size());
    for (const T* record : other)
    {
        if (record == nullptr)
            continue;
        if (T* copy = CloneOwned(*record))
            copies.push_back(copy);
    }
    DestroyOwned(list);
    list = std::move(copies);
}

// The field function of an owning list: the generic walk, and after a read
// the records the list held before and no longer holds are destroyed (the
// container accessor only empties the list).
template <class T>
bool SerializeOwnedList(Varn::Serializer* serializer, void* member, const char* name)
{
    Varn::Vector<T*>& list = *static_cast<Varn::Vector<T*>*>(member);
    if (serializer->IsWriting())
        return serializer->SerializeValue(name, list);
    Varn::Vector<T*> before(list);
    const bool ok = serializer->SerializeValue(name, list);
    for (T* record : before)
    {
        if (record != nullptr && std::find(list.begin(), list.end(), record) == list.end())
            Varn::detail::DestroyAndDeallocate(record, Varn::AllocatorCore::Instance());
    }
    return ok;
}
} // namespace Tarvik
