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
    ForEachEventRecord<uint32_t>(events, 0, [&callable](uint32_t id) { callable(Entity(id)); });
}
} // namespace Varn
