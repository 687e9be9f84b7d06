#include "tarvik/gameplay/behaviour/Tracer.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/ScenePrecache.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "varn/HashString.h"
#include "varn/base/Errors.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/math/Orientation.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsInterface.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsQueries.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
namespace
{
using Vec3 = Varn::Math::Vector3<float>;
using Quat = Varn::Math::Quaternion<float>;

// Directions shorter than this along the vertical never meet the aim level.
constexpr float TRACER_PLANE_EPSILON = 1.1920929e-7f;

const Varn::IdString& TracerUVScaleName()
{
    static const Varn::IdString name("cUVScale");
    return name;
}

[[maybe_unused]] const Varn::IdString& g_tracerUVScaleName = TracerUVScaleName();

// The lead player's aim point; zero when there is none.
Vec3 TracerLeadAimPoint(const World& world)
{
    const Player* lead = world.GetPlayerCount() != 0 ? world.GetLeadPlayer() : nullptr;
    PlayerControllerCompound* controller = lead != nullptr ? lead->GetGameController() : nullptr;
    SpaceshipCompound* ship = controller != nullptr ? controller->GetSpaceshipCompound() : nullptr;
    return ship != nullptr ? ship->GetAimPosition() : Vec3(0, 0, 0);
}

// How far along the unit-less direction from position the horizontal plane
// through the aim point lies; false when the direction runs along the plane.
bool TracerDistanceToAimLevel(const Vec3& position, const Vec3& direction, const Vec3& aim, float& t)
{
    const Vec3 up(0, 0, 1);
    const float along = direction.Dot(up);
    if (!(std::fabs(along) >= TRACER_PLANE_EPSILON))
        return false;
    t = -(position.Dot(up) - up.Dot(aim)) / along;
    return true;
}
} // namespace

void TracerDef::CollectBlueprintNames(ScenePrecache& precache) const
{
    for (const Varn::IdString name : {m_laserEffect, m_pointEffect})
        if (name.GetValue() != 0)
            precache.m_blueprints.push_back(Varn::UtfString(name.GetString()));
}

uint32_t Tracer::ParseCollisionMask(const Varn::UtfString& text)
{
    uint32_t mask = 0;
    const char* at = text.c_str();
    const char* const end = at + text.size();
    while (at < end)
    {
        const char* bar = std::find(at, end, '|');
        const uint8_t id = Varn::Physics::GetGroupId(Varn::UtfString(at, static_cast<size_t>(bar - at)));
        mask |= 1u << (id & 31u);
        at = bar == end ? end : bar + 1;
    }
    return mask;
}

void Tracer::OnStart()
{
    const TracerDef* definition = static_cast<const TracerDef*>(GetDefinition());
    if (definition != nullptr)
    {
        m_maxDistance = definition->m_maxDistance;
        m_clampOnPlayer = definition->m_clampOnPlayer;
        m_collisionMask = ParseCollisionMask(definition->m_collisionMask);
    }
    m_effectsMade = false;
}

void Tracer::MakeEffects(const TracerDef& definition)
{
    if (m_effectsMade)
        return;
    const Varn::Math::Transform origin;
    m_laserEntity = m_world->CreateRootEntityFromBlueprint(definition.m_laserEffect.GetValue(), origin, 0);
    m_pointEntity = m_world->CreateRootEntityFromBlueprint(definition.m_pointEffect.GetValue(), origin, 0);
    m_effectsMade = true;
}

void Tracer::Place(const Vec3& position, const Quat& rotation, float length, const Vec3& end)
{
    if (Varn::Node* laser = m_world->GetNode(m_laserEntity))
    {
        laser->SetPosition(position);
        laser->SetScale(Vec3(length, 1.0f, 1.0f));
        laser->SetOrientation(rotation);
        laser->Update();
    }
    if (Varn::Node* point = m_world->GetNode(m_pointEntity))
    {
        point->SetPosition(end);
        point->Update();
    }
}

void Tracer::Update(float /*dt*/)
{
    const TracerDef* definition = static_cast<const TracerDef*>(GetDefinition());
    if (m_stopped || definition == nullptr || m_world == nullptr)
        return;
    if (definition->m_laserEffect.GetValue() == 0 || definition->m_pointEffect.GetValue() == 0)
    {
        // A sight without its beam or its point shows nothing.
        if (Varn::enable_logs)
            Varn::Log("Tracer needs both laser_effect and point_effect", VARN_SOURCE, __LINE__);
        m_stopped = true;
        return;
    }
    Varn::Physics* physics = m_world->GetPhysics();
    const Varn::Node* node = m_world->GetNode(Varn::Entity(m_entity));
    if (physics == nullptr || node == nullptr)
        return;

    physics->LockRead();
    const Vec3 aim = m_clampOnPlayer ? TracerLeadAimPoint(*m_world) : Vec3(0, 0, 0);
    const Vec3 position = node->GetDerivedPosition();
    const Vec3 direction = node->GetDerivedOrientation() * Vec3(1, 0, 0);
    float length = m_maxDistance;
    Varn::PhysicsRayHit hit;
    Varn::PhysicsQueryResult result{&hit, 0, 1, nullptr};
    Varn::PhysicsFilterData filter;
    filter.word0 = m_collisionMask;
    filter.word1 = Varn::Entity::INVALID_ID;
    filter.word2 = Varn::Entity::INVALID_ID;
    physics->Raycast(position, direction, m_maxDistance, filter, result);
    const Quat rotation = Varn::Math::LookRotation(direction);

    if (result.m_hitsNum > 0)
    {
        const uint32_t hitEntity = hit.m_object != nullptr ? hit.m_object->GetEntity() : Varn::Entity::INVALID_ID;
        const BehaviourManager* behaviours = m_world->GetBehaviourManager();
        static const uint32_t TREE_DEF = Varn::HashString("TreeDef");
        if (hitEntity != Varn::Entity::INVALID_ID && m_world->IsEntityAlive(Varn::Entity(hitEntity)) &&
            (behaviours == nullptr || behaviours->FindBehaviour(hitEntity, TREE_DEF) == nullptr))
        {
            const Vec3 offset = hit.m_position - position;
            length = offset.Length();
            float t = 0.0f;
            if (m_clampOnPlayer && TracerDistanceToAimLevel(position, Varn::Math::Normalised(offset), aim, t) && t >= 0.0f)
                length = std::min(length, t);
            MakeEffects(*definition);
            Place(position, rotation, length, hit.m_position);
        }
    }
    else
    {
        float t = 0.0f;
        if (m_clampOnPlayer && TracerDistanceToAimLevel(position, direction, aim, t) && t >= 0.0f && t < length)
            length = t;
        MakeEffects(*definition);
        Place(position, rotation, length, position + direction * length);
        // The beam's texture repeats once per unit of length.
        if (Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager())
            for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(m_laserEntity); proxy != nullptr;
                 proxy = proxy->GetNext())
                proxy->SetShaderConstants(TracerUVScaleName(), &length, sizeof(float));
    }
    physics->UnlockRead();
}

void Tracer::OnEntityDestroyed()
{
    if (m_world == nullptr)
        return;
    if (m_pointEntity.id != Varn::Entity::INVALID_ID)
        m_world->DestroyEntity(m_pointEntity);
    if (m_laserEntity.id != Varn::Entity::INVALID_ID)
        m_world->DestroyEntity(m_laserEntity);
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::TracerDef>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::TracerDef, Tarvik::BehaviourDef>();
    type->AddField("laser_effect", &Tarvik::TracerDef::m_laserEffect);
    type->AddField("point_effect", &Tarvik::TracerDef::m_pointEffect);
    type->AddField("max_distance", &Tarvik::TracerDef::m_maxDistance);
    type->AddField("collision_mask", &Tarvik::TracerDef::m_collisionMask);
    type->AddField("clamp_on_player", &Tarvik::TracerDef::m_clampOnPlayer);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::Tracer>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::Tracer, Tarvik::TarvikBehaviour>();
    type->AddField("laser_effect", &Tarvik::Tracer::m_laserEntity);
    type->AddField("point_effect", &Tarvik::Tracer::m_pointEntity);
    type->AddField("max_distance", &Tarvik::Tracer::m_maxDistance);
    type->AddField("collision_mask", &Tarvik::Tracer::m_collisionMask);
    type->AddField("clamp_on_player", &Tarvik::Tracer::m_clampOnPlayer);
    type->UpdateCompoundFlag();
}

void RegisterTracerTypes()
{
    TypeRegistry::RegisterFields<Tarvik::TracerDef>();
    TypeRegistry::RegisterFields<Tarvik::Tracer>();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterTracerTypes)
