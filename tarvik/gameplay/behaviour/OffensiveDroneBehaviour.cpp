#include "tarvik/gameplay/behaviour/OffensiveDroneBehaviour.h"

#include "tarvik/gameplay/ScenePrecache.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/TurretMemMgr.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "varn/base/Errors.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/math/Orientation.h"
#include "varn/math/Random.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Tarvik
{
namespace
{
using Vec3 = Varn::Math::Vector3<float>;

const Vec3 DRONE_UP(0.0f, 0.0f, 1.0f);
const Vec3 DRONE_FORWARD(1.0f, 0.0f, 0.0f);

void DroneLog(const std::string& text)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, __LINE__);
}
} // namespace

void OffensiveDroneBehaviourDef::CollectBlueprintNames(ScenePrecache& precache) const
{
    precache.m_blueprints.push_back(Varn::UtfString(m_turret.GetString()));
    precache.m_blueprints.push_back(Varn::UtfString(m_weapon.GetString()));
}

void OffensiveDroneBehaviour::OnStart()
{
    if (const auto* definition = static_cast<const OffensiveDroneBehaviourDef*>(GetDefinition()))
        m_distance = definition->m_distance;
}

void OffensiveDroneBehaviour::SetOwner(uint32_t owner, SpaceshipCompound* ship)
{
    m_owner = owner;
    m_ownerShip = ship;
}

void OffensiveDroneBehaviour::SetDissolve(float amount)
{
    m_dissolve = std::min(std::max(amount, 0.0f), 1.0f);
    Varn::GraphicsProxyManager* proxies = m_world != nullptr ? m_world->GetGraphicsProxyManager() : nullptr;
    if (proxies == nullptr)
        return;
    for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(Varn::Entity(m_entity)); proxy != nullptr;
         proxy = proxy->GetNext())
        proxy->SetShaderConstants(m_dissolveConstant, &m_dissolve, 1);
}

bool OffensiveDroneBehaviour::IsOwnerIdle() const
{
    // The compound goes with its ship's entity: once the entity is gone the
    // compound may be too, and the drone rests as it does beside a dead ship.
    if (m_ownerShip == nullptr || !m_world->IsEntityAlive(Varn::Entity(m_owner)))
        return true;
    return SpaceshipCompound::IsGhostState(m_ownerShip->GetCurrentStateId()) || m_ownerShip->IsDead();
}

void OffensiveDroneBehaviour::Update(float dt)
{
    if (m_owner == INVALID_ENTITY || m_world == nullptr || m_stopped)
        return;
    if (!m_initialised)
    {
        Initialise();
        m_initialised = true;
        if (m_stopped)
            return;
    }

    if (IsOwnerIdle())
    {
        m_weapon->StopFiring();
        if (m_dissolve < 1.0f)
            SetDissolve(m_dissolve + dt);
    }
    else if (m_weapon->IsFiring())
    {
        if (m_dissolve > 0.0f)
            SetDissolve(m_dissolve - dt);
    }
    else
        m_weapon->StartFiring();

    const Varn::Node* ownerNode = m_world->GetNode(Varn::Entity(m_owner));
    Varn::Node* droneNode = m_world->GetNode(Varn::Entity(m_entity));
    if (ownerNode != nullptr && droneNode != nullptr)
        MoveAroundOwner(*ownerNode, *droneNode, dt);
}

void OffensiveDroneBehaviour::Initialise()
{
    const auto* definition = static_cast<const OffensiveDroneBehaviourDef*>(GetDefinition());
    const Varn::IdString turretName = definition != nullptr ? definition->m_turret : Varn::IdString();
    const Varn::IdString weaponName = definition != nullptr ? definition->m_weapon : Varn::IdString();
    TurretManager* turrets = m_world->GetTurretManager();
    WeaponManager* weapons = m_world->GetWeaponManager();
    m_turret = turrets != nullptr ? turrets->GetTurretMemMgr().FindTurret(m_entity, turretName) : nullptr;
    m_weapon = weapons != nullptr ? weapons->FindWeaponInstance(m_entity, weaponName) : nullptr;
    // A drone that cannot aim or fire has nothing to do.
    if (m_turret == nullptr || m_weapon == nullptr)
    {
        DroneLog("OffensiveDroneBehaviour: the drone " + std::to_string(m_entity) + " has no " +
                 (m_turret == nullptr ? "turret \"" + std::string(turretName.GetString()) + "\""
                                      : "weapon \"" + std::string(weaponName.GetString()) + "\"") +
                 "; it stays idle");
        m_stopped = true;
        return;
    }

    m_turret->m_mode = TurretState::MODE_AIMING;
    m_turret->m_target = -1;
    m_turret->m_requestedTarget = -1;
    // Switched on and asked to fire at what comes in range, as a script's
    // StartShootInRange asks: a weapon only switched on never fires.
    m_weapon->StartFiring();
    m_weapon->RequestFire(SHOOT_IN_RANGE);

    Varn::Node* droneNode = m_world->GetNode(Varn::Entity(m_entity));
    const Varn::Node* ownerNode = m_world->GetNode(Varn::Entity(m_owner));
    m_orbitOffset = DRONE_FORWARD * m_distance;
    if (droneNode != nullptr)
    {
        droneNode->SetScale(Vec3(DRONE_SCALE, DRONE_SCALE, DRONE_SCALE));
        if (ownerNode != nullptr)
            droneNode->SetPosition(ownerNode->GetDerivedPosition() + m_orbitOffset);
        droneNode->Update();
    }

    Varn::Random::Engine& random = Varn::Random::GetEngine();
    m_orbitRotation =
        m_orbitRotation * Varn::Math::AxisAngleDegrees(DRONE_UP, Varn::Math::RandomUnitFloat(random) * 180.0f);
    m_phase = Varn::Math::RandomUnitFloat(random) * 3.14f;
}

void OffensiveDroneBehaviour::MoveAroundOwner(const Varn::Node& ownerNode, Varn::Node& droneNode, float dt)
{
    m_phase += dt;
    m_bob = std::sin(m_phase);
    const Vec3 centre = ownerNode.GetDerivedPosition();

    const Varn::Node* targetNode = nullptr;
    if (m_turret != nullptr && m_turret->m_target >= 0)
    {
        const Varn::Entity target(static_cast<uint32_t>(m_turret->m_target));
        if (m_world->IsEntityAlive(target))
            targetNode = m_world->GetNode(target);
    }
    if (targetNode != nullptr)
    {
        const Varn::Math::Quaternion<float> desired =
            Varn::Math::LookRotation(targetNode->GetDerivedPosition() - centre);
        m_orbitRotation = Varn::Math::Slerp(m_orbitRotation, desired, TARGET_TURN_RATE * dt, true);
    }
    else
        m_orbitRotation = m_orbitRotation * Varn::Math::AxisAngleDegrees(DRONE_UP, ORBIT_DEGREES_PER_SECOND * dt);

    m_orbitOffset = (m_orbitRotation * DRONE_FORWARD) * ORBIT_RADIUS;
    droneNode.SetPosition(centre + m_orbitOffset + Vec3(0.0f, 0.0f, m_bob));
    droneNode.Update();
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::OffensiveDroneBehaviourDef>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::OffensiveDroneBehaviourDef, Tarvik::BehaviourDef>();
    type->AddField("distance", &Tarvik::OffensiveDroneBehaviourDef::m_distance);
    type->AddField("turret", &Tarvik::OffensiveDroneBehaviourDef::m_turret);
    type->AddField("weapon", &Tarvik::OffensiveDroneBehaviourDef::m_weapon);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::OffensiveDroneBehaviour>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::OffensiveDroneBehaviour, Tarvik::TarvikBehaviour>();
    type->AddField("distance", &Tarvik::OffensiveDroneBehaviour::m_distance);
    type->UpdateCompoundFlag();
}

void RegisterOffensiveDroneTypes()
{
    TypeRegistry::RegisterFields<Tarvik::OffensiveDroneBehaviourDef>();
    TypeRegistry::RegisterFields<Tarvik::OffensiveDroneBehaviour>();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterOffensiveDroneTypes)
