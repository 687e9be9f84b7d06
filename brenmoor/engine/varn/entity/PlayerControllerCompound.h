#pragma once
// The routed node that joins a player to the entity representing it in the
// world. It binds to that entity (or makes one), reaches the controlled entity
// through the entity's PlayerControllerComp, and builds camera wrappers for
// the player's camera entity. The engine class carries the binding only; the
// game's player controller derives from it and fills the empty hooks.
// Used on the thread that owns the world; no locking.
#include "varn/cms/Node.h"
#include "varn/entity/Entity.h"

namespace Varn
{
class Player;
class World;
class _Camera;
struct PlayerControllerComp;

class PlayerControllerCompound : public Cms::Node
{
public:
    // Unbound, no camera entity, no player yet; the world is not owned.
    explicit PlayerControllerCompound(World* world);
    ~PlayerControllerCompound() override;

    // Called once by the world that takes the compound in; empty here.
    virtual void OnAddedToWorld() {}
    // The game's per-tick step; empty here.
    virtual void Update(float dt, double seconds)
    {
        (void)dt;
        (void)seconds;
    }
    // After BindEntity made a new entity for the compound; empty here.
    virtual void OnEntityCreated() {}
    // After BindEntity took the caller's entity; empty here.
    virtual void OnEntityBound(Entity entity) { (void)entity; }

    // With Entity::INVALID_ID: a new entity with a default
    // PlayerControllerComp, then OnEntityCreated. Otherwise the given entity
    // as it is, then OnEntityBound. Returns the bound entity.
    Entity BindEntity(Entity entity);

    Entity GetEntity() const { return m_entity; }
    Entity GetCameraEntity() const { return m_cameraEntity; }
    World* GetWorld() const { return m_world; }
    // The bound entity's "controlledEnt"; invalid when unbound or when the
    // entity has no PlayerControllerComp.
    Entity GetControlledEntity() const;
    // The bound entity's component in the world's store; null when unbound or
    // absent.
    PlayerControllerComp* GetPlayerControllerComp() const;
    // Builds a camera wrapper for the camera entity in the storage and
    // returns it; the caller destroys it.
    _Camera* GetCamera(void* storage) const;

    // The player this compound belongs to. The player owns the compound, so
    // the back-pointer holds no reference; the player's constructor sets it.
    void SetPlayer(Player* player);
    Player* GetPlayer() const { return m_player; }

protected:
    Entity m_entity;
    // Set by derived controllers; this class only reads it.
    Entity m_cameraEntity;

private:
    World* m_world;
    Player* m_player;
};
} // namespace Varn
