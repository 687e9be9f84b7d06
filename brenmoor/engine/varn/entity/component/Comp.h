#pragma once
// The empty base of the component records. It carries no data and no fields;
// its descriptor is marked as an unframed base.
#include "varn/serialization/TypeId.h"

namespace Varn
{
struct Comp
{
    VARN_TYPE_NAME("Comp")
};
} // namespace Varn
