#pragma once
// The text forms of the special fields of the game's component and
// definition records. Each reads when the serializer reads and writes
// otherwise, through the serializer's string value unless a raw binary form
// is named; reading compares exact, case-sensitive texts of the whole value,
// and a key absent from the block keeps the member as it is.
#include <cstdint>

namespace Varn
{
class Serializer;
class UtfString;
namespace Math
{
template <class T>
struct Quaternion;
}
} // namespace Varn

namespace Tarvik
{
// A TargetMask field: the type names joined with "|", one "String" value
// under the field's name; an empty mask writes nothing.
bool SerializeTargetMask(Varn::Serializer* serializer, void* field, const char* name);
// The "type" of Area and ShockWave: "explosion" (2) or "normal" (1; also any
// other text and a missing key).
bool SerializeAreaType(Varn::Serializer* serializer, void* field, const char* name);
// TowerDef's "upgrades_to": the names joined with "|" as one "String" value.
bool SerializeUpgradesTo(Varn::Serializer* serializer, void* field, const char* name);

// A team (32 bits): "NEUTRAL_TEAM" 1, "PLAYER_TEAM" 2, "ENEMY_TEAM" 4, other
// texts 0; writing names the lowest of those bits, else "UNKNOWN_TEAM".
bool SerializeTeam(Varn::Serializer* serializer, void* field, const char* name);
// A bone (IdString): its name; "scene_node" and the empty text keep the
// member. The raw id in binary streams.
bool SerializeBoneId(Varn::Serializer* serializer, void* field, const char* name);
// A Vector3: "x y z", each written "%.3f"; missing numbers read as 0.
bool SerializeVectorText(Varn::Serializer* serializer, void* field, const char* name);
// A Quaternion: three angles in degrees "a b c", the rotation
// Rx(c) * Rz(b) * Ry(a); an empty text is the identity.
bool SerializeOrientationText(Varn::Serializer* serializer, void* field, const char* name);
// A range (float): the text holds a quarter of the stored value.
bool SerializeRange(Varn::Serializer* serializer, void* field, const char* name);
// A Timer: the text is the remaining time; reading sets the duration and
// restarts the timer.
bool SerializeTimerText(Varn::Serializer* serializer, void* field, const char* name);
// LifeTimeComp's "type" (uint32): "camera" 1, any other text 0 ("normal").
bool SerializeLifeTimeType(Varn::Serializer* serializer, void* field, const char* name);
// A 64-bit set of unit types: the type names joined with "|", bit (id & 63).
bool SerializeTypeMask(Varn::Serializer* serializer, void* field, const char* name);
// A 32-bit set of collision groups: the group names joined with "|", bit
// (id & 31); a new name gets the next free group id.
bool SerializeCollisionMask(Varn::Serializer* serializer, void* field, const char* name);
// A vector of IdStrings: the names joined with "|".
bool SerializeIdStringList(Varn::Serializer* serializer, void* field, const char* name);
// DestroyPattern's "type": "skeleton" 1, else 0 ("mesh").
bool SerializeDestroyType(Varn::Serializer* serializer, void* field, const char* name);
// DestroyPattern's "explosion_type": "centered" 1, "directional" 2, else 0 ("none").
bool SerializeExplosionType(Varn::Serializer* serializer, void* field, const char* name);
// Ammunition "distribution": "normal" 0, "dissipation" 1, "distance" 2.
bool SerializeDistribution(Varn::Serializer* serializer, void* field, const char* name);
// Ammunition "hit_effect_direction": "normal" 0, "up" 1.
bool SerializeHitEffectDirection(Varn::Serializer* serializer, void* field, const char* name);
// AimPattern "tracking_type": "normal" 0, "continuously" 1, "manual" 2.
bool SerializeTrackingType(Varn::Serializer* serializer, void* field, const char* name);
// Ammunition "friendly_fire": "collide" 0, "pass" 1, "damage" 2.
bool SerializeFriendlyFire(Varn::Serializer* serializer, void* field, const char* name);

// The rotation of three angles in degrees as the orientation form reads them,
// and back (y, z, x angles; at the poles the y angle is 0).
Varn::Math::Quaternion<float> OrientationFromAngles(float a, float b, float c);
void AnglesFromOrientation(const Varn::Math::Quaternion<float>& q, float angles[3]);
} // namespace Tarvik
