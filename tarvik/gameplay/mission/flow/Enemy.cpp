#include "tarvik/gameplay/mission/flow/Enemy.h"

#include "tarvik/gameplay/World.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/IdComp.h"

#include <string>

namespace Tarvik
{
Enemy::Enemy() : m_formation(NO_FORMATION_NAME), m_endPoint("error") {}

Enemy::Enemy(float delay, const Varn::UtfString& blueprint, const Varn::UtfString& endPoint,
             const Varn::UtfString& initialState, int32_t count, float delayGroup,
             const Varn::UtfString& formation)
    : m_delay(delay), m_delayGroup(delayGroup), m_blueprint(blueprint), m_count(count),
      m_formation(formation), m_endPoint(endPoint.empty() ? Varn::UtfString("error") : endPoint),
      m_initialState(initialState)
{
}

Varn::Entity FindNamedEntityWithNode(World* world, const Varn::UtfString& name, const char* noNodeLine)
{
    Varn::Entity found;
    if (world == nullptr)
        return found;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    if (!state)
        return found;
    Varn::Vector<Varn::Entity> named;
    state->GetEntities(named, Varn::Component<Varn::IdComp>::s_type.mask);
    for (const Varn::Entity entity : named)
    {
        const Varn::IdComp* id = state->Get<Varn::IdComp>(entity);
        if (id == nullptr)
            continue;
        if (world->GetNode(entity) == nullptr)
        {
            if (Varn::enable_logs)
                Varn::Log(noNodeLine, VARN_SOURCE, __LINE__);
            continue;
        }
        if (id->m_name == name)
            found = entity;
    }
    return found;
}

void Enemy::Prepare(World* world)
{
    m_groupTimer = 0.0f;
    m_interval = m_delay;
    m_elapsed = 0.0f;
    m_startDelay = m_delayGroup;
    m_world = world;
    m_entityManager = world != nullptr ? world->GetEntityManager() : nullptr;
    m_spawnsLeft = m_count;
    m_spawnsDone = 0;

    const Varn::Entity endPoint = FindNamedEntityWithNode(world, m_endPoint, "End point with no node!!!");
    if (endPoint.IsValid())
        m_endPointEntity = endPoint;
    CheckBlueprint(m_blueprint, world);
}

void Enemy::Advance(float dt)
{
    m_elapsed += dt;
    if (m_elapsed >= m_startDelay)
        m_groupTimer += dt;
}

void Enemy::Spawned()
{
    ++m_spawnsDone;
    --m_spawnsLeft;
    m_groupTimer = 0.0f;
}

void Enemy::CheckBlueprint(Varn::IdString blueprint, World* world)
{
    const Varn::EntityBlueprints* blueprints = world != nullptr ? world->GetEntityBlueprints() : nullptr;
    const Varn::EntityBlueprint* found =
        blueprints != nullptr ? blueprints->FindByHash(blueprint.GetValue()) : nullptr;
    if (found == nullptr)
    {
        if (Varn::enable_logs)
            Varn::Log((std::string("This bp ") + blueprint.GetString() + " doeas not exist!!!").c_str(),
                      VARN_SOURCE, __LINE__);
        return;
    }
    if (const MovementComp* movement = found->FindComponent<MovementComp>())
    {
        m_unitSize = movement->m_unitSize;
        m_unitSpeed = movement->m_speed;
    }
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::Enemy>()
{
    using Tarvik::Enemy;
    TypeDesc* type = Get().GetOrRegister<Enemy>();
    type->AddField("delay", &Enemy::m_delay);
    type->AddField("delay_group", &Enemy::m_delayGroup);
    type->AddField("count", &Enemy::m_count);
    type->AddField("blueprint", &Enemy::m_blueprint);
    type->AddField("formation", &Enemy::m_formation);
    type->AddField("end_point", &Enemy::m_endPoint);
    type->AddField("initial_state", &Enemy::m_initialState);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::SpawnPoint>()
{
    TypeDesc* type = Get().GetOrRegister<Tarvik::SpawnPoint>();
    type->AddField("spawn_point", &Tarvik::SpawnPoint::m_spawnPoint);
    type->UpdateCompoundFlag();
}
} // namespace Varn
