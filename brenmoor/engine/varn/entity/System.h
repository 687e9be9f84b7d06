#pragma once
// The base of the gameplay systems: router nodes that the game steps once per
// simulation step (the game's systems take their steps through its step
// passes). Unlike a service a system holds no reference of its own on the
// world's entities state: the world outlives its systems.
#include "varn/cms/Node.h"

namespace Varn
{
class EntitiesState;

class System : public Cms::Node
{
public:
    explicit System(EntitiesState* state) : m_entitiesState(state) {}

    EntitiesState* GetEntitiesState() const noexcept { return m_entitiesState; }

private:
    EntitiesState* m_entitiesState;
};
} // namespace Varn
