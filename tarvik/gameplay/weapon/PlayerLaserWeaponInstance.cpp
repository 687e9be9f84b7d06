#include "tarvik/gameplay/weapon/PlayerLaserWeaponInstance.h"

#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/CollisionGroupNames.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/behaviour/BehaviourEvents.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/weapon/PlayerSpecialWeapons.h"
#include "tarvik/gameplay/weapon/WeaponAffectors.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "tarvik/gameplay/weapon/WeaponMsgs.h"
#include "varn/HashString.h"
#include "varn/entity/Camera.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/WeaponDef.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/input/InputEvent.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
namespace
{
using Vec3 = Varn::Math::Vector3<float>;

constexpr uint32_t MAX_PLACEMENT_HITS = 16;

// The laser cooldown shared by every laser instance.
float s_cooldownStart = 0.0f;
float s_cooldownEnd = 0.0f;

const PlayerLaserWeaponDef* LaserDefinition(const WeaponInstance& instance)
{
    return dynamic_cast<const PlayerLaserWeaponDef*>(instance.GetWeaponDef());
}

} // namespace

PlayerLaserWeaponInstance::PlayerLaserWeaponInstance(WeaponManager* manager, uint32_t owner, Weapon* weapon,
                                                     PlayerControllerCompound* controller)
    : ContinuousWeaponInstance(manager, owner, weapon), m_controller(controller)
{
    const float now = GetLogicTime();
    m_spinDownStart = now;
    m_spinDownEnd = now;
    s_cooldownStart = now;
    s_cooldownEnd = now;
}

PlayerLaserWeaponInstance::~PlayerLaserWeaponInstance()
{
    DestroyPart(m_gravityHole);
    DestroyPart(m_beam);
    DestroyPart(m_marker);
}

float PlayerLaserWeaponInstance::GetSharedCooldownStart()
{
    return s_cooldownStart;
}

float PlayerLaserWeaponInstance::GetSharedCooldownEnd()
{
    return s_cooldownEnd;
}

void PlayerLaserWeaponInstance::SetSharedCooldown(float start, float end)
{
    s_cooldownStart = start;
    s_cooldownEnd = end;
}

float PlayerLaserWeaponInstance::CooldownGlow(float remaining)
{
    return Tarvik::CooldownGlow(remaining);
}

PlayerControllerCompound* PlayerLaserWeaponInstance::Controller()
{
    // A ship's weapons are made before its player takes the ship over.
    if (m_controller == nullptr && m_world != nullptr)
    {
        if (Player* player = m_world->FindPlayerByEntity(m_owner))
            m_controller = player->GetGameController();
        for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
        {
            PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr;
            const SpaceshipCompound* ship =
                controller != nullptr ? controller->GetSpaceshipCompound() : nullptr;
            if (m_controller == nullptr && ship != nullptr && ship->GetEntityId() == m_owner)
                m_controller = controller;
        }
    }
    return m_controller;
}

void PlayerLaserWeaponInstance::DestroyPart(uint32_t& entity)
{
    if (entity != Varn::Entity::INVALID_ID && m_world != nullptr)
        m_world->DestroyEntity(Varn::Entity(entity));
    entity = Varn::Entity::INVALID_ID;
}

bool PlayerLaserWeaponInstance::CanCharge()
{
    return GetLogicTime() >= s_cooldownEnd || m_chargeReady != 0;
}

void PlayerLaserWeaponInstance::UpdateEmissive(float dt)
{
    if (!m_weapon || !m_weapon->m_emissiveAffector)
        return;
    const float factor = m_weapon->m_emissiveAffector->m_emissiveFactor;
    const float now = GetLogicTime();
    float value = 0.0f;
    if (m_mode == MODE_FIRE)
        value = std::min(std::max(m_emissiveValue + factor * dt, 0.0f), factor);
    else if (m_spinDownTime > 0.0f && now < m_spinDownEnd)
        value = (1.0f - (now - m_spinDownStart) / m_spinDownTime) * factor;
    m_emissiveValue = std::max(std::min(value, factor), -1.0f);
}

void PlayerLaserWeaponInstance::StopNormalFire()
{
    ContinuousWeaponInstance::StopNormalFire();
    if (m_spinDownTime > 0.0f)
    {
        const float now = GetLogicTime();
        m_spinDownStart = now;
        m_spinDownEnd = now + m_spinDownTime;
    }
}

void PlayerLaserWeaponInstance::OnStartFiring()
{
    // Selected again while the fire button is held: the beam resumes.
    if (m_mode == MODE_FIRE)
        StartNormalFire();
    Controller();
    if (m_emissiveAffector == nullptr)
        m_emissiveAffector = CreateCooldownGlowAffector(*this, &s_cooldownEnd);
}

void PlayerLaserWeaponInstance::ResetFireTimer()
{
    const float now = GetLogicTime();
    m_cooldownStart = now;
    m_cooldownEnd = now;
    m_spinDownStart = now;
    m_spinDownEnd = now;
}

void PlayerLaserWeaponInstance::EnterCharge()
{
    m_charging = 1;
}

void PlayerLaserWeaponInstance::OnChargeRefused()
{
    PlayerControllerCompound* controller = Controller();
    if (m_world == nullptr || controller == nullptr)
        return;
    PostCooldownFailed(*m_world, COOLDOWN_LASER, controller->GetPlayerId());
}

uint32_t PlayerLaserWeaponInstance::CreatePart(Varn::IdString blueprint)
{
    if (m_world == nullptr || blueprint.IsEmpty())
        return Varn::Entity::INVALID_ID;
    const Varn::Entity made =
        m_world->CreateRootEntityFromBlueprint(blueprint.GetValue(), Varn::Math::Transform(), 0);
    if (!made.IsValid())
        return Varn::Entity::INVALID_ID;
    m_world->AddNoSaveEntity(made);
    // In split screen each player sees only its own hole.
    if (PlayerControllerCompound* controller = Controller())
        controller->RestrictToOwnCamera(made.id);
    return made.id;
}

void PlayerLaserWeaponInstance::ExecuteCharge(float dt)
{
    if (m_world == nullptr)
        return;
    if (m_charging != 0)
    {
        if (GetLogicTime() < s_cooldownEnd)
            return;
        m_charging = 0;
        m_chargeReady = 1;
        WeaponInstance::EnterCharge();
        const bool hadHole = m_gravityHole != Varn::Entity::INVALID_ID;
        const PlayerLaserWeaponDef* definition = LaserDefinition(*this);
        if (definition != nullptr)
        {
            if (m_marker == Varn::Entity::INVALID_ID)
                m_marker = CreatePart(definition->m_markerEffect);
            if (m_beam == Varn::Entity::INVALID_ID)
                m_beam = CreatePart(definition->m_laserEffect);
            if (m_gravityHole == Varn::Entity::INVALID_ID)
            {
                m_gravityHole = CreatePart(definition->m_gravityHoleBlueprint);
                const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
                const TeamComp* team = state ? state->Get<TeamComp>(Varn::Entity(m_owner)) : nullptr;
                if (team != nullptr && m_gravityHole != Varn::Entity::INVALID_ID)
                    state->GetOrAdd<TeamComp>(Varn::Entity(m_gravityHole))->m_team = team->m_team;
            }
        }
        if (hadHole)
            return;
        ExecuteCharge(0.0f);
        return;
    }
    if (m_gravityHole == Varn::Entity::INVALID_ID)
    {
        WeaponInstance::ExecuteCharge(dt);
        return;
    }
    if (PlaceAtAim())
        WeaponInstance::ExecuteCharge(dt);
}

bool PlayerLaserWeaponInstance::PlaceAtAim()
{
    PlayerControllerCompound* controller = Controller();
    SpaceshipCompound* ship = controller != nullptr ? controller->GetSpaceshipCompound() : nullptr;
    Varn::Physics* physics = m_world->GetPhysics();
    if (ship == nullptr || physics == nullptr)
        return false;
    if (Varn::Node* shipNode = m_world->GetNode(Varn::Entity(ship->GetEntityId())))
        shipNode->UpdateFromParent(0xFFFF);
    PlayerGroundAim found;
    if (!FindPlayerGroundAim(*m_world, *controller, m_owner, false, found))
        return false;
    const Vec3& aim = found.aim;
    const Vec3& origin = found.origin;
    const Vec3& direction = found.direction;
    const Vec3& ground = found.ground;

    Varn::PhysicsFilterData filter;
    filter.word0 = CollisionGroupMask({"world", "world_blocker", "destructible", "chunk", "chunk_builder"});
    // Nothing is left out by its entity.
    filter.word1 = Varn::Entity::INVALID_ID;
    filter.word2 = Varn::Entity::INVALID_ID;
    Varn::PhysicsRayHit hits[MAX_PLACEMENT_HITS];
    Varn::PhysicsQueryResult result{hits, 0, static_cast<int32_t>(MAX_PLACEMENT_HITS), nullptr};
    const float length = 2.0f * origin.z;
    physics->LockRead();
    physics->Raycast(ground, direction, length, filter, result);
    if (result.m_hitsNum <= 0)
    {
        physics->UnlockRead();
        return false;
    }
    BehaviourManager* behaviours = m_world->GetBehaviourManager();
    static const uint32_t treeType = Varn::HashString("TreeDef");
    static const Varn::IdString uvScale("cUVScale");
    float range = length;
    for (int32_t i = 0; i < result.m_hitsNum; ++i)
    {
        const Varn::PhysicsRayHit& hit = hits[i];
        const uint32_t entity =
            hit.m_object != nullptr ? hit.m_object->GetEntity() : Varn::Entity::INVALID_ID;
        // Trees do not hold the hole up.
        if (entity == Varn::Entity::INVALID_ID ||
            (behaviours != nullptr && behaviours->FindBehaviour(entity, treeType) != nullptr) ||
            hit.m_distance > range)
            continue;
        const Vec3 h = hit.m_position;
        const float half = (aim.z - h.z) / 2.0f;
        const Vec3 above(h.x, h.y, h.z + half);
        if (Varn::Node* node = m_world->GetNode(Varn::Entity(m_gravityHole)))
        {
            node->SetPosition(above);
            node->Update();
        }
        if (Varn::Node* node = m_world->GetNode(Varn::Entity(m_beam)))
        {
            // The beam's x axis points straight down onto the hit.
            node->SetPosition(above);
            node->SetScale(Vec3(half, 1.0f, 1.0f));
            node->SetOrientation(Varn::Math::Quaternion<float>(0.70710677f, 0.0f, 0.70710677f, 0.0f));
            node->Update();
        }
        if (Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager())
        {
            const float values[4] = {half, 0.0f, 0.0f, 0.0f};
            for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(Varn::Entity(m_beam));
                 m_beam != Varn::Entity::INVALID_ID && proxy != nullptr; proxy = proxy->GetNext())
                proxy->SetShaderConstants(uvScale, values, sizeof(values));
        }
        if (Varn::Node* node = m_world->GetNode(Varn::Entity(m_marker)))
        {
            node->SetPosition(Vec3(h.x, h.y, h.z + 0.3f));
            node->Update();
        }
        range = hit.m_distance;
    }
    physics->UnlockRead();
    return true;
}

void PlayerLaserWeaponInstance::ExitCharge()
{
    if (m_charging != 0 || m_world == nullptr)
        return;
    m_chargeReady = 0;
    if (m_gravityHole != Varn::Entity::INVALID_ID)
    {
        BehaviourManager* behaviours = m_world->GetBehaviourManager();
        static const uint32_t holeType = Varn::HashString("GravityHoleDef");
        if (behaviours != nullptr && behaviours->FindBehaviour(m_gravityHole, holeType) != nullptr)
        {
            // The hole goes on by itself; it hears the release only when it
            // has behaviours to hear it.
            if (behaviours->GetBehaviours(m_gravityHole) != nullptr)
            {
                PlayerControllerCompound* controller = Controller();
                const uint64_t player = controller != nullptr ? controller->GetPlayerId() : 0;
                behaviours->SendEvent(m_gravityHole, behaviours->NewEvent<GravityHoleTiggeredEvent>(player));
            }
            m_gravityHole = Varn::Entity::INVALID_ID;
        }
        else
            DestroyPart(m_gravityHole);
    }
    DestroyPart(m_marker);
    DestroyPart(m_beam);

    static const char* const keys[1] = {"cooldown"};
    float cooldown = 0.0f;
    LuaManager* lua = m_world->GetLuaManager();
    if (lua != nullptr && lua->CallForNumberTable(m_owner, "GetLaserParams", keys, 1, &cooldown))
    {
        const float now = GetLogicTime();
        s_cooldownStart = now;
        s_cooldownEnd = now + cooldown;
        PostCooldownStart(*m_world, COOLDOWN_LASER, cooldown);
    }
    WeaponInstance::ExitCharge();
}
} // namespace Tarvik
