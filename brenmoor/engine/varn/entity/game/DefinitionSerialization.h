#pragma once
// The text forms of the weapon and tower definitions' special fields.
namespace Varn
{
class Serializer;
}

namespace Tarvik
{
// A TargetMask field: the type names joined with "|", one "String" value
// under the field's name; an empty mask writes nothing, an absent key keeps
// the mask.
bool SerializeTargetMask(Varn::Serializer* serializer, void* field, const char* name);
// The "type" of Area and ShockWave: "explosion" (2) or "normal" (1; also any
// other text and a missing key).
bool SerializeAreaType(Varn::Serializer* serializer, void* field, const char* name);
// TowerDef's "upgrades_to": the names joined with "|" as one "String" value.
bool SerializeUpgradesTo(Varn::Serializer* serializer, void* field, const char* name);
} // namespace Tarvik
