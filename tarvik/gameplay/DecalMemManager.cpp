// The decal store: the live decals by entity, one index per distinct group
// limit (ordered by rank), the newest decals, the overlap rule and the
// eviction candidates.
#include "tarvik/gameplay/DecalManager.h"
#include "tarvik/gameplay/World.h"

#include "varn/app/config/Config.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/math/Frustum.h"

#include <algorithm>

namespace Tarvik
{
namespace
{
constexpr uint64_t DECAL_INDEX_DEPTH = 2;

Varn::Math::Aabb<float> LevelBoxOf(const World* world)
{
    return world != nullptr ? world->GetSceneParams().m_boundingBox : Varn::Math::Aabb<float>();
}

// The decal indexes query by planes: a frustum's six planes, each distance
// scaled (1.1 gives a slightly larger view for the eviction test).
void ToOctreePlanes(const Varn::Math::Frustum<float>& frustum, float scale, DecalMemManager::Index::Plane (&out)[6])
{
    for (int32_t i = 0; i < 6; ++i)
    {
        const Varn::Math::Plane<float>& plane = frustum.planes[i];
        out[i] = DecalMemManager::Index::Plane{plane.normal.x, plane.normal.y, plane.normal.z, plane.d * scale};
    }
}
} // namespace

DecalMemManager::DecalMemManager(World* world, DecalManager* manager)
    : m_world(world), m_manager(manager), m_unlimitedGroup("unlimited")
{
    if (const Varn::Config* config = Varn::Config::Instance())
    {
        config->GetValue<float>("decal_max_distance", m_maxDistance, 0.3f);
        config->GetValue<int32_t>("decal_new_protection", m_newProtection, 10);
    }
    if (manager != nullptr)
    {
        // One index per distinct limit; the group met first names it.
        for (const auto& entry : manager->GetGroupLimits())
            IndexFor(entry.first);
    }
}

DecalMemManager::~DecalMemManager() = default;

uint32_t DecalMemManager::RankOf(Varn::IdString group) const
{
    if (m_manager == nullptr)
        return group == m_unlimitedGroup ? 0xFFFFFFFFu : 0u;
    const auto& limits = m_manager->GetGroupLimits();
    const auto found = limits.find(group);
    return found != limits.end() ? static_cast<uint32_t>(found->second) : 0u;
}

Varn::Vector<DecalMemManager::IndexEntry>::iterator DecalMemManager::IndexSlot(uint32_t rank)
{
    return std::lower_bound(m_indexes.begin(), m_indexes.end(), rank,
                            [](const IndexEntry& entry, uint32_t key) { return entry.rank < key; });
}

DecalMemManager::IndexEntry& DecalMemManager::IndexFor(Varn::IdString group)
{
    const uint32_t rank = RankOf(group);
    const auto at = IndexSlot(rank);
    if (at != m_indexes.end() && at->rank == rank)
        return *at;
    // A saved decal of a group the limits file lacks ranks as 0 and gets
    // its index here.
    IndexEntry entry;
    entry.group = group;
    entry.rank = rank;
    entry.index.reset(new Index(LevelBoxOf(m_world), DECAL_INDEX_DEPTH));
    return *m_indexes.insert(at, std::move(entry));
}

Varn::SharedPtr<DecalInstance> DecalMemManager::Add(Varn::Entity entity, const Varn::Math::Transform& transform,
                                                    Varn::IdString group, float fadeTime)
{
    const auto known = m_limited.find(entity.id);
    if (known != m_limited.end())
        return known->second;
    Varn::SharedPtr<DecalInstance> instance = Varn::MakeShared<DecalInstance>();
    instance->m_group = group;
    instance->m_manager = m_manager;
    instance->m_fadeTime = fadeTime;
    instance->m_visible = true;
    if (group == m_unlimitedGroup)
        m_unlimited[entity.id] = instance;
    else
        m_limited[entity.id] = instance;
    IndexFor(group).index->Insert(entity.id, transform.position);
    if (static_cast<int64_t>(m_newest.size()) > static_cast<int64_t>(m_newProtection))
        m_newest.pop_front();
    m_newest.push_back(entity.id);
    return instance;
}

void DecalMemManager::Forget(Varn::Entity entity)
{
    // Decals of the group "unlimited" are forgotten too: their records and
    // index entries would otherwise outlive their entities.
    Varn::SharedPtr<DecalInstance> instance;
    for (auto* records : {&m_limited, &m_unlimited})
    {
        const auto known = records->find(entity.id);
        if (known == records->end())
            continue;
        instance = std::move(known->second);
        records->erase(known);
        break;
    }
    if (!instance)
        return;
    const auto newest = std::find(m_newest.begin(), m_newest.end(), entity.id);
    if (newest != m_newest.end())
        m_newest.erase(newest);
    // The index of the decal's rank holds it. Limits read again since it was
    // added may have moved its group to another rank: then every index is
    // searched.
    const uint32_t rank = RankOf(instance->m_group);
    const auto at = IndexSlot(rank);
    if (at != m_indexes.end() && at->rank == rank && at->index->Remove(entity.id))
        return;
    for (IndexEntry& entry : m_indexes)
        entry.index->Remove(entity.id);
}

bool DecalMemManager::CanPlace(const Varn::Math::Transform& transform, Varn::Vector<Varn::Entity>& list,
                               Varn::IdString group)
{
    const Index::Sphere sphere{transform.scale.Length() * m_maxDistance, transform.position};
    const uint32_t rank = RankOf(group);
    bool passed = false;
    for (size_t i = 0; i + 1 < m_indexes.size(); ++i)
    {
        const IndexEntry& entry = m_indexes[i];
        if (!passed)
        {
            entry.index->QuerySphere(sphere, [&list](uint32_t id) { list.push_back(Varn::Entity(id)); });
            // Two groups of one limit share an index named after the first:
            // a decal of the second one never passes it by name.
            if (entry.group == group && entry.rank == rank)
                passed = true;
            continue;
        }
        bool blocked = false;
        entry.index->QuerySphere(sphere, [&blocked](uint32_t) { blocked = true; });
        if (blocked)
            return false;
    }
    return true;
}

bool DecalMemManager::CollectEvictionCandidates(Varn::Vector<Varn::Entity>& list)
{
    // The players' views, each a little larger than the camera's.
    Varn::Vector<Varn::Math::Frustum<float>> views;
    Varn::GraphicsProxyManager* proxies = m_world != nullptr ? m_world->GetGraphicsProxyManager() : nullptr;
    if (proxies != nullptr)
    {
        Varn::Vector<const Varn::CameraProxy*> cameras;
        proxies->GetCameraProxies(cameras);
        for (const Varn::CameraProxy* seen : cameras)
        {
            Varn::CameraProxy* camera = proxies->GetCameraProxy(seen->GetEntity());
            if (camera != nullptr && camera->IsActive())
                views.push_back(camera->GetFrustum());
        }
    }
    const Varn::Math::Aabb<float> level = LevelBoxOf(m_world);
    const auto inLevel = [&level](const Index& index, Varn::Vector<uint32_t>& out)
    {
        out.clear();
        index.QueryBox(level, [&out](uint32_t id) { out.push_back(id); });
        std::sort(out.begin(), out.end());
    };
    Varn::Vector<uint32_t> all;
    Varn::Vector<uint32_t> seen;
    for (size_t i = 0; i + 1 < m_indexes.size(); ++i)
    {
        const Index& index = *m_indexes[i].index;
        inLevel(index, all);
        seen.clear();
        for (const Varn::Math::Frustum<float>& view : views)
        {
            Index::Plane planes[6];
            ToOctreePlanes(view, 1.1f, planes);
            index.QueryFrustum(planes, [&seen](uint32_t id) { seen.push_back(id); });
        }
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        Varn::Vector<uint32_t> unseen;
        std::set_difference(all.begin(), all.end(), seen.begin(), seen.end(), std::back_inserter(unseen));
        if (!unseen.empty())
        {
            for (uint32_t id : unseen)
                list.push_back(Varn::Entity(id));
            return false;
        }
    }
    for (size_t i = 0; i + 1 < m_indexes.size(); ++i)
    {
        inLevel(*m_indexes[i].index, all);
        if (all.empty())
            continue;
        for (uint32_t id : all)
            list.push_back(Varn::Entity(id));
        return true;
    }
    return true;
}

void DecalMemManager::QueryBox(const Varn::Math::Aabb<float>& box, Varn::Vector<Varn::Entity>& list) const
{
    for (const IndexEntry& entry : m_indexes)
    {
        entry.index->QueryBox(box, [&list](uint32_t id) { list.push_back(Varn::Entity(id)); });
    }
}

DecalInstance* DecalMemManager::Find(uint32_t entity) const
{
    const auto limited = m_limited.find(entity);
    if (limited != m_limited.end())
        return limited->second.get();
    const auto unlimited = m_unlimited.find(entity);
    return unlimited != m_unlimited.end() ? unlimited->second.get() : nullptr;
}

bool DecalMemManager::IsNewest(uint32_t entity) const
{
    return std::find(m_newest.begin(), m_newest.end(), entity) != m_newest.end();
}
} // namespace Tarvik
