// The world's players: their creation, look-ups and the refresh of their
// records when the player info collection changes.
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/TurretMemMgr.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "varn/base/Errors.h"

namespace Tarvik
{
void World::RegisterPlayerHandlers()
{
    RegisterHandler(Varn::GetTypeId<PlayerInfoCollectionHasChangedMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        PlayerInfoCollection* players =
                            static_cast<PlayerInfoCollectionHasChangedMsg&>(message).m_players;
                        if (players != nullptr)
                            RefreshPlayerInfos(*players);
                    });
}

Player* World::CreatePlayer(const PlayerInfo& info)
{
    Varn::IntrusivePtr<PlayerControllerCompound> controller(new PlayerControllerCompound(this));
    if (GetRouter() != nullptr)
        RegisterNode(controller.get());
    controller->OnAddedToWorld();
    Varn::IntrusivePtr<Player> player(new Player(controller, info));
    m_players.push_back(player);
    return player.get();
}

Player* World::FindLeadPlayer() const
{
    for (const Varn::IntrusivePtr<Player>& held : m_players)
    {
        const Varn::IntrusivePtr<Player> player = held;
        if (player->GetInfo().is_leading_player)
            return player.get();
    }
    return nullptr;
}

Player* World::GetLeadPlayer() const
{
    Player* player = FindLeadPlayer();
    if (player == nullptr && Varn::enable_logs)
        Varn::Log("We did something wrong. There is no lead player 0_0", VARN_SOURCE, __LINE__);
    return player;
}

Player* World::FindPlayerByEntity(uint32_t entityId) const
{
    for (const Varn::IntrusivePtr<Player>& held : m_players)
    {
        const Varn::IntrusivePtr<Player> player = held;
        const Varn::IntrusivePtr<Varn::PlayerControllerCompound>& controller = player->GetController();
        const uint32_t controlled =
            controller ? controller->GetControlledEntity().id : Varn::Entity::INVALID_ID;
        if (controlled == entityId)
            return player.get();
    }
    return nullptr;
}

Player* World::FindPlayerByCamera(uint32_t cameraEntity) const
{
    for (const Varn::IntrusivePtr<Player>& player : m_players)
    {
        const PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr;
        if (controller != nullptr && controller->GetCameraEntity().id == cameraEntity)
            return player.get();
    }
    return nullptr;
}

Player* World::FindPlayerById(uint64_t playerId) const
{
    for (const Varn::IntrusivePtr<Player>& held : m_players)
    {
        const Varn::IntrusivePtr<Player> player = held;
        if (player->GetInfo().id == playerId)
            return player.get();
    }
    return nullptr;
}

void World::RefreshPlayerInfos(PlayerInfoCollection& players)
{
    players.Lock();
    for (const Varn::IntrusivePtr<Player>& held : m_players)
    {
        const Varn::IntrusivePtr<Player> player = held;
        for (uint64_t index = 0; index < players.GetCount(); ++index)
        {
            const PlayerInfo* info = players.GetPlayer(index);
            if (info->id == player->GetInfo().id)
            {
                player->UpdateInfo(*info);
                break;
            }
        }
    }
    players.Unlock();
}
} // namespace Tarvik

namespace Tarvik
{
LuaInstance* World::FindLuaInstance(uint32_t entity) const
{
    return m_luaManager ? m_luaManager->FindInstance(entity) : nullptr;
}

TurretState* World::FindTurret(uint32_t owner, uint32_t slot) const
{
    if (!m_turretManager)
        return nullptr;
    Varn::Vector<TurretState*> states;
    m_turretManager->GetTurretMemMgr().GetTurretStates(owner, states);
    return slot < states.size() ? states[slot] : nullptr;
}
} // namespace Tarvik
