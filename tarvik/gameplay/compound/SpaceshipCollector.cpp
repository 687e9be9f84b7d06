#include "tarvik/gameplay/compound/SpaceshipCollector.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SelectorCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "varn/app/config/Config.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/math/Aabb.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"

#include <algorithm>

namespace Tarvik
{
namespace
{
using CollectorVec3 = Varn::Math::Vector3<float>;
constexpr float COLLECTOR_CYLINDER_HALF = 100.0f;
} // namespace

SpaceshipCollector::SpaceshipCollector(World* world, SpaceshipCompound* ship,
                                       PlayerControllerCompound* controller)
    : m_world(world), m_ship(ship), m_pulseEntity(Varn::Entity::INVALID_ID), m_controller(controller)
{
    if (Varn::Config* config = Varn::Config::Instance())
    {
        config->GetValue<float>("money_from_debris", m_moneyPerPart, 1.0f);
        config->GetValue<float>("part_dissolve_time", m_dissolveTime, 1.5f);
    }
}

void SpaceshipCollector::SetSelectorShown(bool shown)
{
    SelectorCompound* selector = m_controller != nullptr ? m_controller->GetSelector() : nullptr;
    if (selector == nullptr)
        return;
    const uint32_t bits = SelectorCompound::FLAG_VISIBLE | SelectorCompound::FLAG_GRID_VISIBLE;
    selector->SetFlags(shown ? (selector->GetFlags() | bits) : (selector->GetFlags() & ~bits));
}

void SpaceshipCollector::SpawnEffect(Varn::IdString blueprint)
{
    if (blueprint.GetValue() == Varn::IdString().GetValue() || m_world == nullptr)
        return;
    Varn::Math::Transform transform;
    transform.position = m_point;
    const Varn::Entity effect = m_world->CreateRootEntityFromBlueprint(blueprint.GetValue(), transform, 0);
    if (effect.IsValid())
        m_world->AddNoSaveEntity(effect);
}

void SpaceshipCollector::Start()
{
    SetSelectorShown(false);
    SpawnEffect(m_startEffect);
    m_pulse = 0.0f;
    m_active = true;
}

void SpaceshipCollector::Stop()
{
    SetSelectorShown(true);
    m_active = false;
    if (m_pulseEntity != Varn::Entity::INVALID_ID && m_world != nullptr)
        m_world->DestroyEntity(Varn::Entity(m_pulseEntity));
    m_pulseEntity = Varn::Entity::INVALID_ID;
    m_pulse = 0.0f;
    SpawnEffect(m_endEffect);
}

void SpaceshipCollector::Update(float dt)
{
    if (m_active && m_ship != nullptr && SpaceshipCompound::IsGhostState(m_ship->GetCurrentStateId()))
    {
        if (m_pulseEntity == Varn::Entity::INVALID_ID && m_world != nullptr &&
            m_pulseEffect.GetValue() != Varn::IdString().GetValue())
        {
            Varn::Math::Transform transform;
            transform.position = m_point;
            const Varn::Entity pulse =
                m_world->CreateRootEntityFromBlueprint(m_pulseEffect.GetValue(), transform, 0);
            if (pulse.IsValid())
            {
                m_pulseEntity = pulse.id;
                m_world->AddNoSaveEntity(pulse);
            }
        }
        // The pulse reaches the full radius in one second.
        m_pulse += dt * m_radius;
        CollectDebris();
    }
    // Parts whose entity has gone are dropped.
    if (m_world != nullptr)
        m_parts.erase(std::remove_if(m_parts.begin(), m_parts.end(),
                                     [this](uint32_t part)
                                     { return m_world->GetNode(Varn::Entity(part)) == nullptr; }),
                      m_parts.end());
    if (m_pulseEntity != Varn::Entity::INVALID_ID && m_world != nullptr)
        if (Varn::Node* node = m_world->GetNode(Varn::Entity(m_pulseEntity)))
            node->SetPosition(m_point);
    if (m_pulse >= m_radius)
        m_pulse = 0.0f;
}

void SpaceshipCollector::FindDebris(Varn::Vector<uint32_t>& out, const CollectorVec3& point,
                                    float radius) const
{
    out.clear();
    const Varn::EntityOctree* octree = m_world != nullptr ? m_world->GetEntityOctree() : nullptr;
    if (octree == nullptr)
        return;
    Varn::Vector<Varn::Entity> found;
    octree->QueryAabb(
        found, Varn::Math::Aabb<float>(
                   CollectorVec3(point.x - radius, point.y - radius, point.z - COLLECTOR_CYLINDER_HALF),
                   CollectorVec3(point.x + radius, point.y + radius, point.z + COLLECTOR_CYLINDER_HALF)));
    for (const Varn::Entity entity : found)
    {
        const Varn::Node* node = m_world->GetNode(entity);
        if (node != nullptr)
        {
            const CollectorVec3 at = node->GetDerivedPosition();
            const float dx = at.x - point.x;
            const float dy = at.y - point.y;
            const float a = at.z - (point.z - COLLECTOR_CYLINDER_HALF);
            if (a < 0.0f || a > 2.0f * COLLECTOR_CYLINDER_HALF || dx * dx + dy * dy >= radius * radius)
                continue;
        }
        out.push_back(entity.id);
    }
}

uint32_t SpaceshipCollector::TakeOver(const Varn::Vector<uint32_t>& entities)
{
    Varn::Physics* physics = m_world != nullptr ? m_world->GetPhysics() : nullptr;
    if (physics == nullptr)
        return 0;
    const uint8_t debris = Varn::Physics::GetGroupId(Varn::UtfString("collectable_debris"));
    const uint8_t wreck = Varn::Physics::GetGroupId(Varn::UtfString("wreck"));
    const uint8_t wreckGround = Varn::Physics::GetGroupId(Varn::UtfString("wreck_unit_ground"));
    uint32_t taken = 0;
    for (const uint32_t entity : entities)
    {
        Varn::PhysicsObject* object = physics->GetObject(entity);
        if (object == nullptr || m_world->GetNode(Varn::Entity(entity)) == nullptr)
            continue;
        const uint8_t group = object->GetGroupId();
        if (group != debris && group != wreck && group != wreckGround)
            continue;
        if (std::find(m_parts.begin(), m_parts.end(), entity) != m_parts.end())
            continue;
        m_parts.push_back(entity);
        ++taken;
    }
    if (taken > 0 && m_controller != nullptr)
    {
        m_controller->AddMoney(m_moneyFactor * m_moneyPerPart * static_cast<float>(taken));
        if (const Player* player = static_cast<const Player*>(m_controller->GetPlayer()))
            if (Statistics* statistics = player->GetStatistics())
                statistics->AddDebrisCollect(taken);
    }
    return taken;
}

void SpaceshipCollector::CollectDebris()
{
    Varn::Vector<uint32_t> found;
    FindDebris(found, m_point, m_pulse);
    TakeOver(found);
}
} // namespace Tarvik
