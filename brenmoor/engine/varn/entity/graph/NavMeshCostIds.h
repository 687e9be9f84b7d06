#pragma once
// Navigation cost types: named kinds of obstacle or ground ("tower",
// "nav_blocker", ...). Each distinct name gets a small id (0 to 31) on first
// use; bit 1 << id marks the type in the 32-bit cost tags of the navigation
// graph and of the node culler component.
//
// Only the name table lives here yet; the culling hierarchy comes with the
// navigation subsystem.
#include "varn/UtfString.h"

#include <cstdint>

namespace Varn
{
class NavMeshCostIds
{
public:
    static constexpr uint32_t MAX_TYPES = 32;

    // The id of the name, registering the name under the next id when it is
    // new. Registering a 33rd name is a failed check.
    static uint32_t GetTypeId(const UtfString& name);
    // The id of a registered name; 0 when the name is not registered (as for
    // the first registered type). Registers nothing.
    static uint32_t FindTypeId(const UtfString& name);
    // True when the name has an id.
    static bool IsRegistered(const UtfString& name);
    // The number of registered types, which is also the next id.
    static uint32_t GetTypeCount();
    // The name registered for the id; an id without a name is a failed check.
    static const UtfString& GetTypeName(uint32_t id);
};
} // namespace Varn
