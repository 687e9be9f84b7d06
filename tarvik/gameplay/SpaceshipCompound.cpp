#include "tarvik/gameplay/SpaceshipCompound.h"

#include "tarvik/gameplay/World.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/component/BlueprintComp.h"

namespace Tarvik
{
SpaceshipCompound::SpaceshipCompound(World* world, Varn::Entity entity) : m_world(world), m_entity(entity) {}

SpaceshipCompound::~SpaceshipCompound() = default;

Varn::UtfString SpaceshipCompound::GetBlueprintName() const
{
    if (m_world == nullptr)
        return Varn::UtfString();
    Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    if (!state)
        return Varn::UtfString();
    const Varn::BlueprintComp* blueprint = state->Get<Varn::BlueprintComp>(m_entity);
    return blueprint != nullptr ? blueprint->m_blueprint : Varn::UtfString();
}
} // namespace Tarvik
