#pragma once
// The per-frame read of event channel 0 that every manager with per-entity
// state does: the ids of the entities destroyed since the last publication,
// under the channel's read reference.
#include "varn/entity/Entity.h"
#include "varn/entity/EventManager.h"

#include <cstdint>

namespace Varn
{
template <class Callable>
void ForEachDestroyedEntity(EventManager& events, Callable&& callable)
{
    uint64_t bytes = 0;
    const uint32_t* ids = static_cast<const uint32_t*>(events.BeginRead(0, bytes));
    for (uint64_t i = 0; ids != nullptr && i < bytes / sizeof(uint32_t); ++i)
        callable(Entity(ids[i]));
    events.EndRead(0);
}
} // namespace Varn
