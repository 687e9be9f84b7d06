#include "varn/entity/ComponentRegistry.h"

#include "varn/base/Errors.h"

namespace Varn
{
namespace
{
// Static storage, zero before the first registration: these tables are
// constant-initialised, so registrations in any translation unit find them ready.
const CompOps* s_ops[ComponentRegistry::CAPACITY];
uint32_t s_typeIds[ComponentRegistry::CAPACITY];
uint32_t s_nextIndex;
} // namespace

ComponentType& ComponentRegistry::Register(ComponentType& record, const CompOps* ops, uint32_t typeId)
{
    const uint32_t index = s_nextIndex;
    // A 65th type has no mask bit left: a build with more component types is broken.
    VARN_CHECK(index < CAPACITY);
    if (index >= CAPACITY)
        return record;
    record.index = static_cast<int32_t>(index);
    record.mask = uint64_t(1) << index;
    s_ops[index] = ops;
    s_typeIds[index] = typeId;
    s_nextIndex = index + 1;
    return record;
}

uint32_t ComponentRegistry::FindIndex(uint32_t typeId) noexcept
{
    // Slots not registered yet hold the id 0; they are left out, so that the
    // id 0 (which no registered name hashes to) never finds an empty slot.
    for (uint32_t i = 0; i < s_nextIndex; ++i)
    {
        if (s_typeIds[i] == typeId)
            return i;
    }
    return INVALID_INDEX;
}

uint32_t ComponentRegistry::GetTypeId(uint32_t index) noexcept
{
    return s_typeIds[index];
}

const CompOps* ComponentRegistry::GetOps(uint32_t index) noexcept
{
    return s_ops[index];
}
} // namespace Varn
