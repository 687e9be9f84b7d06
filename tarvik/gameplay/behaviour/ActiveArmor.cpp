#include "tarvik/gameplay/behaviour/ActiveArmor.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/ScenePrecache.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/behaviour/BehaviourEvents.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/service/DamageService.h"
#include "tarvik/gameplay/system/EntitySystem.h"
#include "tarvik/gameplay/weapon/AmmoInstance.h"
#include "tarvik/gameplay/weapon/AmmoManager.h"
#include "varn/SharedPtr.h"
#include "varn/base/Errors.h"
#include "varn/entity/AffectorManager.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/DefinitionSerialization.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/math/Orientation.h"
#include "varn/math/Transform.h"
#include "varn/serialization/Serializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace Tarvik
{
namespace
{
using Vec2 = Varn::Math::Vector2<float>;
using Vec3 = Varn::Math::Vector3<float>;
using Quat = Varn::Math::Quaternion<float>;

const char* const ARMOR_SOURCE = "tarvik/gameplay/behaviour/ActiveArmor";
// The lines the missing player of a screen-mode search is reported with.
constexpr int32_t ACTIVE_ARMOR_NO_PLAYER_LINE = 179;
constexpr int32_t EMP_ARMOR_NO_PLAYER_LINE = 452;
constexpr int32_t LASER_ARMOR_NO_PLAYER_LINE = 572;
constexpr float DEGREES_PER_RADIAN = 180.0f / 3.1415927f;

void ArmorLogNoPlayer(const char* source, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log("player", source, line);
}

bool ArmorTypeMatches(const TargetMask& types, const TypeComp& type)
{
    for (const uint32_t id : types.m_ids)
        if ((type.m_types & (uint64_t(1) << (id & 63u))) != 0)
            return true;
    return false;
}

float ScreenDistance(const Vec2& a, const Vec2& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

const Varn::IdString& AlphaName()
{
    static const Varn::IdString name("cAlpha");
    return name;
}

const Varn::IdString& GlowName()
{
    static const Varn::IdString name("cGlowFactor");
    return name;
}

// Interned while the program starts, before any armour steps.
[[maybe_unused]] const Varn::IdString& g_armorAlphaName = AlphaName();
[[maybe_unused]] const Varn::IdString& g_armorGlowName = GlowName();
} // namespace

// ---- ActiveArmorDef ----

void ActiveArmorDef::CollectBlueprintNames(ScenePrecache& precache) const
{
    for (const Varn::IdString name : {m_beamBlueprint, m_hitBlueprint, m_largeHitBlueprint, m_fireBlueprint})
        precache.m_blueprints.push_back(Varn::UtfString(name.GetString()));
}

bool SerializeArmorCollisionType(Varn::Serializer* serializer, void* field, const char* name)
{
    uint32_t& type = *static_cast<uint32_t*>(field);
    if (serializer->IsWriting())
    {
        Varn::UtfString text((type & 1u) != 0 ? "screenspace" : "sphere");
        return serializer->SerializeValue(name, text);
    }
    Varn::UtfString text((type & 1u) != 0 ? "screenspace" : "sphere");
    if (!serializer->SerializeValue(name, text))
        return false;
    type = text == "screenspace" ? ActiveArmorDef::COLLISION_SCREEN : ActiveArmorDef::COLLISION_SPHERE;
    return true;
}

// ---- ActiveArmor ----

void ActiveArmor::OnStart()
{
    m_fireTimer = 0.0f;
    m_cooldownLeft = 0.0f;
    m_scanTimer = 0.0f;
    m_scanInterval = SCAN_INTERVAL;
}

void ActiveArmor::CollectInRadius(Varn::Vector<uint32_t>& ids, const Vec3& centre, float radius) const
{
    const AmmoManager* ammo = m_world != nullptr ? m_world->GetAmmoManager() : nullptr;
    if (ammo == nullptr)
        return;
    for (const AmmoAbstract* shell : ammo->GetList(AmmoManager::LIST_ARTILLERY))
    {
        const Varn::Node* node = shell != nullptr ? m_world->GetNode(Varn::Entity(shell->GetEntity())) : nullptr;
        if (node != nullptr && (node->GetDerivedPosition() - centre).Length() < radius)
            ids.push_back(shell->GetEntity());
    }
}

void ActiveArmor::CollectOnScreen(Varn::Vector<uint32_t>& ids, Varn::CameraProxy* camera, const Vec3& centre,
                                  float radius) const
{
    const AmmoManager* ammo = m_world != nullptr ? m_world->GetAmmoManager() : nullptr;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world != nullptr ? m_world->GetEntitiesState() : nullptr;
    Vec2 projectedCentre;
    if (ammo == nullptr || !state || camera == nullptr || !camera->WorldToScreen(projectedCentre, centre))
        return;
    ids.reserve(ids.size() + ammo->GetInstances().size());
    for (const auto& entry : ammo->GetInstances())
    {
        const Varn::Entity shot(entry.first);
        const Varn::Node* node = m_world->GetNode(shot);
        Vec2 projected;
        if (node == nullptr || !camera->WorldToScreen(projected, node->GetDerivedPosition()) ||
            !(ScreenDistance(projected, projectedCentre) < radius))
            continue;
        if (state->Get<TeamComp>(shot) != nullptr && state->Get<TypeComp>(shot) != nullptr)
            ids.push_back(shot.id);
    }
}

bool ActiveArmor::IsHostileCandidate(uint32_t candidate, const TeamComp& own, const ActiveArmorDef& definition) const
{
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    const TeamComp* team = state ? state->Get<TeamComp>(Varn::Entity(candidate)) : nullptr;
    const TypeComp* type = state ? state->Get<TypeComp>(Varn::Entity(candidate)) : nullptr;
    if (team == nullptr || type == nullptr)
        return false;
    return team->m_team != own.m_team && candidate != m_entity && ArmorTypeMatches(definition.m_types, *type);
}

Varn::CameraProxy* ActiveArmor::FindPlayerCamera(uint32_t controlled, int32_t noPlayerLine, bool& hasPlayer) const
{
    const Player* player = m_world->FindPlayerByEntity(controlled);
    hasPlayer = player != nullptr;
    if (player == nullptr)
    {
        ArmorLogNoPlayer(ARMOR_SOURCE, noPlayerLine);
        return nullptr;
    }
    const PlayerControllerCompound* controller = player->GetGameController();
    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    if (controller == nullptr || proxies == nullptr)
        return nullptr;
    Varn::CameraProxy* camera = proxies->GetCameraProxy(controller->GetCameraEntity());
    // The camera's node may have moved since its matrices were last made.
    if (camera != nullptr)
        camera->Update();
    return camera;
}

void ActiveArmor::ReportInterception(uint32_t target) const
{
    m_world->Post(Varn::GetTypeId<EntitySystem>(), Varn::IntrusivePtr<Varn::Cms::Message>(new RemoveEntityMsg(target)));
    if (LuaManager* lua = m_world->GetLuaManager())
        lua->Send(Varn::GetTypeId<LuaManager>(),
                  Varn::IntrusivePtr<Varn::Cms::Message>(new ActivateActiveArmorMsg(m_entity, target)));
}

Vec3 ActiveArmor::NextMuzzlePoint(const ActiveArmorDef& definition, const Vec3& own)
{
    if (definition.m_muzzles.empty())
        return own;
    m_muzzleIndex = (m_muzzleIndex + 1) % static_cast<uint32_t>(definition.m_muzzles.size());
    Varn::SkeletonManager* skeletons = m_world->GetSkeletonManager();
    Varn::SkeletonInstance* skeleton = skeletons != nullptr ? skeletons->GetSkeleton(Varn::Entity(m_entity)) : nullptr;
    const Varn::Bone* bone =
        skeleton != nullptr ? skeleton->FindNode(definition.m_muzzles[m_muzzleIndex].m_attachment) : nullptr;
    return bone != nullptr ? bone->GetWorldTransform().position : own;
}

Varn::Entity ActiveArmor::CreateEffect(Varn::IdString blueprint, const Vec3& position, const Quat& orientation,
                                       const Vec3& scale) const
{
    Varn::Math::Transform transform;
    transform.position = position;
    transform.orientation = orientation;
    transform.scale = scale;
    return m_world->CreateRootEntityFromBlueprint(blueprint.GetValue(), transform, 0);
}

void ActiveArmor::Rearm(const ActiveArmorDef& definition)
{
    m_cooldownLeft = definition.m_cooldown;
    m_fireTimer = 0.0f;
}

bool ActiveArmor::Intercept(float dt, Varn::Vector<uint32_t>& scratch, int32_t noPlayerLine, uint32_t& target,
                            Vec3& muzzle, Quat& orientation, float& length)
{
    m_fireTimer += dt;
    m_scanTimer += dt;
    if (!m_active || m_fireTimer < m_cooldownLeft || m_scanTimer < m_scanInterval)
        return false;
    m_scanInterval = SCAN_INTERVAL;
    m_scanTimer = 0.0f;

    const ActiveArmorDef* definition = dynamic_cast<const ActiveArmorDef*>(GetDefinition());
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world != nullptr ? m_world->GetEntitiesState() : nullptr;
    const TeamComp* ownTeam = state ? state->Get<TeamComp>(Varn::Entity(m_entity)) : nullptr;
    const Varn::Node* own = ownTeam != nullptr ? m_world->GetNode(Varn::Entity(m_entity)) : nullptr;
    if (definition == nullptr || own == nullptr)
        return false;
    scratch.clear();
    const Vec3 position = own->GetDerivedPosition();
    const bool screen = definition->m_collisionType == ActiveArmorDef::COLLISION_SCREEN;
    Varn::CameraProxy* camera = nullptr;
    if (screen)
    {
        bool hasPlayer = false;
        camera = FindPlayerCamera(m_entity, noPlayerLine, hasPlayer);
        // Meant for a ship a player flies: without one there is nothing to look through.
        if (!hasPlayer)
            return false;
        CollectOnScreen(scratch, camera, position, definition->m_radius);
    }
    else
        CollectInRadius(scratch, position, definition->m_radius);

    const Vec3 forward = own->GetDerivedOrientation() * Vec3(1.0f, 0.0f, 0.0f);
    Vec2 ownScreen;
    const bool ownProjected = camera != nullptr && camera->WorldToScreen(ownScreen, position);
    float best = definition->m_radius;
    target = Varn::Entity::INVALID_ID;
    for (const uint32_t candidate : scratch)
    {
        if (!IsHostileCandidate(candidate, *ownTeam, *definition))
            continue;
        const Varn::Node* node = m_world->GetNode(Varn::Entity(candidate));
        if (node == nullptr)
            continue;
        const Vec3 at = node->GetDerivedPosition();
        if (!screen)
        {
            const float distance = (at - position).Length();
            if (distance < best)
            {
                target = candidate;
                best = distance;
            }
            continue;
        }
        Vec2 projected;
        if (!ownProjected || !camera->WorldToScreen(projected, at))
            continue;
        const float distance = ScreenDistance(projected, ownScreen);
        const Vec3 heading = node->GetDerivedOrientation() * Vec3(1.0f, 0.0f, 0.0f);
        const float angle =
            std::acos(std::min(std::max(forward.Dot(heading * -1.0f), -1.0f), 1.0f)) * DEGREES_PER_RADIAN;
        if ((angle < definition->m_priorityAngle || distance < definition->m_priorityRadius) && distance < best)
        {
            target = candidate;
            best = distance;
        }
    }
    if (target == Varn::Entity::INVALID_ID)
        return false;

    ReportInterception(target);
    muzzle = NextMuzzlePoint(*definition, position);
    const Varn::Node* targetNode = m_world->GetNode(Varn::Entity(target));
    const Vec3 direction = (targetNode != nullptr ? targetNode->GetDerivedPosition() : position) - muzzle;
    length = direction.Length();
    orientation = Varn::Math::LookRotation(direction);
    return true;
}

void ActiveArmor::Update(float dt)
{
    static Varn::Vector<uint32_t> scratch;
    uint32_t target = Varn::Entity::INVALID_ID;
    Vec3 muzzle;
    Quat orientation;
    float length = 0.0f;
    if (!Intercept(dt, scratch, ACTIVE_ARMOR_NO_PLAYER_LINE, target, muzzle, orientation, length))
        return;
    const ActiveArmorDef& definition = static_cast<const ActiveArmorDef&>(*GetDefinition());
    const Varn::Node* targetNode = m_world->GetNode(Varn::Entity(target));
    const Vec3 hitAt = targetNode != nullptr ? targetNode->GetDerivedPosition() : muzzle;
    // The beam mesh is four units long along X.
    CreateEffect(definition.m_beamBlueprint, muzzle, orientation, Vec3(0.25f * length, 1.0f, 1.0f));
    CreateEffect(definition.m_fireBlueprint, muzzle, orientation, Vec3(1.0f, 1.0f, 1.0f));
    CreateEffect(definition.m_hitBlueprint, hitAt, orientation.Conjugate(), Vec3(1.0f, 1.0f, 1.0f));
    Rearm(definition);
}

// ---- EmpArmor ----

void EmpArmor::Update(float /*dt*/)
{
    static Varn::Vector<uint32_t> scratch;
    static const Varn::IdString empField("emp_field");
    if (!m_active || m_world == nullptr)
        return;
    const ActiveArmorDef* definition = dynamic_cast<const ActiveArmorDef*>(GetDefinition());
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    const TeamComp* ownTeam = state ? state->Get<TeamComp>(Varn::Entity(m_entity)) : nullptr;
    const Varn::Node* own = ownTeam != nullptr ? m_world->GetNode(Varn::Entity(m_entity)) : nullptr;
    if (definition == nullptr || own == nullptr)
        return;
    scratch.clear();
    const Vec3 position = own->GetDerivedPosition();
    if (definition->m_collisionType == ActiveArmorDef::COLLISION_SCREEN)
    {
        // The field belongs to the ship a player flies: the player is the owner's.
        Varn::OwnershipManager* ownership = m_world->GetOwnershipManager();
        const Varn::Entity owner =
            ownership != nullptr ? ownership->GetOwnershipMemMgr().GetOwner(Varn::Entity(m_entity)) : Varn::Entity();
        bool hasPlayer = false;
        Varn::CameraProxy* camera = FindPlayerCamera(owner.id, EMP_ARMOR_NO_PLAYER_LINE, hasPlayer);
        if (!hasPlayer)
            return;
        if (camera != nullptr)
            CollectOnScreen(scratch, camera, position, definition->m_radius);
    }
    else
        CollectInRadius(scratch, position, definition->m_radius);

    DamageService* damage = m_world->GetDamageService();
    HealthManager* health = m_world->GetHealthManager();
    LuaManager* lua = m_world->GetLuaManager();
    for (const uint32_t candidate : scratch)
    {
        if (!IsHostileCandidate(candidate, *ownTeam, *definition))
            continue;
        float amount = EMP_DAMAGE;
        if (const HealthInstance* record = health != nullptr ? health->GetHealth(candidate) : nullptr)
        {
            const float factor = record->GetArmorFactor(empField);
            // A shell immune to the field is left alone: no damage, nothing told.
            if (factor == 0.0f)
                continue;
            if (factor < 1.0f)
            {
                amount = record->m_maxHealth * EMP_DAMAGE;
                if (!(amount > 0.0f))
                    continue;
            }
        }
        if (damage != nullptr)
            damage->AddDamageWithOwner(candidate, amount, empField, Varn::IntrusivePtr<DamageOwner>());
        if (lua != nullptr)
            lua->Send(Varn::GetTypeId<LuaManager>(),
                      Varn::IntrusivePtr<Varn::Cms::Message>(new ActivateActiveArmorMsg(m_entity, candidate)));
    }
}

// ---- GravityHoleArmor ----

GravityHoleArmor::GravityHoleArmor()
{
    RegisterHandler(Varn::GetTypeId<ActiveSpacehipLaserArmorEvent>(),
                    [this](Varn::Cms::Message&) { Switch(true); });
    RegisterHandler(Varn::GetTypeId<DeactiveSpacehipLaserArmorEvent>(),
                    [this](Varn::Cms::Message&) { Switch(false); });
}

void GravityHoleArmor::Switch(bool on)
{
    // Scripts switch it at every state change of the ship: only a change is news.
    if (m_active == on)
        return;
    m_active = on;
    if (Varn::enable_logs)
        Varn::Log((std::string(on ? "Laser armour switched on for " : "Laser armour switched off for ") +
                   std::to_string(m_entity))
                      .c_str(),
                  VARN_SOURCE, __LINE__);
}

void GravityHoleArmor::Update(float dt)
{
    static Varn::Vector<uint32_t> scratch;
    uint32_t target = Varn::Entity::INVALID_ID;
    Vec3 muzzle;
    Quat orientation;
    float length = 0.0f;
    if (!Intercept(dt, scratch, LASER_ARMOR_NO_PLAYER_LINE, target, muzzle, orientation, length))
        return;
    const GravityHoleArmorDef* definition = dynamic_cast<const GravityHoleArmorDef*>(GetDefinition());
    const float lifetime = definition != nullptr ? definition->m_lightningTime : 0.2f;
    const float glow = definition != nullptr ? definition->m_lightningGlow : 10.0f;
    const ActiveArmorDef& base = static_cast<const ActiveArmorDef&>(*GetDefinition());
    const Varn::Node* targetNode = m_world->GetNode(Varn::Entity(target));
    const Vec3 hitAt = targetNode != nullptr ? targetNode->GetDerivedPosition() : muzzle;
    if (Varn::enable_logs)
        Varn::Log(("Laser armour strikes shot " + std::to_string(target) + " for " + std::to_string(m_entity))
                      .c_str(),
                  VARN_SOURCE, __LINE__);

    const Varn::Entity beam = CreateEffect(base.m_beamBlueprint, muzzle, orientation, Vec3(0.25f * length, 3.0f, 1.0f));
    m_world->AddNoSaveEntity(beam);
    LightningArmorFx::AddBeamAffector(*m_world, beam, lifetime, glow);

    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    const TypeComp* type = state ? state->Get<TypeComp>(Varn::Entity(target)) : nullptr;
    const bool large = type != nullptr && LightningArmorFx::IsLargeProjectile(*type) &&
                       !Varn::IdString::IsEmpty(base.m_largeHitBlueprint.GetValue());
    const Varn::Entity hit = CreateEffect(large ? base.m_largeHitBlueprint : base.m_hitBlueprint, hitAt,
                                          orientation.Conjugate(), Vec3(1.0f, 1.0f, 1.0f));
    m_world->AddNoSaveEntity(hit);

    const Varn::Entity flash = CreateEffect(base.m_fireBlueprint, muzzle, orientation, Vec3(1.0f, 1.0f, 1.0f));
    m_world->AddNoSaveEntity(flash);
    LightningArmorFx::AddFlashAffector(*m_world, flash);
    Rearm(base);
}

// ---- The lightning looks ----

namespace LightningArmorFx
{
void BeamLook(float x, float glow, float& glowFactor, float& alpha)
{
    glowFactor = 1.0f;
    alpha = 1.0f;
    if (x > 0.3333f && x < 0.6666f)
    {
        const float t = std::min(std::max((x - 0.3333f) * 3.0f, 0.0f), 1.0f);
        glowFactor = t * t * glow + 1.0f;
    }
    if (x > 0.6666f)
    {
        const float t = std::min((x - 0.6666f) * 3.0f, 1.0f);
        alpha = 1.0f - std::max(t, 0.0f);
    }
}

void WriteLook(Varn::World& world, Varn::Entity entity, float alpha, float glowFactor, bool withGlow)
{
    Varn::GraphicsProxyManager* proxies = world.GetGraphicsProxyManager();
    if (proxies == nullptr)
        return;
    for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(entity); proxy != nullptr;
         proxy = proxy->GetNext())
    {
        proxy->SetShaderConstants(AlphaName(), &alpha, sizeof(float));
        if (withGlow)
            proxy->SetShaderConstants(GlowName(), &glowFactor, sizeof(float));
    }
}

void AddBeamAffector(World& world, Varn::Entity beam, float lifetime, float glow)
{
    Varn::AffectorManager* affectors = world.GetAffectorManager();
    if (affectors == nullptr)
        return;
    // The curve destroys the beam once its life is over; the world it needs
    // is the one the affector runs in.
    struct Curve
    {
        std::pair<float, bool> operator()(float dt)
        {
            *elapsed += dt;
            const float x = lifetime > 0.0f ? std::min(std::max(*elapsed / lifetime, 0.0f), 1.0f) : 1.0f;
            return {x, *elapsed > lifetime};
        }
        Varn::SharedPtr<float> elapsed;
        float lifetime;
    };
    struct Setter
    {
        void operator()(Varn::Entity entity, float x, Varn::World& at) const
        {
            float glowFactor = 1.0f;
            float alpha = 1.0f;
            BeamLook(x, glow, glowFactor, alpha);
            WriteLook(at, entity, alpha, glowFactor, true);
            if (*elapsed > lifetime)
                at.DestroyEntity(entity);
        }
        Varn::SharedPtr<float> elapsed;
        float lifetime;
        float glow;
    };
    const Varn::SharedPtr<float> elapsed = Varn::MakeShared<float>(0.0f);
    affectors->CreateAffector<float>(beam, Setter{elapsed, lifetime, glow}, Curve{elapsed, lifetime}, true);
}

void AddFlashAffector(World& world, Varn::Entity flash)
{
    Varn::AffectorManager* affectors = world.GetAffectorManager();
    if (affectors == nullptr)
        return;
    struct Curve
    {
        std::pair<float, bool> operator()(float dt)
        {
            elapsed += dt;
            return {1.0f - std::min(std::max(elapsed / FLASH_TIME, 0.0f), 1.0f), elapsed > FLASH_TIME};
        }
        float elapsed = 0.0f;
    };
    affectors->CreateAffector<float>(
        flash, [](Varn::Entity entity, float alpha, Varn::World& at) { WriteLook(at, entity, alpha, 1.0f, false); },
        Curve{}, true);
}

bool IsLargeProjectile(const TypeComp& type)
{
    static const Varn::UtfString large("projectile_large");
    const uint32_t id = TypeIds::IsRegistered(large) ? TypeIds::GetId(large) : 0u;
    return (type.m_types & (uint64_t(1) << (id & 63u))) != 0;
}
} // namespace LightningArmorFx
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::ActiveArmorMuzzle>()
{
    TypeDesc* type = Get().GetOrRegister<Tarvik::ActiveArmorMuzzle>();
    type->AddField("attachment", &Tarvik::ActiveArmorMuzzle::m_attachment);
}

template <>
void TypeRegistry::RegisterFields<Tarvik::ActiveArmorDef>()
{
    TypeRegistry::RegisterFields<Tarvik::ActiveArmorMuzzle>();
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::ActiveArmorDef, Tarvik::BehaviourDef>();
    type->AddField("radius", &Tarvik::ActiveArmorDef::m_radius);
    type->AddField("priority_radius", &Tarvik::ActiveArmorDef::m_priorityRadius);
    type->AddField("priority_angle", &Tarvik::ActiveArmorDef::m_priorityAngle);
    type->AddField("cooldown_time", &Tarvik::ActiveArmorDef::m_cooldown);
    type->AddField("collision_type", &Tarvik::ActiveArmorDef::m_collisionType).m_function =
        &Tarvik::SerializeArmorCollisionType;
    type->AddField("beam_blueprint", &Tarvik::ActiveArmorDef::m_beamBlueprint);
    type->AddField("hit_blueprint", &Tarvik::ActiveArmorDef::m_hitBlueprint);
    type->AddField("large_hit_blueprint", &Tarvik::ActiveArmorDef::m_largeHitBlueprint);
    type->AddField("fire_blueprint", &Tarvik::ActiveArmorDef::m_fireBlueprint);
    type->AddField("type", &Tarvik::ActiveArmorDef::m_types).m_function = &Tarvik::SerializeTargetMask;
    type->AddField("Muzzles", &Tarvik::ActiveArmorDef::m_muzzles);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::ActiveArmor>()
{
    Get().GetOrRegisterDerived<Tarvik::ActiveArmor, Tarvik::TarvikBehaviour>();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::EmpArmorDef>()
{
    Get().GetOrRegisterDerived<Tarvik::EmpArmorDef, Tarvik::ActiveArmorDef>()->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::EmpArmor>()
{
    Get().GetOrRegisterDerived<Tarvik::EmpArmor, Tarvik::ActiveArmor>();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::GravityHoleArmorDef>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::GravityHoleArmorDef, Tarvik::ActiveArmorDef>();
    type->AddField("lightning_time", &Tarvik::GravityHoleArmorDef::m_lightningTime);
    type->AddField("lightning_glow", &Tarvik::GravityHoleArmorDef::m_lightningGlow);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::GravityHoleArmor>()
{
    Get().GetOrRegisterDerived<Tarvik::GravityHoleArmor, Tarvik::ActiveArmor>();
}

void RegisterActiveArmorTypes()
{
    TypeRegistry::RegisterFields<Tarvik::ActiveArmorDef>();
    TypeRegistry::RegisterFields<Tarvik::ActiveArmor>();
    TypeRegistry::RegisterFields<Tarvik::EmpArmorDef>();
    TypeRegistry::RegisterFields<Tarvik::EmpArmor>();
    TypeRegistry::RegisterFields<Tarvik::GravityHoleArmorDef>();
    TypeRegistry::RegisterFields<Tarvik::GravityHoleArmor>();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterActiveArmorTypes)
