#include "varn/graphics/RenderQueue.h"

#include <algorithm>
#include <unordered_map>

namespace Varn
{
uint8_t FlatRenderable::GetQueueGroup() const noexcept
{
    const uint8_t own = GetOwnQueueGroup();
    if (own == DEFAULT_QUEUE_GROUP && m_material.hasQueueGroup)
        return m_material.queueGroup;
    return own;
}

void Renderable::Queue(RenderQueue& queue)
{
    const uint8_t group = GetQueueGroup();
    if (group != NO_QUEUE_GROUP)
        queue.Add(group, this, GetMaterialTraits().transparent);
}

bool SynchronizableRenderable::CountDownRelease() noexcept
{
    const uint8_t countdown = GetReleaseCountdown();
    if (countdown == ALIVE)
        return false;
    if (countdown == 0)
        return true;
    SetReleaseCountdown(static_cast<uint8_t>(countdown - 1));
    return false;
}

void RenderQueue::Add(uint8_t group, Renderable* renderable, bool transparent)
{
    GroupLists& lists = m_groups[group];
    (transparent ? lists.transparent : lists.opaque).push_back(renderable);
}

namespace
{
// Squared distances from the camera, computed once per queueing record.
struct Distances
{
    std::unordered_map<const void*, float> byRecord;

    Distances(const std::vector<QueueItem>& items, const Math::Vector3<float>& camera)
    {
        for (const QueueItem& item : items)
        {
            if (byRecord.count(item.record) != 0)
                continue;
            const Math::Vector3<float> d = item.position - camera;
            byRecord[item.record] = d.x * d.x + d.y * d.y + d.z * d.z;
        }
    }
    float Of(const QueueItem& item) const { return byRecord.at(item.record); }
};

void OneGroupPerItem(const std::vector<QueueItem>& items, std::vector<QueueItemGroup>& groups)
{
    groups.clear();
    for (uint32_t i = 0; i < items.size(); ++i)
        groups.push_back({i, 1});
}
} // namespace

void SortByDistance(std::vector<QueueItem>& items, QueueSortCode code, const Math::Vector3<float>& camera,
                    std::vector<QueueItemGroup>& groups)
{
    const Distances distances(items, camera);
    const bool nearFirst = code == QueueSortCode::NEAR_FIRST;
    std::stable_sort(items.begin(), items.end(),
                     [&](const QueueItem& a, const QueueItem& b) {
                         return nearFirst ? distances.Of(a) < distances.Of(b)
                                          : distances.Of(a) > distances.Of(b);
                     });
    OneGroupPerItem(items, groups);
}

void SortByGroupAndDistance(std::vector<QueueItem>& items, QueueSortCode code,
                            const Math::Vector3<float>& camera, std::vector<QueueItemGroup>& groups)
{
    const Distances distances(items, camera);
    const bool nearFirst = code == QueueSortCode::GROUP_THEN_NEAR_FIRST;
    std::stable_sort(items.begin(), items.end(),
                     [&](const QueueItem& a, const QueueItem& b)
                     {
                         if (a.renderGroup != b.renderGroup)
                             return a.renderGroup < b.renderGroup;
                         return nearFirst ? distances.Of(a) < distances.Of(b)
                                          : distances.Of(a) > distances.Of(b);
                     });
    OneGroupPerItem(items, groups);
}

void GroupByPass(std::vector<QueueItem>& items, std::vector<QueueItemGroup>& groups)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const QueueItem& a, const QueueItem& b)
                     {
                         if (a.pass != b.pass)
                             return std::less<const void*>()(a.pass, b.pass);
                         return a.type < b.type;
                     });
    groups.clear();
    for (uint32_t i = 0; i < items.size(); ++i)
    {
        if (!groups.empty() && items[i].pass == items[i - 1].pass && items[i].type == items[i - 1].type)
            ++groups.back().count;
        else
            groups.push_back({i, 1});
    }
}

bool ConstantAllocator::Reserve(int32_t bytes, uint8_t*& address, int32_t& offset)
{
    if (bytes < 0 || bytes > m_capacity - m_used)
        return false;
    address = m_base + m_used;
    offset = m_used;
    m_used += bytes;
    return true;
}
} // namespace Varn
