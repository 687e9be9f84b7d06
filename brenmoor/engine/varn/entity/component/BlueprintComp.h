#pragma once
// The name of the blueprint an entity was built from.
#include "varn/UtfString.h"
#include "varn/serialization/TypeId.h"

namespace Varn
{
struct BlueprintComp
{
    VARN_TYPE_NAME("BlueprintComp")

    UtfString m_blueprint;
};
} // namespace Varn
