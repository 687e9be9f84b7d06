#pragma once
// The particle system an entity shows.
#include "varn/IdString.h"
#include "varn/serialization/TypeId.h"

#include <cstdint>

namespace Varn
{
struct ParticleDescComp
{
    VARN_TYPE_NAME("ParticleDescComp")

    IdString m_name;
    uint32_t m_flags = 6;
};
} // namespace Varn
