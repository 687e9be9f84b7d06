#pragma once
// The skeleton an entity is made with: the handle of a skeleton resource (the
// IdString of the skeleton's name), in text the skeleton's name.
#include "varn/serialization/TypeId.h"

#include <cstdint>

namespace Varn
{
class Serializer;
class TypeDesc;

struct SkeletonDescComp
{
    VARN_TYPE_NAME("SkeletonDescComp")

    // The whole record: "handle" in binary streams; in text the "name" of the
    // loaded skeleton with that handle. Reading starts from the empty handle;
    // a name no loaded skeleton has reads as the empty handle (logged), and a
    // handle no loaded skeleton has writes the empty name (logged).
    static bool Serialize(Serializer* serializer, void* value, const char* name, const TypeDesc* type);

    uint32_t m_handle = 0;
};
} // namespace Varn
