#pragma once
// The custom serialisers of the engine's component records and of the values
// that are numbers in memory but names in text files.
//
// Interned names, blueprint ids, collision groups and physics meshes keep
// their plain number in binary streams and are written as their names in
// text; the component serialisers give single fields (or a whole record) a
// text form of their own. Each tells reading from writing by the serializer's
// m_mode and the binary serializer from the others by its type id.
#include "varn/UtfString.h"
#include "varn/serialization/TypeDesc.h"

namespace Varn
{
class Serializer;

namespace CompSerialization
{
// True for the binary serializer (numbers stay numbers), false for the text
// forms (names).
bool IsBinary(const Serializer* serializer);

// --- Values shared by many records.

// The custom type function of "IdString": its text (empty for the value 0),
// or its 32-bit value in binary streams. Reading an empty or absent text keeps
// the value.
bool SerializeIdString(Serializer* serializer, void* value, const char* name, const TypeDesc* type);
// A blueprint id (unsigned 32-bit): as an IdString.
bool SerializeBlueprintId(Serializer* serializer, void* field, const char* name);
// A collision group id (unsigned 8-bit): the group's name in text (nothing
// written for a group without a name), the byte in binary streams.
bool SerializeCollisionGroup(Serializer* serializer, void* field, const char* name);
// A physics mesh handle (unsigned 32-bit): the name of the loaded mesh in
// text, the handle in binary streams. Writing a handle that no loaded mesh
// has fails.
bool SerializePhysicsMesh(Serializer* serializer, void* field, const char* name);
// Reading's second half: the handle of the loaded mesh of that name into the
// field, 0 (logged) when none is loaded. Always true.
bool ResolvePhysicsMesh(void* field, const UtfString& meshName);

// --- Fields and records of the engine's components.

// AffectorDesc's "accessor_mode": "set", "multiply", "add" or "subtract".
bool SerializeAccessorMode(Serializer* serializer, void* field, const char* name);
// Four floats as one text, "%.3f" each, separated by blanks.
bool SerializeVector4Text(Serializer* serializer, void* field, const char* name);
// NetRepComp's flags: four bools in text, the byte in binary streams.
bool SerializeNetRepFlags(Serializer* serializer, void* field, const char* name);
// ParticleDescComp's m_differs: non-zero unless names and flags are equal.
int CompareParticleDesc(const void* a, const void* b, const TypeDesc* type);
// The whole NodeCullerComp, as nine texts.
bool SerializeNodeCuller(Serializer* serializer, void* value, const char* name, const TypeDesc* type);
} // namespace CompSerialization
} // namespace Varn
