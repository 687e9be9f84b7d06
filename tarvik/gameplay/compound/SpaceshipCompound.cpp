#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/stats/Statistics.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/VibrationManager.h"
#include "tarvik/gameplay/compound/SpaceshipCollector.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "tarvik/gameplay/weapon/WeaponMemMgr.h"

#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/OffensiveDroneBehaviour.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "varn/HashString.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/entity/CompOps.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/PhysicsDescComp.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsQueries.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace Tarvik
{
namespace
{
// The flight's fixed step.
constexpr float SHIP_FLIGHT_STEP = 0.016666668f;
constexpr float SHIP_CEILING_RAY_LENGTH = 1000.0f;
constexpr const char* SHIP_TYPES = "air_unit|spaceship|fighter";
constexpr const char* SHIP_CENTER_ATTACHMENT = "att_center";
constexpr const char* SHIP_DRONE_BEHAVIOUR = "OffensiveDroneBehaviourDef";

void ShipLog(const std::string& text)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, __LINE__);
}

template <class T>
uint64_t ShipComponentMask()
{
    return Varn::Component<T>::s_type.mask;
}

// The rewards of one kind in the leading player's progress of the campaign
// being played; empty without a leading player or progress.
Varn::Vector<BaseReward*> ShipRewards(World& world, uint32_t kind)
{
    const Player* lead = world.FindLeadPlayer();
    if (lead == nullptr)
        return Varn::Vector<BaseReward*>();
    const PlayerInfo& info = lead->GetInfo();
    const SingleCampaignProgress* progress = info.GetCampaignProgress(info.GetCurrentCampaignName());
    return progress != nullptr ? progress->rewards.GetRewards(kind) : Varn::Vector<BaseReward*>();
}

// Shows or hides every renderable of the entity and of the effects it carries.
void ShowShipAndEffects(World* world, uint32_t entity, bool visible)
{
    if (world == nullptr)
        return;
    Varn::GraphicsProxyManager* proxies = world->GetGraphicsProxyManager();
    if (proxies == nullptr)
        return;
    Varn::Vector<Varn::Entity> entities;
    entities.push_back(Varn::Entity(entity));
    if (const EffectManager* effects = world->GetEffectManager())
    {
        if (const Varn::Vector<EffectManager::Effect>* carried = effects->GetEffects(Varn::Entity(entity)))
        {
            for (const EffectManager::Effect& effect : *carried)
                entities.push_back(effect.entity);
        }
    }
    for (const Varn::Entity shown : entities)
    {
        for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(shown); proxy != nullptr;
             proxy = proxy->GetNext())
            proxy->SetVisible(visible);
    }
}

// The rotation about the vertical axis that the orientation holds.
Varn::Math::Quaternion<float> ShipTwistAboutZ(const Varn::Math::Quaternion<float>& q)
{
    const float length = std::sqrt(q.w * q.w + q.z * q.z);
    if (!(length > 1e-6f))
        return Varn::Math::Quaternion<float>();
    return Varn::Math::Quaternion<float>(q.w / length, 0.0f, 0.0f, q.z / length);
}
} // namespace

SpaceshipCompound::SpaceshipCompound(World* world, uint32_t entity, bool respawn)
    : UnitCompound(world, entity), m_weaponManager(world != nullptr ? world->GetWeaponManager() : nullptr)
{
    m_probe.m_r = 0.0f;
    Assemble(respawn);
    const Player* player = m_world != nullptr ? m_world->FindPlayerByEntity(m_entity) : nullptr;
    m_collector = Varn::MakeShared<SpaceshipCollector>(world, this,
                                                       player != nullptr ? player->GetGameController() : nullptr);
}

SpaceshipCompound::~SpaceshipCompound()
{
    if (m_visibleCallback != 0)
    {
        if (Varn::Config* config = Varn::Config::Instance())
            config->UnregisterCallback(m_visibleCallback);
        m_visibleCallback = 0;
    }
    if (m_world != nullptr)
        m_world->DestroyEntity(Varn::Entity(m_entity));
    m_collector.Reset();
    m_templateState = nullptr;
    if (m_stateMachine)
        m_stateMachine->SetListener(nullptr);
    m_stateMachine = nullptr;
    m_state = nullptr;
}

void SpaceshipCompound::Assemble(bool respawn)
{
    if (m_world == nullptr || !m_state)
        return;
    const Varn::Entity entity(m_entity);
    SetTeam(2);

    const Player* player = m_world->FindPlayerByEntity(m_entity);
    m_templateState = new Varn::EntitiesState();

    // The leading player flies the blue ship, any other player the green one.
    const bool leading = player == nullptr || player->GetInfo().IsLeading();
    const std::string name = std::string("player/") + (leading ? "blue" : "green") + "/units/alien/spaceship";
    const Varn::EntityBlueprints* blueprints = m_world->GetEntityBlueprints();
    const Varn::EntityBlueprint* blueprint =
        blueprints != nullptr ? blueprints->FindByHash(Varn::IdString(name.c_str()).GetValue()) : nullptr;
    if (blueprint != nullptr)
        blueprint->ApplyTo(*m_templateState, entity, 0);
    else
        ShipLog("Error: Spaceship: no blueprint \"" + name + "\"; the ship " + std::to_string(m_entity) +
                " is assembled without one");

    if (respawn)
    {
        m_templateState->CopyEntityTo(*m_state, entity, ~uint64_t(0));
        m_world->RegisterEntity(entity, blueprint);
    }
    else
    {
        if (TypeComp* types = m_state->GetOrAdd<TypeComp>(entity))
            types->m_types = TypeMaskFromString(Varn::UtfString(SHIP_TYPES));
        if (Varn::Physics* physics = m_world->GetPhysics())
            physics->DestroyObjects(m_entity);
        MakeSolid(m_entity, m_world, *m_templateState);
    }

    // The template keeps the physics description alone, for MakeSolid.
    const uint64_t kept = ShipComponentMask<Varn::PhysicsDescComp>();
    m_templateState->RemoveComponents(entity, m_templateState->GetComponentMask(entity) & ~kept);

    m_stateMachine = new SpaceshipStateMachine();
    m_stateMachine->SetListener(this);

    if (HealthInstance* health = m_world->FindHealth(entity))
    {
        const Varn::UtfString own = GetBlueprintName();
        const Varn::EntityBlueprint* shipBlueprint =
            blueprints != nullptr && !own.empty() ? blueprints->Find(own) : nullptr;
        const HealthComp* base = shipBlueprint != nullptr ? shipBlueprint->FindComponent<HealthComp>() : nullptr;
        if (base != nullptr)
        {
            float regeneration = base->m_regeneration;
            float cooldown = base->m_regenerationCooldown;
            for (const BaseReward* reward : ShipRewards(*m_world, FasterSpaceshipRegeneration::KIND))
            {
                const auto* faster = dynamic_cast<const FasterSpaceshipRegeneration*>(reward);
                if (faster != nullptr && faster->bought)
                {
                    regeneration += faster->regeneration_modificator;
                    cooldown += faster->cooldown_modificator;
                }
            }
            health->m_regeneration = regeneration;
            health->m_regenerationCooldown = cooldown;
        }
    }

    Varn::UtfString unlockAll("error");
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetString("unlock_all", unlockAll, Varn::UtfString("error"));
    for (const BaseReward* reward : ShipRewards(*m_world, OffensiveDrone::KIND))
    {
        const auto* drone = dynamic_cast<const OffensiveDrone*>(reward);
        if (drone != nullptr && (drone->bought || unlockAll == "1"))
            SpawnDrone(*drone);
    }

    float bonus = 0.0f;
    for (const BaseReward* reward : ShipRewards(*m_world, FasterGhost::KIND))
    {
        const auto* faster = dynamic_cast<const FasterGhost*>(reward);
        if (faster != nullptr && faster->bought)
            bonus += static_cast<float>(faster->add_speed);
    }
    m_ghostSpeedBonus = bonus;

    // Hidden until the spawn state shows it.
    SetVisible(false);

    if (Varn::Config* config = Varn::Config::Instance())
    {
        if (m_visibleCallback != 0)
            config->UnregisterCallback(m_visibleCallback);
        m_visibleCallback = config->RegisterCallback("spaceship_visible",
                                                     [this](const Varn::UtfString& value)
                                                     {
                                                         m_visible = !value.empty() && value.back() == '1';
                                                         ShowShipAndEffects(m_world, m_entity, m_visible);
                                                     });
    }
}

void SpaceshipCompound::SpawnDrone(const OffensiveDrone& reward)
{
    if (m_world == nullptr)
        return;
    const Player* player = m_world->FindPlayerByEntity(m_entity);
    const bool leading = player == nullptr || player->GetInfo().IsLeading();
    Varn::IdString blueprint = reward.blueprint;
    if (!leading && reward.second_blueprint.GetValue() != 0)
        blueprint = reward.second_blueprint;
    const Varn::Entity drone =
        m_world->CreateRootEntityFromBlueprint(blueprint.GetValue(), Varn::Math::Transform(), 0);
    if (!drone.IsValid())
        return;
    // The drone's behaviour takes the ship as its owner; a drone without one
    // stays where it was made.
    if (BehaviourManager* behaviours = m_world->GetBehaviourManager())
    {
        if (auto* behaviour = dynamic_cast<OffensiveDroneBehaviour*>(
                behaviours->FindBehaviour(drone.GetId(), Varn::HashString(SHIP_DRONE_BEHAVIOUR))))
        {
            behaviour->SetOwner(m_entity, this);
            ShipLog("Spaceship: the drone " + std::to_string(drone.GetId()) + " of the reward \"" +
                    std::string(reward.name.c_str()) + "\" flies with the ship " + std::to_string(m_entity));
        }
        else
            ShipLog("Spaceship: the drone " + std::to_string(drone.GetId()) + " has no " + SHIP_DRONE_BEHAVIOUR +
                    "; it stays unowned");
    }
}

void SpaceshipCompound::MakeSolid(uint32_t entity, World* world, Varn::EntitiesState& templateState)
{
    if (world == nullptr)
        return;
    const Varn::Entity id(entity);
    Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    Varn::Physics* physics = world->GetPhysics();
    const Varn::PhysicsDescComp* desc = templateState.Get<Varn::PhysicsDescComp>(id);
    if (state && physics != nullptr && desc != nullptr)
    {
        // One set of bodies: a second would collide with the first.
        physics->DestroyObjects(entity);
        state->SetComponent(id, Varn::Component<Varn::PhysicsDescComp>::s_type.index, desc);
        physics->CreateObjects(entity, *state, world->GetNodeManager(), world->GetSkeletonManager());
    }
    if (HealthInstance* health = world->FindHealth(id))
    {
        if (health->m_destructionState != nullptr)
            health->m_destructionState->Enable();
    }
}

void SpaceshipCompound::MakeGhost(uint32_t entity, World* world, Varn::EntitiesState&)
{
    if (world == nullptr)
        return;
    if (Varn::Physics* physics = world->GetPhysics())
        physics->DestroyObjects(entity);
    if (HealthInstance* health = world->FindHealth(Varn::Entity(entity)))
    {
        if (health->m_destructionState != nullptr)
            health->m_destructionState->Disable();
    }
}

uint64_t SpaceshipCompound::TypeMaskFromString(const Varn::UtfString& types)
{
    uint64_t mask = 0;
    const std::string text(types.c_str());
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('|', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        if (!word.empty())
            mask |= TypeIds::GetMask(Varn::UtfString(word.c_str()));
        start = end + 1;
    }
    return mask;
}

void SpaceshipCompound::Update(float dt, const SpaceshipParams& params)
{
    // A time that is no number (or endless) runs no step rather than forever.
    if (std::isfinite(dt))
    {
        for (float s = 0.0f; s <= dt; s += SHIP_FLIGHT_STEP)
            Fly(SHIP_FLIGHT_STEP, params);
    }

    const Varn::Math::Quaternion<float> orientation = GetOrientation();
    if (params.m_groundParallelAim)
        AlignWeaponsToGround(orientation);

    if (Varn::SkeletonInstance* skeleton = m_world != nullptr ? m_world->GetSkeleton(Varn::Entity(m_entity)) : nullptr)
    {
        if (Varn::Bone* center = skeleton->FindNode(Varn::IdString(SHIP_CENTER_ATTACHMENT)))
        {
            center->SetOrientation((orientation * center->GetInitialOrientation()).Conjugate());
            center->SetPosition(center->GetInitialPosition());
        }
    }

    if (m_collector)
        m_collector->Update(dt);

    m_ghostLockTime = std::max(m_ghostLockTime - dt, -1.0f);
}

bool SpaceshipCompound::IsCollectorActive() const
{
    return m_collector && m_collector->IsActive();
}

void SpaceshipCompound::StartCollector()
{
    if (m_collector)
        m_collector->Start();
}

void SpaceshipCompound::StopCollector()
{
    if (m_collector)
        m_collector->Stop();
}

bool SpaceshipCompound::SetState(uint32_t stateId, float delay)
{
    if (!m_stateMachine || !m_stateMachine->SetState(stateId, delay))
        return false;
    if (stateId >= SHIP_STATE_GHOST1 && stateId <= SHIP_STATE_GHOST4)
    {
        if (HealthInstance* health = m_world != nullptr ? m_world->FindHealth(Varn::Entity(m_entity)) : nullptr)
            health->SetFlag(HealthInstance::FLAG_IMMORTAL);
    }
    return true;
}

uint32_t SpaceshipCompound::GetCurrentStateId() const
{
    return m_stateMachine ? m_stateMachine->GetCurrentId() : 0u;
}

uint32_t SpaceshipCompound::GetPendingStateId() const
{
    return m_stateMachine ? m_stateMachine->GetPendingId() : 0u;
}

bool SpaceshipCompound::IsInGhostState() const
{
    const uint32_t id = GetCurrentStateId();
    return id >= SHIP_STATE_GHOST1 && id <= SHIP_STATE_GHOST4;
}

bool SpaceshipCompound::IsDead() const
{
    const HealthInstance* health = m_world != nullptr ? m_world->FindHealth(Varn::Entity(m_entity)) : nullptr;
    return health == nullptr || health->HasFlag(HealthInstance::FLAG_DEAD);
}

uint32_t SpaceshipCompound::FightStateForWeapon(Varn::IdString weapon)
{
    if (weapon == Varn::IdString("missiles"))
        return SHIP_STATE_FIGHT2;
    if (weapon == Varn::IdString("laser"))
        return SHIP_STATE_FIGHT3;
    if (weapon == Varn::IdString("bombs"))
        return SHIP_STATE_FIGHT4;
    return SHIP_STATE_FIGHT1;
}

uint32_t SpaceshipCompound::GhostStateForWeapon(Varn::IdString weapon)
{
    if (weapon == Varn::IdString("missiles"))
        return SHIP_STATE_GHOST2;
    if (weapon == Varn::IdString("laser"))
        return SHIP_STATE_GHOST3;
    if (weapon == Varn::IdString("bombs"))
        return SHIP_STATE_GHOST4;
    return SHIP_STATE_GHOST1;
}

bool SpaceshipCompound::CanEnter(uint32_t stateId)
{
    if (stateId == SHIP_STATE_SPAWN && m_world != nullptr)
    {
        if (Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager())
        {
            const float dissolve = 1.0f;
            for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(Varn::Entity(m_entity));
                 proxy != nullptr; proxy = proxy->GetNext())
                proxy->SetShaderConstants(Varn::IdString("cDissolveAmount"), &dissolve, sizeof(dissolve));
        }
    }
    return true;
}

void SpaceshipCompound::OnEntered(uint32_t stateId)
{
    if (Varn::enable_logs)
    {
        const Varn::Math::Vector3<float> at = GetWorldPosition();
        char place[96];
        std::snprintf(place, sizeof(place), " at (%.1f, %.1f, %.1f)", static_cast<double>(at.x),
                      static_cast<double>(at.y), static_cast<double>(at.z));
        const char* name = SpaceshipStateMachine::GetStateName(stateId);
        ShipLog("Spaceship " + std::to_string(m_entity) + ": " + (name[0] != 0 ? name : std::to_string(stateId)) +
                place);
    }
    if (IsGhostState(stateId))
    {
        if (const SpaceshipDescComp* desc = GetDescComp())
        {
            if (WeaponInstance* weapon = GetWeaponInstance(desc->GetLastWeapon()))
                weapon->CancelRequest();
            StopSpeedEffects(*desc);
        }
        if (m_templateState)
            MakeGhost(m_entity, m_world, *m_templateState);
    }
    else if (stateId == SHIP_STATE_DEAD)
    {
        OnDeath();
    }
}

bool SpaceshipCompound::CanExit(uint32_t stateId)
{
    if (IsGhostState(stateId))
    {
        const uint32_t pending = GetPendingStateId();
        if ((pending == 0 || !IsGhostState(pending)) && m_templateState)
            MakeSolid(m_entity, m_world, *m_templateState);
    }
    const HealthInstance* health = m_world != nullptr ? m_world->FindHealth(Varn::Entity(m_entity)) : nullptr;
    return health != nullptr && !health->HasFlag(HealthInstance::FLAG_DEAD);
}

void SpaceshipCompound::OnExited(uint32_t stateId)
{
    if (stateId != SHIP_STATE_SPAWN)
        return;
    OnSpawnFinished();
    const SpaceshipDescComp* desc = GetDescComp();
    SetState(FightStateForWeapon(desc != nullptr ? desc->GetLastWeapon() : Varn::IdString()), 0.0f);
}

void SpaceshipCompound::OnDeath()
{
    if (m_world == nullptr)
        return;
    const Player* player = m_world->FindPlayerByEntity(m_entity);
    if (player != nullptr)
    {
        if (VibrationManager* vibration = m_world->GetVibrationManager())
        {
            const Varn::Vector<Varn::IntrusivePtr<Player>>& players = m_world->GetPlayers();
            const uint32_t target = !players.empty() && players[0].get() == player ? 1u : 2u;
            vibration->Queue(1.0f, 1.0f, SHIP_FLIGHT_STEP, static_cast<int32_t>(target));
        }
    }

    const SpaceshipDescComp* desc = GetDescComp();
    if (desc != nullptr)
    {
        if (WeaponInstance* weapon = GetWeaponInstance(desc->GetLastWeapon()))
        {
            weapon->CancelRequest();
            weapon->Update(0.0f);
            weapon->StopFiring();
        }
        StopSpeedEffects(*desc);
    }

    ShowShipAndEffects(m_world, m_entity, false);

    if (Varn::Physics* physics = m_world->GetPhysics())
    {
        if (Varn::PhysicsObject* object = physics->GetObjectAt(m_entity, 0))
        {
            object->DisableCollision();
            if (desc != nullptr)
                object->SetPosition(desc->m_initialPosition);
        }
    }

    Statistics* statistics = player != nullptr ? player->GetStatistics() : nullptr;
    if (statistics != nullptr)
        statistics->AddPlayerDeath(1);

    // A player who just died is spared the enemy's fire for a while.
    WeaponManager* weapons = m_world->GetWeaponManager();
    if (player != nullptr && weapons != nullptr && player->GetGameController() != nullptr)
        weapons->GetClutterLimiter().RaiseWeakness(player->GetGameController(), 1);
}

void SpaceshipCompound::OnSpawnFinished()
{
    if (m_world == nullptr)
        return;
    if (HealthInstance* health = m_world->FindHealth(Varn::Entity(m_entity)))
    {
        health->ClearFlag(HealthInstance::FLAG_DEAD);
        health->m_health = health->m_maxHealth;
    }
    ShowShipAndEffects(m_world, m_entity, true);
    if (SpaceshipDescComp* desc = GetDescComp())
    {
        const Varn::IdString weapon = desc->GetLastWeapon();
        if (WeaponInstance* instance = GetWeaponInstance(weapon))
        {
            instance->StartFiring();
            instance->CancelRequest();
        }
        desc->SetLastWeapon(weapon);
    }
}

void SpaceshipCompound::EquipWeapon(Varn::IdString weapon)
{
    if (WeaponInstance* instance = GetWeaponInstance(weapon))
    {
        instance->StartFiring();
        instance->CancelRequest();
    }
    if (SpaceshipDescComp* desc = GetDescComp())
        desc->SetLastWeapon(weapon);
}

void SpaceshipCompound::UnequipWeapon(Varn::IdString weapon)
{
    if (WeaponInstance* instance = GetWeaponInstance(weapon))
    {
        instance->CancelRequest();
        instance->Update(0.0f);
        instance->StopFiring();
    }
}

WeaponInstance* SpaceshipCompound::GetWeaponInstance(Varn::IdString weapon) const
{
    return m_weaponManager != nullptr ? m_weaponManager->FindWeaponInstance(m_entity, weapon) : nullptr;
}

void SpaceshipCompound::AlignWeaponsToGround(const Varn::Math::Quaternion<float>& shipOrientation)
{
    if (m_weaponManager == nullptr || m_world == nullptr)
        return;
    Varn::SkeletonInstance* skeleton = m_world->GetSkeleton(Varn::Entity(m_entity));
    if (skeleton == nullptr)
        return;
    // What turns an attachment's binding so that in the world only the
    // ship's heading stays: the ship's orientation undone, then its twist.
    const Varn::Math::Quaternion<float> correction =
        shipOrientation.Conjugate() * ShipTwistAboutZ(shipOrientation);
    Varn::Vector<WeaponInstance*> weapons;
    m_weaponManager->GetWeaponMemMgr().CollectWeapons(m_entity, weapons);
    for (WeaponInstance* weapon : weapons)
    {
        if (weapon == nullptr || !weapon->IsFiring() || weapon->GetWeaponKind() == 2u)
            continue;
        if (const Varn::Vector<Muzzle>* muzzles = weapon->GetMuzzles())
        {
            for (const Muzzle& muzzle : *muzzles)
            {
                if (Varn::Bone* node = skeleton->FindNode(muzzle.m_attachment))
                    node->SetOrientation(correction * node->GetInitialOrientation());
            }
        }
        if (const Varn::Vector<Muzzle>* charged = weapon->GetChargedMuzzles())
        {
            for (const Muzzle& muzzle : *charged)
            {
                if (Varn::Bone* node = skeleton->FindNode(muzzle.m_attachment))
                {
                    node->SetOrientation(correction * node->GetInitialOrientation());
                    node->SetPosition(correction * node->GetInitialPosition());
                }
            }
        }
    }
}

void SpaceshipCompound::SetPosition(const Varn::Math::Vector3<float>& position)
{
    m_position = position;
    m_lookAhead = Varn::Math::Vector2<float>(0.0f, 0.0f);
}

void SpaceshipCompound::ResetMotion()
{
    m_velocity = Varn::Math::Vector3<float>::ZERO;
    const Varn::Node* node = m_world != nullptr ? m_world->GetNode(Varn::Entity(m_entity)) : nullptr;
    m_position = node != nullptr ? node->GetPosition() : Varn::Math::Vector3<float>::ZERO;
}

Varn::Math::Vector3<float> SpaceshipCompound::GetAimPosition() const
{
    return m_position + Varn::Math::Vector3<float>(m_lookAhead.x, m_lookAhead.y, 0.0f);
}

SpaceshipDescComp* SpaceshipCompound::GetDescComp() const
{
    return m_state ? m_state->Get<SpaceshipDescComp>(Varn::Entity(m_entity)) : nullptr;
}

bool SpaceshipCompound::IsPlacementBlocked() const
{
    Varn::Physics* physics = m_world != nullptr ? m_world->GetPhysics() : nullptr;
    if (physics == nullptr)
        return false;
    const Varn::Node* node = m_world->GetNode(Varn::Entity(m_entity));
    const Varn::Math::Vector3<float> p =
        (node != nullptr ? node->GetPosition() : Varn::Math::Vector3<float>::ZERO) - m_hoverOffset;
    const float r = m_probe.m_r;
    const SpaceshipDescComp* desc = GetDescComp();
    Varn::PhysicsFilterData filter;
    filter.word0 = desc != nullptr ? desc->m_movementCollisionMask : 0u;
    filter.word1 = m_entity;
    filter.word2 = 0xFFFFFFFFu;

    // Before the ship's sphere is known the probe is a point, which the
    // physics layer tests as a tiny sphere.
    physics->LockRead();
    bool blocked = physics->OverlapAny(m_probe, p, Varn::Math::Quaternion<float>(), filter);
    const Varn::Math::Vector3<float> up(0.0f, 0.0f, 1.0f);
    const Varn::Math::Vector3<float> offsets[4] = {
        Varn::Math::Vector3<float>(r, 0.0f, 0.0f), Varn::Math::Vector3<float>(-r, 0.0f, 0.0f),
        Varn::Math::Vector3<float>(0.0f, r, 0.0f), Varn::Math::Vector3<float>(0.0f, -r, 0.0f)};
    for (const Varn::Math::Vector3<float>& offset : offsets)
    {
        if (blocked)
            break;
        Varn::PhysicsRayHit hit;
        Varn::PhysicsQueryResult result;
        result.m_hits = &hit;
        result.m_maxHitsNum = 1;
        physics->Raycast(p + offset, up, SHIP_CEILING_RAY_LENGTH, filter, result);
        blocked = result.m_hitsNum > 0;
    }
    physics->UnlockRead();
    return blocked;
}

void SpaceshipCompound::TeleportToSpawn()
{
    const SpaceshipDescComp* desc = GetDescComp();
    if (m_world == nullptr || desc == nullptr)
        return;
    const Varn::Math::Vector3<float> p = desc->m_initialPosition;
    const Varn::Math::Quaternion<float> q = desc->m_initialOrient;

    if (Varn::Physics* physics = m_world->GetPhysics())
    {
        if (Varn::PhysicsObject* object = physics->GetObjectAt(m_entity, 0))
        {
            object->EnableCollision();
            object->SetPosition(p);
            const Varn::SharedPtr<Varn::PhysicsShape> shape = object->GetShape(0);
            if (shape && shape->m_type == Varn::PhysicsShape::SHAPE_SPHERE)
                m_probe.m_r = static_cast<const Varn::PhysicsSphereShape&>(*shape).m_r;
        }
    }

    m_position = p;
    if (Varn::Node* node = m_world->GetNode(Varn::Entity(m_entity)))
    {
        node->SetPosition(p);
        node->SetOrientation(q);
    }

    // The player's camera shows its new place at once instead of blending there.
    const Player* player = m_world->FindPlayerByEntity(m_entity);
    const PlayerControllerCompound* controller = player != nullptr ? player->GetGameController() : nullptr;
    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    Varn::CameraProxy* camera = nullptr;
    // The camera manager gives each player its camera entity; its proxy is
    // kept under that entity.
    const Varn::Entity cameraEntity = controller != nullptr ? controller->GetCameraEntity() : Varn::Entity();
    if (proxies != nullptr && cameraEntity.IsValid())
        camera = proxies->GetCameraProxy(cameraEntity);
    if (camera != nullptr)
        camera->SkipInterpolation();
    else
        ShipLog("Spaceship: the ship " + std::to_string(m_entity) +
                " went back to its spawn point without a player camera to follow it");
}

void SpaceshipCompound::SetSpaceshipSpawnPoint(const Varn::Math::Vector3<float>& position,
                                               const Varn::Math::Quaternion<float>& orientation)
{
    if (SpaceshipDescComp* desc = GetDescComp())
    {
        desc->SetInitialPosition(position);
        desc->SetInitialOrientation(orientation);
    }
}

void SpaceshipCompound::BeginTimeWarp(float factor)
{
    ++m_timeWarpCount;
    m_timeWarpFactor = factor;
}

void SpaceshipCompound::EndTimeWarp()
{
    // An end without a begin leaves the count at 0.
    if (m_timeWarpCount > 0)
        --m_timeWarpCount;
}
} // namespace Tarvik
