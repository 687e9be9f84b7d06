#include "varn/entity/PlayerControllerCompound.h"

namespace Varn
{
PlayerControllerCompound::PlayerControllerCompound(World* world)
    : m_entity(Entity::INVALID_ID), m_cameraEntity(Entity::INVALID_ID), m_world(world), m_player(nullptr)
{
}

PlayerControllerCompound::~PlayerControllerCompound() = default;

void PlayerControllerCompound::SetPlayer(Player* player)
{
    m_player = player;
}
} // namespace Varn
