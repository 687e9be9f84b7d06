// What the input side asks of the world and of a player's controller: the
// owner of a device, the player's HUD elements and permissions.
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/hud/HudElements.h"

#include <algorithm>

namespace Tarvik
{
Player* World::FindPlayerByDevice(const Varn::ControllerId& device) const
{
    for (const Varn::IntrusivePtr<Player>& player : m_players)
    {
        const Varn::Vector<Varn::ControllerId>& devices = player->GetInfo().GetDevices();
        if (std::find(devices.begin(), devices.end(), device) != devices.end())
            return player.get();
    }
    return nullptr;
}

Varn::IntrusivePtr<Hud> PlayerControllerCompound::GetHudElement(uint32_t id) const
{
    const World* world = static_cast<const World*>(GetWorld());
    const HudManager* hud = world != nullptr ? world->GetHudManager() : nullptr;
    if (hud == nullptr)
        return Varn::IntrusivePtr<Hud>();
    const Player* player = static_cast<const Player*>(GetPlayer());
    // The player's own element, else the one the whole screen shares.
    if (player != nullptr)
        if (Varn::IntrusivePtr<Hud> own = hud->GetPlayerElement(id, player->GetInfo().id))
            return own;
    return hud->GetElement(id);
}

} // namespace Tarvik
