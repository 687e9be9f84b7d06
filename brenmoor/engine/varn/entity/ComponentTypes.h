#pragma once
// The component types of the program, registered in this fixed order, which
// gives their indices (LightComp 0 ... NetRepComp 55). The index order is the
// order in which the entity system visits an entity's components, and so the
// order of the component blocks it writes.
#include <cstdint>

namespace Varn
{
// How many component types the program registers.
inline constexpr uint32_t COMPONENT_TYPE_COUNT = 56;
} // namespace Varn
