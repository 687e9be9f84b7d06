#pragma once
// The engine's container templates: the boost containers bound to the engine
// allocator proxy, so every element, node and bucket array comes from (and
// returns to) an engine allocator core.
//
// This header has them all; a header or source that needs only some of them
// includes the narrow one (varn/container/): the ordered and hashed ones cost
// a unit far more to compile than the vectors.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "varn/container/Hash.h"
#include "varn/container/Map.h"
#include "varn/container/UnorderedMap.h"
#include "varn/container/Vector.h"
