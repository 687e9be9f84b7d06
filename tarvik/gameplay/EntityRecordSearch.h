#pragma once
// Bisection over a manager's records kept sorted by their `entity` id
// (compared unsigned).
#include <algorithm>
#include <cstdint>

namespace Tarvik
{
// The first record whose id is not below the entity's.
template <class Records>
auto LowerBoundByEntity(Records& records, uint32_t entity)
{
    return std::lower_bound(records.begin(), records.end(), entity,
                            [](const auto& record, uint32_t id) { return record.entity < id; });
}

// The entity's record, or the end.
template <class Records>
auto FindByEntity(Records& records, uint32_t entity)
{
    const auto at = LowerBoundByEntity(records, entity);
    return at != records.end() && at->entity == entity ? at : records.end();
}

// Overwrites the record of the same entity, or inserts the record in its place.
template <class Records, class Record>
void SetByEntity(Records& records, const Record& record)
{
    const auto at = LowerBoundByEntity(records, record.entity);
    if (at != records.end() && at->entity == record.entity)
        *at = record;
    else
        records.insert(at, record);
}
} // namespace Tarvik
