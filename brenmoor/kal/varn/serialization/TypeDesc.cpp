#include "varn/serialization/TypeDesc.h"

#include "varn/HashString.h"
#include "varn/UtfString.h"
#include "varn/serialization/ContainerAccessor.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Varn
{
FieldDesc::FieldDesc(TypeDesc* owner_, const char* name_, TypeDesc* type_, uint64_t offset_,
                     HoldingKind holdingKind_)
    : owner(owner_), nameHash(HashString(name_)), name(name_), type(type_), offset(offset_), flags(0),
      customSerialize(nullptr), holdingKind(holdingKind_)
{
}

TypeDesc::TypeDesc(TypeRegistry* registry_, TypeIdentity identity, uint64_t size_,
                   ConstructFunction construct_, MakeSharedFunction makeShared_, DestroyFunction destroy_)
    : registry(registry_), id(identity.id), name(identity.name), size(size_),
      fields(FieldMap::allocator_type(AllocatorCore::Instance())), base(nullptr),
      compare(&TypeDesc::CompareBytes), customSerialize(nullptr), construct(construct_),
      copy(&TypeRegistry::EmptyCallback), destroy(destroy_), makeShared(makeShared_),
      makeIntrusive(&TypeRegistry::EmptyCallback),
      accessor(nullptr, UniquePtrDeleter<ContainerAccessor>(AllocatorCore::Instance())), flags(0)
{
}

TypeDesc::TypeDesc(TypeDesc&& other) noexcept
    : registry(other.registry), id(other.id), name(other.name), size(other.size),
      fields(std::move(other.fields)), base(other.base), compare(other.compare),
      customSerialize(other.customSerialize), construct(other.construct), copy(other.copy),
      destroy(other.destroy), makeShared(other.makeShared), makeIntrusive(other.makeIntrusive),
      accessor(std::move(other.accessor)), flags(other.flags)
{
    // Fields name their owner: the descriptor that now holds them.
    for (auto& entry : fields)
        entry.second.owner = this;
}

TypeDesc::~TypeDesc()
{
    accessor.reset();
    fields.clear();
}

int TypeDesc::CompareBytes(const void* a, const void* b, const TypeDesc* type)
{
    return std::memcmp(a, b, static_cast<size_t>(type->size));
}

namespace
{
// -1, 0 or 1 for two texts of unsigned units, the shorter text first when one
// is a prefix of the other. Bytes return their difference, as memcmp would.
template <class Unit>
int CompareUnits(const Unit* a, size_t sizeA, const Unit* b, size_t sizeB, bool unitDifference)
{
    const size_t common = std::min(sizeA, sizeB);
    for (size_t i = 0; i < common; ++i)
    {
        if (a[i] != b[i])
        {
            if (unitDifference)
                return static_cast<int>(a[i]) - static_cast<int>(b[i]);
            return a[i] < b[i] ? -1 : 1;
        }
    }
    if (sizeA == sizeB)
        return 0;
    return sizeA < sizeB ? -1 : 1;
}
} // namespace

template <class S>
int TypeDesc::CompareStrings(const void* a, const void* b, const TypeDesc*)
{
    const S& first = *static_cast<const S*>(a);
    const S& second = *static_cast<const S*>(b);
    return CompareUnits(reinterpret_cast<const unsigned char*>(first.data()), first.size(),
                        reinterpret_cast<const unsigned char*>(second.data()), second.size(), true);
}

template int TypeDesc::CompareStrings<UtfString>(const void*, const void*, const TypeDesc*);
template int TypeDesc::CompareStrings<NarrowString>(const void*, const void*, const TypeDesc*);

int TypeDesc::CompareWideStrings(const void* a, const void* b, const TypeDesc*)
{
    const WideString& first = *static_cast<const WideString*>(a);
    const WideString& second = *static_cast<const WideString*>(b);
    return CompareUnits(reinterpret_cast<const uint16_t*>(first.data()), first.size(),
                        reinterpret_cast<const uint16_t*>(second.data()), second.size(), false);
}
} // namespace Varn
