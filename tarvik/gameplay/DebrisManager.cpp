#include "tarvik/gameplay/DebrisManager.h"

#include "tarvik/app/OptionTables.h"
#include "tarvik/app/cmd/CmdArgs.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/GameplayManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/graphics/DebugOverlayInjector.h"
#include "varn/app/config/Config.h"
#include "varn/app/console/Console.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/DestroyPattern.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/MeshRenderableProxy.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Random.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
namespace
{
using DebrisVec3 = Varn::Math::Vector3<float>;
using DebrisQuat = Varn::Math::Quaternion<float>;

// The queue group of parts with the custom dissolve, which a dissolve keeps.
constexpr uint8_t DEBRIS_CUSTOM_DISSOLVE_GROUP = 129;
constexpr float DEBRIS_PI = 3.14159265f;
const Varn::Math::Vector4<float> DEBRIS_DISSOLVE_COLOUR(0.0f, 2.5f, 10.0f, 6.0f);

float DebrisRandom()
{
    return Varn::Math::RandomUnitFloat(Varn::Random::GetEngine());
}

DebrisVec3 DebrisNormalised(const DebrisVec3& v)
{
    const float length = v.Length();
    return length > 0.0f ? v * (1.0f / length) : v;
}

DebrisQuat DebrisAxisAngle(const DebrisVec3& axis, float radians)
{
    const float s = std::sin(radians * 0.5f);
    return DebrisQuat(std::cos(radians * 0.5f), axis.x * s, axis.y * s, axis.z * s);
}

// An angle in [-15, 15) degrees.
float DebrisSpread()
{
    return (DebrisRandom() * 30.0f - 15.0f) * DEBRIS_PI / 180.0f;
}
} // namespace

DebrisManager::DebrisManager(World* world)
    : GameplayManager(world, "DebrisManager"), m_lightBlueprint(DEBRIS_LIGHT),
      m_sleepCommand(new Varn::ConsoleCommandHandle())
{
    if (Varn::Config* config = Varn::Config::Instance())
    {
        config->GetValue<float>("part_collectable_lifetime", m_collectableLifetime, 60.0f);
        config->GetValue<float>("part_dissolve_time", m_dissolveTime, 2.0f);
        config->GetValue<int32_t>("collectable_part_max_number", m_collectableMax, 300);
        config->GetValue<float>("part_margin", m_margin, 10.0f);
        config->GetValue<float>("part_floating_chance", m_floatingChance, 0.5f);
        config->GetValue<float>("part_default_sleep_threshold", m_defaultSleepThreshold, 10.0f);
        m_densityCallback =
            config->RegisterCallback("g_parts_density", [this](const Varn::UtfString&) { ApplyDensity(); });
    }
    ApplyDensity();
    m_sleepCommand->Register("r_draw_part_sleep",
                             [this](const Varn::Cmd*, const Varn::Vector<Varn::UtfString>& words)
                             { OnSleepCommand(words); });
    const size_t reserve = 2 * static_cast<size_t>(std::max(0, m_maxNumber) + std::max(0, m_collectableMax));
    m_expiry.reserve(std::min<size_t>(reserve, 65536));
}

DebrisManager::~DebrisManager()
{
    if (m_densityCallback != 0)
        if (Varn::Config* config = Varn::Config::Instance())
            config->UnregisterCallback(m_densityCallback);
    m_sleepCommand->Unregister();
}

void DebrisManager::ApplyDensity()
{
    const Varn::Config* config = Varn::Config::Instance();
    if (config == nullptr)
        return;
    // A name without a preset takes the default one ("high").
    const QualitySetting density = ReadPartsDensity(*config);
    m_effectChance = density.effectChance;
    m_maxNumber = density.maxNumber;
    m_lifetime = density.lifetime;
}

void DebrisManager::OnSleepCommand(const Varn::Vector<Varn::UtfString>& words)
{
    bool on = false;
    if (words.size() == 2 && ParseBoolWord(words[1], on))
        m_sleepLabels = on;
}

bool DebrisManager::OnScreen(const DebrisVec3& position) const
{
    const Varn::GraphicsProxyManager* proxies =
        m_world != nullptr ? m_world->GetGraphicsProxyManager() : nullptr;
    return proxies != nullptr && proxies->IsSphereInAnyCamera(position, m_margin);
}

// ---- spawning ---------------------------------------------------------------------------------------

void DebrisManager::SpawnDebris(Varn::Entity entity, const Varn::Math::Transform& transform,
                                const CachedDestroyPattern& pattern, bool effects)
{
    if (m_world == nullptr)
        return;
    const bool visible = OnScreen(transform.position);
    const bool fx = visible && effects;
    if (pattern.m_skeletal)
    {
        Varn::SkeletonInstance* skeleton = m_world->GetSkeleton(entity);
        for (size_t i = 0; i < pattern.m_physicalParts.size(); ++i)
        {
            const int16_t bone = pattern.m_physicalParts[i].m_bone;
            Varn::Bone* found =
                skeleton != nullptr && bone >= 0 ? skeleton->GetBone(static_cast<uint32_t>(bone)) : nullptr;
            Varn::Math::Transform at = transform;
            if (found != nullptr)
                at = found->GetWorldTransform();
            SpawnPart(at, pattern, i, fx);
        }
        ++m_spawnCounter;
        for (const CachedDestroyPattern::BoneMesh& piece : pattern.m_boneMeshes)
        {
            Varn::Bone* found = skeleton != nullptr && piece.m_bone >= 0
                                    ? skeleton->GetBone(static_cast<uint32_t>(piece.m_bone))
                                    : nullptr;
            SpawnBonePiece(entity, transform,
                           found != nullptr ? found->GetLocalTransform() : Varn::Math::Transform(),
                           piece.m_mesh, piece.m_material);
        }
        return;
    }
    for (const uint32_t mesh : pattern.m_looseMeshes)
        SpawnLoosePiece(entity, transform, mesh);
    Varn::IntrusivePtr<CachedDestroyPattern> held(const_cast<CachedDestroyPattern*>(&pattern));
    if (visible && m_spawnCounter < SPAWN_BATCHES)
    {
        SpawnParts(transform, pattern, fx, false);
        ++m_spawnCounter;
    }
    else if (visible)
        m_onScreen.push_back(Request{transform, held});
    else if (m_offScreen.size() > OFF_SCREEN_QUEUE_LIMIT && !pattern.m_collectable)
        return;
    else
        m_offScreen.push_back(Request{transform, held});
}

void DebrisManager::SpawnParts(const Varn::Math::Transform& transform, const CachedDestroyPattern& pattern,
                               bool fx, bool offScreen)
{
    const size_t roomForCollectables =
        static_cast<size_t>(std::floor(std::max(0, m_collectableMax) * 0.666f));
    for (size_t i = 0; i < pattern.m_physicalParts.size(); ++i)
    {
        // Off screen about half the parts are enough; collectables come while
        // there is room for them.
        if (offScreen && !(DebrisRandom() <= 0.5f) &&
            !(pattern.m_collectable && m_collectable.size() <= roomForCollectables))
            continue;
        SpawnPart(transform, pattern, i, fx);
    }
}

Varn::Entity DebrisManager::MakePiece(const Varn::Math::Transform& transform, uint32_t mesh,
                                      Varn::IdString material)
{
    const Varn::Entity piece = m_world->CreateRootNodeEntity(transform);
    m_world->AddNoSaveEntity(piece);
    if (Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager())
        if (Varn::MeshRenderableProxy* proxy = proxies->CreateMeshProxy(piece, Varn::IdString(mesh)))
        {
            if (material.GetValue() != 0)
                proxy->SetMaterialParam(0, material);
        }
    if (Varn::BoundsManager* bounds = m_world->GetBoundsManager())
        bounds->CreateBoundsFromMesh(Varn::IdString(mesh), piece);
    return piece;
}

void DebrisManager::SpawnPart(const Varn::Math::Transform& transform, const CachedDestroyPattern& pattern,
                              size_t index, bool fx)
{
    const CachedDestroyPattern::PhysicalPart& part = pattern.m_physicalParts[index];
    const DebrisVec3 position = transform.position + transform.orientation * part.m_offset;
    Varn::Math::Transform placed = transform;
    placed.position = position;
    const Varn::Entity entity = MakePiece(placed, part.m_mesh, part.m_material);
    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    if (proxies != nullptr)
        if (Varn::MeshRenderableProxy* mesh = proxies->GetMeshProxy(entity))
        {
            if (pattern.m_partCustomDissolve)
                mesh->SetQueueGroup(DEBRIS_CUSTOM_DISSOLVE_GROUP);
            else
                mesh->SetCastShadows(true);
        }

    if (fx && pattern.m_partEffect.GetValue() != 0 && DebrisRandom() < m_effectChance)
        if (EffectManager* effects = m_world->GetEffectManager())
            effects->CreateEffect(entity, pattern.m_partEffect, Varn::IdString(), Varn::IdString(),
                                  Varn::Math::Transform(), 0);

    Varn::Math::Aabb<float> local;
    const Varn::BoundsHandle bounds = m_world->GetBounds(entity);
    if (!bounds.IsNull())
        bounds.GetLocalAabb(local);
    const DebrisVec3 localCentre = local.IsEmpty() ? DebrisVec3::ZERO : local.center;
    if (pattern.m_collectable)
    {
        Varn::Math::Transform lightAt;
        lightAt.position = localCentre;
        lightAt.orientation = transform.orientation.Conjugate();
        const Varn::Entity light =
            m_world->CreateEntityFromBlueprint(m_lightBlueprint.GetValue(), entity, lightAt, 0);
        if (light.IsValid())
        {
            m_lights.push_back(PartLight{entity.id, light.id});
            ShowLight(light.id);
        }
    }

    DebrisVec3 impulse = DebrisVec3::ZERO;
    const float low = static_cast<float>(pattern.m_explosionMinPower);
    const float high = static_cast<float>(pattern.m_explosionMaxPower);
    if (pattern.m_explosionType == EXPLOSION_CENTERED)
    {
        const DebrisVec3 centre = placed.position + placed.orientation * localCentre;
        DebrisVec3 d = DebrisNormalised(centre - position);
        d.x += DebrisRandom() * 0.5f - 0.25f;
        d.y += DebrisRandom() * 0.5f - 0.25f;
        d.z += DebrisRandom() * 0.5f;
        d = DebrisNormalised(d);
        impulse = DebrisVec3(d.x * (low + DebrisRandom() * (high - low)),
                             d.y * (low + DebrisRandom() * (high - low)),
                             d.z * (low + DebrisRandom() * (high - low)));
    }
    else if (pattern.m_explosionType == EXPLOSION_DIRECTIONAL)
    {
        impulse = DebrisVec3(0.0f, 0.0f, high);
        impulse = DebrisAxisAngle(DebrisVec3(0.0f, 1.0f, 0.0f), DebrisSpread()) * impulse;
        impulse = DebrisAxisAngle(DebrisVec3(0.0f, 0.0f, 1.0f), DebrisSpread()) * impulse;
        impulse = DebrisAxisAngle(DebrisVec3(1.0f, 0.0f, 0.0f), DebrisSpread()) * impulse;
    }

    Varn::Vector<uint32_t>& list = pattern.m_collectable ? m_collectable : m_ordinary;
    list.insert(list.begin(), entity.id);
    const float lifetime = pattern.m_partLifetime >= 0.0f
                               ? pattern.m_partLifetime
                               : (pattern.m_collectable ? m_collectableLifetime : m_lifetime);
    m_expiry.push_back(Expiry{entity.id, lifetime + DebrisRandom() * 0.6f - 0.3f});

    static const Varn::IdString DEBRIS_MATERIAL("debris");
    static const Varn::IdString FLOATING_MATERIAL("debris_floating");
    Varn::IdString material = pattern.m_partPhysicsMaterial;
    if (material == DEBRIS_MATERIAL && DebrisRandom() <= m_floatingChance)
        material = FLOATING_MATERIAL;

    Varn::Physics* physics = m_world->GetPhysics();
    if (physics == nullptr || !physics->IsInitialised() || part.m_physicsMesh == 0)
        return;
    Varn::SharedPtr<Varn::PhysicsMeshShape> shape = Varn::MakeShared<Varn::PhysicsMeshShape>();
    if (shape == nullptr)
        return;
    shape->m_mesh = part.m_physicsMesh;
    shape->m_flags = 0;
    shape->m_groupId = Varn::PhysicsShape::BODY_GROUP;
    const uint32_t materialId = Varn::Physics::MaterialIdOrNull(material.GetValue());
    physics->LockWrite();
    Varn::PhysicsObject* body =
        physics->CreateObject(entity.id, shape, pattern.m_collisionGroup, Varn::PhysicsObject::CREATE_DYNAMIC,
                              materialId != 0 ? materialId : physics->GetDefaultMaterial(), position,
                              transform.orientation, transform.scale, 0xFFFFFFFFu);
    if (body != nullptr)
    {
        body->SetMass(pattern.m_partMass);
        body->SetSleepThreshold(static_cast<uint32_t>(
            pattern.m_partSleepThreshold != 0.0f ? pattern.m_partSleepThreshold : m_defaultSleepThreshold));
        if (pattern.m_partRestOffset != 0.0f)
            body->SetRestOffset(pattern.m_partRestOffset);
        if (pattern.m_partContactOffset != 0.0f)
            body->SetContactOffset(pattern.m_partContactOffset);
        body->SetDominanceGroup(3);
        body->SetSolverIterationCounts(1, 4);
        // An impulse wakes the body: a sleeping one would ignore it.
        body->AddForceAtPosition(position, impulse, Varn::FORCE_MODE_IMPULSE);
    }
    physics->UnlockWrite();
}

void DebrisManager::SpawnLoosePiece(Varn::Entity entity, const Varn::Math::Transform& transform,
                                    uint32_t mesh)
{
    const Varn::Entity piece = MakePiece(transform, mesh, Varn::IdString());
    Varn::OwnershipManager* ownership = m_world->GetOwnershipManager();
    const Varn::Entity owner =
        ownership != nullptr ? ownership->GetOwnershipMemMgr().GetOwner(entity) : Varn::Entity();
    if (!owner.IsValid() || !m_world->IsEntityAlive(owner))
        return;
    const Varn::Node* ownerNode = m_world->GetNode(owner);
    m_world->SetParentEntity(owner, piece);
    if (Varn::Node* node = m_world->GetNode(piece))
        if (ownerNode != nullptr)
        {
            node->SetPosition(transform.position - ownerNode->GetDerivedPosition());
            node->Update();
        }
    ownership->GetOwnershipMemMgr().SetOwner(owner, piece);
}

void DebrisManager::SpawnBonePiece(Varn::Entity entity, const Varn::Math::Transform& transform,
                                   const Varn::Math::Transform& bone, uint32_t mesh, Varn::IdString material)
{
    const Varn::Entity piece = MakePiece(transform, mesh, material);
    Varn::OwnershipManager* ownership = m_world->GetOwnershipManager();
    const Varn::Entity owner =
        ownership != nullptr ? ownership->GetOwnershipMemMgr().GetOwner(entity) : Varn::Entity();
    if (!owner.IsValid() || !m_world->IsEntityAlive(owner))
        return;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    const Varn::BlueprintComp* own = state->Get<Varn::BlueprintComp>(entity);
    const Varn::BlueprintComp* ownerName = state->Get<Varn::BlueprintComp>(owner);
    const Varn::EntityBlueprints* blueprints = m_world->GetEntityBlueprints();
    const Varn::EntityBlueprint* ownerBlueprint =
        ownerName != nullptr && blueprints != nullptr ? blueprints->Find(ownerName->m_blueprint) : nullptr;
    const ChildDescComp* children =
        ownerBlueprint != nullptr ? ownerBlueprint->FindComponent<ChildDescComp>() : nullptr;
    if (own == nullptr || children == nullptr || m_world->GetSkeleton(owner) == nullptr)
        return;
    const uint32_t name = Varn::HashString(own->m_blueprint.c_str());
    for (const ChildDescComp::ChildDesc& child : children->m_children)
    {
        if (child.m_blueprint.GetValue() != name || child.m_bone.GetValue() == 0)
            continue;
        m_world->AttachToBone(owner, piece, child.m_bone);
        if (Varn::Node* node = m_world->GetNode(piece))
        {
            node->SetOrientation(bone.orientation);
            node->SetPosition(bone.position);
            node->Update();
        }
        ownership->GetOwnershipMemMgr().SetOwner(owner, piece);
    }
}

// ---- lights -----------------------------------------------------------------------------------------

void DebrisManager::ShowLight(uint32_t light) const
{
    Varn::GraphicsProxyManager* proxies = m_world != nullptr ? m_world->GetGraphicsProxyManager() : nullptr;
    if (proxies == nullptr)
        return;
    for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(Varn::Entity(light)); proxy != nullptr;
         proxy = proxy->GetNext())
    {
        proxy->SetVisibilityMask(m_lightsMask);
        proxy->SetVisible(m_lightsOn);
    }
}

void DebrisManager::SetLightsVisible(uint8_t bits, bool on)
{
    if (on == m_lightsOn && (bits & m_lightsMask) != 0)
        return;
    const uint8_t mask =
        on ? static_cast<uint8_t>(m_lightsMask | bits) : static_cast<uint8_t>(m_lightsMask & ~bits);
    const bool wasOn = m_lightsOn;
    m_lightsMask = mask;
    m_lightsOn = mask != 0;
    // Turning one layer off while another keeps them on leaves the lights as they are.
    if ((on && mask != 0) || (!on && mask == 0 && wasOn))
        for (const PartLight& light : m_lights)
            ShowLight(light.light);
}

void DebrisManager::RemovePart(uint32_t part)
{
    const auto found = std::find(m_collectable.begin(), m_collectable.end(), part);
    if (found == m_collectable.end())
        return;
    const auto light = std::find_if(m_lights.begin(), m_lights.end(),
                                    [part](const PartLight& entry) { return entry.part == part; });
    if (light != m_lights.end())
    {
        const Varn::Entity lightEntity(light->light);
        m_lights.erase(light);
        if (m_world != nullptr && m_world->IsEntityAlive(lightEntity))
            m_world->DestroyEntity(lightEntity);
    }
    m_collectable.erase(found);
}

void DebrisManager::RemoveOrdinaryPart(uint32_t part)
{
    const auto found = std::find(m_ordinary.begin(), m_ordinary.end(), part);
    if (found != m_ordinary.end())
        m_ordinary.erase(found);
}

// ---- update -----------------------------------------------------------------------------------------

void DebrisManager::Update(float dt, float /*realDt*/, uint32_t /*pass*/)
{
    if (m_world == nullptr)
        return;
    // Beyond the maxima the oldest parts expire now.
    while (!m_ordinary.empty() &&
           static_cast<int64_t>(m_ordinary.size()) >= static_cast<int64_t>(m_maxNumber))
    {
        m_expiry.push_back(Expiry{m_ordinary.back(), 0.0f});
        m_ordinary.pop_back();
    }
    while (!m_collectable.empty() &&
           static_cast<int64_t>(m_collectable.size()) >= static_cast<int64_t>(m_collectableMax))
    {
        m_expiry.push_back(Expiry{m_collectable.back(), 0.0f});
        m_collectable.pop_back();
    }

    WorldFxManager* fx = m_world->GetWorldFxManager();
    // Handled entries are taken out first: a destruction may reach the lists again.
    Varn::Vector<uint32_t> expired;
    for (size_t i = 0; i < m_expiry.size();)
    {
        m_expiry[i].left -= dt;
        if (m_expiry[i].left > 0.0f)
        {
            ++i;
            continue;
        }
        expired.push_back(m_expiry[i].part);
        m_expiry.erase(m_expiry.begin() + static_cast<std::ptrdiff_t>(i));
    }
    for (const uint32_t id : expired)
    {
        const Varn::Entity part(id);
        if (!m_world->IsEntityAlive(part))
            continue;
        const auto light = std::find_if(m_lights.begin(), m_lights.end(),
                                        [id](const PartLight& entry) { return entry.part == id; });
        if (light != m_lights.end())
        {
            const Varn::Entity lightEntity(light->light);
            m_lights.erase(light);
            if (m_world->IsEntityAlive(lightEntity))
                m_world->DestroyEntity(lightEntity);
        }
        const Varn::Node* node = m_world->GetNode(part);
        if (node != nullptr && fx != nullptr && OnScreen(node->GetDerivedPosition()))
            fx->StartDissolve(id, m_dissolveTime, false, DEBRIS_DISSOLVE_COLOUR);
        else
            m_world->DestroyEntity(part);
    }

    m_spawnCounter = 0;
    while (m_spawnCounter < SPAWN_BATCHES && !m_onScreen.empty())
    {
        const Request request = m_onScreen.front();
        m_onScreen.erase(m_onScreen.begin());
        SpawnParts(request.transform, *request.pattern, false, false);
        ++m_spawnCounter;
    }
    while (m_spawnCounter < SPAWN_BATCHES && !m_offScreen.empty())
    {
        const Request request = m_offScreen.front();
        m_offScreen.erase(m_offScreen.begin());
        SpawnParts(request.transform, *request.pattern, false, true);
        ++m_spawnCounter;
    }
    if (m_sleepLabels)
        DrawSleepLabels();
}

void DebrisManager::DrawSleepLabels() const
{
    Varn::Physics* physics = m_world->GetPhysics();
    const Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    if (physics == nullptr || proxies == nullptr)
        return;
    static const float SLEEP_COLOUR[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    static const float WAKE_COLOUR[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const auto label = [&](uint32_t id)
    {
        Varn::PhysicsObject* body = physics->GetObject(id);
        const Varn::BoundsHandle bounds = m_world->GetBounds(Varn::Entity(id));
        if (body == nullptr || bounds.IsNull())
            return;
        Varn::Math::Aabb<float> box;
        bounds.GetWorldAabb(box);
        if (!proxies->IsSphereInAnyCamera(box.center, 1.0f))
            return;
        const bool sleeping = body->IsSleeping();
        DebugOverlayInjector::GetInstance().AddLabel(box.center, sleeping ? "Sleep" : "Wake",
                                                     sleeping ? SLEEP_COLOUR : WAKE_COLOUR);
    };
    for (const uint32_t id : m_ordinary)
        label(id);
    for (const uint32_t id : m_collectable)
        label(id);
}
} // namespace Tarvik
