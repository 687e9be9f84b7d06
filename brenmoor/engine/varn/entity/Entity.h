#pragma once
// The entity handle: a 32-bit id (bits 0-15 the index, bits 16-23 the index's
// generation, bits 24-31 zero). Reflected as "Entity" with the one field "id".
#include "varn/serialization/TypeId.h"

#include <cstdint>

namespace Varn
{
// Bits of an id that name the index; at most 1 << ENTITY_INDEX_BITS indices exist.
constexpr uint32_t ENTITY_INDEX_BITS = 16;
constexpr uint32_t ENTITY_INDEX_COUNT = 1u << ENTITY_INDEX_BITS;
constexpr uint32_t ENTITY_INDEX_MASK = ENTITY_INDEX_COUNT - 1;
constexpr uint32_t ENTITY_GENERATION_BITS = 8;
constexpr uint32_t ENTITY_GENERATION_MASK = (1u << ENTITY_GENERATION_BITS) - 1;

struct Entity
{
    VARN_TYPE_NAME("Entity")

    static constexpr uint32_t INVALID_ID = 0xFFFFFFFFu;

    constexpr Entity() noexcept = default;
    constexpr explicit Entity(uint32_t value) noexcept : id(value) {}

    // The id made of an index (bits 0-15) and a generation (bits 16-23).
    static constexpr Entity Make(uint32_t index, uint32_t generation) noexcept
    {
        return Entity((index & ENTITY_INDEX_MASK) |
                      ((generation & ENTITY_GENERATION_MASK) << ENTITY_INDEX_BITS));
    }

    constexpr uint32_t GetId() const noexcept { return id; }
    constexpr uint32_t GetIndex() const noexcept { return id & ENTITY_INDEX_MASK; }
    constexpr uint32_t GetGeneration() const noexcept
    {
        return (id >> ENTITY_INDEX_BITS) & ENTITY_GENERATION_MASK;
    }
    constexpr bool IsValid() const noexcept { return id != INVALID_ID; }

    friend constexpr bool operator==(Entity a, Entity b) noexcept { return a.id == b.id; }
    friend constexpr bool operator!=(Entity a, Entity b) noexcept { return a.id != b.id; }
    // Ordered containers keyed by entity compare ids as unsigned 32-bit numbers.
    friend constexpr bool operator<(Entity a, Entity b) noexcept { return a.id < b.id; }

    uint32_t id = INVALID_ID;
};
} // namespace Varn
