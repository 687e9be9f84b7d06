// The move service's hold on a unit's movement: jumps and the start.
#include "tarvik/gameplay/MoveServiceJumps.h"

#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/system/MoveSystem.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"

#include <algorithm>
#include <string>

namespace Tarvik
{
namespace
{
MovementComp* JumpServiceMovement(World* world, unsigned entity)
{
    if (world == nullptr || Varn::EntitiesState::TypeIndexOf<MovementComp>() < 0)
        return nullptr;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    return state ? state->Get<MovementComp>(Varn::Entity(entity)) : nullptr;
}

// The movement the entity's blueprint (or its nearest ancestor) describes.
const MovementComp* JumpServiceBlueprintMovement(World* world, unsigned entity)
{
    if (world == nullptr || Varn::EntitiesState::TypeIndexOf<Varn::BlueprintComp>() < 0)
        return nullptr;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    const Varn::BlueprintComp* named = state ? state->Get<Varn::BlueprintComp>(Varn::Entity(entity)) : nullptr;
    const Varn::EntityBlueprints* blueprints = world->GetEntityBlueprints();
    if (named == nullptr || blueprints == nullptr)
        return nullptr;
    const Varn::EntityBlueprint* blueprint = blueprints->Find(named->m_blueprint.c_str());
    return blueprint != nullptr ? blueprint->FindComponent<MovementComp>() : nullptr;
}

void JumpServiceLog(unsigned entity, const char* what)
{
    if (Varn::enable_logs)
        Varn::Log((std::string("MoveService: ") + what + " " + std::to_string(entity)).c_str(), VARN_SOURCE,
                  __LINE__);
}
} // namespace

void StartUnitMove(World* world, unsigned entity)
{
    MoveSystem* moves = world != nullptr ? world->GetMoveSystem() : nullptr;
    const MovementComp* described = JumpServiceBlueprintMovement(world, entity);
    if (moves == nullptr || described == nullptr)
    {
        JumpServiceLog(entity, "no movement to start for entity");
        return;
    }
    moves->ApplyMovementDesc(entity, *described);
}

void StartUnitJump(World* world, unsigned entity)
{
    MovementComp* movement = JumpServiceMovement(world, entity);
    if (movement == nullptr)
    {
        JumpServiceLog(entity, "no movement to jump with for entity");
        return;
    }
    movement->m_types |= MovementComp::MOVE_PATH_FOLLOW;
    if (!movement->m_pathPoints.empty())
    {
        // The point after the landing; a route that ends sooner gives its last.
        const size_t last = movement->m_pathPoints.size() - 1;
        const size_t index = std::min<size_t>(static_cast<size_t>(movement->m_currentPathPoint) + 2, last);
        movement->m_targetPosition = movement->m_pathPoints[index].m_position;
    }
    if (movement->m_jumping)
    {
        movement->m_speed = movement->m_jumpSpeed;
        movement->m_currentSpeed = movement->m_jumpSpeed;
        movement->m_updateOrientation = false;
        movement->m_types &= ~MovementComp::MOVE_ROTATE_TO_TARGET;
    }
}

void FinishUnitJump(World* world, unsigned entity)
{
    MovementComp* movement = JumpServiceMovement(world, entity);
    if (movement == nullptr)
    {
        JumpServiceLog(entity, "no movement to land for entity");
        return;
    }
    movement->m_types |= MovementComp::MOVE_PATH_FOLLOW;
    movement->m_updateOrientation = true;
    if (const MovementComp* described = JumpServiceBlueprintMovement(world, entity))
    {
        movement->m_speed = described->m_speed;
        movement->m_currentSpeed = described->m_currentSpeed;
    }
    movement->m_curveParameter = 1.0f;
    movement->UpdateTargetOnPath();
    movement->m_jumping = false;
}
} // namespace Tarvik
