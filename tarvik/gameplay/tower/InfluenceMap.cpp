// The influence map: stamps, cells and their schedulers, and the two
// influence tasks. What a task does to the tile itself is InfluenceTiles.cpp.
#include "tarvik/gameplay/tower/InfluenceMap.h"

#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/tower/InfluenceCell.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graph/Grid.h"
#include "varn/graph/SparseGraph.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Tarvik
{
namespace
{
// Node flags that keep influence off a node: world blocker and near drop,
// link node, water, blocked by a culled object.
constexpr uint16_t INFLUENCE_BLOCKING_FLAGS = 0x22 | 0x10 | 0x400 | 0x2000;
// Added to every delay of a grown area while one of its cells is still busy
// with the same tower.
constexpr float INFLUENCE_UPGRADE_EXTRA_DELAY = 0.75f;
// The largest radius a stamp takes (cells); the stamp grid grows with its square.
constexpr int32_t MAX_INFLUENCE_RADIUS = 64;

Varn::SparseGraph* InfluenceGraphOf(World* world)
{
    if (world == nullptr || world->GetGrid() == nullptr)
        return nullptr;
    return world->GetGrid()->GetGraph();
}

// The component's radius, within what a stamp can hold.
int32_t InfluenceRadiusOf(const CreepCreatorComp& creep, uint32_t tower)
{
    if (creep.m_radius <= static_cast<uint32_t>(MAX_INFLUENCE_RADIUS))
        return static_cast<int32_t>(creep.m_radius);
    Varn::Log(("influence radius " + std::to_string(creep.m_radius) + " of tower " + std::to_string(tower) +
               " is cut to " + std::to_string(MAX_INFLUENCE_RADIUS))
                  .c_str(),
              __FILE__, __LINE__);
    return MAX_INFLUENCE_RADIUS;
}

const CreepCreatorComp* InfluenceCreatorOf(World* world, uint32_t tower)
{
    if (world == nullptr)
        return nullptr;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    return state ? state->Get<CreepCreatorComp>(Varn::Entity(tower)) : nullptr;
}

template <class Entries, class Key>
auto InfluenceLowerBound(Entries& entries, Key key)
{
    return std::lower_bound(entries.begin(), entries.end(), key,
                            [](const auto& entry, Key value) { return entry.first < value; });
}
} // namespace

// ---- Stamps ----

float InfluenceStamp::Distance(int32_t i, int32_t j)
{
    const float dx = INFLUENCE_CELL_SIZE * static_cast<float>(i);
    const float dy = INFLUENCE_CELL_SIZE * static_cast<float>(j);
    return std::sqrt(dx * dx + dy * dy) / INFLUENCE_CELL_SIZE;
}

void InfluenceStamp::Build(const Varn::SparseGraph& graph, const Varn::Math::Vector3<float>& centre,
                           int32_t radius)
{
    m_radius = std::max(radius, 0);
    const size_t side = static_cast<size_t>(2 * m_radius + 1);
    m_grid.assign(side, std::vector<StampCell>(side));
    const float reach = INFLUENCE_CELL_SIZE * static_cast<float>(m_radius) + 2.0f;
    for (int32_t i = -m_radius; i <= m_radius; ++i)
    {
        for (int32_t j = -m_radius; j <= m_radius; ++j)
        {
            const float h = Distance(i, j) * INFLUENCE_CELL_SIZE;
            if (h > reach)
                continue;
            const Varn::Math::Vector3<float> at(centre.x + INFLUENCE_CELL_SIZE * static_cast<float>(i),
                                                centre.y + INFLUENCE_CELL_SIZE * static_cast<float>(j),
                                                centre.z);
            const float tolerance = (reach - h) * 0.5f;
            int32_t best = -1;
            float bestDifference = 0.0f;
            // Of equally near nodes the later one in the column wins.
            for (const int32_t index :
                 graph.GetCellNodes(static_cast<int32_t>(at.x - 2.0f), static_cast<int32_t>(at.y - 2.0f)))
            {
                const Varn::GraphNode& node = graph.GetNode(index);
                if (!node.IsValid())
                    continue;
                const float difference = std::fabs(node.m_position.z - at.z);
                if (difference > tolerance)
                    continue;
                if (best < 0 || difference <= bestDifference)
                {
                    best = index;
                    bestDifference = difference;
                }
            }
            if (best < 0)
                continue;
            const Varn::GraphNode& node = graph.GetNode(best);
            if ((node.m_flags & INFLUENCE_BLOCKING_FLAGS) != 0)
                continue;
            StampCell& cell = At(i, j);
            cell.usable = true;
            cell.node = best;
            cell.position = node.m_position;
        }
    }
    // Four-neighbour fill from the tower's cell over usable cells.
    std::vector<std::pair<int32_t, int32_t>> open{{0, 0}};
    At(0, 0).visited = true;
    if (!At(0, 0).usable)
        return;
    At(0, 0).connected = true;
    while (!open.empty())
    {
        const std::pair<int32_t, int32_t> from = open.back();
        open.pop_back();
        static const int32_t STEPS[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& step : STEPS)
        {
            const int32_t i = from.first + step[0];
            const int32_t j = from.second + step[1];
            if (i < -m_radius || i > m_radius || j < -m_radius || j > m_radius)
                continue;
            StampCell& cell = At(i, j);
            if (cell.visited)
                continue;
            cell.visited = true;
            if (!cell.usable)
                continue;
            cell.connected = true;
            open.emplace_back(i, j);
        }
    }
}

// ---- Scheduler and tasks ----

void InfluenceScheduler::Update(float dt)
{
    if (m_current != nullptr && m_current->Execute(dt))
    {
        const auto found = std::find_if(m_tasks.begin(), m_tasks.end(),
                                        [this](const Varn::IntrusivePtr<InfluenceTask>& task)
                                        { return task.get() == m_current; });
        m_current = nullptr;
        if (found != m_tasks.end())
            m_tasks.erase(found);
    }
    for (const Varn::IntrusivePtr<InfluenceTask>& task : m_tasks)
    {
        task->m_delay -= dt;
        if (m_current == nullptr && task->m_delay <= 0.0f)
        {
            m_current = task.get();
            m_owner = static_cast<int32_t>(task->m_tower);
            break;
        }
    }
}

bool CreateInfluenceTask::Execute(float dt)
{
    InfluenceCell& cell = *m_cell;
    if (!m_started)
    {
        // The last tower left before the task's turn came.
        if (cell.m_influencers.empty())
            return true;
        if (cell.m_tile == -1)
        {
            m_timer = cell.CreateTile();
            // A tile that could not be made (its blueprint missing) marks nothing.
            m_tileChanged = cell.m_tile != -1;
        }
        else
        {
            m_timer = cell.UpgradeTile();
        }
        m_started = true;
    }
    m_timer -= dt;
    if (m_timer > 0.0f)
        return false;
    if (m_tileChanged)
    {
        if (Varn::SparseGraph* graph = InfluenceGraphOf(m_world))
            graph->GetNode(cell.m_node).m_flags |= NODE_INFLUENCED;
        cell.OnCellInfluenced();
    }
    cell.FreezeTileAfterCreate();
    return true;
}

bool RemoveInfluenceTask::Execute(float dt)
{
    InfluenceCell& cell = *m_cell;
    if (!m_started)
    {
        if (cell.m_tile == -1)
        {
            m_timer = 0.0f;
        }
        else if (!cell.m_influencers.empty())
        {
            m_timer = cell.ShrinkTile();
        }
        else
        {
            m_timer = cell.RemoveTile();
            m_tileChanged = true;
        }
        m_started = true;
    }
    m_timer -= dt;
    if (m_timer > 0.0f)
        return false;
    if (m_tileChanged)
    {
        cell.OnCellUninfluenced();
        if (Varn::SparseGraph* graph = InfluenceGraphOf(m_world))
            graph->GetNode(cell.m_node).m_flags &= static_cast<uint16_t>(~NODE_INFLUENCED);
    }
    else
    {
        cell.FreezeTileAfterRemove();
    }
    return true;
}

// ---- The map ----

InfluenceMap::InfluenceMap(World* world) : m_world(world) {}

InfluenceMap::~InfluenceMap() = default;

const InfluenceStamp* InfluenceMap::FindStamp(uint32_t tower) const
{
    const auto found = InfluenceLowerBound(m_stamps, tower);
    return found != m_stamps.end() && found->first == tower ? found->second.get() : nullptr;
}

InfluenceCell* InfluenceMap::FindCell(int32_t node) const
{
    const auto found = InfluenceLowerBound(m_cells, node);
    return found != m_cells.end() && found->first == node ? found->second.get() : nullptr;
}

InfluenceCell& InfluenceMap::GetOrCreateCell(int32_t node, const float position[3])
{
    auto found = InfluenceLowerBound(m_cells, node);
    if (found == m_cells.end() || found->first != node)
    {
        const Varn::Math::Vector3<float> at(position[0], position[1], position[2]);
        found = m_cells.emplace(found, node, std::make_unique<InfluenceCell>(node, at, m_world));
    }
    return *found->second;
}

void InfluenceMap::ScheduleCreation(uint32_t tower, const InfluenceStamp& stamp, int32_t baseRadius,
                                    float extraDelay)
{
    const CreepCreatorComp* creep = InfluenceCreatorOf(m_world, tower);
    stamp.ForEachConnected(
        [&](int32_t i, int32_t j, const StampCell& stampCell)
        {
            const float d = InfluenceStamp::Distance(i, j);
            const float delay =
                std::max(0.0f, (d - static_cast<float>(baseRadius)) * stamp.m_creationStep) + extraDelay;
            const float position[3] = {stampCell.position.x, stampCell.position.y, stampCell.position.z};
            InfluenceCell& cell = GetOrCreateCell(stampCell.node, position);
            cell.m_scheduler->Add(
                Varn::IntrusivePtr<InfluenceTask>(new CreateInfluenceTask(delay, tower, &cell, m_world)));
            if (creep == nullptr)
                return;
            const Influencer entry{tower, static_cast<int32_t>(d), stamp.m_radius,
                                   static_cast<int32_t>(creep->m_emissiveRadius),
                                   static_cast<int32_t>(creep->m_energyRadius)};
            const auto existing = std::find_if(cell.m_influencers.begin(), cell.m_influencers.end(),
                                               [tower](const Influencer& in) { return in.tower == tower; });
            if (existing != cell.m_influencers.end())
                *existing = entry;
            else
                cell.m_influencers.push_back(entry);
        });
}

std::unique_ptr<InfluenceStamp> InfluenceMap::BuildStamp(uint32_t tower, int32_t minRadius) const
{
    const CreepCreatorComp* creep = InfluenceCreatorOf(m_world, tower);
    Varn::SparseGraph* graph = InfluenceGraphOf(m_world);
    Varn::Node* node = m_world != nullptr ? m_world->GetNode(Varn::Entity(tower)) : nullptr;
    if (creep == nullptr || graph == nullptr || node == nullptr)
        return nullptr;
    auto stamp = std::make_unique<InfluenceStamp>();
    stamp->m_creationStep = creep->m_creationTimeStep;
    stamp->m_removeStep = creep->m_removeTimeStep;
    stamp->Build(*graph, node->UpdateAndGetDerivedPosition(),
                 std::max(InfluenceRadiusOf(*creep, tower), minRadius));
    return stamp;
}

void InfluenceMap::StoreStamp(uint32_t tower, std::unique_ptr<InfluenceStamp> stamp)
{
    const auto found = InfluenceLowerBound(m_stamps, tower);
    if (found != m_stamps.end() && found->first == tower)
        found->second = std::move(stamp);
    else
        m_stamps.emplace(found, tower, std::move(stamp));
}

void InfluenceMap::CreateInfluence(uint32_t tower)
{
    std::unique_ptr<InfluenceStamp> stamp = BuildStamp(tower, 0);
    if (stamp == nullptr)
        return;
    ScheduleCreation(tower, *stamp, 1, 0.0f);
    StoreStamp(tower, std::move(stamp));
}

void InfluenceMap::UpdateInfluence(uint32_t tower)
{
    const InfluenceStamp* old = FindStamp(tower);
    const int32_t oldRadius = old != nullptr ? old->m_radius : 0;
    std::unique_ptr<InfluenceStamp> stamp = BuildStamp(tower, oldRadius);
    if (stamp == nullptr)
        return;
    // A cell still busy with this tower's earlier change lets the others wait a little.
    float extra = 0.0f;
    stamp->ForEachConnected(
        [&](int32_t, int32_t, const StampCell& stampCell)
        {
            const InfluenceCell* cell = FindCell(stampCell.node);
            const InfluenceTask* current = cell != nullptr ? cell->m_scheduler->GetCurrent() : nullptr;
            if (current != nullptr && current->m_tower == tower)
                extra = INFLUENCE_UPGRADE_EXTRA_DELAY;
        });
    ScheduleCreation(tower, *stamp, oldRadius, extra);
    StoreStamp(tower, std::move(stamp));
}

void InfluenceMap::RemoveInfluence(uint32_t tower)
{
    const auto found = InfluenceLowerBound(m_stamps, tower);
    if (found == m_stamps.end() || found->first != tower)
        return;
    const InfluenceStamp& stamp = *found->second;
    stamp.ForEachConnected(
        [&](int32_t i, int32_t j, const StampCell& stampCell)
        {
            InfluenceCell* cell = FindCell(stampCell.node);
            if (cell == nullptr)
                return;
            // The outermost ring goes first, the tower's own cell last.
            const float d = InfluenceStamp::Distance(i, j);
            const float delay =
                std::max(0.0f, (static_cast<float>(stamp.m_radius) - (d - 1.0f)) * stamp.m_removeStep);
            cell->m_scheduler->Add(
                Varn::IntrusivePtr<InfluenceTask>(new RemoveInfluenceTask(delay, tower, cell, m_world)));
            cell->m_influencers.erase(std::remove_if(cell->m_influencers.begin(), cell->m_influencers.end(),
                                                     [tower](const Influencer& in)
                                                     { return in.tower == tower; }),
                                      cell->m_influencers.end());
        });
    m_stamps.erase(found);
}

void InfluenceMap::ClearInfluenceAtNodes(const int32_t* nodes, size_t count)
{
    if (nodes == nullptr)
        return;
    for (size_t k = 0; k < count; ++k)
    {
        InfluenceCell* cell = nodes[k] >= 0 ? FindCell(nodes[k]) : nullptr;
        if (cell == nullptr)
            continue;
        for (const Influencer& influencer : cell->m_influencers)
            cell->m_scheduler->Add(Varn::IntrusivePtr<InfluenceTask>(
                new RemoveInfluenceTask(0.0f, influencer.tower, cell, m_world)));
        cell->m_influencers.clear();
    }
}

void InfluenceMap::Update(float dt)
{
    for (size_t k = 0; k < m_cells.size();)
    {
        InfluenceCell& cell = *m_cells[k].second;
        if (cell.m_influencers.empty() && !cell.m_scheduler->HasTasks())
        {
            m_cells.erase(m_cells.begin() + static_cast<std::ptrdiff_t>(k));
            continue;
        }
        if (cell.m_scheduler->HasTasks())
            cell.m_scheduler->Update(dt);
        ++k;
    }
}
} // namespace Tarvik
