#pragma once
// The routed node that joins a player to the entity representing it in the
// world. The game's player controller derives from it.
#include "varn/cms/Node.h"
#include "varn/entity/Entity.h"

namespace Varn
{
class Player;
class World;

class PlayerControllerCompound : public Cms::Node
{
public:
    // Unbound, no camera entity, no player yet; the world is not owned.
    explicit PlayerControllerCompound(World* world);
    ~PlayerControllerCompound() override;

    Entity GetEntity() const { return m_entity; }
    Entity GetCameraEntity() const { return m_cameraEntity; }
    World* GetWorld() const { return m_world; }

    // The player this compound belongs to. The player owns the compound, so
    // the back-pointer holds no reference; the player's constructor sets it.
    void SetPlayer(Player* player);
    Player* GetPlayer() const { return m_player; }

protected:
    Entity m_entity;
    Entity m_cameraEntity;

private:
    World* m_world;
    Player* m_player;
};
} // namespace Varn
