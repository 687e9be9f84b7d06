// Start-up adjustments of the engine's string and name types.
//
// Strings compare by their texts, not by their bytes in memory (which hold
// pointers and capacities). An IdString is one value under its own name, with
// no type-hash step around it; how it is written (its text, or its 32-bit
// value in binary streams) is the custom serialization function's business,
// installed on this descriptor by the serializers.
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/serialization/TypeRegistry.h"

namespace Varn
{
namespace
{
void AdjustStringTypes()
{
    TypeRegistry& registry = TypeRegistry::Get();
    registry.GetOrRegister<UtfString>()->compare = &TypeDesc::CompareStrings<UtfString>;
    registry.GetOrRegister<NarrowString>()->compare = &TypeDesc::CompareStrings<NarrowString>;
    registry.GetOrRegister<WideString>()->compare = &TypeDesc::CompareWideStrings;
    registry.GetOrRegister<IdString>()->flags |= TypeDesc::FLAG_NO_TYPE_HASH;
}
} // namespace
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::AdjustStringTypes)
