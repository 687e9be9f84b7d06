// The turret manager's store of turret states and the aim point of a turret.
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/GameplayManagers.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/weapon/Ballistics.h"
#include "tarvik/gameplay/weapon/BoneAim.h"

#include "varn/entity/Camera.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/graphics/skeleton/SkeletonConstraintDesc.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
namespace
{
constexpr float RADIANS_TO_DEGREES = 180.0f / 3.14159265358979f;
} // namespace

void TurretManager::RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex)
{
    if (const TurretComp* turrets = state.Get<TurretComp>(entity))
        AddTurrets(entity, *turrets);
    GameplayManager::RegisterFromStore(entity, state, typeIndex);
}

void TurretManager::RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                                          int32_t typeIndex)
{
    GameplayManager::RegisterFromBlueprint(entity, blueprint, typeIndex);
    if (const TurretComp* turrets = blueprint.FindComponent<TurretComp>())
        AddTurrets(entity, *turrets);
}

void TurretManager::AddTurrets(Varn::Entity entity, const TurretComp& turrets)
{
    for (const Varn::SharedPtr<Turret>& turret : turrets.m_turrets)
        m_turrets.AddTurret(entity.id, turret);
}

TurretManager::CandidateOctree& TurretManager::GetCandidateOctree(size_t index)
{
    Varn::UniquePtr<CandidateOctree>& octree = m_candidates[index < 1 ? 0 : 1];
    if (!octree)
        octree = Varn::MakeUnique<CandidateOctree>(m_world->GetSceneParams().m_boundingBox, 2);
    return *octree;
}

bool TurretManager::GetTargetPosition(uint32_t entity, Vec3& position) const
{
    const Varn::Entity target(entity);
    const Varn::EntityManager* entities = m_world->GetEntityManager();
    if (entities == nullptr || !entities->IsEntityAlive(target))
        return false;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    if (!state || state->Get<TeamComp>(target) == nullptr)
        return false;
    Varn::Node* node = m_world->GetNode(target);
    if (node == nullptr)
        return false;
    Varn::Physics* physics = m_world->GetPhysics();
    if (Varn::PhysicsObject* body = physics != nullptr ? physics->GetObject(entity) : nullptr)
    {
        position = body->GetWorldBounds().center;
        return true;
    }
    position = node->GetDerivedPosition();
    return true;
}

bool TurretManager::FindTeamUnitsInSphere(uint32_t team, const Vec3& centre, float radius,
                                          Varn::Vector<uint32_t>& out) const
{
    if (team != 2 && team != 4)
        return false;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    if (!state)
        return true;
    for (const uint32_t unit : m_healthTypeEntities)
    {
        const TeamComp* side = state->Get<TeamComp>(Varn::Entity(unit));
        Vec3 position;
        if (side == nullptr || (side->m_team & team) == 0 || !GetTargetPosition(unit, position))
            continue;
        const Vec3 offset = position - centre;
        if (offset.Dot(offset) <= radius * radius)
            out.push_back(unit);
    }
    return true;
}

Varn::Bone* TurretManager::FindTurretBone(uint32_t entity, const Turret& turret) const
{
    const Varn::IdString name = turret.m_pitch.GetValue() != 0 ? turret.m_pitch : turret.m_yaw;
    if (name.GetValue() == 0)
        return nullptr;
    Varn::SkeletonManager* skeletons = m_world->GetSkeletonManager();
    Varn::SkeletonInstance* skeleton =
        skeletons != nullptr ? skeletons->GetSkeleton(Varn::Entity(entity)) : nullptr;
    return skeleton != nullptr ? skeleton->FindNode(name) : nullptr;
}

TurretManager::Vec3 TurretManager::GetMuzzlePosition(uint32_t entity, const Turret& turret) const
{
    if (const Varn::Bone* bone = FindTurretBone(entity, turret))
        return bone->GetWorldTransform().position;
    if (const Varn::Node* node = m_world->GetNode(Varn::Entity(entity)))
        return node->GetDerivedPosition();
    return Vec3::ZERO;
}

TurretManager::Vec3 TurretManager::PushAlongPlayerCamera(const Player& player, const Vec3& target,
                                                         const Vec3& muzzle) const
{
    const PlayerControllerCompound* controller = player.GetGameController();
    const Varn::Entity cameraEntity =
        controller != nullptr ? controller->GetCameraEntity() : Varn::Entity(Varn::Entity::INVALID_ID);
    const Varn::IntrusivePtr<Varn::_Camera> camera = Varn::_Camera::MakeForWorld(*m_world, cameraEntity);
    const Vec3 eye = camera->GetPosition();
    // A target too close to the eye to give a direction keeps its offset.
    Vec3 ray = target - eye;
    const float length = ray.Normalise();
    const float height = std::min(std::max(target.z - muzzle.z, 0.0f), PLAYER_AIM_HEIGHT);
    const float push = (1.0f - (PLAYER_AIM_HEIGHT - height) / PLAYER_AIM_HEIGHT) * PLAYER_AIM_PUSH;
    return eye + ray * (length + push);
}

bool TurretManager::ComputeAimPoint(Vec3& point, uint32_t entity, const Turret& turret, uint32_t target,
                                    uint32_t mode, float speedValue)
{
    // A target without an aim position (gone, or not aimable) gives no
    // point: aiming at the world's origin would swing every turret there.
    Vec3 aim;
    if (!GetTargetPosition(target, aim))
        return false;

    if (mode == AIM_LEAD)
    {
        const Vec3 muzzle = GetMuzzlePosition(entity, turret);
        if (const Player* player = m_world->FindPlayerByEntity(target))
            aim = PushAlongPlayerCamera(*player, aim, muzzle);
        const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
        const MovementComp* movement = state ? state->Get<MovementComp>(Varn::Entity(target)) : nullptr;
        if (movement != nullptr && movement->m_moving != 0)
        {
            const float speed = speedValue + movement->m_speed;
            if (speed > 0.0f)
            {
                const float distance = (aim - muzzle).Length();
                point = aim + movement->m_velocity * (distance / speed);
                return true;
            }
        }
    }
    else if (mode == AIM_BALLISTIC)
    {
        const Vec3 muzzle = GetMuzzlePosition(entity, turret);
        const float gravity = turret.m_gravityFactor * Ballistics::GRAVITY;
        const Ballistics::Solution launch = Ballistics::Solve45(muzzle, aim, gravity);
        Varn::Vector<TurretState*> states;
        m_turrets.GetTurretStates(entity, states);
        for (TurretState* slot : states)
        {
            if (slot->m_turret.get() != &turret)
                continue;
            slot->m_targetPosition = aim;
            slot->m_launchAngle = launch.angle * RADIANS_TO_DEGREES;
            slot->m_launchSpeed = launch.speed;
            slot->m_gravity = gravity;
        }
        point = muzzle + launch.direction * BALLISTIC_AIM_DISTANCE;
        return true;
    }

    const Vec3& offset = turret.m_aimingOffset;
    if (offset.x != 0.0f || offset.y != 0.0f || offset.z != 0.0f)
    {
        // Turned with the turret's bone; a turret without one turns it with
        // its node, and one without a node adds it as it stands.
        if (const Varn::Bone* bone = FindTurretBone(entity, turret))
            aim = aim + bone->GetWorldTransform().orientation * offset;
        else if (const Varn::Node* node = m_world->GetNode(Varn::Entity(entity)))
            aim = aim + node->GetDerivedOrientation() * offset;
        else
            aim = aim + offset;
    }
    point = aim;
    return true;
}

bool TurretManager::RotateTowards(float maxStepDegrees, uint32_t entity, const Turret& turret,
                                  const Vec3& point)
{
    Varn::SkeletonManager* skeletons = m_world->GetSkeletonManager();
    Varn::SkeletonInstance* skeleton =
        skeletons != nullptr ? skeletons->GetSkeleton(Varn::Entity(entity)) : nullptr;
    const Varn::Node* node = m_world->GetNode(Varn::Entity(entity));
    if (skeleton == nullptr || node == nullptr)
        return false;
    Varn::Bone* pitch = turret.m_pitch.GetValue() != 0 ? skeleton->FindNode(turret.m_pitch) : nullptr;
    Varn::Bone* yaw = turret.m_yaw.GetValue() != 0 ? skeleton->FindNode(turret.m_yaw) : nullptr;
    if (pitch == nullptr && yaw == nullptr)
        return false;

    // The limits come from the skeleton's own set: the unnamed set of its
    // attachment file, filed under the skeleton's name.
    Varn::SkeletonConstraintDesc constraints;
    bool constrained = false;
    const Varn::IntrusivePtr<Varn::Skeleton>& shared = skeleton->GetSkeleton();
    if (Varn::SkeletonResourceManager* manager = Varn::SkeletonResourceManager::Instance();
        manager != nullptr && shared.get() != nullptr)
        constrained = manager->FindConstraintSet(Varn::IdString(shared->GetName()).GetValue(), constraints);
    return AimBonesTowards(pitch, yaw, maxStepDegrees, constrained ? &constraints : nullptr,
                           node->GetDerivedTransform(), point);
}

void TurretManager::Update(float dt, float /*realDt*/, uint32_t pass)
{
    if (pass != 0)
        return;
    Varn::Vector<TurretState*> states;
    m_turrets.CollectAllStates(states);
    for (TurretState* state : states)
    {
        if (state->m_mode != TurretState::MODE_AIMING || !state->m_turret)
            continue;
        const bool imposed = state->m_requestedTarget >= 0;
        const int32_t target = imposed ? state->m_requestedTarget : state->m_target;
        if (target < 0)
            continue;
        // An imposed target is followed as one in range, wherever it is.
        int32_t status = imposed ? TurretState::STATUS_IN_RANGE : state->m_lastStatus;
        const Turret& turret = *state->m_turret;
        Vec3 point;
        if (ComputeAimPoint(point, state->m_entity, turret, static_cast<uint32_t>(target),
                            state->m_weaponKind, std::max(state->m_projectileSpeed, 0.0f)))
        {
            const bool onAim = RotateTowards(turret.m_speed * dt, state->m_entity, turret, point);
            if (onAim && status >= TurretState::STATUS_IN_RANGE)
                status = TurretState::STATUS_ON_AIM;
            else if (!onAim && status == TurretState::STATUS_ON_AIM)
                status = TurretState::STATUS_IN_RANGE;
        }
        state->m_target = target;
        state->m_lastStatus = status;
    }
}
} // namespace Tarvik
