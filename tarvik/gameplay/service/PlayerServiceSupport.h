#pragma once
// What the player and mission services share of the players: the walk over
// every player's controller, the controller of a ship, and the ship states
// of the selected weapon. Only those services' sources include this.
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"

#include <cstdint>

namespace Tarvik
{
namespace PlayerServiceSupport
{
// f(controller) for every player that has one, in list order.
template <class F>
void ForEachController(const World* world, F&& function)
{
    if (world == nullptr)
        return;
    for (const Varn::IntrusivePtr<Player>& player : world->GetPlayers())
        if (PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr)
            function(*controller);
}

// The controller of the player whose ship the entity is. For any other
// entity the call is logged (while logs are on) and answers null: a script
// may well name a ship that was just destroyed.
PlayerControllerCompound* ShipController(const World* world, unsigned entity, const char* method);

// The fight (or, for build mode, ghost) state of the player's selected
// weapon: weapons 1 to 4 give fight 32 to 256 and ghost 2 to 16; any other
// weapon is weapon 1.
uint32_t WeaponState(const PlayerControllerCompound& controller, bool ghost);

// The permission bit of a permission constant's name; 0 for any other text.
uint32_t PermissionBit(const Varn::UtfString& name);
} // namespace PlayerServiceSupport
} // namespace Tarvik
