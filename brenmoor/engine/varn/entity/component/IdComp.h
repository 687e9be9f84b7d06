#pragma once
// An entity's name and group.
#include "varn/UtfString.h"
#include "varn/serialization/TypeId.h"

namespace Varn
{
struct IdComp
{
    VARN_TYPE_NAME("IdComp")

    UtfString m_name;
    UtfString m_group;
};
} // namespace Varn
