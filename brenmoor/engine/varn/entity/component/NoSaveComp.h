#pragma once
// Marks an entity whose state is never saved; the marker carries no data.
#include "varn/serialization/TypeId.h"

namespace Varn
{
struct NoSaveComp
{
    VARN_TYPE_NAME("NoSaveComp")
};
} // namespace Varn
