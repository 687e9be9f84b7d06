#pragma once
// The serialized form of interned names, installed on "IdString" at start-up.
#include "varn/serialization/TypeDesc.h"

namespace Varn
{
// The custom type function of "IdString": the binary serializer stores the
// id's 32-bit value (as an "unsigned int"), every other serializer the id's
// registered text (as a "String"). Reading text, an empty text gives the
// empty id (0) and a missing value leaves the id as it was. Succeeds in every
// case: a value that cannot be read leaves the id unchanged.
bool SerializeIdString(Serializer* serializer, void* value, const char* name, const TypeDesc* type);
// Gives the string types their text comparisons and "IdString" its inline
// text form; run at start-up and again by the entity types' registration.
void AdjustStringTypes();
} // namespace Varn
