// Beams and flames: the beam redraws its hit effects, length, width, glow and
// loop pitch every frame from the hits the ammunition manager found, and
// throws chain lightning from the enemy it touches; the flame keeps a chain
// of boxes that trail behind the nozzle and grow out to the flame's range.
#include "tarvik/gameplay/ammo/BeamInstance.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/weapon/AmmoManager.h"

#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/entity/AffectorManager.h"
#include "varn/entity/Camera.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/SoundManager.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/DebugPrimitiveRenderer.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/math/Orientation.h"
#include "varn/math/Transform.h"
#include "varn/sound/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Tarvik
{
namespace
{
using Vec3 = Varn::Math::Vector3<float>;
using Quat = Varn::Math::Quaternion<float>;

const Varn::IdString& BeamUVScaleName()
{
    static const Varn::IdString name("cUVScale");
    return name;
}
const Varn::IdString& BeamGlowName()
{
    static const Varn::IdString name("cGlowFactor");
    return name;
}
const Varn::IdString& BeamAlphaName()
{
    static const Varn::IdString name("cAlpha");
    return name;
}

// One float under the name on every renderable of the entity.
void BeamSetOnProxies(Varn::World& world, Varn::Entity entity, const Varn::IdString& name, float value)
{
    if (const Varn::GraphicsProxyManager* proxies = world.GetGraphicsProxyManager())
        proxies->SetEntityShaderConstants(entity, name, &value, sizeof(float));
}

Vec3 BeamCross(const Vec3& a, const Vec3& b)
{
    return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The shortest rotation that turns the X axis onto the direction.
Quat BeamRotationFromX(const Vec3& direction)
{
    Vec3 d = direction;
    if (d.Normalise() <= 0.0f)
        return Quat();
    const Vec3 x(1.0f, 0.0f, 0.0f);
    const float cosine = x.Dot(d);
    if (cosine >= 1.0f - 1e-6f)
        return Quat();
    if (cosine <= -1.0f + 1e-6f)
        return Quat(0.0f, 0.0f, 0.0f, 1.0f); // half a turn about Z
    const float s = std::sqrt((1.0f + cosine) * 2.0f);
    const Vec3 axis = BeamCross(x, d);
    return Varn::Math::NormalisedQuaternion(Quat(s * 0.5f, axis.x / s, axis.y / s, axis.z / s));
}

bool BeamMatchesMask(const TargetMask& mask, uint64_t types)
{
    if (mask.IsEmpty())
        return true;
    for (const uint32_t id : mask.m_ids)
        if ((types & (uint64_t(1) << (id & 63))) != 0)
            return true;
    return false;
}

// The bolt's look over its life x in [0, 1]: it flares in the middle third
// and fades out in the last.
float BeamBoltGlow(float x, float glow)
{
    if (x > 0.3333f && x < 0.6666f)
    {
        const float k = 3.0f * (x - 0.3333f);
        return 1.0f + glow * k * k;
    }
    return 1.0f;
}
float BeamBoltAlpha(float x)
{
    if (x <= 0.6666f)
        return 1.0f;
    return 1.0f - std::min(std::max(3.0f * (x - 0.6666f), 0.0f), 1.0f);
}
} // namespace

// ---- BeamInstance ----

BeamInstance::BeamInstance(World* world, AmmoManager* manager, const BeamComp& comp, uint32_t entity)
    : AmmoAbstract(world, manager, comp.m_definition.get(), comp.m_damageOwner.get(), entity)
{
    m_parent = comp.m_parent;
    m_currentDamageFactor = comp.m_currentDamageFactor;
    m_desiredDamageFactor = comp.m_currentDamageFactor;
}

BeamInstance::~BeamInstance()
{
    DestroyShownEffects();
}

void BeamInstance::DestroyShownEffects()
{
    if (m_world != nullptr)
    {
        for (const ShownEffect& shown : m_shown)
            if (shown.first != Varn::Entity::INVALID_ID && m_world->IsEntityAlive(Varn::Entity(shown.first)))
                m_world->DestroyEntity(Varn::Entity(shown.first));
    }
    m_shown.clear();
}

void BeamInstance::Stop()
{
    DestroyShownEffects();
}

void BeamInstance::AddHit(float distance, Varn::IdString effect, bool stop)
{
    Hit hit;
    hit.m_distance = distance;
    hit.m_effect = effect;
    hit.m_stop = stop;
    m_hits.push_back(hit);
}

uint32_t BeamInstance::GetLightningBoltCount(uint32_t count, float factor, float factorMax)
{
    if (count == 0 || !(factorMax > 0.0f) || !(factor > 0.0f))
        return 0;
    const float scaled = std::trunc(static_cast<float>(count) * 2.0f * factor / factorMax);
    if (!(scaled < static_cast<float>(count)))
        return count;
    return static_cast<uint32_t>(scaled);
}

void BeamInstance::Update(float dt)
{
    const BeamAmmoDef* def = GetBeamDef();
    const Varn::Entity beam(m_entity);

    // 1. The effects shown last frame wait to be taken over.
    static Varn::Vector<ShownEffect> setAside;
    setAside.clear();
    setAside.swap(m_shown);

    // 2. Hits that let the beam go on first.
    std::stable_sort(m_hits.begin(), m_hits.end(),
                     [](const Hit& a, const Hit& b) { return !a.m_stop && b.m_stop; });

    // 3. One effect entity per hit, reused while its blueprint is still hit.
    bool stopped = false;
    float length = 0.0f;
    for (const Hit& hit : m_hits)
    {
        const Vec3 local(std::max(hit.m_distance - 0.5f, 0.0f), 0.0f, 0.0f);
        uint32_t effect = Varn::Entity::INVALID_ID;
        const auto match = std::find_if(setAside.begin(), setAside.end(), [&hit](const ShownEffect& shown)
                                        { return shown.second == hit.m_effect; });
        if (match != setAside.end())
        {
            effect = match->first;
            setAside.erase(match);
            if (effect != Varn::Entity::INVALID_ID)
            {
                if (Varn::Node* node = m_world->GetNode(Varn::Entity(effect)))
                    node->SetPosition(local);
                else
                {
                    if (m_world->IsEntityAlive(Varn::Entity(effect)))
                        m_world->DestroyEntity(Varn::Entity(effect));
                    effect = Varn::Entity::INVALID_ID;
                }
            }
        }
        // A hit whose definition names no effect (blueprint 0) shows none.
        if (effect == Varn::Entity::INVALID_ID && hit.m_effect.GetValue() != 0)
        {
            Varn::Math::Transform transform;
            transform.position = local;
            const Varn::Entity made = m_world->CreateEntityFromBlueprint(hit.m_effect.GetValue(), beam, transform, 0);
            if (made.IsValid())
                m_world->AddNoSaveEntity(made);
            effect = made.id;
        }
        m_shown.push_back(ShownEffect(effect, hit.m_effect));
        if (hit.m_stop)
        {
            length = stopped ? std::max(length, hit.m_distance) : hit.m_distance;
            stopped = true;
        }
    }

    // 4. The beam's length; effects no longer hit go.
    length = stopped ? std::max(length, 0.1f) : 0.0f;
    m_hits.clear();
    for (const ShownEffect& left : setAside)
        if (left.first != Varn::Entity::INVALID_ID && m_world->IsEntityAlive(Varn::Entity(left.first)))
            m_world->DestroyEntity(Varn::Entity(left.first));
    setAside.clear();
    if (length == 0.0f)
        length = m_fallbackLength;

    // 5. Glow, width and pitch follow the damage factor.
    float glow = 1.0f;
    float width = 1.5f;
    float pitch = 1.0f;
    if (def != nullptr && def->m_damageFactorMax > 1.0f)
    {
        const float k = (m_currentDamageFactor - 1.0f) / (def->m_damageFactorMax - 1.0f);
        glow = 1.0f + (def->m_damageMaxBeamGlow - 1.0f) * k;
        width = 1.5f + (def->m_damageMaxBeamScale - 1.0f) * k;
        pitch = 1.0f + (def->m_soundLoopMaxFreqRatio - 1.0f) * k;
    }

    // 6. The mesh is a unit beam four units long along X.
    const float scale = length * 0.25f;
    if (Varn::Node* node = m_world->GetNode(beam))
    {
        BeamSetOnProxies(*m_world, beam, BeamUVScaleName(), scale);
        BeamSetOnProxies(*m_world, beam, BeamGlowName(), glow);
        node->SetScale(Vec3(scale, width, width));
        if (def != nullptr && def->m_soundLoopName != Varn::IdString() && m_world->GetSoundManager() != nullptr)
        {
            if (Varn::AudioSource* source =
                    m_world->GetSoundManager()->FindSource(def->m_soundLoopName, beam, Varn::IdString()))
                source->SetRuntimeFrequencyRatio(pitch);
        }
    }

    // 7. The effects hang inside the stretched beam: undo its stretch. A beam
    // of no length has nothing to undo.
    for (const ShownEffect& shown : m_shown)
    {
        Varn::Node* node = shown.first != Varn::Entity::INVALID_ID ? m_world->GetNode(Varn::Entity(shown.first))
                                                                    : nullptr;
        if (node == nullptr)
            continue;
        if (scale > 0.0f)
            node->SetPosition(Vec3(node->GetPosition().x / scale, 0.0f, 0.0f));
        node->SetScale(Vec3(width, width, width));
    }

    // 8.
    UpdateLightning(dt);
}

void BeamInstance::UpdateLightning(float dt)
{
    const BeamAmmoDef* def = GetBeamDef();
    if (def == nullptr || def->m_lightningCount == 0 || m_shown.empty() ||
        m_shown.front().second != def->m_onEnemyHitEffect)
        return;
    m_lightningTimer += dt;
    if (m_lightningTimer < m_lightningCooldown)
        return;
    m_lightningCooldown = def->m_lightningCooldownTime;
    m_lightningTimer = 0.0f;

    const Varn::Entity beam(m_entity);
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    const TeamComp* team = state ? state->Get<TeamComp>(beam) : nullptr;
    if (team == nullptr || !m_owner)
        return;
    const Player* player = m_world->FindPlayerById(m_owner->m_playerId);
    const PlayerControllerCompound* controller = player != nullptr ? player->GetGameController() : nullptr;
    const Varn::Entity cameraEntity = controller != nullptr ? controller->GetCameraEntity() : Varn::Entity();
    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    Varn::CameraProxy* cameraProxy =
        cameraEntity.IsValid() && proxies != nullptr ? proxies->GetCameraProxy(cameraEntity) : nullptr;
    if (cameraProxy == nullptr)
        return;

    // The side the beam fights picks the units it may chain to.
    uint32_t enemySide = 0;
    if (team->m_team == 2)
        enemySide = 4;
    else if (team->m_team == 4)
        enemySide = 2;
    if (enemySide == 0)
    {
        // No side to search: logged, and no volley this time (it must not
        // end the game).
        Varn::Log("octree", "tarvik/gameplay/ammo/BeamInstance", 284);
        return;
    }

    Varn::Node* first = m_world->GetNode(Varn::Entity(m_shown.front().first));
    if (first == nullptr)
        return;
    const Vec3 h = first->UpdateAndGetDerivedPosition();
    const Varn::IntrusivePtr<Varn::_Camera> camera = Varn::_Camera::MakeForWorld(*m_world, cameraEntity);
    Varn::Math::Vector2<float> hScreen;
    if (!camera->WorldToScreen(hScreen, h))
        return;

    struct Candidate
    {
        uint32_t entity;
        float distance;
        Vec3 position;
        Varn::Math::Vector2<float> screen;
    };
    static Varn::Vector<Candidate> candidates;
    candidates.clear();
    const Varn::Math::Frustum<float> frustum = cameraProxy->GetFrustum();
    TurretManager* turrets = m_world->GetTurretManager();
    if (turrets == nullptr)
        return;
    for (const uint32_t id : turrets->GetHealthTypeEntities())
    {
        const Varn::Entity g(id);
        if (id == m_currentTarget || id == m_lastTarget || !m_world->IsEntityAlive(g))
            continue;
        const TeamComp* gTeam = state->Get<TeamComp>(g);
        const TypeComp* types = state->Get<TypeComp>(g);
        if (gTeam == nullptr || (gTeam->m_team & enemySide) == 0 || types == nullptr ||
            !BeamMatchesMask(def->m_lightningTarget, types->m_types))
            continue;
        Varn::Node* node = m_world->GetNode(g);
        if (node == nullptr)
            continue;
        const Vec3 position = node->GetDerivedPosition();
        if (!frustum.IntersectsSphere(position, 0.0f))
            continue;
        Varn::Math::Vector2<float> screen;
        if (!camera->WorldToScreen(screen, position))
            continue;
        const float dx = screen.x - hScreen.x;
        const float dy = screen.y - hScreen.y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (distance < def->m_lightningRadius)
            candidates.push_back(Candidate{id, distance, position, screen});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });

    const uint32_t bolts = std::min<uint32_t>(
        GetLightningBoltCount(def->m_lightningCount, m_currentDamageFactor, def->m_damageFactorMax),
        static_cast<uint32_t>(candidates.size()));
    HealthManager* health = m_world->GetHealthManager();
    Varn::AffectorManager* affectors = m_world->GetAffectorManager();
    const float lifetime = def->m_lightningTime;
    const float glowAmount = def->m_lightningGlow;
    for (uint32_t i = 0; i < bolts; ++i)
    {
        const Candidate& target = candidates[i];
        // Where the target shows on screen, on the ground of the hit.
        Vec3 origin;
        Vec3 ray;
        camera->ScreenToWorld(origin, ray, target.screen);
        Vec3 p(target.position.x, target.position.y, h.z);
        if (std::fabs(ray.z) > 1e-6f)
        {
            const float t = (h.z - origin.z) / ray.z;
            p = origin + ray * t;
        }
        const Vec3 d = p - h;
        const float reach = d.Length();
        const Quat q = BeamRotationFromX(d);

        if (health != nullptr && def->m_damagePattern != nullptr)
            health->ApplyDamagePattern(Varn::Entity(target.entity), target.position, *def->m_damagePattern,
                                       m_currentDamageFactor * def->m_lightningPercentageDamage *
                                           def->m_lightningCooldownTime,
                                       team->m_team, Varn::IntrusivePtr<Varn::RefCounter>(m_owner.get()));

        Varn::Math::Transform boltTransform;
        boltTransform.position = h;
        boltTransform.orientation = q;
        boltTransform.scale = Vec3(reach * 0.25f, 3.5f, 1.0f);
        const Varn::Entity bolt =
            m_world->CreateRootEntityFromBlueprint(def->m_lightningBeamBlueprint.GetValue(), boltTransform, 0);
        if (bolt.IsValid())
        {
            m_world->AddNoSaveEntity(bolt);
            if (affectors != nullptr)
            {
                float x = 0.0f;
                auto curve = [x, lifetime](float step) mutable
                {
                    x += lifetime > 0.0f ? step / lifetime : 2.0f;
                    return std::make_pair(x, x > 1.0f);
                };
                auto look = [glowAmount](Varn::Entity entity, float value, Varn::World& world)
                {
                    if (value > 1.0f)
                    {
                        world.DestroyEntity(entity);
                        return;
                    }
                    BeamSetOnProxies(world, entity, BeamGlowName(), BeamBoltGlow(value, glowAmount));
                    BeamSetOnProxies(world, entity, BeamAlphaName(), BeamBoltAlpha(value));
                };
                affectors->CreateAffector<float>(bolt, look, curve, true);
            }
        }

        Varn::Math::Transform hitTransform;
        hitTransform.position = target.position;
        hitTransform.orientation = q.Conjugate();
        const Varn::Entity hit =
            m_world->CreateRootEntityFromBlueprint(def->m_lightningHitBlueprint.GetValue(), hitTransform, 0);
        if (hit.IsValid())
            m_world->AddNoSaveEntity(hit);
    }
}

// ---- FlameInstance ----

FlameInstance::FlameInstance(World* world, AmmoManager* manager, const FlameComp& comp, uint32_t entity)
    : AmmoAbstract(world, manager, comp.m_definition.get(), comp.m_damageOwner.get(), entity),
      m_flameData(comp.m_flameData)
{
    m_parent = comp.m_parent;
}

FlameInstance::~FlameInstance() = default;

void FlameInstance::Launch(uint32_t parent, uint32_t target, Varn::IntrusivePtr<DamageOwner> owner)
{
    BaseLaunch(parent, target, std::move(owner));
    const FlameAmmoDef* def = GetFlameDef();
    m_flameData.m_flameBoxes.resize(def != nullptr ? def->m_boxCount : 0);
}

void FlameInstance::Update(float dt)
{
    const FlameAmmoDef* def = GetFlameDef();
    Varn::Node* node = m_world->GetNode(Varn::Entity(m_entity));
    if (def == nullptr || node == nullptr || m_flameData.m_flameBoxes.empty())
        return;
    const float n = static_cast<float>(m_flameData.m_flameBoxes.size());
    const float range = def->m_range;
    const float diameter = def->m_diameter;
    const Quat nodeOrientation = node->UpdateAndGetDerivedOrientation();
    const Vec3 nodePosition = node->GetDerivedPosition();
    const Vec3 forward = nodeOrientation * Vec3(1.0f, 0.0f, 0.0f);

    if (!m_flameData.m_initialised)
    {
        for (FlameData::FlameBox& box : m_flameData.m_flameBoxes)
            box.m_orient = nodeOrientation;
        m_flameData.m_initialised = true;
    }

    int32_t debug = 0;
    if (Varn::Config* config = Varn::Config::GetInstance())
        config->GetValue<int32_t>("weapon_flamer_debug", debug, 0);

    const float turn = def->m_angleSpeed * 3.14159265f / 180.0f * dt;
    for (size_t i = 0; i < m_flameData.m_flameBoxes.size(); ++i)
    {
        FlameData::FlameBox& box = m_flameData.m_flameBoxes[i];
        const float share = static_cast<float>(i + 1) / n;
        const float nominal = share - 0.5f / n;
        const float reach = std::min(nominal, box.m_reach + def->m_rangeSpeed * dt);

        // Boxes further out turn more slowly. A box already along the
        // nozzle keeps its orientation.
        const Vec3 boxForward = box.m_orient * Vec3(1.0f, 0.0f, 0.0f);
        const float angle = std::acos(std::min(std::max(boxForward.Dot(forward), -1.0f), 1.0f));
        if (angle > 0.0f)
        {
            const float t = std::min(std::max(turn / angle / share, 0.0f), 1.0f);
            box.m_orient = Varn::Math::Slerp(box.m_orient, nodeOrientation, t, true);
        }

        const Vec3 newForward = box.m_orient * Vec3(1.0f, 0.0f, 0.0f);
        box.m_position = nodePosition + newForward * (range * reach);
        const float grown = nominal > 0.0f ? reach / nominal : 0.0f;
        box.m_extent = Vec3(range / n, diameter / (n - static_cast<float>(i)), 2.0f * diameter) * grown;
        box.m_reach = reach;

        if (debug == 1)
            Varn::DebugPrimitiveRenderer::GetInstance().AddBox(box.m_position, box.m_orient, box.m_extent,
                                                               Varn::Math::Vector4<float>(0.0f, 1.0f, 0.0f, 0.3f),
                                                               Varn::Math::Vector4<float>(0.0f, 1.0f, 0.0f, 0.6f),
                                                               0);
    }
}
} // namespace Tarvik
