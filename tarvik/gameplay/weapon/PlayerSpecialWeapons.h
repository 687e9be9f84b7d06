#pragma once
// What the player's special weapons (bombs, laser, missiles) share: the
// cooldown window every instance of one kind shares with the other player's,
// the flash on the ship when that window runs out, the cooldown messages to
// the HUD, the owner script's parameter tables and the effect entities that
// only their own player sees.
#include "varn/entity/Entity.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class Affector;
}

namespace Tarvik
{
class PlayerControllerCompound;
class WeaponInstance;
class World;

// The glow of a ship whose special weapon cools down, with `remaining`
// seconds to the window's end (negative once it has passed): 0 while more
// than a quarter second is left, then a flash that peaks near 12.5 at the
// end and falls back to about 1 a quarter second later, then 1.
float CooldownGlow(float remaining);

// An affector over the instance for its owner that writes
// CooldownGlow(*cooldownEnd - now) into "cGlowFactor" of every renderable
// proxy of the owner, and ends once the instance no longer fires; the
// instance's StopFiring removes it and puts the neutral 1 back. The end is
// read each frame, so a class-wide window may be passed. Null without an
// affector manager.
Varn::Affector* CreateCooldownGlowAffector(WeaponInstance& instance, const float* cooldownEnd);

// The HUD's cooldown element hears of a cooldown started for every player,
// or of a charge refused to one player, in the slot (0 laser, 1 bombs, 2
// missiles).
void PostCooldownStart(World& world, uint32_t slot, float seconds);
void PostCooldownFailed(World& world, uint32_t slot, uint64_t playerId);

// The controller of the player who flies the owner; null while no player
// does (a ship's weapons are made before its player takes it over).
PlayerControllerCompound* FindOwningPlayer(World* world, uint32_t owner);

// Calls the owner script's method `name` for a table of numbers under the
// keys; false (values untouched) when the script has no such method or it
// answered nil; script errors are reported and also give false.
bool CallOwnerScriptTable(World* world, uint32_t owner, const char* name, const char* const* keys,
                          int32_t count, float* values);

// Where a player aims on the ground plane through the ship's aim position:
// the camera ray through the aim point on screen and where it meets that
// plane.
struct PlayerGroundAim
{
    Varn::Math::Vector3<float> aim;
    Varn::Math::Vector3<float> origin;
    Varn::Math::Vector3<float> direction;
    Varn::Math::Vector3<float> ground;
};
// The aim point on screen is the cursor for a player with keyboard and
// mouse; for any other player it lies ahead of the ship: the screen
// direction of the ship's heading, its across part scaled by 0.17 (and by
// 16:9 over the view's aspect ratio when aspectCorrected), its part down
// the screen by 0.23 and up the screen by 0.15. False when the player has
// no ship, a projection fails, or the ray runs parallel to the plane or
// away from it.
bool FindPlayerGroundAim(World& world, PlayerControllerCompound& controller, uint32_t owner,
                         bool aspectCorrected, PlayerGroundAim& out);

// Every renderable proxy of the entity shown or hidden.
void SetEntityVisible(World& world, Varn::Entity entity, bool visible);
} // namespace Tarvik
