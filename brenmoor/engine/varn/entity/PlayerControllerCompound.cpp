#include "varn/entity/PlayerControllerCompound.h"

#include "varn/entity/Camera.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/World.h"
#include "varn/entity/component/PlayerControllerComp.h"

#include <new>

namespace Varn
{
PlayerControllerCompound::PlayerControllerCompound(World* world)
    : m_entity(Entity::INVALID_ID), m_cameraEntity(Entity::INVALID_ID), m_world(world), m_player(nullptr)
{
}

PlayerControllerCompound::~PlayerControllerCompound() = default;

Entity PlayerControllerCompound::BindEntity(Entity entity)
{
    if (entity.id != Entity::INVALID_ID)
    {
        m_entity = entity;
        OnEntityBound(entity);
        return m_entity;
    }
    if (m_world == nullptr)
        return m_entity;
    const IntrusivePtr<EntitiesState> state = m_world->GetEntitiesState();
    m_entity = m_world->CreateEntity();
    state->Add<PlayerControllerComp>(m_entity);
    OnEntityCreated();
    return m_entity;
}

PlayerControllerComp* PlayerControllerCompound::GetPlayerControllerComp() const
{
    if (m_world == nullptr || m_entity.id == Entity::INVALID_ID)
        return nullptr;
    const IntrusivePtr<EntitiesState> state = m_world->GetEntitiesState();
    return state->Get<PlayerControllerComp>(m_entity);
}

Entity PlayerControllerCompound::GetControlledEntity() const
{
    const PlayerControllerComp* comp = GetPlayerControllerComp();
    return comp != nullptr ? comp->m_controlledEnt : Entity(Entity::INVALID_ID);
}

_Camera* PlayerControllerCompound::GetCamera(void* storage) const
{
    const IntrusivePtr<EntitiesState> state =
        m_world != nullptr ? m_world->GetEntitiesState() : IntrusivePtr<EntitiesState>();
    return ::new (storage)
        _Camera(state, m_world != nullptr ? m_world->GetNodeManager() : nullptr,
                m_world != nullptr ? m_world->GetGraphicsProxyManager() : nullptr, m_cameraEntity);
}

void PlayerControllerCompound::SetPlayer(Player* player)
{
    m_player = player;
}
} // namespace Varn
