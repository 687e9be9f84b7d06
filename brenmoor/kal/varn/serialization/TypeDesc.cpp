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
FieldDesc::FieldDesc(TypeDesc* owner, const char* name, TypeDesc* type, uint64_t offset, HoldingKind holding)
    : m_owner(owner), m_nameHash(HashString(name)), m_name(name), m_type(type), m_offset(offset), m_flags(0),
      m_function(nullptr), m_holding(holding)
{
}

TypeDesc::TypeDesc(TypeRegistry* registry, TypeIdentity identity, uint64_t size, ConstructFunction construct,
                   MakeSharedFunction makeShared, DestroyFunction destroy)
    : m_registry(registry), m_id(identity.id), m_name(identity.name), m_size(size),
      m_fields(FieldMap::allocator_type(AllocatorCore::Instance())), m_base(nullptr),
      m_differs(&TypeDesc::CompareBytes), m_customFunction(nullptr), m_construct(construct),
      m_copy(&TypeRegistry::EmptyCallback), m_destroy(destroy), m_makeShared(makeShared),
      m_assignIntrusive(&TypeRegistry::EmptyCallback), m_holder(&TypeRegistry::EmptyHolder),
      m_asSelfAware(&TypeRegistry::NotSelfAware),
      m_accessor(nullptr, UniquePtrDeleter<ContainerAccessor>(AllocatorCore::Instance())), m_flags(0)
{
}

TypeDesc::TypeDesc(TypeDesc&& other) noexcept
    : m_registry(other.m_registry), m_id(other.m_id), m_name(other.m_name), m_size(other.m_size),
      m_fields(std::move(other.m_fields)), m_base(other.m_base), m_differs(other.m_differs),
      m_customFunction(other.m_customFunction), m_construct(other.m_construct), m_copy(other.m_copy),
      m_destroy(other.m_destroy), m_makeShared(other.m_makeShared),
      m_assignIntrusive(other.m_assignIntrusive), m_holder(other.m_holder),
      m_asSelfAware(other.m_asSelfAware), m_accessor(std::move(other.m_accessor)), m_flags(other.m_flags)
{
    // Fields name their owner: the descriptor that now holds them.
    for (auto& entry : m_fields)
        entry.second.m_owner = this;
}

TypeDesc::~TypeDesc()
{
    m_accessor.reset();
    m_fields.clear();
}

void TypeDesc::UpdateCompoundFlag() noexcept
{
    // Every lookup of a registered type comes here, from any thread (the save
    // tasks serialise on the pool): a flag already set is not written again.
    if (!m_fields.empty() && (m_flags & TYPE_COMPOUND) == 0)
        m_flags |= TYPE_COMPOUND;
}

bool TypeDesc::ChainHasFlag(uint32_t flag) const noexcept
{
    for (const TypeDesc* type = this; type != nullptr; type = type->m_base)
    {
        if ((type->m_flags & flag) == flag)
            return true;
    }
    return false;
}

int TypeDesc::CompareBytes(const void* a, const void* b, const TypeDesc* type)
{
    return std::memcmp(a, b, static_cast<size_t>(type->m_size));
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
