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
    const auto* blueprint = static_cast<const Varn::BlueprintComp*>(
        state->GetComponent(m_entity, Varn::Component<Varn::BlueprintComp>::s_type.index));
    return blueprint != nullptr ? blueprint->m_blueprint : Varn::UtfString();
}
} // namespace Tarvik
