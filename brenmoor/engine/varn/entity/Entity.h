#pragma once
// The entity handle: a 32-bit id (bits 0-15 the index, bits 16-23 the index's
// generation, bits 24-31 zero). Reflected as "Entity" with the one field "id".
#include "varn/serialization/TypeId.h"

#include <cstdint>

namespace Varn
{
struct Entity
{
    VARN_TYPE_NAME("Entity")

    static constexpr uint32_t INVALID_ID = 0xFFFFFFFFu;

    constexpr Entity() noexcept = default;
    constexpr explicit Entity(uint32_t value) noexcept : id(value) {}

    friend constexpr bool operator==(Entity a, Entity b) noexcept { return a.id == b.id; }
    friend constexpr bool operator!=(Entity a, Entity b) noexcept { return a.id != b.id; }
    friend constexpr bool operator<(Entity a, Entity b) noexcept { return a.id < b.id; }

    uint32_t id = INVALID_ID;
};
} // namespace Varn
