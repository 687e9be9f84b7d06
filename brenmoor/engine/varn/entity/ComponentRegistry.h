#pragma once
// The component registry: every component type an entity can carry gets a
// dense index (0 to 63, in registration order) and the mask bit 1 << index.
//
// The entity store keeps an entity's components as a 64-bit mask and reaches a
// type's storage through the operation table filed under its index. Blueprints
// and entity streams name component blocks by type name; the registry turns
// the type id of such a name into the index and back.
//
// All registrations run during static initialisation on the one thread that
// runs it (see ComponentTypes.cpp for the order); afterwards the tables are
// only read, without locks, from any thread.
#include <cstdint>

namespace Varn
{
class CompOps;

// One per component type, filled by its registration and constant afterwards.
struct ComponentType
{
    int32_t index;
    uint64_t mask;
};

class ComponentRegistry
{
public:
    // The width of an entity's component mask.
    static constexpr uint32_t CAPACITY = 64;
    // FindIndex's answer for a type id that no component type has.
    static constexpr uint32_t INVALID_INDEX = 0xFFFFFFFFu;

    // Gives the type the next index: fills record (index, mask) and files ops
    // and typeId under that index. Returns record.
    static ComponentType& Register(ComponentType& record, const CompOps* ops, uint32_t typeId);
    // The lowest index whose type has typeId, or INVALID_INDEX.
    static uint32_t FindIndex(uint32_t typeId) noexcept;
    // The type id filed under index (below CAPACITY); 0 for an index not registered.
    static uint32_t GetTypeId(uint32_t index) noexcept;
    // The operation table filed under index (below CAPACITY); null for an index not registered.
    static const CompOps* GetOps(uint32_t index) noexcept;
};
} // namespace Varn
