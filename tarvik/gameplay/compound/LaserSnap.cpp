// The laser's snap: while the player fires the laser with auto-aim on, the
// ship's heading locks onto an enemy near the aim direction on screen.
#include "tarvik/gameplay/compound/SpaceshipCompound.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "varn/entity/Camera.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/AmmoDef.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/entity/game/WeaponDef.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/physics/Physics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarvik
{
namespace
{
using SnapVec2 = Varn::Math::Vector2<float>;
using SnapVec3 = Varn::Math::Vector3<float>;

constexpr float SNAP_EPSILON = 1.1920929e-07f;
constexpr float SNAP_PI = 3.14159265358979f;
// The aim point lies this far from the ship along the aim stick.
constexpr float SNAP_AIM_REACH = 10.0f;
constexpr uint32_t SNAP_NONE = 0xFFFFFFFFu;

SnapVec2 SnapNormalised(const SnapVec2& v)
{
    const float length = v.Length();
    return length > SNAP_EPSILON ? v * (1.0f / length) : v;
}

bool SnapSamePoint(const SnapVec2& a, const SnapVec2& b)
{
    return std::fabs(a.x - b.x) <= SNAP_EPSILON && std::fabs(a.y - b.y) <= SNAP_EPSILON;
}

// The unit types the laser's beam passes through: its ammunition
// blueprint's beam definition.
uint64_t SnapNonBlockingTypes(const World& world, const WeaponDef& laser)
{
    const Varn::EntityBlueprints* blueprints = world.GetEntityBlueprints();
    const Varn::EntityBlueprint* ammo =
        blueprints != nullptr ? blueprints->FindByHash(laser.m_ammoBlueprint.GetValue()) : nullptr;
    const AmmoComp* comp = ammo != nullptr ? ammo->FindComponent<AmmoComp>() : nullptr;
    const AmmoDef* definition = comp != nullptr ? comp->m_definition.get() : nullptr;
    if (definition == nullptr || definition->m_ammoKind != AMMO_BEAM)
        return 0;
    return static_cast<const BeamAmmoDef*>(definition)->m_nonBlockingType;
}

// The candidates of one step, kept between steps so that the step allocates
// only while the list grows.
Varn::Vector<Varn::Entity>& SnapVisible()
{
    thread_local Varn::Vector<Varn::Entity> visible;
    return visible;
}
Varn::Vector<SpaceshipCompound::LaserSnapCandidate>& SnapCandidates()
{
    thread_local Varn::Vector<SpaceshipCompound::LaserSnapCandidate> candidates;
    return candidates;
}
} // namespace

bool SpaceshipCompound::ClosestPointOnSegment(const Varn::Math::Vector2<float>& a,
                                              const Varn::Math::Vector2<float>& b,
                                              const Varn::Math::Vector2<float>& p, Varn::Math::Vector2<float>& out)
{
    if (SnapSamePoint(p, a) || SnapSamePoint(p, b))
    {
        out = p;
        return true;
    }
    const SnapVec2 ab = b - a;
    const float lengthSquared = ab.Dot(ab);
    // A segment without length has no projection.
    if (!(lengthSquared > 0.0f))
    {
        out = a;
        return false;
    }
    const float k = (p - a).Dot(ab) / lengthSquared;
    out = a + ab * k;
    return k >= 0.0f && k <= 1.0f;
}

uint32_t SpaceshipCompound::ChooseLaserTarget(const PlayerLaserWeaponDef& laser, uint64_t nonBlockingTypes,
                                              uint64_t bossTypes, uint32_t current,
                                              const Varn::Math::Vector2<float>& ship,
                                              const Varn::Math::Vector2<float>& aim,
                                              const Varn::Vector<LaserSnapCandidate>& candidates,
                                              Varn::Math::Vector2<float>& chosenScreen)
{
    const float snapAngle = laser.m_snapAngle * SNAP_PI / 180.0f;
    const float desnapAngle = laser.m_desnapAngle * SNAP_PI / 180.0f;
    const float far = std::numeric_limits<float>::max();
    float best = far;
    uint32_t widthWinner = SNAP_NONE;
    uint32_t angleWinner = SNAP_NONE;
    SnapVec2 widthScreen;
    SnapVec2 angleScreen;
    for (const LaserSnapCandidate& candidate : candidates)
    {
        if (candidate.typed)
        {
            // A boss in view switches the snap off for the step.
            if ((candidate.types & bossTypes) != 0)
                return SNAP_NONE;
            if (candidate.types == 0 || (candidate.types & nonBlockingTypes) != 0)
                continue;
        }
        const SnapVec2 offset = candidate.screen - ship;
        const float distance = offset.Length();
        const SnapVec2 unit = distance > SNAP_EPSILON ? offset * (1.0f / distance) : offset;
        // Anything more than 90 degrees off counts as 90.
        const float angle = std::acos(std::max(0.0f, std::min(1.0f, aim.Dot(unit))));
        const bool isCurrent = candidate.entity == current;

        SnapVec2 projected;
        const float across = ClosestPointOnSegment(ship, ship + aim, candidate.screen, projected)
                                 ? (candidate.screen - projected).Length()
                                 : far;
        if (across <= laser.m_snapWidth || (isCurrent && across <= laser.m_desnapWidth))
        {
            const float score = isCurrent ? 0.0f : across;
            if (score <= best)
            {
                best = score;
                widthWinner = candidate.entity;
                widthScreen = candidate.screen;
            }
        }
        if (angle < snapAngle || (isCurrent && angle < desnapAngle))
        {
            const float score = isCurrent ? 0.0f
                                          : (angle * 180.0f / SNAP_PI / laser.m_snapAngle) * laser.m_snapAngleWeight +
                                                std::max(0.0f, std::min(distance, 1.0f)) * laser.m_snapDistanceWeight;
            if (score <= best)
            {
                best = score;
                angleWinner = candidate.entity;
                angleScreen = candidate.screen;
            }
        }
    }
    if (widthWinner != SNAP_NONE)
    {
        chosenScreen = widthScreen;
        return widthWinner;
    }
    if (angleWinner != SNAP_NONE)
        chosenScreen = angleScreen;
    return angleWinner;
}

bool SpaceshipCompound::LaserSnapHeading(const Varn::Math::Vector3<float>& origin,
                                         const Varn::Math::Vector3<float>& ray,
                                         const Varn::Math::Vector3<float>& shipPosition,
                                         const Varn::Math::Vector3<float>& screenUp,
                                         const Varn::Math::Vector3<float>& screenRight,
                                         Varn::Math::Vector2<float>& heading)
{
    // A view ray along the plane meets it nowhere.
    if (!(std::fabs(ray.z) > SNAP_EPSILON))
        return false;
    const float t = -(origin - shipPosition).z / ray.z;
    SnapVec3 toward = origin + ray * t - shipPosition;
    const float length = toward.Length();
    if (!std::isfinite(length))
        return false;
    if (length > SNAP_EPSILON)
        toward = toward * (1.0f / length);
    const SnapVec3 steer = screenUp * toward.x + screenRight * toward.y;
    heading = SnapVec2(steer.y, steer.x);
    return true;
}

bool SpaceshipCompound::UpdateLaserSnap(const Varn::Math::Vector3<float>& screenUp,
                                        const Varn::Math::Vector3<float>& screenRight,
                                        Varn::Math::Vector2<float>& heading, float& turnRateLimit)
{
    World* world = m_world;
    const Varn::Entity ship(m_entity);
    WeaponInstance* laser = GetWeaponInstance(Varn::IdString("laser"));
    const Varn::IntrusivePtr<Weapon> record = laser != nullptr ? laser->GetWeapon() : nullptr;
    const WeaponDef* definition = record != nullptr ? record->m_definition.get() : nullptr;
    const Player* player = world->FindPlayerByEntity(m_entity);
    if (laser == nullptr || definition == nullptr || definition->m_weaponKind != 10 || !laser->IsFiring() ||
        laser->GetMode() != WeaponInstance::MODE_FIRE || player == nullptr || !player->GetInfo().laser_autoaim)
    {
        m_laserTarget = SNAP_NONE;
        return false;
    }
    const auto& def = static_cast<const PlayerLaserWeaponDef&>(*definition);

    // The player's camera.
    Varn::Node* node = world->GetNode(ship);
    const PlayerControllerCompound* controller = player->GetGameController();
    Varn::GraphicsProxyManager* proxies = world->GetGraphicsProxyManager();
    const Varn::Entity cameraEntity = controller != nullptr ? controller->GetCameraEntity() : Varn::Entity();
    Varn::CameraProxy* proxy =
        proxies != nullptr && cameraEntity.IsValid() ? proxies->GetCameraProxy(cameraEntity) : nullptr;
    Varn::EntityOctree* octree = world->GetEntityOctree();
    if (node == nullptr || proxy == nullptr || octree == nullptr)
    {
        m_laserTarget = SNAP_NONE;
        return false;
    }
    const Varn::_Camera camera(world->GetEntitiesState(), world->GetNodeManager(), proxies, cameraEntity);

    // The units the camera sees (the world's entity octree holds them).
    Varn::Vector<Varn::Entity>& visible = SnapVisible();
    visible.clear();
    octree->QueryFrustum(visible, proxy->GetFrustum());

    // The ship and the aim direction on screen.
    const SnapVec3 shipPosition = node->GetDerivedPosition();
    SnapVec2 shipScreen;
    camera.WorldToScreen(shipScreen, shipPosition);
    SnapVec2 aimScreen;
    camera.WorldToScreen(aimScreen,
                         shipPosition + (screenUp * m_aimInput.y + screenRight * m_aimInput.x) * SNAP_AIM_REACH);
    const SnapVec2 aim = SnapNormalised(aimScreen - shipScreen);

    // The live units with a body in the scene and a living health record.
    Varn::Vector<LaserSnapCandidate>& candidates = SnapCandidates();
    candidates.clear();
    Varn::EntityManager* entities = world->GetEntityManager();
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    Varn::Physics* physics = world->GetPhysics();
    for (const Varn::Entity candidate : visible)
    {
        if (!candidate.IsValid() || entities == nullptr || !entities->IsEntityAlive(candidate) ||
            physics == nullptr)
            continue;
        Varn::PhysicsObject* body = physics->GetObjectAt(candidate.id, 0);
        if (body == nullptr || !body->IsInScene())
            continue;
        const HealthInstance* health = world->FindHealth(candidate);
        if (health == nullptr || health->HasFlag(HealthInstance::FLAG_DEAD))
            continue;
        LaserSnapCandidate entry;
        entry.entity = candidate.id;
        if (const TypeComp* types = state ? state->Get<TypeComp>(candidate) : nullptr)
        {
            entry.typed = true;
            entry.types = types->m_types;
        }
        camera.WorldToScreen(entry.screen, body->GetPosition());
        candidates.push_back(entry);
    }
    const Varn::UtfString boss("boss");
    const uint64_t bossTypes = TypeIds::IsRegistered(boss) ? uint64_t(1) << (TypeIds::GetId(boss) & 63u) : 0;
    SnapVec2 chosen;
    m_laserTarget = ChooseLaserTarget(def, SnapNonBlockingTypes(*world, def), bossTypes, m_laserTarget, shipScreen,
                                      aim, candidates, chosen);
    if (m_laserTarget == SNAP_NONE)
        return false;

    // The heading towards the target on the ship's level. A view ray
    // parallel to it keeps the heading the ship has.
    SnapVec3 origin;
    SnapVec3 ray;
    camera.ScreenToWorld(origin, ray, chosen);
    if (!LaserSnapHeading(origin, ray, shipPosition, screenUp, screenRight, heading))
    {
        const Varn::Math::Quaternion<float> facing = node->GetOrientation();
        const SnapVec3 front = facing * SnapVec3(1.0f, 0.0f, 0.0f);
        const SnapVec3 groundRight(screenUp.y, -screenUp.x, 0.0f);
        heading = SnapVec2(front.Dot(groundRight), front.Dot(screenUp));
    }
    turnRateLimit = def.m_snapAngleSpeed;
    return true;
}
} // namespace Tarvik
