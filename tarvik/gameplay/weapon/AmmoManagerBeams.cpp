// The ammunition manager's continuous kinds: the queries of beams (screen
// boxes per camera and a world ray or sphere) and of flames (one box sweep
// per flame box), the evaluation of the multi-hit batches sorted by
// distance, the beam hits and their per-second damage, the beam's damage
// ramp, and the flames' once-per-entity burn.
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/weapon/AmmoInstance.h"
#include "tarvik/gameplay/weapon/AmmoManager.h"
#include "tarvik/gameplay/weapon/AmmoQueryParts.h"
#include "tarvik/gameplay/ammo/BeamInstance.h"
#include "varn/entity/component/ArmamentComponents.h"

#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/math/Frustum.h"
#include "varn/math/Orientation.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsInterface.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsQueries.h"
#include "varn/physics/PhysicsShape.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Tarvik
{
namespace
{
using Vec3 = Varn::Math::Vector3<float>;
using Quat = Varn::Math::Quaternion<float>;

// The mask of the physics groups the level itself is made of.
uint32_t QueryWorldGroupsMask()
{
    uint32_t mask = 0;
    for (const char* name : AmmoQueryParts::WORLD_GROUPS)
    {
        uint8_t id = 0;
        if (Varn::Physics::FindGroupId(Varn::UtfString(name), id) && id < 32)
            mask |= 1u << id;
    }
    return mask;
}

bool QueryInsideFrustum(const Varn::Math::Frustum<float>& frustum, const Vec3& point)
{
    for (const Varn::Math::Plane<float>& plane : frustum.planes)
        if (plane.normal.Dot(point) + plane.d < 0.0f)
            return false;
    return true;
}

uint32_t QueryTeamOf(const Varn::EntitiesState* state, uint32_t entity)
{
    const TeamComp* team = state != nullptr ? state->Get<TeamComp>(Varn::Entity(entity)) : nullptr;
    return team != nullptr ? team->m_team : 1u;
}

// Whether any of the type bits is named in the mask (an empty mask names none).
// The hit as the hit lists keep it: its query's kind and instance, the entity
// and the distance it counts at.
AmmoManager::AmmoHit AmmoHitOf(const AmmoManager::AmmoQuery& query, uint32_t entity, float distance,
                               const Varn::PhysicsRayHit& hit)
{
    AmmoManager::AmmoHit entry;
    entry.m_kind = query.m_kind;
    entry.m_entity = entity;
    entry.m_distance = distance;
    entry.m_instance = query.m_instance;
    entry.m_hit = &hit;
    return entry;
}

bool QueryTypesInMask(const TargetMask& mask, uint64_t types)
{
    for (const uint32_t id : mask.m_ids)
        if ((types & (uint64_t(1) << (id & 63))) != 0)
            return true;
    return false;
}
} // namespace

void AmmoManager::QueueBeamQueries(uint32_t ammo, uint32_t firer, const Vec3& origin,
                                   const Quat& /*orientation*/, const Vec3& direction,
                                   const BeamAmmoDef& definition, BeamInstance& instance)
{
    const Vec3 d = AmmoQueryParts::Unit(direction);
    float widest = 0.0f;
    if (definition.m_collision2d != 0 && m_multiSweeps != nullptr)
    {
        Varn::PhysicsFilterData filter;
        filter.word0 = definition.m_collision2d;
        filter.word1 = ammo;
        filter.word2 = Varn::Entity::INVALID_ID;
        for (Varn::CameraProxy* camera : m_activeCameras)
        {
            const Varn::Math::Frustum<float>& frustum = camera->GetFrustum();
            if (definition.m_screenspaceClamp && !QueryInsideFrustum(frustum, origin))
                continue;
            const Vec3 c = camera->GetDerivedPosition();
            const Vec3 v = AmmoQueryParts::Unit(c - origin);
            const Vec3 s = AmmoQueryParts::Unit(AmmoQueryParts::Cross(v, d));
            const Vec3 x = AmmoQueryParts::Unit(AmmoQueryParts::Cross(s, v));
            float length = definition.m_range;
            if (definition.m_screenspaceClamp)
            {
                bool cut = false;
                for (int p = 2; p < Varn::Math::Frustum<float>::PLANE_COUNT; ++p)
                {
                    const Varn::Math::Plane<float>& plane = frustum.planes[p];
                    const float along = plane.normal.Dot(d);
                    if (std::fabs(along) < 1.1920929e-7f)
                        continue;
                    const float t = -(plane.normal.Dot(origin) + plane.d) / along;
                    if (t >= 0.0f)
                    {
                        length = std::min(length, t);
                        cut = true;
                    }
                }
                if (!cut)
                    continue;
            }
            widest = std::max(widest, length);
            Varn::PhysicsBoxShape box;
            box.m_x = 1.0f;
            box.m_y = definition.m_diameter;
            box.m_z = AmmoQueryParts::SCREEN_RAY_LENGTH;
            QueueSweep(BATCH_MULTI_SWEEPS, QUERY_SCREEN, firer, &instance, box, origin,
                       Varn::Math::QuaternionFromAxes(x, s, v), d, 1.3f * length,
                       static_cast<int32_t>(AmmoQueryParts::MAX_MULTI_HITS), filter, camera);
        }
    }

    const float visible = widest != 0.0f ? std::min(widest, definition.m_range) : definition.m_range;
    instance.SetFallbackLength(visible);

    Varn::PhysicsFilterData filter;
    filter.word0 = definition.m_collision3d;
    filter.word1 = ammo;
    filter.word2 = Varn::Entity::INVALID_ID;
    if (definition.m_diameter > 0.0f)
    {
        if (m_multiSweeps == nullptr)
            return;
        Varn::PhysicsSphereShape sphere;
        sphere.m_r = definition.m_diameter * 0.5f;
        QueueSweep(BATCH_MULTI_SWEEPS, QUERY_WORLD, firer, &instance, sphere, origin, Quat(), d, visible,
                   static_cast<int32_t>(AmmoQueryParts::MAX_MULTI_HITS), filter);
    }
    else if (m_multiRaycasts != nullptr)
    {
        QueueRaycast(BATCH_MULTI_RAYCASTS, QUERY_WORLD, firer, &instance, origin, d, visible,
                     static_cast<int32_t>(AmmoQueryParts::MAX_MULTI_HITS), filter);
    }
}

void AmmoManager::QueueFlameQueries(uint32_t ammo, uint32_t firer, const Vec3& /*position*/,
                                    const Quat& /*orientation*/, const Vec3& direction,
                                    const FlameAmmoDef& definition, FlameInstance& instance)
{
    if (m_flameSweeps == nullptr)
        return;
    Varn::PhysicsFilterData filter;
    filter.word0 = definition.m_collision3d;
    filter.word1 = ammo;
    filter.word2 = Varn::Entity::INVALID_ID;
    const Vec3 d = AmmoQueryParts::Unit(direction);
    for (const FlameData::FlameBox& flameBox : instance.GetFlameData().m_flameBoxes)
    {
        if (!(flameBox.m_extent.Length() > 0.0f))
            continue;
        Varn::PhysicsBoxShape box;
        box.m_x = flameBox.m_extent.x;
        box.m_y = flameBox.m_extent.y;
        box.m_z = flameBox.m_extent.z;
        QueueSweep(BATCH_FLAME_SWEEPS, QUERY_WORLD, firer, &instance, box, flameBox.m_position, Quat(), d,
                   1.0f, static_cast<int32_t>(AmmoQueryParts::MAX_MULTI_HITS), filter);
    }
}

template <class Visit>
void AmmoManager::VisitHits(Varn::PhysicsBatchQuery& batch, const Visit& visit) const
{
    batch.Execute();
    const Varn::PhysicsQueryResult* results = batch.GetResults();
    for (uint32_t r = 0; r < batch.GetResultCount(); ++r)
    {
        const Varn::PhysicsQueryResult& result = results[r];
        const uint32_t index = AmmoQueryParts::QueryIndex(result.m_userData);
        if (index >= m_queries.size())
            continue;
        const AmmoQuery& query = m_queries[index];
        for (int32_t h = 0; h < result.m_hitsNum; ++h)
        {
            const Varn::PhysicsRayHit& hit = result.m_hits[h];
            if (hit.m_object == nullptr)
                continue;
            const uint32_t hitEntity = hit.m_object->GetEntity();
            if (hitEntity != query.m_firer)
                visit(query, hit, hitEntity);
        }
    }
}

void AmmoManager::ProcessMultiHits(float dt)
{
    m_hitsByAmmo.clear();
    Varn::Physics* physics = m_world->GetPhysics();
    Varn::PhysicsBatchQuery* const batches[] = {m_multiRaycasts, m_multiSweeps};
    for (Varn::PhysicsBatchQuery* batch : batches)
    {
        if (batch == nullptr)
            continue;
        VisitHits(*batch,
                  [&](const AmmoQuery& query, const Varn::PhysicsRayHit& hit, uint32_t hitEntity)
                  {
                      float distance = hit.m_distance;
                      if (query.m_kind == QUERY_SCREEN)
                      {
                          // Where the hit shows on screen, on the level of the beam.
                          if (query.m_camera == nullptr || physics == nullptr)
                              return;
                          Varn::Node* node = m_world->GetNode(Varn::Entity(query.m_ammo));
                          if (node == nullptr)
                              return;
                          const Vec3 ammoPosition = node->GetDerivedPosition();
                          const Vec3 eye = query.m_camera->GetDerivedPosition();
                          const Vec3 ray = hit.m_position - eye;
                          if (std::fabs(ray.z) < 1e-6f)
                              return;
                          const Vec3 q = eye + ray * ((ammoPosition.z - eye.z) / ray.z);
                          // Hidden from the camera by the level: no hit.
                          const Vec3 from = hit.m_object->GetPosition();
                          Varn::PhysicsRayHit blockers[1];
                          Varn::PhysicsQueryResult blocked;
                          blocked.m_hits = blockers;
                          blocked.m_maxHitsNum = 1;
                          Varn::PhysicsFilterData worldOnly;
                          worldOnly.word0 = QueryWorldGroupsMask();
                          worldOnly.word2 = Varn::Entity::INVALID_ID;
                          physics->Raycast(from, AmmoQueryParts::Unit(eye - from),
                                           AmmoQueryParts::SCREEN_RAY_LENGTH, worldOnly, blocked);
                          if (blocked.m_hitsNum > 0)
                              return;
                          distance = (q - ammoPosition).Length();
                      }
                      m_hitsByAmmo[query.m_ammo].push_back(AmmoHitOf(query, hitEntity, distance, hit));
                  });
    }
    for (auto& entry : m_hitsByAmmo)
    {
        Varn::Vector<AmmoHit>& hits = entry.second;
        std::stable_sort(hits.begin(), hits.end(),
                         [](const AmmoHit& a, const AmmoHit& b) { return a.m_distance < b.m_distance; });
        const AmmoAbstract* instance = hits.empty() ? nullptr : hits.front().m_instance;
        const AmmoDef* definition = instance != nullptr ? instance->GetDefinition() : nullptr;
        if (definition != nullptr && definition->m_ammoKind == AMMO_BEAM)
            ProcessBeamHits(dt, entry.first, hits);
        else
            ProcessInstantHits(entry.first, hits);
    }
}

void AmmoManager::ProcessFlameHits(float dt)
{
    m_hitsByAmmo.clear();
    if (m_flameSweeps == nullptr)
        return;
    VisitHits(*m_flameSweeps,
              [this](const AmmoQuery& query, const Varn::PhysicsRayHit& hit, uint32_t hitEntity)
              {
                  Varn::Vector<AmmoHit>& hits = m_hitsByAmmo[query.m_ammo];
                  if (std::none_of(hits.begin(), hits.end(),
                                   [hitEntity](const AmmoHit& known) { return known.m_entity == hitEntity; }))
                      hits.push_back(AmmoHitOf(query, hitEntity, hit.m_distance, hit));
              });

    // Each touched entity burns once per frame.
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    for (auto& entry : m_hitsByAmmo)
    {
        for (const AmmoHit& hit : entry.second)
        {
            const AmmoAbstract* instance = hit.m_instance;
            const AmmoDef* definition = instance != nullptr ? instance->GetDefinition() : nullptr;
            if (definition == nullptr || definition->m_damagePattern == nullptr ||
                definition->m_distribution != DISTRIBUTION_NORMAL || m_damageService == nullptr)
                continue;
            const HitRelation relation = GetHitRelation(entry.first, hit.m_entity, *m_world);
            if (relation != HIT_ENEMY && relation != HIT_NEUTRAL)
                continue;
            const Vec3 position = hit.m_hit != nullptr ? hit.m_hit->m_position : Vec3::ZERO;
            m_damageService->ApplyDamagePattern(hit.m_entity, position, *definition->m_damagePattern, dt,
                                                QueryTeamOf(state.get(), entry.first), instance->GetOwner());
        }
    }
}

void AmmoManager::ProcessBeamHits(float dt, uint32_t ammo, Varn::Vector<AmmoHit>& hits)
{
    if (hits.empty())
        return;
    auto* beam = static_cast<BeamInstance*>(hits.front().m_instance);
    const BeamAmmoDef* definition = beam != nullptr ? beam->GetBeamDef() : nullptr;
    if (definition == nullptr)
        return;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    const uint32_t team = QueryTeamOf(state.get(), ammo);
    const Varn::IdString shieldEffect = definition->m_onShieldHitEffect != Varn::IdString()
                                            ? definition->m_onShieldHitEffect
                                            : definition->m_onEnemyHitEffect;
    uint32_t damaged = 0;
    uint32_t primary = Varn::Entity::INVALID_ID;
    uint32_t last = Varn::Entity::INVALID_ID;
    for (const AmmoHit& hit : hits)
    {
        if (damaged >= definition->m_maxHits)
            break;
        if (hit.m_entity == last || hit.m_hit == nullptr)
            continue;
        const HitRelation relation = GetHitRelation(ammo, hit.m_entity, *m_world);
        if (relation == HIT_INVALID)
            continue;
        if (relation == HIT_ENEMY || relation == HIT_NEUTRAL || relation == HIT_ENEMY_SHIELD)
        {
            const TypeComp* types = state ? state->Get<TypeComp>(Varn::Entity(hit.m_entity)) : nullptr;
            const bool nonBlocking =
                types != nullptr &&
                (types->m_types == 0 || (types->m_types & definition->m_nonBlockingType) != 0);
            if (primary == Varn::Entity::INVALID_ID && !nonBlocking &&
                (types == nullptr || !QueryTypesInMask(definition->m_damageFactorExclude, types->m_types)))
            {
                primary = hit.m_entity;
                beam->SetCurrentTarget(hit.m_entity);
            }
            ApplyBeamDamage(hit.m_entity, *hit.m_hit, *beam, team, dt, *definition, !nonBlocking);
            if (!nonBlocking)
                ++damaged;
            if (relation == HIT_ENEMY)
                beam->AddHit(hit.m_distance, definition->m_onEnemyHitEffect, !nonBlocking);
            else if (relation == HIT_NEUTRAL)
                beam->AddHit(hit.m_distance, definition->m_onWorldHitEffect, !nonBlocking);
            else
                beam->AddHit(hit.m_distance, shieldEffect, true);
            last = hit.m_entity;
            continue;
        }
        // The level, friends and water stop the beam; seen from a camera
        // they are only in the way of the line of sight.
        if (hit.m_kind == QUERY_SCREEN)
            continue;
        if (definition->m_friendlyFire == FRIENDLY_FIRE_PASS && relation == HIT_FRIENDLY)
            break;
        if (definition->m_friendlyFire == FRIENDLY_FIRE_DAMAGE &&
            (relation == HIT_FRIENDLY || relation == HIT_FRIENDLY_SHIELD))
            ApplyBeamDamage(hit.m_entity, *hit.m_hit, *beam, team, dt, *definition, true);
        Varn::IdString effect = definition->m_onWorldHitEffect;
        if (relation == HIT_WATER)
            effect = m_world->GetSceneParams().GetWaterParams().m_isLava ? definition->m_onLavaHitEffect
                                                                         : definition->m_onWaterHitEffect;
        else if (relation == HIT_FRIENDLY_SHIELD)
            effect = shieldEffect;
        beam->AddHit(hit.m_distance, effect, true);
        break;
    }
}

void AmmoManager::ApplyBeamDamage(uint32_t target, const Varn::PhysicsRayHit& hit, BeamInstance& instance,
                                  uint32_t team, float dt, const BeamAmmoDef& definition, bool ramp)
{
    if (ramp)
    {
        UpdateDamageFactor(dt, instance);
        instance.SetRampSkip(true);
    }
    float factor = 0.0f;
    if (definition.m_distribution == DISTRIBUTION_NORMAL)
        factor = instance.GetCurrentDamageFactor() * dt;
    else if (definition.m_distribution == DISTRIBUTION_DISTANCE)
        factor = definition.m_range > 0.0f ? (1.0f - hit.m_distance / definition.m_range) * dt : 0.0f;
    else
        return;
    if (m_damageService == nullptr || definition.m_damagePattern == nullptr)
        return;
    m_damageService->ApplyDamagePattern(target, hit.m_position, *definition.m_damagePattern, factor, team,
                                        instance.GetOwner());
}

void AmmoManager::UpdateDamageFactor(float dt, BeamInstance& beam)
{
    if (beam.GetRampSkip())
    {
        beam.SetRampSkip(false);
        return;
    }
    const BeamAmmoDef* definition = beam.GetBeamDef();
    if (definition == nullptr)
        return;
    const uint32_t current = beam.GetCurrentTarget();
    float ceiling = beam.GetDesiredDamageFactor();
    if (current == Varn::Entity::INVALID_ID || current != beam.GetLastTarget())
        ceiling = 1.0f;
    else
        ceiling += definition->m_damageFactorIncrease * dt;
    beam.SetDesiredDamageFactor(ceiling);
    float factor = beam.GetCurrentDamageFactor();
    if (ceiling > factor)
        factor += definition->m_damageFactorIncrease * dt;
    else
        factor -= definition->m_damageFactorDecrease * dt;
    beam.SetCurrentDamageFactor(std::max(1.0f, std::min(factor, definition->m_damageFactorMax)));
    beam.SetLastTarget(current);
    beam.SetCurrentTarget(Varn::Entity::INVALID_ID);
}
} // namespace Tarvik
