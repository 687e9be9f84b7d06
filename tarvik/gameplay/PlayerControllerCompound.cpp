#include "tarvik/gameplay/PlayerControllerCompound.h"

#include "tarvik/gameplay/World.h"

namespace Tarvik
{
PlayerControllerCompound::PlayerControllerCompound(World* world) : Varn::PlayerControllerCompound(world) {}

PlayerControllerCompound::~PlayerControllerCompound() = default;
} // namespace Tarvik
