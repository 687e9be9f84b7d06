#include "tarvik/gameplay/behaviour/DefenseLightningAmor.h"

#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/math/Orientation.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Tarvik
{
namespace
{
using Vec2 = Varn::Math::Vector2<float>;
using Vec3 = Varn::Math::Vector3<float>;

// The line a missing controlling player is reported with.
constexpr int32_t DEFENSE_LIGHTNING_NO_PLAYER_LINE = 89;
constexpr float LIGHTNING_DEGREES_PER_RADIAN = 180.0f / 3.1415927f;

float SquaredScreenDistance(const Vec2& a, const Vec2& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}
} // namespace

void DefenseLightningArmor::OnStart()
{
    ActiveArmor::OnStart();
    Player* player = m_world != nullptr ? m_world->FindPlayerByEntity(m_entity) : nullptr;
    if (player == nullptr)
        return;
    const PlayerInfo& info = player->GetInfo();
    const SingleCampaignProgress* progress = info.GetCampaignProgress(info.GetCurrentCampaignName());
    if (progress == nullptr)
        return;
    for (const BaseReward* reward : progress->rewards.GetRewards(REWARD_KIND))
        if (reward != nullptr && reward->bought)
            SwitchOn();
}

void DefenseLightningArmor::SwitchOn()
{
    if (m_bought)
        return;
    m_bought = true;
    if (Varn::enable_logs)
        Varn::Log(("Defence lightning switched on for " + std::to_string(m_entity)).c_str(), VARN_SOURCE,
                  __LINE__);
}

void DefenseLightningArmor::Update(float dt)
{
    static Varn::Vector<uint32_t> scratch;
    if (!m_bought)
        return;
    m_fireTimer += dt;
    m_scanTimer += dt;
    if (m_fireTimer < m_cooldownLeft || m_scanTimer < m_scanInterval)
        return;
    m_scanInterval = SCAN_INTERVAL;
    m_scanTimer = 0.0f;

    const DefenseLightningArmorDef* definition = dynamic_cast<const DefenseLightningArmorDef*>(GetDefinition());
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world != nullptr ? m_world->GetEntitiesState() : nullptr;
    const TeamComp* ownTeam = state ? state->Get<TeamComp>(Varn::Entity(m_entity)) : nullptr;
    const Varn::Node* own = ownTeam != nullptr ? m_world->GetNode(Varn::Entity(m_entity)) : nullptr;
    if (definition == nullptr || own == nullptr)
        return;
    scratch.clear();

    const Player* player = m_world->FindPlayerByEntity(m_entity);
    if (player == nullptr)
    {
        // Meant for a ship a player flies: without one there is nothing to look through.
        if (Varn::enable_logs)
            Varn::Log("player", "tarvik/gameplay/behaviour/DefenseLightningAmor", DEFENSE_LIGHTNING_NO_PLAYER_LINE);
        return;
    }
    const PlayerControllerCompound* controller = player->GetGameController();
    const SpaceshipCompound* ship = controller != nullptr ? controller->GetSpaceshipCompound() : nullptr;
    if (ship == nullptr || SpaceshipCompound::IsGhostState(ship->GetCurrentStateId()) || ship->IsDead())
        return;
    bool hasPlayer = false;
    Varn::CameraProxy* camera = FindPlayerCamera(m_entity, 0, hasPlayer);
    if (camera == nullptr)
        return;
    const Vec3 position = own->GetDerivedPosition();
    CollectOnScreen(scratch, camera, position, definition->m_radius);

    Vec2 ownScreen;
    const bool ownProjected = camera->WorldToScreen(ownScreen, position);
    uint32_t priority = Varn::Entity::INVALID_ID;
    float priorityDistance = definition->m_radius * definition->m_radius;
    uint32_t nearest = Varn::Entity::INVALID_ID;
    float nearestDistance = priorityDistance;
    const float priorityRadius = definition->m_priorityRadius * definition->m_priorityRadius;
    for (const uint32_t candidate : scratch)
    {
        if (!IsHostileCandidate(candidate, *ownTeam, *definition))
            continue;
        const Varn::Node* node = m_world->GetNode(Varn::Entity(candidate));
        Vec2 projected;
        if (node == nullptr || !ownProjected || !camera->WorldToScreen(projected, node->GetDerivedPosition()))
            continue;
        const float distance = SquaredScreenDistance(projected, ownScreen);
        const Vec3 toShot = Varn::Math::Normalised(node->GetDerivedPosition() - position);
        const Vec3 heading = node->GetDerivedOrientation() * Vec3(1.0f, 0.0f, 0.0f);
        // Small for a shot flying straight at the ship.
        const float angle = std::acos(std::min(std::max((heading * -1.0f).Dot(toShot), -1.0f), 1.0f)) *
                            LIGHTNING_DEGREES_PER_RADIAN;
        if ((angle < definition->m_priorityAngle || distance < priorityRadius) && distance < priorityDistance)
        {
            priority = candidate;
            priorityDistance = distance;
        }
        if (distance < nearestDistance)
        {
            nearest = candidate;
            nearestDistance = distance;
        }
    }
    const uint32_t target = priority != Varn::Entity::INVALID_ID ? priority : nearest;
    if (target == Varn::Entity::INVALID_ID)
        return;
    if (Varn::enable_logs)
        Varn::Log(("Defence lightning strikes shot " + std::to_string(target) + " for " +
                   std::to_string(m_entity) +
                   (target == priority ? ", heading at the ship or close by" : ", the nearest"))
                      .c_str(),
                  VARN_SOURCE, __LINE__);
    ReportInterception(target);

    const Varn::Node* targetNode = m_world->GetNode(Varn::Entity(target));
    const Vec3 at = targetNode != nullptr ? targetNode->GetDerivedPosition() : position;
    Vec3 level = at - position;
    level.z = 0.0f;
    const auto flat = Varn::Math::LookRotation(Varn::Math::Normalised(level));
    const auto aimed = Varn::Math::LookRotation(Varn::Math::Normalised(at - position));
    const float length = (at - position).Length();

    // No muzzles: everything starts at the ship.
    const Varn::Entity beam = CreateEffect(definition->m_beamBlueprint, position, aimed, Vec3(0.25f * length, 3.0f, 1.0f));
    m_world->AddNoSaveEntity(beam);
    LightningArmorFx::AddBeamAffector(*m_world, beam, definition->m_lightningTime, definition->m_lightningGlow);

    // The large hit goes to every typed shot that is not a large projectile.
    const TypeComp* type = state->Get<TypeComp>(Varn::Entity(target));
    Varn::IdString hitBlueprint = definition->m_hitBlueprint;
    if (type != nullptr && !LightningArmorFx::IsLargeProjectile(*type) &&
        !Varn::IdString::IsEmpty(definition->m_largeHitBlueprint.GetValue()))
        hitBlueprint = definition->m_largeHitBlueprint;
    const Varn::Entity hit = CreateEffect(hitBlueprint, at, aimed.Conjugate(), Vec3(1.0f, 1.0f, 1.0f));
    m_world->AddNoSaveEntity(hit);

    const Varn::Entity flash = CreateEffect(definition->m_fireBlueprint, position, flat, Vec3(1.0f, 1.0f, 1.0f));
    m_world->AddNoSaveEntity(flash);
    LightningArmorFx::AddFlashAffector(*m_world, flash);
    Rearm(*definition);
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::DefenseLightningArmorDef>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::DefenseLightningArmorDef, Tarvik::ActiveArmorDef>();
    type->AddField("lightning_time", &Tarvik::DefenseLightningArmorDef::m_lightningTime);
    type->AddField("lightning_glow", &Tarvik::DefenseLightningArmorDef::m_lightningGlow);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::DefenseLightningArmor>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::DefenseLightningArmor, Tarvik::ActiveArmor>();
    type->AddField("bought", &Tarvik::DefenseLightningArmor::m_bought);
    type->UpdateCompoundFlag();
}

void RegisterDefenseLightningArmorTypes()
{
    TypeRegistry::RegisterFields<Tarvik::DefenseLightningArmorDef>();
    TypeRegistry::RegisterFields<Tarvik::DefenseLightningArmor>();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterDefenseLightningArmorTypes)
