#pragma once
// The game-side record of one entity's particle system: which system it
// shows and its flags. The render side reads it.
#include "varn/IdString.h"
#include "varn/entity/Entity.h"

#include <cstdint>

namespace Varn
{
class ParticleProxy
{
public:
    ParticleProxy(Entity entity, IdString system, uint32_t flags)
        : m_entity(entity), m_system(system), m_flags(flags)
    {
    }

    Entity GetEntity() const noexcept { return m_entity; }
    IdString GetSystem() const noexcept { return m_system; }
    uint32_t GetFlags() const noexcept { return m_flags; }

private:
    Entity m_entity;
    IdString m_system;
    uint32_t m_flags;
};
} // namespace Varn
