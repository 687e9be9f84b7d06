// The decal manager: the limit groups, the probing and fitting of new decals
// to the surface below them, chunk glue, fades, the count limit, the
// influence areas' visibility fades and the debug view.
#include "tarvik/gameplay/DecalManager.h"
#include "tarvik/gameplay/DecalLimits.h"
#include "tarvik/gameplay/GameplayCallTrace.h"
#include "tarvik/gameplay/GameplayManager.h"
#include "tarvik/gameplay/MapFiles.h"
#include "tarvik/gameplay/World.h"

#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/entity/Affector.h"
#include "varn/entity/AffectorManager.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/ScaleComp.h"
#include "varn/graphics/DebugPrimitiveRenderer.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/math/Random.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsQueries.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Tarvik
{
namespace
{
using DecalVec3 = Varn::Math::Vector3<float>;
using DecalQuat = Varn::Math::Quaternion<float>;

constexpr float DECAL_NO_FADE = 0.01f;
constexpr uint8_t DECAL_QUEUE_UNLIMITED = 181;
constexpr uint8_t DECAL_QUEUE_LIMITED = 182;

DecalVec3 DecalUnit(DecalVec3 v)
{
    v.Normalise();
    return v;
}

DecalVec3 DecalCross(const DecalVec3& a, const DecalVec3& b)
{
    return DecalVec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

DecalVec3 DecalMul(const DecalVec3& a, const DecalVec3& b)
{
    return DecalVec3(a.x * b.x, a.y * b.y, a.z * b.z);
}

DecalVec3 DecalDiv(const DecalVec3& a, const DecalVec3& b)
{
    const auto div = [](float x, float y) { return y != 0.0f ? x / y : 0.0f; };
    return DecalVec3(div(a.x, b.x), div(a.y, b.y), div(a.z, b.z));
}

DecalQuat DecalNormalised(DecalQuat q)
{
    const float length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (length > 1.1920929e-7f)
    {
        const float inverse = 1.0f / length;
        q = DecalQuat(q.w * inverse, q.x * inverse, q.y * inverse, q.z * inverse);
    }
    return q;
}

// The rotation whose matrix has the columns x, y and z (trace method).
DecalQuat DecalFromColumns(const DecalVec3& x, const DecalVec3& y, const DecalVec3& z)
{
    const float m[3][3] = {{x.x, y.x, z.x}, {x.y, y.y, z.y}, {x.z, y.z, z.z}};
    const float trace = m[0][0] + m[1][1] + m[2][2];
    DecalQuat q;
    if (trace > 0.0f)
    {
        const float root = std::sqrt(trace + 1.0f);
        const float half = 0.5f / root;
        q = DecalQuat(root * 0.5f, (m[2][1] - m[1][2]) * half, (m[0][2] - m[2][0]) * half,
                      (m[1][0] - m[0][1]) * half);
    }
    else if (m[0][0] > m[1][1] && m[0][0] > m[2][2])
    {
        const float root = std::sqrt(m[0][0] - m[1][1] - m[2][2] + 1.0f);
        const float half = root != 0.0f ? 0.5f / root : 0.0f;
        q = DecalQuat((m[2][1] - m[1][2]) * half, root * 0.5f, (m[0][1] + m[1][0]) * half,
                      (m[0][2] + m[2][0]) * half);
    }
    else if (m[1][1] > m[2][2])
    {
        const float root = std::sqrt(m[1][1] - m[0][0] - m[2][2] + 1.0f);
        const float half = root != 0.0f ? 0.5f / root : 0.0f;
        q = DecalQuat((m[0][2] - m[2][0]) * half, (m[0][1] + m[1][0]) * half, root * 0.5f,
                      (m[1][2] + m[2][1]) * half);
    }
    else
    {
        const float root = std::sqrt(m[2][2] - m[0][0] - m[1][1] + 1.0f);
        const float half = root != 0.0f ? 0.5f / root : 0.0f;
        q = DecalQuat((m[1][0] - m[0][1]) * half, (m[0][2] + m[2][0]) * half, (m[1][2] + m[2][1]) * half,
                      root * 0.5f);
    }
    return DecalNormalised(q);
}

float DecalRandom()
{
    return Varn::Math::RandomUnitFloat(Varn::Random::GetEngine());
}

void LogDecal(const std::string& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

// The probe filter's group mask.
uint32_t DecalProbeMask()
{
    uint32_t mask = 0;
    for (const char* name : {"world", "world_blocker", "chunk", "chunk_builder", "road"})
    {
        uint8_t id = 0;
        if (Varn::Physics::FindGroupId(Varn::UtfString(name), id) && id < 32)
            mask |= 1u << id;
    }
    return mask;
}

bool IsChunkGroup(uint8_t group)
{
    uint8_t chunk = 0;
    uint8_t builder = 0;
    const bool hasChunk = Varn::Physics::FindGroupId(Varn::UtfString("chunk"), chunk);
    const bool hasBuilder = Varn::Physics::FindGroupId(Varn::UtfString("chunk_builder"), builder);
    return (hasChunk && group == chunk) || (hasBuilder && group == builder);
}
} // namespace

DecalManager::DecalManager(World* world) : GameplayManager(world, "DecalManager"), m_unlimitedGroup("unlimited")
{
    if (const Varn::Config* config = Varn::Config::Instance())
    {
        config->GetValue<float>("decal_max_height", m_maxHeight, 8.0f);
        config->GetValue<float>("decal_scale_rand", m_scaleRandomness, 0.15f);
        config->GetValue<int32_t>("decal_max_count", m_maxCount, 400);
    }
    LoadLimitsFile();
    if (Varn::Physics* physics = world != nullptr ? world->GetPhysics() : nullptr)
        m_rays = physics->CreateBatchQuery(RAY_CAPACITY, RAY_CAPACITY, Varn::PhysicsBatchQuery::KIND_RAYCAST);
    m_probePoints.reserve(9);
}

DecalManager::~DecalManager()
{
    Varn::Physics* physics = m_world != nullptr ? m_world->GetPhysics() : nullptr;
    if (m_rays != nullptr && physics != nullptr)
        physics->DestroyBatchQuery(m_rays);
}

void DecalManager::LoadLimitsFile()
{
    // Without the file every decal is of the group "unlimited".
    Varn::IntrusivePtr<Varn::OgreDataStream> stream = OpenResourceIfPresent(Varn::UtfString(LIMITS_FILE));
    if (stream)
        LoadLimits(*stream);
    else
    {
        m_groupLimits[m_unlimitedGroup] = -1;
        m_store = new DecalMemManager(m_world, this);
    }
}

bool DecalManager::LoadLimits(Varn::SeekableStream& stream)
{
    const bool read = ReadDecalLimits(stream, m_decalGroups, m_groupLimits);
    if (!read)
        LogDecal(std::string("Error: ") + LIMITS_FILE + " is not a key/value text", __LINE__);
    // The indexes follow the groups (the limits are read before any decal exists).
    m_store = new DecalMemManager(m_world, this);
    return read;
}

Varn::IdString DecalManager::GetGroupOf(Varn::IdString decal) const
{
    const auto found = m_decalGroups.find(decal);
    return found != m_decalGroups.end() ? found->second : m_unlimitedGroup;
}

// ---- entry points ----

void DecalManager::RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t /*typeIndex*/)
{
    RegisterDecal(state, entity);
}

void DecalManager::RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                                         int32_t /*typeIndex*/)
{
    RegisterDecalDesc(entity, blueprint);
}

void DecalManager::RegisterDecalDesc(Varn::Entity entity, const Varn::EntityBlueprint& blueprint)
{
    const DecalDescComp* desc = blueprint.FindComponent<DecalDescComp>();
    if (desc == nullptr)
        return;
    const Decal picked = desc->PickRandom();
    const Varn::Node* node = m_world->GetNode(entity);
    if (picked.m_blueprint.IsEmpty() || node == nullptr)
        return;
    const float s = picked.m_scale;
    AddDecal(picked.m_blueprint, node->GetDerivedPosition(), node->GetDerivedOrientation() * DecalVec3(0, 0, 1),
             DecalVec3(s, s, s), desc->m_scaleTime);
}

void DecalManager::RegisterDecal(Varn::EntitiesState& state, Varn::Entity entity)
{
    const DecalComp* comp = state.Get<DecalComp>(entity);
    if (comp == nullptr)
        return;
    Varn::Math::Transform transform;
    if (const Varn::Node* node = m_world->GetNode(entity))
        transform = node->GetDerivedTransform();
    Varn::SharedPtr<DecalInstance> instance = m_store->Add(entity, transform, comp->m_type, comp->m_scaleTime);
    if (!comp->m_visible)
    {
        instance->m_visible = false;
        if (Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager())
            if (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(entity))
                proxy->SetVisible(false);
    }
    state.RemoveComponent(entity, Varn::EntitiesState::TypeIndexOf<DecalComp>());
}

void DecalManager::AddHitDecal(Varn::IdString effect, const Varn::Math::Vector3<float>& position,
                               const Varn::Math::Vector3<float>& normal)
{
    if (effect.IsEmpty())
        return;
    GameplayCallTrace::Record("DecalManager", "AddHitDecal");
    const Varn::EntityBlueprints* blueprints = m_world->GetEntityBlueprints();
    const Varn::EntityBlueprint* blueprint =
        blueprints != nullptr ? blueprints->FindByHash(effect.GetValue()) : nullptr;
    const DecalDescComp* desc = blueprint != nullptr ? blueprint->FindComponent<DecalDescComp>() : nullptr;
    if (desc == nullptr)
        return;
    const Decal picked = desc->PickRandom();
    if (picked.m_blueprint.IsEmpty())
        return;
    const float s = picked.m_scale;
    AddDecal(picked.m_blueprint, position, normal, DecalVec3(s, s, s), desc->m_scaleTime);
}

void DecalManager::AddDecal(Varn::IdString decal, const Varn::Math::Vector3<float>& position,
                            const Varn::Math::Vector3<float>& normal, const Varn::Math::Vector3<float>& scale,
                            float fadeTime)
{
    if (decal.IsEmpty())
        return;
    GameplayCallTrace::Record("DecalManager", "AddDecal");
    const Varn::EntityBlueprints* blueprints = m_world->GetEntityBlueprints();
    const Varn::EntityBlueprint* blueprint =
        blueprints != nullptr ? blueprints->FindByHash(decal.GetValue()) : nullptr;
    const Varn::ScaleComp* scaleComp = blueprint != nullptr ? blueprint->FindComponent<Varn::ScaleComp>() : nullptr;
    // Blueprints come with the data: one without a scale is a data fault,
    // logged, and the decal is left out.
    if (scaleComp == nullptr)
    {
        const char* name = decal.GetString();
        LogDecal(std::string("Error: the decal blueprint ") + (name != nullptr ? name : "(unnamed)") +
                     " has no ScaleComp",
                 __LINE__);
        return;
    }
    const DecalVec3 blueprintScale = scaleComp->m_scale;
    const DecalVec3 h = DecalMul(blueprintScale, scale) * 0.5f;
    const DecalVec3 n = DecalUnit(normal);
    // Four directions that spread the probes over the footprint (not its axes).
    const DecalVec3 a(n.y, n.z, n.x);
    const DecalVec3 b(n.z, n.x, n.y);
    const DecalVec3 c = DecalUnit(a + b);
    const DecalVec3 e = DecalUnit(a - b);
    const DecalVec3 origin = position + n * (m_maxHeight * 0.5f);
    m_probePoints.clear();
    m_probePoints.push_back(origin);
    for (const DecalVec3& spread : {a, b, c, e})
    {
        const DecalVec3 offset = DecalMul(spread, h);
        m_probePoints.push_back(origin + offset);
        m_probePoints.push_back(origin - offset);
    }

    PendingDecal pending;
    pending.m_decal = decal;
    pending.m_position = position;
    pending.m_scale = scale;
    pending.m_fadeTime = fadeTime;
    pending.m_blueprintScale = blueprintScale;
    pending.m_probeOrigin = origin;
    pending.m_normalSum = n;
    const size_t index = m_pending.size();
    m_pending.push_back(std::move(pending));

    if (m_rays == nullptr)
        return;
    const Varn::PhysicsFilterData filter{DecalProbeMask(), 0, 0xFFFFFFFFu, 0};
    for (const DecalVec3& point : m_probePoints)
    {
        if (m_queuedRays >= m_rayCapacity)
            break;
        if (m_rays->AddRaycast(point, n * -1.0f, m_maxHeight, 1, filter,
                               reinterpret_cast<void*>(static_cast<uintptr_t>(index))))
            ++m_queuedRays;
    }
}

void DecalManager::RemoveDecal(Varn::Entity entity)
{
    const DecalInstance* instance = m_store->Find(entity.id);
    if (instance != nullptr)
    {
        const Varn::Node* node = m_world->GetNode(entity);
        if (instance->m_fadeTime <= DECAL_NO_FADE || node == nullptr)
            m_world->DestroyEntity(entity);
        else
            m_fades.push_back(DecalFade{entity.id, instance->m_fadeTime, 0.0f, node->GetDerivedScale(), true});
    }
    m_store->Forget(entity);
}

void DecalManager::Events(uint32_t pass)
{
    if (pass == 0 && m_world != nullptr && m_world->GetEventManager() != nullptr)
        ProcessEvents(*m_world->GetEventManager());
}

void DecalManager::ProcessEvents(Varn::EventManager& events)
{
    Varn::ForEachEventRecord<uint32_t>(events, 0, [this](uint32_t id) { m_store->Forget(Varn::Entity(id)); });
}

void DecalManager::StoreDecalComps(Varn::EntitiesState& state)
{
    const auto store = [this, &state](const Varn::UnorderedMap<uint32_t, Varn::SharedPtr<DecalInstance>>& decals)
    {
        for (const auto& entry : decals)
        {
            const Varn::Entity entity(entry.first);
            if (!m_world->IsEntityAlive(entity))
                continue;
            DecalComp* comp = state.GetOrAdd<DecalComp>(entity);
            if (comp == nullptr)
                continue;
            comp->m_type = entry.second->m_group;
            comp->m_visible = entry.second->m_visible;
        }
    };
    store(m_store->GetLimited());
    store(m_store->GetUnlimited());
}

// ---- influence areas ----

void DecalManager::ApplyVisibility(uint32_t entity, bool visible)
{
    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    if (proxies == nullptr)
        return;
    for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(Varn::Entity(entity)); proxy != nullptr;
         proxy = proxy->GetNext())
    {
        if (DecalInstance* instance = m_store->Find(entity))
            instance->m_visible = visible;
        proxy->SetVisible(visible);
    }
}

void DecalManager::SetVisibilityInBox(const Varn::Math::Aabb<float>& box, bool visible)
{
    GameplayCallTrace::Record("DecalManager", "SetVisibilityInBox", visible ? 1u : 0u);
    Varn::Math::Aabb<float> query = box;
    query.halfExtent.z *= 5.0f;
    Varn::Vector<Varn::Entity> decals;
    m_store->QueryBox(query, decals);
    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    Varn::AffectorManager* affectors = m_world->GetAffectorManager();
    for (const Varn::Entity decal : decals)
    {
        Varn::RenderableProxy* proxy = proxies != nullptr ? proxies->GetRenderableProxy(decal) : nullptr;
        if (proxy == nullptr || (visible && proxy->IsVisible()))
        {
            RemoveDecal(decal);
            continue;
        }
        const Varn::Node* node = m_world->GetNode(decal);
        if (proxy->IsVisible() == visible || node == nullptr || affectors == nullptr)
            continue;
        const float length = node->GetDerivedScale().x / 20.0f;
        // A decal still at scale 0 (growing in) fades in no time: its
        // visibility applies at once, with the end value of the fade.
        struct Fade
        {
            DecalManager* manager;
            uint32_t entity;
            float length;
            bool visible;
            float elapsed;
            bool applied;
        };
        std::shared_ptr<Fade> fade(new Fade{this, decal.id, length, visible, 0.0f, false});
        const auto function = [fade](float dt) -> std::pair<float, bool>
        {
            fade->elapsed += dt;
            const bool ended = !(fade->elapsed <= fade->length);
            if (fade->visible && !fade->applied)
            {
                fade->applied = true;
                fade->manager->ApplyVisibility(fade->entity, true);
            }
            else if (!fade->visible && ended && !fade->applied)
            {
                fade->applied = true;
                fade->manager->ApplyVisibility(fade->entity, false);
            }
            float value = fade->visible ? 1.0f : 0.0f;
            if (fade->length > 0.0f)
                value = fade->visible ? fade->elapsed / fade->length
                                      : (fade->length - std::min(fade->elapsed, fade->length)) / fade->length;
            return {value, ended};
        };
        const auto setter = [](Varn::Entity entity, float value, Varn::World& world)
        {
            Varn::GraphicsProxyManager* manager = world.GetGraphicsProxyManager();
            if (manager == nullptr)
                return;
            for (Varn::RenderableProxy* p = manager->GetRenderableProxy(entity); p != nullptr; p = p->GetNext())
                p->SetShaderConstants(Varn::IdString("cAlpha"), &value, 4);
        };
        affectors->CreateAffector<float>(decal, setter, function, true);
    }
}

// ---- update ----

void DecalManager::UpdateFades(float dt)
{
    for (size_t i = 0; i < m_fades.size();)
    {
        DecalFade& fade = m_fades[i];
        fade.m_elapsed += dt;
        Varn::Node* node = m_world->GetNode(Varn::Entity(fade.m_entity));
        if (node == nullptr)
        {
            ++i;
            continue;
        }
        const float t = fade.m_duration > 0.0f ? fade.m_elapsed / fade.m_duration : 1.0f;
        node->SetScale(node->GetScale() * (1.0f - t) + fade.m_target * t);
        if (fade.m_elapsed >= fade.m_duration)
        {
            if (fade.m_destroy)
            {
                const Varn::Entity entity(fade.m_entity);
                m_world->DestroyEntity(entity);
                m_store->Forget(entity);
            }
            m_fades.erase(m_fades.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
}

void DecalManager::ProcessPendingDecals()
{
    if (m_pending.empty())
        return;
    if (m_rays != nullptr)
    {
        m_rays->Execute();
        m_queuedRays = 0;
        const Varn::PhysicsQueryResult* results = m_rays->GetResults();
        for (uint32_t r = 0; r < m_rays->GetResultCount(); ++r)
        {
            const Varn::PhysicsQueryResult& result = results[r];
            const size_t index = static_cast<size_t>(reinterpret_cast<uintptr_t>(result.m_userData));
            if (result.m_hitsNum <= 0 || index >= m_pending.size())
                continue;
            const Varn::PhysicsRayHit& hit = result.m_hits[0];
            PendingDecal& pending = m_pending[index];
            if (hit.m_object != nullptr && IsChunkGroup(hit.m_object->GetGroupId()))
                pending.m_chunkHits.push_back(Varn::Entity(hit.m_object->GetEntity()));
            pending.m_hits += 1;
            pending.m_normalSum = pending.m_normalSum + hit.m_normal;
            pending.m_nearest = std::min(pending.m_nearest, hit.m_distance);
            pending.m_farthest = std::max(pending.m_farthest, hit.m_distance);
        }
    }

    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    Varn::Vector<Varn::Entity> evicted;
    for (PendingDecal& pending : m_pending)
    {
        if (pending.m_hits < 4)
            continue;
        const DecalVec3 n = DecalUnit(pending.m_normalSum);
        const float depth = std::max(pending.m_farthest - pending.m_nearest + 0.8f, 0.1f);
        if (depth > m_maxHeight)
            continue;
        pending.m_position = pending.m_probeOrigin - n * pending.m_farthest;
        pending.m_scale.z *= depth;
        const DecalVec3 x = DecalUnit(DecalCross(DecalVec3(0, 0, 1), n));
        const DecalVec3 y = DecalUnit(DecalCross(n, x));
        pending.m_orientation = DecalFromColumns(x, y, n);

        const float s = m_scaleRandomness;
        const float r = (1.0f - s) + DecalRandom() * 2.0f * s;
        Varn::Math::Transform placed;
        placed.orientation = pending.m_orientation;
        placed.position = pending.m_position;
        placed.scale = DecalVec3(r * pending.m_blueprintScale.x * pending.m_scale.x,
                                 r * pending.m_blueprintScale.y * pending.m_scale.y, depth);

        const Varn::IdString group = GetGroupOf(pending.m_decal);
        evicted.clear();
        if (!m_store->CanPlace(placed, evicted, group))
            continue;
        for (const Varn::Entity old : evicted)
            RemoveDecal(old);

        Varn::Math::Transform created;
        const bool fades = pending.m_fadeTime > DECAL_NO_FADE;
        if (fades)
        {
            pending.m_scale = DecalVec3(0, 0, 0);
            const float u = DecalRandom();
            pending.m_orientation = DecalNormalised(pending.m_orientation *
                                                    DecalQuat(std::cos(u * 3.1f), 0.0f, 0.0f, std::sin(u * 3.1f)));
        }
        created.orientation = pending.m_orientation;
        created.position = pending.m_position;
        created.scale = pending.m_scale;
        const Varn::Entity entity =
            m_world->CreateRootEntityFromBlueprint(pending.m_decal.GetValue(), created, 0);
        if (!entity.IsValid())
            continue;
        if (fades)
            m_fades.push_back(DecalFade{entity.id, pending.m_fadeTime, 0.0f, placed.scale, false});

        // Chunk glue: the first chunk (by id) that at least four probes hit carries the decal.
        if (!pending.m_chunkHits.empty())
        {
            Varn::Vector<Varn::Entity> chunks = pending.m_chunkHits;
            std::sort(chunks.begin(), chunks.end(), [](Varn::Entity l, Varn::Entity rr) { return l.id < rr.id; });
            Varn::Entity carrier;
            for (size_t i = 0; i < chunks.size() && !carrier.IsValid();)
            {
                size_t j = i;
                while (j < chunks.size() && chunks[j] == chunks[i])
                    ++j;
                if (j - i >= 4)
                    carrier = chunks[i];
                i = j;
            }
            Varn::Node* carrierNode = carrier.IsValid() ? m_world->GetNode(carrier) : nullptr;
            Varn::Node* decalNode = m_world->GetNode(entity);
            if (carrierNode != nullptr && decalNode != nullptr)
            {
                const Varn::Math::Transform decalWorld = decalNode->GetDerivedTransform();
                const Varn::Math::Transform carrierWorld = carrierNode->GetDerivedTransform();
                const DecalQuat inverse = carrierWorld.orientation.Conjugate();
                const DecalVec3 local =
                    DecalDiv(inverse * (decalWorld.position - carrierWorld.position), carrierWorld.scale);
                const DecalQuat localOrientation = DecalNormalised(inverse * decalWorld.orientation);
                decalNode->SetTransform(Varn::Math::Transform());
                if (Varn::OwnershipManager* ownership = m_world->GetOwnershipManager())
                    ownership->GetOwnershipMemMgr().SetOwner(carrier, entity);
                m_world->SetParentEntity(carrier, entity);
                if (Varn::Node* glued = m_world->GetNode(entity))
                {
                    glued->SetPosition(local);
                    glued->SetOrientation(localOrientation);
                    if (pending.m_fadeTime >= DECAL_NO_FADE)
                    {
                        glued->SetScale(DecalVec3(0, 0, 0));
                        m_fades.push_back(DecalFade{entity.id, pending.m_fadeTime, 0.0f,
                                                    DecalDiv(placed.scale, carrierWorld.scale), false});
                    }
                }
            }
        }

        Varn::Math::Transform recorded;
        recorded.orientation = pending.m_orientation;
        recorded.position = pending.m_position;
        recorded.scale = pending.m_scale;
        m_store->Add(entity, recorded, group, pending.m_fadeTime);
        if (proxies != nullptr)
            if (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(entity))
                proxy->SetQueueGroup(group == m_unlimitedGroup ? DECAL_QUEUE_UNLIMITED : DECAL_QUEUE_LIMITED);
    }
    m_pending.clear();
}

void DecalManager::Update(float dt)
{
    // The count limit: only the limited decals count.
    const Varn::UnorderedMap<uint32_t, Varn::SharedPtr<DecalInstance>>& limited = m_store->GetLimited();
    if (static_cast<int64_t>(limited.size()) > m_maxCount)
    {
        Varn::Vector<Varn::Entity> candidates;
        const bool protect = m_store->CollectEvictionCandidates(candidates);
        int64_t n = static_cast<int64_t>(limited.size());
        for (const Varn::Entity candidate : candidates)
        {
            if (n <= m_maxCount)
                break;
            if (protect && m_store->IsNewest(candidate.id))
                continue;
            RemoveDecal(candidate);
            --n;
        }
    }
    UpdateFades(dt);
    ProcessPendingDecals();

    bool debug = false;
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetValue<bool>("decal_debug", debug, false);
    if (!debug)
        return;
    Varn::DebugPrimitiveRenderer& drawer = Varn::DebugPrimitiveRenderer::GetInstance();
    const auto draw = [this, &drawer](const Varn::UnorderedMap<uint32_t, Varn::SharedPtr<DecalInstance>>& decals,
                                      const Varn::Math::Vector4<float>& fill)
    {
        for (const auto& entry : decals)
        {
            const Varn::Node* node = m_world->GetNode(Varn::Entity(entry.first));
            if (node == nullptr)
                continue;
            const Varn::Math::Transform t = node->GetDerivedTransform();
            drawer.AddBox(t.position, t.orientation, t.scale, fill, Varn::Math::Vector4<float>(0, 1, 0, 1), 0);
            drawer.AddLine(t.position, t.position + t.orientation * DecalVec3(0, 0, 1),
                           Varn::Math::Vector4<float>(0, 0, 1, 1), 0);
        }
    };
    draw(m_store->GetLimited(), Varn::Math::Vector4<float>(1, 0, 0, 0.3f));
    draw(m_store->GetUnlimited(), Varn::Math::Vector4<float>(1, 1, 0, 0.3f));
}

void DecalManager::Update(float dt, float /*realDt*/, uint32_t pass)
{
    if (pass == 0)
        Update(dt);
}
} // namespace Tarvik
