#pragma once
// The game-side object that stands for one player's spaceship: it binds the
// ship's entity in the game world and carries what the ship needs beyond its
// components. The player's controller holds one at a time (null while the
// player has no ship).
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/entity/Entity.h"

namespace Tarvik
{
class World;

class SpaceshipCompound : public Varn::RefCounter
{
public:
    // The world is not owned and must outlive the compound.
    SpaceshipCompound(World* world, Varn::Entity entity);
    ~SpaceshipCompound() override;
    SpaceshipCompound(const SpaceshipCompound&) = delete;
    SpaceshipCompound& operator=(const SpaceshipCompound&) = delete;

    World* GetWorld() const noexcept { return m_world; }
    Varn::Entity GetEntity() const noexcept { return m_entity; }
    // The blueprint the ship was made from (its BlueprintComp); empty when
    // the entity names none.
    Varn::UtfString GetBlueprintName() const;
    // What the money for collected debris is multiplied by.
    float GetMoneyFromDebrisFactor() const noexcept { return m_moneyFromDebrisFactor; }
    void SetMoneyFromDebrisFactor(float factor) noexcept { m_moneyFromDebrisFactor = factor; }
    // The extra top speed in the ghost states, from the bought ghost upgrade.
    float GetGhostSpeedBonus() const noexcept { return m_ghostSpeedBonus; }
    void SetGhostSpeedBonus(float bonus) noexcept { m_ghostSpeedBonus = bonus; }

private:
    World* m_world;
    Varn::Entity m_entity;
    float m_moneyFromDebrisFactor = 1.0f;
    float m_ghostSpeedBonus = 0.0f;
};
} // namespace Tarvik
