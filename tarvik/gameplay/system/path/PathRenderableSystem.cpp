#include "tarvik/gameplay/system/path/PathRenderableSystem.h"

#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/Octree.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/system/PathEventRecords.h"
#include "varn/HashString.h"
#include "varn/app/config/Config.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/DynamicRenderableProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/math/Transform.h"

#include <OgreHardwareVertexBuffer.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>

namespace Tarvik
{
namespace
{
float SysClamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
float SysCube(float v) { return v * v * v; }
float SysDistance2(const PathVec3& a, const PathVec3& b)
{
    const PathVec3 d = a - b;
    return d.Dot(d);
}

uint32_t SysCountBits(uint32_t v)
{
    uint32_t count = 0;
    for (; v != 0; v &= v - 1)
        ++count;
    return count;
}

Varn::UtfString SysStandInName(uint32_t id)
{
    char standIn[32];
    std::snprintf(standIn, sizeof(standIn), "#path:%08x", id);
    return Varn::UtfString(standIn);
}

struct SysDisplayRecord
{
    uint32_t name;
    uint32_t request;
};
struct SysUnitRecord
{
    uint32_t name;
    uint32_t request;
    uint32_t unit;
};

float SysConfigFloat(const char* key, float fallback)
{
    float value = fallback;
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetFloat(key, value, fallback);
    return value;
}

// The nearest item of an octree to a centre: nodes whose box comes closer
// than the radius are searched, and every item of a searched node counts.
void SysNearestInNode(const Octree<uint32_t>::Node* node, const PathVec3& centre, float radius2, uint32_t& best,
                   float& bestDistance2)
{
    if (node == nullptr)
        return;
    const PathVec3 low = node->box.GetMin();
    const PathVec3 high = node->box.GetMax();
    float boxDistance2 = 0.0f;
    for (size_t axis = 0; axis < 3; ++axis)
    {
        const float c = centre[axis];
        const float nearest = c < low[axis] ? low[axis] : (c > high[axis] ? high[axis] : c);
        boxDistance2 += (nearest - c) * (nearest - c);
    }
    if (!(boxDistance2 < radius2))
        return;
    for (const Octree<uint32_t>::Item& item : node->items)
    {
        const float d2 = SysDistance2(item.point, centre);
        if (d2 < bestDistance2)
        {
            bestDistance2 = d2;
            best = item.value;
        }
    }
    for (const Octree<uint32_t>::Node* child : node->children)
        SysNearestInNode(child, centre, radius2, best, bestDistance2);
}
} // namespace

PathPointKey::PathPointKey(const PathVec3& p)
{
    const float coordinates[3] = {p.x == 0.0f ? 0.0f : p.x, p.y == 0.0f ? 0.0f : p.y, p.z == 0.0f ? 0.0f : p.z};
    std::memcpy(bits, coordinates, sizeof(bits));
}

size_t PathPointKeyHash::operator()(const PathPointKey& key) const noexcept
{
    uint64_t h = 1469598103934665603ull;
    for (uint32_t word : key.bits)
    {
        h ^= word;
        h *= 1099511628211ull;
    }
    return static_cast<size_t>(h);
}

SharedPathPoint::Entry* SharedPathPoint::Find(const PathRenderable* renderable)
{
    auto at = std::lower_bound(entries.begin(), entries.end(), renderable,
                               [](const std::pair<PathRenderable*, Entry>& e, const PathRenderable* r)
                               { return e.first < r; });
    return at != entries.end() && at->first == renderable ? &at->second : nullptr;
}

void SharedPathPoint::Recompute()
{
    owner = nullptr;
    classFlags = 0;
    for (const std::pair<PathRenderable*, Entry>& entry : entries)
    {
        PathRenderable* path = entry.first;
        if (entry.second.visible == 0 || !path->m_visible)
            continue;
        classFlags |= path->m_classFlags;
        if (path->m_size > 0.0f && (owner == nullptr || path->m_size > owner->m_size))
            owner = path;
    }
    classCount = SysCountBits(classFlags);
    if (classCount >= 2 && (classFlags & PathClassFlags::GHOST) != 0)
        --classCount;
}

PathRenderableSystem::PathRenderableSystem(World* world) : WorldSystem(world), m_sharedPoints(16)
{
    m_sharedPoints.max_load_factor(1.0f);
    RegisterHandlers();
    Varn::GraphicsProxyManager* proxies = world != nullptr ? world->GetGraphicsProxyManager() : nullptr;
    if (proxies == nullptr)
        return;
    const Varn::Entity entity = world->CreateRootNodeEntity(Varn::Math::Transform());
    m_proxyEntity = entity.id;
    m_proxy = CreateProxy(entity, *proxies);
    m_target = m_proxy;
}

Varn::DynamicRenderableProxy* PathRenderableSystem::CreateProxy(Varn::Entity entity,
                                                                Varn::GraphicsProxyManager& proxies)
{
    Ogre::VertexDeclaration declaration;
    declaration.addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    declaration.addElement(0, 12, Ogre::VET_FLOAT4, Ogre::VES_TEXTURE_COORDINATES, 0);
    declaration.addElement(0, 28, Ogre::VET_FLOAT4, Ogre::VES_TEXTURE_COORDINATES, 1);
    // 32-bit indices: the ribbons share one buffer far beyond 65,536 vertices.
    return proxies.CreateDynamicRenderableProxy(entity, declaration, Ogre::HardwareIndexBuffer::IT_32BIT,
                                                MAX_VERTICES, MAX_INDICES,
                                                Varn::DynamicRenderableMode::SINGLE_REWRITE);
}

PathRenderableSystem::PathRenderableSystem(World* world, Varn::DynamicGeometryTarget* target)
    : WorldSystem(world), m_sharedPoints(16), m_target(target)
{
    m_sharedPoints.max_load_factor(1.0f);
    RegisterHandlers();
}

PathRenderableSystem::~PathRenderableSystem()
{
    // The proxy goes with its entity.
    if (GetWorld() != nullptr && m_proxyEntity != Varn::Entity::INVALID_ID)
        GetWorld()->DestroyEntity(Varn::Entity(m_proxyEntity));
    m_proxy = nullptr;
    m_target = nullptr;
    m_sharedPoints.clear();
    m_pendingRemovals.clear();
    // A renderable's markers and arcs die with it.
    m_renderables.clear();
}

void PathRenderableSystem::RegisterHandlers()
{
    RegisterHandler(Varn::GetTypeId<PathInfoDataMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        OnPathInfoDataMsg(
                            Varn::IntrusivePtr<PathInfoDataMsg>(static_cast<PathInfoDataMsg*>(&message)));
                    });
    RegisterHandler(Varn::GetTypeId<IntermissionStartMsg>(),
                    [this](Varn::Cms::Message&) { OnIntermissionStartMsg(); });
    RegisterHandler(Varn::GetTypeId<IntermissionEndMsg>(), [this](Varn::Cms::Message&) { OnIntermissionEndMsg(); });
    RegisterHandler(Varn::GetTypeId<LastUnitSpawnedMsg>(), [this](Varn::Cms::Message& message)
                    { OnLastUnitSpawnedMsg(static_cast<const LastUnitSpawnedMsg&>(message)); });
}

PathRenderable* PathRenderableSystem::Find(const Varn::UtfString& name) const
{
    auto at = m_renderables.find(name);
    return at != m_renderables.end() ? at->second.get() : nullptr;
}

PathRenderable& PathRenderableSystem::FindOrCreate(const Varn::UtfString& name)
{
    if (PathRenderable* found = Find(name))
        return *found;
    Varn::IntrusivePtr<PathRenderable> made(
        new PathRenderable(GetWorld(), this, Varn::IntrusivePtr<PathInfoDataMsg>(new PathInfoDataMsg())));
    m_renderables[name] = made;
    return *made;
}

void PathRenderableSystem::OnPathInfoDataMsg(const Varn::IntrusivePtr<PathInfoDataMsg>& message)
{
    if (message == nullptr)
        return;
    if (message->m_pathType == 1 && message->m_splineName == "INVALID_SPLINE_NAME")
        return;
    PathRenderable* existing = Find(message->m_pathName);
    if (existing == nullptr)
    {
        // A show or hide record came first, under the stand-in of the name's id.
        auto standIn = m_renderables.find(SysStandInName(::HashString(message->m_pathName.c_str())));
        if (standIn != m_renderables.end())
        {
            Varn::IntrusivePtr<PathRenderable> moved = standIn->second;
            m_renderables.erase(standIn);
            m_renderables[message->m_pathName] = moved;
            existing = moved.get();
        }
    }
    if (existing != nullptr)
    {
        Unregister(*existing);
        existing->SetData(message);
        return;
    }
    m_renderables[message->m_pathName] = Varn::IntrusivePtr<PathRenderable>(new PathRenderable(GetWorld(), this, message));
}

void PathRenderableSystem::OnIntermissionStartMsg()
{
    const float alpha = SysConfigFloat("path_intermission_alpha", 1.0f);
    for (auto& entry : m_renderables)
        entry.second->m_alpha = alpha;
}

void PathRenderableSystem::OnIntermissionEndMsg()
{
    const float alpha = SysConfigFloat("path_gameplay_alpha", 1.0f);
    for (auto& entry : m_renderables)
        entry.second->m_alpha = alpha;
}

void PathRenderableSystem::OnLastUnitSpawnedMsg(const LastUnitSpawnedMsg& message)
{
    // The wave's own path and its variants ("name@..."), never a longer
    // name that merely starts the same ("p#1" is not "p#12").
    const std::string wanted(message.m_pathName.c_str());
    for (auto& entry : m_renderables)
    {
        const std::string name(entry.first.c_str());
        if (name != wanted && name.compare(0, wanted.size() + 1, wanted + "@") != 0)
            continue;
        entry.second->m_passedCount = 0;
        entry.second->m_lastUnitSpawned = true;
    }
}

void PathRenderableSystem::Events(uint32_t pass)
{
    World* world = GetWorld();
    if (pass == 0 && world != nullptr && world->GetEventManager() != nullptr)
        ProcessEvents(*world->GetEventManager());
}

void PathRenderableSystem::ProcessEvents(Varn::EventManager& events)
{
    Varn::ForEachEventRecord<SysDisplayRecord>(events, PATH_DISPLAY_CHANNEL, [this](const SysDisplayRecord& record)
                                            {
                                                ApplyDisplayRequest(NameOf(record.name), record.request);
                                            });
    Varn::ForEachEventRecord<SysUnitRecord>(events, PATH_UNIT_CHANNEL, [this](const SysUnitRecord& record)
                                         {
                                             ApplyUnitRequest(NameOf(record.name), record.request,
                                                              record.unit);
                                         });
    events.Clear(PATH_UNIT_CHANNEL);
}

Varn::UtfString PathRenderableSystem::NameOf(uint32_t id) const
{
    for (const auto& entry : m_renderables)
    {
        if (::HashString(entry.first.c_str()) == id)
            return entry.first;
    }
    if (const char* text = Varn::IdString::LookupName(id))
        return Varn::UtfString(text);
    return SysStandInName(id);
}

void PathRenderableSystem::ApplyDisplayRequest(const Varn::UtfString& name, uint32_t request)
{
    switch (request)
    {
    case PATH_SHOWN:
        Show(FindOrCreate(name));
        break;
    case PATH_HIDDEN:
        Hide(FindOrCreate(name));
        break;
    case PATH_REMOVED:
        m_pendingRemovals.insert(name);
        break;
    default:
        break;
    }
}

void PathRenderableSystem::ApplyUnitRequest(const Varn::UtfString& name, uint32_t request, uint32_t unit)
{
    PathRenderable* renderable = Find(name);
    if (renderable == nullptr)
        return;
    if (request == PATH_UNIT_JOINED)
    {
        renderable->m_units.push_back(unit);
        renderable->m_fading = false;
        return;
    }
    if (request != PATH_UNIT_LEFT && request != PATH_UNIT_LEFT_FOR_SPOT)
        return;
    auto at = std::find(renderable->m_units.begin(), renderable->m_units.end(), unit);
    if (at != renderable->m_units.end())
        renderable->m_units.erase(at);
    if (renderable->m_lastUnitSpawned && renderable->m_units.empty())
    {
        renderable->m_fading = true;
        renderable->m_fadeTime = 0.0f;
        renderable->m_fadeDuration = 0.5f;
    }
}

void PathRenderableSystem::Show(PathRenderable& renderable)
{
    renderable.m_visible = true;
    renderable.SetMarkersVisible(true);
    if (renderable.m_state == PathRenderable::STATE_BUILT)
    {
        for (size_t i = 0; i < renderable.m_sharedPoints.size(); ++i)
        {
            SharedPathPoint* point = renderable.m_sharedPoints[i];
            if (point == nullptr)
                continue;
            if (SharedPathPoint::Entry* entry = point->Find(&renderable))
                entry->visible = renderable.m_lastUnitSpawned && static_cast<int64_t>(i) < renderable.m_passedCount
                                     ? 0
                                     : 1;
            point->Recompute();
        }
    }
    renderable.m_fading = false;
}

void PathRenderableSystem::Hide(PathRenderable& renderable)
{
    renderable.m_visible = false;
    renderable.SetMarkersVisible(false);
    if (renderable.m_state == PathRenderable::STATE_BUILT)
    {
        for (SharedPathPoint* point : renderable.m_sharedPoints)
        {
            if (point == nullptr)
                continue;
            if (SharedPathPoint::Entry* entry = point->Find(&renderable))
                entry->visible = 0;
            point->Recompute();
        }
    }
    renderable.m_fading = false;
}

SharedPathPoint* PathRenderableSystem::FindSharedPoint(const PathVec3& p)
{
    auto at = m_sharedPoints.find(PathPointKey(p));
    return at != m_sharedPoints.end() ? &at->second : nullptr;
}

void PathRenderableSystem::Register(PathRenderable& renderable)
{
    const size_t n = renderable.GetPointCount();
    renderable.m_sharedPoints.assign(n, nullptr);
    if (n == 0)
        return;
    const PathVec3 first = renderable.GetPoint(0);
    const PathVec3 last = renderable.GetPoint(static_cast<int64_t>(n - 1));
    for (size_t i = 0; i < n; ++i)
    {
        const PathVec3 p = renderable.GetPoint(static_cast<int64_t>(i));
        SharedPathPoint& point = m_sharedPoints[PathPointKey(p)];
        point.position = p;
        SharedPathPoint::Entry* entry = point.Find(&renderable);
        if (entry == nullptr)
        {
            auto at = std::lower_bound(point.entries.begin(), point.entries.end(), &renderable,
                                       [](const std::pair<PathRenderable*, SharedPathPoint::Entry>& e,
                                          const PathRenderable* r) { return e.first < r; });
            at = point.entries.insert(at, std::make_pair(&renderable, SharedPathPoint::Entry()));
            entry = &at->second;
        }
        entry->visible = renderable.m_visible ? 1 : 0;
        entry->alpha = std::min(std::min(SysDistance2(first, p), 1.0f), SysClamp01(SysDistance2(last, p) / 1225.0f));
        point.Recompute();
        renderable.m_sharedPoints[i] = &point;
    }
}

void PathRenderableSystem::Unregister(PathRenderable& renderable)
{
    const size_t n = std::min(renderable.GetPointCount(), renderable.m_sharedPoints.size());
    for (size_t i = 0; i < n; ++i)
    {
        auto at = m_sharedPoints.find(PathPointKey(renderable.GetPoint(static_cast<int64_t>(i))));
        if (at != m_sharedPoints.end())
        {
            SharedPathPoint& point = at->second;
            auto entry = std::find_if(point.entries.begin(), point.entries.end(),
                                      [&renderable](const std::pair<PathRenderable*, SharedPathPoint::Entry>& e)
                                      { return e.first == &renderable; });
            if (entry != point.entries.end())
                point.entries.erase(entry);
            point.Recompute();
            if (point.entries.empty())
                m_sharedPoints.erase(at);
        }
        renderable.m_sharedPoints[i] = nullptr;
    }
}

bool PathRenderableSystem::IsPointInView(const PathVec3& p) const
{
    for (const PathFrustum& frustum : m_frustums)
    {
        bool inside = true;
        for (const float(&plane)[4] : frustum.planes)
        {
            if (!(plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3] >= 0.0f))
            {
                inside = false;
                break;
            }
        }
        if (inside)
            return true;
    }
    return false;
}

void PathRenderableSystem::CollectFrustums(Varn::Vector<PathFrustum>& out) const
{
    World* world = GetWorld();
    Varn::GraphicsProxyManager* proxies = world != nullptr ? world->GetGraphicsProxyManager() : nullptr;
    if (proxies == nullptr)
        return;
    Varn::Vector<const Varn::CameraProxy*> cameras;
    proxies->GetCameraProxies(cameras);
    for (const Varn::CameraProxy* camera : cameras)
    {
        if (camera == nullptr || !camera->IsActive())
            continue;
        // The frustum is recomputed from the camera's node when read.
        const Varn::Math::Frustum<float>& frustum = const_cast<Varn::CameraProxy*>(camera)->GetFrustum();
        PathFrustum planes;
        for (int32_t i = 0; i < 6; ++i)
        {
            planes.planes[i][0] = frustum.planes[i].normal.x;
            planes.planes[i][1] = frustum.planes[i].normal.y;
            planes.planes[i][2] = frustum.planes[i].normal.z;
            planes.planes[i][3] = frustum.planes[i].d;
        }
        out.push_back(planes);
    }
}

bool PathRenderableSystem::FindCore(bool& hasNode, PathVec3& position) const
{
    hasNode = false;
    World* world = GetWorld();
    if (world == nullptr || world->GetMissionService() == nullptr || world->GetEntityManager() == nullptr)
        return false;
    const Varn::Entity core(world->GetMissionService()->GetCoreId());
    if (!core.IsValid() || !world->GetEntityManager()->IsEntityAlive(core))
        return false;
    if (Varn::Node* node = world->GetNode(core))
    {
        hasNode = true;
        position = node->UpdateAndGetDerivedPosition();
    }
    return true;
}

bool PathRenderableSystem::GetUnitPosition(uint32_t unit, PathVec3& position) const
{
    World* world = GetWorld();
    Varn::Node* node = world != nullptr ? world->GetNode(Varn::Entity(unit)) : nullptr;
    if (node == nullptr)
        return false;
    position = node->UpdateAndGetDerivedPosition();
    return true;
}

float PathRenderableSystem::NearestEnemy(const PathVec3& centre, float radius) const
{
    World* world = GetWorld();
    TurretManager* turrets = world != nullptr ? world->GetTurretManager() : nullptr;
    float best = FLT_MAX;
    if (turrets == nullptr)
        return best;
    Varn::Vector<uint32_t> units;
    // Team 4: the enemy's side.
    turrets->FindTeamUnitsInSphere(4, centre, radius, units);
    for (uint32_t unit : units)
    {
        PathVec3 at(0.0f, 0.0f, 0.0f);
        if (turrets->GetTargetPosition(unit, at))
            best = std::min(best, SysDistance2(at, centre));
    }
    return best;
}

void PathRenderableSystem::Update(float dt, float /*realDt*/, uint32_t /*pass*/)
{
    m_frustums.clear();
    CollectFrustums(m_frustums);

    for (const Varn::UtfString& name : m_pendingRemovals)
    {
        auto at = m_renderables.find(name);
        if (at == m_renderables.end())
            continue;
        Unregister(*at->second);
        m_renderables.erase(at);
    }
    m_pendingRemovals.clear();

    bool coreHasNode = false;
    PathVec3 core(0.0f, 0.0f, 0.0f);
    const bool coreAlive = FindCore(coreHasNode, core);

    for (auto& entry : m_renderables)
    {
        PathRenderable& renderable = *entry.second;
        if (renderable.m_state == PathRenderable::STATE_REBUILD)
        {
            renderable.Rebuild();
            if (renderable.m_state == PathRenderable::STATE_BUILT)
                Register(renderable);
        }
        if (!coreAlive)
            Hide(renderable);
    }
    if (coreAlive)
    {
        EvaluateSharedPoints(coreHasNode, core);
        for (auto& entry : m_renderables)
        {
            if (entry.second->m_state == PathRenderable::STATE_BUILT)
                UpdatePath(*entry.second, dt, coreHasNode, core);
        }
    }
    Submit();
}

void PathRenderableSystem::EvaluateSharedPoints(bool coreHasNode, const PathVec3& core)
{
    for (auto& entry : m_sharedPoints)
    {
        SharedPathPoint& point = entry.second;
        point.inView = IsPointInView(point.position);
        if (!point.inView)
            continue;
        point.coreFade = coreHasNode ? SysCube(SysClamp01(SysDistance2(point.position, core) / 3025.0f)) : 0.0f;
        const float r = PathClassFlags::SearchRadius(point.classFlags);
        const float d2 = NearestEnemy(point.position, r);
        point.unitFade = d2 <= r * r ? SysClamp01(d2 / (r * r)) : 1.0f;
    }
}

void PathRenderableSystem::UpdatePath(PathRenderable& renderable, float dt, bool coreHasNode, const PathVec3& core)
{
    if (renderable.m_fading)
    {
        renderable.m_fadeTime += dt;
        if (renderable.m_fadeTime >= renderable.m_fadeDuration)
        {
            Hide(renderable);
            return;
        }
    }
    if (renderable.m_lastUnitSpawned && !renderable.m_units.empty())
        TrackPassedPoints(renderable);
    UpdateSectionAlphas(renderable, coreHasNode, core);
}

void PathRenderableSystem::TrackPassedPoints(PathRenderable& renderable)
{
    for (uint32_t unit : renderable.m_octreeUnits)
        renderable.m_unitOctree.Remove(unit);
    renderable.m_octreeUnits.clear();
    for (uint32_t unit : renderable.m_units)
    {
        PathVec3 at(0.0f, 0.0f, 0.0f);
        if (!GetUnitPosition(unit, at))
            continue;
        renderable.m_unitOctree.Insert(unit, at);
        renderable.m_octreeUnits.push_back(unit);
    }
    const bool pointKinds = renderable.m_kind == PathRenderKind::Ground || renderable.m_kind == PathRenderKind::Air ||
                            renderable.m_kind == PathRenderKind::Ghost;
    float r = PathClassFlags::SearchRadius(renderable.m_classFlags);
    if (pointKinds)
        r *= 0.65f;
    const Varn::Vector<PathSection>& sections = renderable.m_geometry.GetSections();
    const size_t n = pointKinds ? renderable.GetPointCount() : sections.size();
    const auto position = [&](size_t k) {
        return pointKinds ? renderable.GetPoint(static_cast<int64_t>(k)) : sections[k].left;
    };
    for (size_t k = 0; k + 1 < n; ++k)
    {
        const PathVec3 p = position(k);
        uint32_t nearest = 0xFFFFFFFFu;
        float d2 = FLT_MAX;
        SysNearestInNode(renderable.m_unitOctree.GetRoot(), p, r * r, nearest, d2);
        if (nearest == 0xFFFFFFFFu || d2 > r * r)
        {
            renderable.m_passedCount = static_cast<int32_t>(k + 1);
            continue;
        }
        PathVec3 unitAt(0.0f, 0.0f, 0.0f);
        GetUnitPosition(nearest, unitAt);
        if (SysDistance2(unitAt, position(k + 1)) < SysDistance2(unitAt, p))
            renderable.m_passedCount = static_cast<int32_t>(k + 1);
        break;
    }
    if (pointKinds)
    {
        const size_t passed = std::min(static_cast<size_t>(std::max(renderable.m_passedCount, 0)),
                                       renderable.m_sharedPoints.size());
        for (size_t i = 0; i < passed; ++i)
        {
            SharedPathPoint* point = renderable.m_sharedPoints[i];
            if (point == nullptr)
                continue;
            if (SharedPathPoint::Entry* entry = point->Find(&renderable))
                entry->visible = 0;
            point->Recompute();
        }
    }
    for (auto& jump : renderable.m_jumps)
    {
        PathJumpRenderable& arc = *jump.second;
        if (!arc.IsShown())
            continue;
        if (renderable.m_passedCount >= arc.GetEndIndex())
            arc.SetShown(false);
        else if (renderable.m_passedCount >= arc.GetStartIndex())
            arc.HideStartMarker();
    }
}

void PathRenderableSystem::UpdateSectionAlphas(PathRenderable& renderable, bool coreHasNode, const PathVec3& core)
{
    Varn::Vector<PathSection>& sections = renderable.m_geometry.GetSections();
    const size_t count = sections.size();
    if (renderable.m_kind == PathRenderKind::Boss || renderable.m_kind == PathRenderKind::None)
    {
        if (count == 0)
            return;
        const PathVec3 c = coreHasNode ? core : PathVec3(0.0f, 0.0f, 0.0f);
        const PathVec3 first = sections[0].left;
        const PathVec3 last = sections[count - 1].left;
        Varn::Vector<PathVec3> units;
        for (uint32_t unit : renderable.m_units)
        {
            PathVec3 at(0.0f, 0.0f, 0.0f);
            if (GetUnitPosition(unit, at))
                units.push_back(at);
        }
        for (size_t i = 0; i < count; ++i)
        {
            PathSection& section = sections[i];
            if (static_cast<int64_t>(i) < renderable.m_passedCount)
            {
                section.texture[2] = 0.0f;
                continue;
            }
            const PathVec3& s = section.left;
            const float a = std::min({SysCube(SysClamp01(SysDistance2(s, c) / 3025.0f)),
                                      SysCube(SysClamp01(SysDistance2(s, first) / 1701.5625f)),
                                      SysCube(SysClamp01(SysDistance2(s, last) / 1701.5625f))});
            float u = 1.0f;
            for (const PathVec3& at : units)
                u = std::min(u, SysCube(SysClamp01(SysDistance2(s, at) / 1701.5625f)));
            section.texture[2] = std::min({u, a, renderable.m_alpha});
        }
        return;
    }
    if (count < 3)
        return;
    const size_t n = renderable.GetPointCount();
    const auto sharedAt = [&renderable](int64_t index) -> SharedPathPoint*
    {
        return index >= 0 && static_cast<size_t>(index) < renderable.m_sharedPoints.size()
                   ? renderable.m_sharedPoints[static_cast<size_t>(index)]
                   : nullptr;
    };
    const int64_t lastPoint = static_cast<int64_t>(n) - 1;
    for (size_t i = 1; i + 1 < count; ++i)
    {
        PathSection& section = sections[i];
        const int64_t k = section.pointIndex;
        const int64_t kp = std::max<int64_t>(std::min<int64_t>(k - 1, lastPoint), 0);
        const int64_t kn = std::max<int64_t>(std::min<int64_t>(k + 1, lastPoint), 0);
        SharedPathPoint* g = sharedAt(k);
        SharedPathPoint* gp = sharedAt(kp);
        SharedPathPoint* gn = sharedAt(kn);
        if (g == nullptr || gp == nullptr || gn == nullptr || g->owner != &renderable ||
            !(g->inView || gp->inView || gn->inView))
        {
            section.texture[2] = 0.0f;
            continue;
        }
        const PathVec3 P = renderable.GetPoint(k);
        const PathVec3 Pp = renderable.GetPoint(kp);
        const PathVec3 Pn = renderable.GetPoint(kn);
        const PathVec3& s = section.left;
        const float span = SysDistance2(Pn, P);
        const float t = span > 0.0f ? SysDistance2(P, s) / span : 0.0f;
        float c = 1.0f;
        if (renderable.GetPointType(k) == 8)
            c = SysDistance2(s, P) / 100.0f;
        else if (renderable.GetPointType(k + 1) == 2)
            c = SysDistance2(s, Pn) / 100.0f;
        const SharedPathPoint::Entry* ge = g->Find(&renderable);
        const SharedPathPoint::Entry* gne = gn->Find(&renderable);
        const float e = (1.0f - t) * (ge != nullptr ? ge->alpha : 0.0f) + t * (gne != nullptr ? gne->alpha : 0.0f);
        const float coreFade = (1.0f - t) * g->coreFade + t * gn->coreFade;
        const float unitFade = (1.0f - t) * g->unitFade + t * gn->unitFade;
        const float clamped = SysClamp01(std::min({c, unitFade, coreFade, e}));
        const float J = clamped * clamped;
        const bool previousMatches = gp->owner == &renderable || gp->classCount == g->classCount;
        const bool nextMatches = gn->owner == &renderable || gn->classCount == g->classCount;
        float a = std::min(J, renderable.m_alpha);
        if (!previousMatches)
            a = SysClamp01(SysDistance2(s, Pp) / 100.0f);
        else if (!nextMatches)
            a = SysClamp01(SysDistance2(s, Pn) / 100.0f);
        section.texture[2] = std::min({a, J, renderable.m_alpha});
        if (renderable.m_kind == PathRenderKind::Ground || renderable.m_kind == PathRenderKind::Ghost)
        {
            const int64_t K = gp->classCount;
            const int64_t N = gn->classCount;
            const float b = N != K ? static_cast<float>(std::llabs(static_cast<int64_t>(g->classCount) - K)) /
                                         static_cast<float>(std::llabs(N - K))
                                   : 1.0f;
            for (int64_t w = 0; w < 4; ++w)
                section.weights[w] = K == w + 1 ? 1.0f - b : 0.0f;
            if (N >= 1 && N <= 4)
                section.weights[N - 1] = b;
        }
    }
}

void PathRenderableSystem::Submit()
{
    m_submittedVertices = 0;
    m_submittedIndices = 0;
    if (m_target == nullptr)
        return;
    m_target->Clear();
    void* vertexMemory = nullptr;
    void* indexMemory = nullptr;
    if (!m_target->GetWriteBuffers(vertexMemory, indexMemory))
    {
        m_target->Unlock();
        return;
    }
    float* vertices = static_cast<float*>(vertexMemory);
    uint32_t* indices = static_cast<uint32_t*>(indexMemory);
    const uint64_t vertexCapacity = std::min<uint64_t>(m_target->GetVertexCount(), MAX_VERTICES);
    const uint64_t indexCapacity = std::min<uint64_t>(m_target->GetIndexCount(), MAX_INDICES);
    PathBatch batch;
    const auto add = [&](const PathData& data, const PathBounds& bounds, Varn::IdString material)
    {
        batch.firstVertex = static_cast<uint32_t>(m_submittedVertices);
        batch.firstIndex = static_cast<uint32_t>(m_submittedIndices);
        // A ribbon that no longer fits is left out of this update.
        if (!FillBatch(data, vertices, indices, batch, bounds, material, vertexCapacity, indexCapacity) ||
            batch.vertexCount == 0 || batch.indexCount == 0)
            return;
        Varn::DynamicRenderableRegion region;
        // The indices are absolute vertex numbers; the render side counts
        // them from the region's first vertex, so every region starts at 0
        // and reaches to the end of its ribbon.
        region.vertexStart = 0;
        region.indexStart = batch.firstIndex;
        region.vertexCount = static_cast<uint64_t>(batch.firstVertex) + batch.vertexCount;
        region.indexCount = batch.indexCount;
        region.materialId = material.GetValue();
        for (size_t axis = 0; axis < 3; ++axis)
        {
            region.boundsMin[axis] = bounds.min[axis];
            region.boundsMax[axis] = bounds.max[axis];
        }
        region.operationType = batch.operationType;
        m_target->AddRegion(region);
        m_submittedVertices += batch.vertexCount;
        m_submittedIndices += batch.indexCount;
    };
    for (auto& entry : m_renderables)
    {
        PathRenderable& renderable = *entry.second;
        if (!renderable.m_visible)
            continue;
        add(renderable.m_geometry, renderable.m_bounds, renderable.m_material);
        for (auto& jump : renderable.m_jumps)
        {
            if (jump.second->IsShown())
                add(jump.second->GetRibbon(), jump.second->GetBounds(), jump.second->GetMaterial());
        }
    }
    m_target->Unlock();
}
} // namespace Tarvik
