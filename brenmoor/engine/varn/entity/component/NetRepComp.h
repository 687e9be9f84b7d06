#pragma once
// How an entity is replicated over the network: one byte of flags.
#include "varn/serialization/TypeId.h"

#include <cstdint>

namespace Varn
{
struct NetRepComp
{
    VARN_TYPE_NAME("NetRepComp")

    static constexpr uint8_t REP_ONCE = 0x01;
    static constexpr uint8_t REP_ALWAYS = 0x02;
    static constexpr uint8_t REP_VISIBLE = 0x04;
    static constexpr uint8_t REP_NEVER = 0x08;

    // Zero however the component comes into being (entity store or type
    // registry), so no reader ever sees an undefined policy.
    uint8_t m_flags = 0;
};
} // namespace Varn
