// Burst, artillery and instant weapons: the fire-rate ticks that schedule
// bursts of rows, the rows fired from rotating muzzle groups, the recoil of
// the muzzles' bones, the glow curves, the spawning of the shots, and the
// instant weapon's hits with their tracers.
#include "tarvik/gameplay/weapon/BurstWeaponInstance.h"

#include "tarvik/core/GamePackets.h"
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/TurretMemMgr.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/weapon/AmmoInstance.h"
#include "tarvik/gameplay/weapon/AmmoManager.h"
#include "tarvik/gameplay/weapon/Ballistics.h"
#include "tarvik/gameplay/weapon/WeaponAffectors.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "varn/base/Errors.h"
#include "varn/entity/AffectorManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/math/Frustum.h"
#include "varn/math/Orientation.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Tarvik
{
namespace
{
// A recoil may restart once this close to the end of its cycle.
constexpr float RECOIL_RESTART_MARGIN = 0.001f;
// The kick takes this share of the recoil cycle; the return the rest.
constexpr float RECOIL_KICK_SHARE = 0.25f;

const WeaponAffector* EmissiveOf(const Varn::IntrusivePtr<Weapon>& weapon)
{
    return weapon ? weapon->m_emissiveAffector.get() : nullptr;
}

// How far the glow curve has run: 0 at a shot, 1 once its time is over. A
// glow without time is over at once.
float GlowProgress(float timer, float time)
{
    if (!(time > 0.0f))
        return 1.0f;
    return std::min(std::max(timer / time, 0.0f), 1.0f);
}

float Clamp(float value, float low, float high)
{
    // Not std::clamp: a negative factor may put the bounds the wrong way round.
    return std::max(low, std::min(value, high));
}

void LogWeapon(const WeaponInstance& instance, const std::string& text, int line)
{
    const Varn::IntrusivePtr<Weapon> weapon = instance.GetWeapon();
    const std::string name = weapon ? weapon->m_name.c_str() : "";
    Varn::Log(("Error: weapon \"" + name + "\": " + text).c_str(), VARN_SOURCE, line);
}
} // namespace

// ---- BurstWeaponInstance ----

BurstWeaponInstance::BurstWeaponInstance(WeaponManager* manager, uint32_t owner, Weapon* weapon,
                                         Varn::IdString clutterTag)
    : WeaponInstance(manager, owner, weapon)
{
    m_clutterTag = clutterTag;
    const float now = GetLogicTime();
    m_epochStart = now;
    m_epochEnd = now;
    m_fireRateStart = now;
    m_fireRateEnd = now;
    // Without a shot yet the glow has run out.
    if (const WeaponAffector* glow = EmissiveOf(m_weapon))
        m_emissiveTimer = glow->m_emissiveTime;
    const WeaponDef* definition = GetWeaponDef();
    m_stopAimDuringBurst = definition != nullptr && definition->m_firePattern.m_burstStopAim;
}

BurstWeaponInstance::~BurstWeaponInstance()
{
    m_pendingRows.clear();
    m_recoils.clear();
}

bool BurstWeaponInstance::IsBusy()
{
    return m_burstInProgress;
}

bool BurstWeaponInstance::IsFireAllowed()
{
    return m_canFire;
}

bool BurstWeaponInstance::CanFire(const Varn::Math::Aabb<float>& bounds, Varn::IdString clutterTag)
{
    if (!m_weapon || (!m_weapon->m_clutterLimitActive && !m_weapon->m_disableWhenNotVisible))
        return true;
    bool seen = false;
    Varn::GraphicsProxyManager* proxies = m_world != nullptr ? m_world->GetGraphicsProxyManager() : nullptr;
    if (proxies != nullptr)
    {
        for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
        {
            PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr;
            if (controller == nullptr)
                continue;
            const Varn::Entity camera = controller->GetCameraEntity();
            Varn::CameraProxy* proxy = camera.IsValid() ? proxies->GetCameraProxy(camera) : nullptr;
            if (proxy == nullptr || !proxy->GetFrustum().Intersects(bounds))
                continue;
            seen = true;
            // Only a player who sees the weapon has a budget it can spend.
            if (m_manager != nullptr && !m_manager->CanFire(controller, clutterTag))
                return false;
        }
    }
    return seen || !m_weapon->m_disableWhenNotVisible;
}

void BurstWeaponInstance::RestartFireRate()
{
    const float now = GetLogicTime();
    if (now < m_fireRateEnd)
        return;
    const WeaponDef* definition = GetWeaponDef();
    m_fireRateStart = now;
    m_fireRateEnd = now + (definition != nullptr ? definition->m_fireRate : 0.0f);
}

void BurstWeaponInstance::UpdateEmissive(float dt)
{
    const WeaponAffector* glow = EmissiveOf(m_weapon);
    if (glow == nullptr)
        return;
    m_emissiveTimer += dt;
    const float f = glow->m_emissiveFactor;
    const float c = GlowProgress(m_emissiveTimer, glow->m_emissiveTime);
    m_emissiveValue = Clamp((1.0f - c) * f, -1.0f, std::fabs(f));
}

float BurstWeaponInstance::GetEmissiveValue()
{
    return EmissiveOf(m_weapon) != nullptr ? m_emissiveValue : 0.0f;
}

void BurstWeaponInstance::UpdateFire(float dt)
{
    const WeaponDef* definition = GetWeaponDef();
    if (m_mode == MODE_FIRE && definition != nullptr)
    {
        const float now = GetLogicTime();
        if (now >= m_fireRateEnd && !m_burstInProgress)
        {
            Varn::Math::Aabb<float> box;
            if (m_world != nullptr)
            {
                const Varn::BoundsHandle bounds = m_world->GetBounds(Varn::Entity(m_owner));
                if (!bounds.IsNull())
                    bounds.GetWorldAabb(box);
            }
            if (CanFire(box, m_clutterTag))
            {
                m_canFire = true;
                const FirePattern& pattern = definition->m_firePattern;
                const float base = now - m_epochStart;
                for (int32_t row = 0; row < pattern.m_burstRows; ++row)
                    m_pendingRows.push_back(base + static_cast<float>(row) * pattern.m_burstRate);
                // A burst without rows has nothing to wait for: being busy
                // then would hold the weapon and its mode changes for good.
                if (m_stopAimDuringBurst && !m_pendingRows.empty())
                    m_burstInProgress = true;
            }
            else
            {
                m_canFire = false;
            }
            m_fireRateStart = now;
            m_fireRateEnd = now + definition->m_fireRate;
        }
        // One row a step at most, in the order scheduled.
        if (!m_pendingRows.empty() && m_pendingRows.front() < now - m_epochStart)
        {
            m_pendingRows.erase(m_pendingRows.begin());
            FireRow();
            if (m_pendingRows.empty())
                m_burstInProgress = false;
        }
    }
    UpdateRecoils(dt);
    UpdateEmissive(dt);
}

void BurstWeaponInstance::StartNormalFire()
{
    m_burstInProgress = false;
}

void BurstWeaponInstance::StopNormalFire()
{
    m_burstInProgress = false;
    m_pendingRows.clear();
}

void BurstWeaponInstance::OnStopFiring()
{
    StopNormalFire();
}

void BurstWeaponInstance::ResetFireTimer()
{
    const float now = GetLogicTime();
    m_fireRateStart = now;
    m_fireRateEnd = now;
}

void BurstWeaponInstance::FireRow()
{
    const WeaponDef* definition = GetWeaponDef();
    if (!m_weapon || definition == nullptr)
        return;
    const Varn::Vector<Muzzle>& muzzles = m_weapon->m_muzzles;
    const uint32_t perFire = m_weapon->m_muzzlesPerFire;
    size_t first = 0;
    size_t count = muzzles.size();
    if (perFire != 0)
    {
        const size_t groups = muzzles.size() / perFire;
        if (groups == 0)
        {
            // The weapon manager refuses such records; one changed since
            // fires nothing rather than muzzles past the list.
            LogWeapon(*this,
                      "muzzles_per_fire " + std::to_string(perFire) + " exceeds its " +
                          std::to_string(muzzles.size()) + " muzzles",
                      __LINE__);
            return;
        }
        const size_t group = m_muzzleGroup % groups;
        first = group * perFire;
        count = perFire;
        m_muzzleGroup = static_cast<uint32_t>((group + 1) % groups);
    }

    Varn::SkeletonInstance* skeleton =
        m_world != nullptr ? m_world->GetSkeleton(Varn::Entity(m_owner)) : nullptr;
    const WeaponAffector* glow = EmissiveOf(m_weapon);
    EffectManager* effects = m_world != nullptr ? m_world->GetEffectManager() : nullptr;
    for (size_t i = first; i < first + count && i < muzzles.size(); ++i)
    {
        // The record is shared with scripts: copy the muzzle before spawning.
        const Muzzle muzzle = muzzles[i];
        Vec3 position = Vec3::ZERO;
        Quat orientation;
        if (!GetMuzzleTransform(skeleton, muzzle.m_attachment, position, orientation))
            continue;
        Varn::Entity shot;
        SpawnAmmo(shot, definition->m_ammoBlueprint, muzzle.m_attachment, position, orientation);
        StartRecoil(static_cast<uint32_t>(i));
        if (glow != nullptr)
        {
            m_emissiveValue = glow->m_emissiveFactor;
            m_emissiveTimer = 0.0f;
        }
        if (definition->m_fireEffect.GetValue() != 0 && effects != nullptr)
        {
            Varn::Entity effect;
            effects->CreateEffect(effect, Varn::Entity(m_owner), definition->m_fireEffect,
                                  muzzle.m_attachment, Varn::IdString(), Varn::Math::Transform(), 0);
        }
    }
}

bool BurstWeaponInstance::GetMuzzleTransform(Varn::SkeletonInstance* skeleton, Varn::IdString attachment,
                                             Vec3& position, Quat& orientation)
{
    Varn::Bone* node = skeleton != nullptr ? skeleton->FindNode(attachment) : nullptr;
    if (node == nullptr)
        return false;
    const Varn::Math::Transform& world = node->GetWorldTransform();
    position = world.position;
    orientation = world.orientation;
    return true;
}

AmmoAbstract* BurstWeaponInstance::CreateAmmo(Varn::Entity& entity, Varn::IdString ammoBlueprint,
                                              const Vec3& position, const Quat& orientation)
{
    entity = Varn::Entity();
    if (m_world == nullptr)
        return nullptr;
    Varn::Math::Transform transform;
    transform.position = position;
    transform.orientation = orientation;
    const Varn::Entity made = m_world->CreateRootEntityFromBlueprint(ammoBlueprint.GetValue(), transform, 0);
    if (!made.IsValid())
        return nullptr;
    AmmoManager* ammunition = m_world->GetAmmoManager();
    AmmoAbstract* shot = ammunition != nullptr ? ammunition->GetAmmo(made.id) : nullptr;
    if (shot == nullptr)
    {
        LogWeapon(*this,
                  std::string("ammo blueprint \"") + ammoBlueprint.GetString() +
                      "\" makes no ammunition: the shot is dropped",
                  __LINE__);
        m_world->DestroyEntity(made);
        return nullptr;
    }
    entity = made;
    return shot;
}

void BurstWeaponInstance::SpawnAmmo(Varn::Entity& out, Varn::IdString ammoBlueprint,
                                    Varn::IdString /*attachment*/, const Vec3& position,
                                    const Quat& orientation)
{
    out = Varn::Entity();
    Varn::Entity entity;
    AmmoAbstract* shot = CreateAmmo(entity, ammoBlueprint, position, orientation);
    if (shot == nullptr)
        return;
    m_world->AddNoSaveEntity(entity);
    const AmmoDef* ammoDef = shot->GetDefinition();
    AmmoInstance* point = dynamic_cast<AmmoInstance*>(shot);
    ArtilleryWeaponInstance* artillery = dynamic_cast<ArtilleryWeaponInstance*>(this);
    if (ammoDef != nullptr && ammoDef->m_ammoKind == AMMO_ARTILLERY && point != nullptr &&
        artillery != nullptr)
    {
        artillery->TakeTurretLaunch();
        point->LaunchArtillery(m_owner, *artillery, m_damageOwner);
    }
    else
    {
        shot->Launch(m_owner, m_target, m_damageOwner);
    }
    shot->IgnoreFiringEntityInPhysics(m_owner);
    if (Varn::Node* node = m_world->GetNode(entity))
        node->Update();
    out = entity;
}

void BurstWeaponInstance::StartRecoil(uint32_t muzzle)
{
    if (!m_weapon || muzzle >= m_weapon->m_muzzles.size())
        return;
    const Muzzle& kicked = m_weapon->m_muzzles[muzzle];
    if (kicked.m_recoilBone.GetValue() == 0 || !(kicked.m_recoilTime > 0.0f) || kicked.m_recoilOffset == 0.0f)
        return;
    for (auto& running : m_recoils)
    {
        if (running.first == muzzle)
        {
            if (running.second >= kicked.m_recoilTime - RECOIL_RESTART_MARGIN)
                running.second = 0.0f;
            return;
        }
        // A bone another muzzle is kicking is not kicked twice.
        if (running.first < m_weapon->m_muzzles.size() &&
            m_weapon->m_muzzles[running.first].m_recoilBone == kicked.m_recoilBone)
            return;
    }
    m_recoils.emplace(muzzle, 0.0f);
}

void BurstWeaponInstance::UpdateRecoils(float dt)
{
    Varn::SkeletonInstance* skeleton =
        m_world != nullptr ? m_world->GetSkeleton(Varn::Entity(m_owner)) : nullptr;
    if (skeleton == nullptr || m_recoils.empty())
        return;
    const WeaponDef* definition = GetWeaponDef();
    const float fireRate = definition != nullptr ? definition->m_fireRate : 0.0f;
    for (auto entry = m_recoils.begin(); entry != m_recoils.end();)
    {
        entry->second += dt;
        const float elapsed = entry->second;
        Varn::Bone* bone = nullptr;
        const Muzzle* muzzle = m_weapon && entry->first < m_weapon->m_muzzles.size()
                                   ? &m_weapon->m_muzzles[entry->first]
                                   : nullptr;
        if (muzzle != nullptr)
            bone = skeleton->FindNode(muzzle->m_recoilBone);
        if (bone == nullptr)
        {
            entry = m_recoils.erase(entry);
            continue;
        }
        const float d = std::min(muzzle->m_recoilTime, fireRate);
        const float o = muzzle->m_recoilOffset;
        const Vec3 b = bone->GetInitialPosition();
        if (elapsed >= d)
        {
            bone->SetPosition(b);
            entry = m_recoils.erase(entry);
            continue;
        }
        const float q = d * RECOIL_KICK_SHARE;
        float x = b.x;
        if (elapsed <= q)
        {
            const float rest = 1.0f - elapsed / q;
            x = b.x - (1.0f - rest * rest) * o;
        }
        else
        {
            const float m = 1.0f - (elapsed - q) / (d - q);
            x = b.x - m * m * o;
        }
        bone->SetPosition(Vec3(x, b.y, b.z));
        ++entry;
    }
}

// ---- ArtilleryWeaponInstance ----

ArtilleryWeaponInstance::ArtilleryWeaponInstance(WeaponManager* manager, uint32_t owner, Weapon* weapon,
                                                 Varn::IdString clutterTag)
    : BurstWeaponInstance(manager, owner, weapon, clutterTag)
{
}

void ArtilleryWeaponInstance::UpdateEmissive(float dt)
{
    const WeaponAffector* glow = EmissiveOf(m_weapon);
    if (glow == nullptr)
        return;
    m_emissiveTimer += dt;
    const float f = glow->m_emissiveFactor;
    const float c = GlowProgress(m_emissiveTimer, glow->m_emissiveTime);
    // From f through 0 at half time down to -f/2 at three quarters, then
    // back to 0 at the end.
    const float d = Clamp((c - 0.75f) * 4.0f, 0.0f, 1.0f);
    const float v = f * (2.0f * (1.0f - c) - 1.0f) + d * f;
    m_emissiveValue = Clamp(v, -1.0f, f);
}

void ArtilleryWeaponInstance::TakeTurretLaunch()
{
    const WeaponController* controller = GetController();
    if (controller == nullptr || controller->m_kind != WeaponController::KIND_TURRET || m_world == nullptr)
        return;
    TurretManager* turrets = m_world->GetTurretManager();
    const TurretState* state =
        turrets != nullptr ? turrets->GetTurretMemMgr().FindTurret(
                                 m_owner, static_cast<const TurretWeaponController*>(controller)->m_turret)
                           : nullptr;
    if (state != nullptr)
        SetLaunch(state->m_targetPosition, state->m_launchAngle, state->m_launchSpeed, state->m_gravity);
}

bool ArtilleryWeaponInstance::SolveLaunchSpeed(const Vec3& start, const Vec3& target, float angle,
                                               float gravity, float& speed)
{
    const float solved = Ballistics::SpeedForElevation(start, target, angle, gravity);
    if (!(solved > 0.0f) || !std::isfinite(solved))
        return false;
    speed = solved;
    return true;
}

void ArtilleryWeaponInstance::DrawDebugArc(float speed, float angle, float gravity, const Vec3& start,
                                           const Vec3& target)
{
    if (!Ballistics::IsDebugDrawingOn())
        return;
    Ballistics::Solution solution;
    solution.angle = angle;
    solution.speed = speed;
    const Vec3 horizontal = Ballistics::HorizontalDirection(target - start);
    solution.direction =
        Vec3(horizontal.x * std::cos(angle), horizontal.y * std::cos(angle), std::sin(angle));
    Ballistics::AppendDebugArc(GetDebugPrimitivesPck()->m_debugPrimitives, start, target, solution, gravity);
}

// ---- InstantWeaponInstance ----

namespace
{
// Stretches the tracer from the owner's muzzle node to the hit.
struct TracerPlacement
{
    Varn::IdString attachment;
    uint32_t owner;

    void operator()(Varn::Entity tracer, Varn::Entity hit, Varn::World& world) const
    {
        Varn::SkeletonInstance* skeleton = world.GetSkeleton(Varn::Entity(owner));
        Varn::Bone* muzzle = skeleton != nullptr ? skeleton->FindNode(attachment) : nullptr;
        Varn::Node* tracerNode = world.GetNode(tracer);
        Varn::Node* hitNode = world.GetNode(hit);
        if (muzzle == nullptr || tracerNode == nullptr || hitNode == nullptr)
            return;
        const Varn::Math::Vector3<float> start = muzzle->GetWorldTransform().position;
        const Varn::Math::Vector3<float> along = hitNode->GetDerivedPosition() - start;
        const float length = along.Length();
        if (length > 0.0f)
            tracerNode->SetOrientation(TracerOrientation(along * (1.0f / length)));
        tracerNode->SetPosition(start);
        tracerNode->SetScale(Varn::Math::Vector3<float>(length, 1.0f, 1.0f));
        tracerNode->Update();
        static const Varn::IdString uvScale("cUVScale");
        const float values[4] = {length, 0.0f, 0.0f, 0.0f};
        if (Varn::GraphicsProxyManager* proxies = world.GetGraphicsProxyManager())
        {
            for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(tracer); proxy != nullptr;
                 proxy = proxy->GetNext())
                proxy->SetShaderConstants(uvScale, values, sizeof(values));
        }
    }

    // X along the tracer, Y level with the ground; a tracer straight up or
    // down has no level side and takes world Y.
    static Varn::Math::Quaternion<float> TracerOrientation(const Varn::Math::Vector3<float>& x)
    {
        using V = Varn::Math::Vector3<float>;
        // (0, 0, 1) x X.
        V y(-x.y, x.x, 0.0f);
        if (y.Length() <= 1e-6f)
            y = V(0.0f, 1.0f, 0.0f);
        y = Varn::Math::Normalised(y);
        const V z =
            Varn::Math::Normalised(V(x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x));
        return Varn::Math::QuaternionFromAxes(x, y, z);
    }
};

// Keeps the tracer while both its hit and the weapon's owner live.
struct TracerLifetime
{
    World* world;
    uint32_t owner;
    uint32_t hit;
    uint32_t tracer;
    uint32_t turretSlot;

    std::pair<Varn::Entity, bool> operator()(float /*dt*/) const
    {
        const bool hitAlive = world->IsEntityAlive(Varn::Entity(hit));
        const bool ownerAlive = world->IsEntityAlive(Varn::Entity(owner));
        if (hitAlive && ownerAlive)
            return {Varn::Entity(hit), false};
        if (hitAlive)
            world->DestroyEntity(Varn::Entity(hit));
        else if (ownerAlive)
        {
            if (TurretState* turret = world->FindTurret(owner, turretSlot))
                turret->InitHandle(-1);
        }
        world->DestroyEntity(Varn::Entity(tracer));
        return {Varn::Entity(hit), true};
    }
};
} // namespace

InstantWeaponInstance::InstantWeaponInstance(WeaponManager* manager, uint32_t owner, Weapon* weapon,
                                             Varn::IdString clutterTag)
    : BurstWeaponInstance(manager, owner, weapon, clutterTag)
{
}

void InstantWeaponInstance::SpawnAmmo(Varn::Entity& out, Varn::IdString ammoBlueprint,
                                      Varn::IdString attachment, const Vec3& position,
                                      const Quat& orientation)
{
    out = Varn::Entity();
    Varn::Entity entity;
    AmmoAbstract* shot = CreateAmmo(entity, ammoBlueprint, position, orientation);
    if (shot == nullptr)
        return;
    shot->Launch(m_owner, m_target, m_damageOwner);
    m_world->AddNoSaveEntity(entity);
    out = entity;

    const int32_t kind = shot->GetDefinition() != nullptr ? shot->GetDefinition()->m_ammoKind : AMMO_NONE;
    if (kind == AMMO_INSTANT)
    {
        // The hit itself is not seen.
        if (Varn::Node* node = m_world->GetNode(entity))
        {
            node->SetScale(Vec3::ZERO);
            node->Update();
        }
        return;
    }
    if (kind != AMMO_FLAK && kind != AMMO_BOMB)
        return;
    // Flak and bombs go off at the target: one without a place to go off
    // stays where it was fired.
    Varn::Node* targetNode = m_world->GetNode(Varn::Entity(m_target));
    if (targetNode == nullptr)
        return;
    shot->SetPosition(targetNode->GetDerivedPosition());
    if (kind != AMMO_BOMB)
        return;
    const auto* definition = dynamic_cast<const InstantWeaponDef*>(GetWeaponDef());
    if (definition != nullptr && definition->m_tracerEffect.GetValue() != 0)
        CreateTracer(definition->m_tracerEffect, attachment, entity.id);
}

void InstantWeaponInstance::CreateTracer(Varn::IdString tracerEffect, Varn::IdString attachment,
                                         uint32_t ammo)
{
    Varn::AffectorManager* affectors = m_world->GetAffectorManager();
    if (affectors == nullptr)
        return;
    uint32_t slot = 0;
    const WeaponController* controller = GetController();
    if (controller != nullptr && controller->m_kind == WeaponController::KIND_TURRET)
    {
        // The slot is the turret's place among the owner's turrets.
        const Varn::IdString name = static_cast<const TurretWeaponController*>(controller)->m_turret;
        bool found = false;
        if (TurretManager* turrets = m_world->GetTurretManager())
        {
            Varn::Vector<TurretState*> states;
            turrets->GetTurretMemMgr().GetTurretStates(m_owner, states);
            for (uint32_t i = 0; i < states.size(); ++i)
            {
                if (states[i]->m_name == name)
                {
                    slot = i;
                    found = true;
                    states[i]->InitHandle(static_cast<int32_t>(ammo));
                    break;
                }
            }
        }
        if (!found)
            LogWeapon(*this, std::string("no turret \"") + name.GetString() + "\" follows the tracer's shot",
                      __LINE__);
    }
    const Varn::Entity tracer =
        m_world->CreateRootEntityFromBlueprint(tracerEffect.GetValue(), Varn::Math::Transform(), 0);
    if (!tracer.IsValid())
        return;
    const TracerPlacement placement{attachment, m_owner};
    placement(tracer, Varn::Entity(ammo), *m_world);
    CreateWeaponAffector<Varn::Entity>(*affectors, tracer, placement,
                                       TracerLifetime{m_world, m_owner, ammo, tracer.id, slot}, true);
}
} // namespace Tarvik
