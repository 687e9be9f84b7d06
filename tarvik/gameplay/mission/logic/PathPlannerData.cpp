// The mission's registry of unit paths.
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"

#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/component/movement/MovementIgnore.h"
#include "varn/base/Errors.h"

#include <algorithm>
#include <string>

namespace Tarvik
{
namespace
{
// The path's own copy of a crossing rule; kinds a path cannot use give none.
Varn::SharedPtr<MovementIgnore> CopyPathRule(const MovementIgnore& rule)
{
    Varn::SharedPtr<MovementIgnore> copy;
    switch (rule.m_kind)
    {
    case MovementIgnore::KIND_PASS_THROUGH:
        copy = Varn::MakeShared<MovementPassThrough>();
        break;
    case MovementIgnore::KIND_DESTROY:
        copy = Varn::MakeShared<MovementDestroy>();
        break;
    case MovementIgnore::KIND_CRAWL_UNDER:
        copy = Varn::MakeShared<MovementCrawlUnder>();
        break;
    case MovementIgnore::KIND_JUMP_OVER:
    {
        Varn::SharedPtr<MovementJumpOver> jump = Varn::MakeShared<MovementJumpOver>();
        const auto* source = dynamic_cast<const MovementJumpOver*>(&rule);
        if (jump && source != nullptr)
        {
            jump->m_maxHeight = source->m_maxHeight;
            jump->m_maxLength = source->m_maxLength;
            jump->m_staticCost = source->m_staticCost;
        }
        copy = jump;
        break;
    }
    default:
        return copy;
    }
    if (copy)
    {
        copy->m_typeMask = rule.m_typeMask;
        copy->m_costs = rule.m_costs;
    }
    return copy;
}
} // namespace

const char* const PathPlannerData::DEFAULT_PATH_NAME = "THIS_SHOULD_NEVER_BE";

// ---- PathPlannerSingleData ----

PathPlannerSingleData::PathPlannerSingleData() : m_name(PathPlannerData::DEFAULT_PATH_NAME)
{
    m_unitSizes.assign(10, 0);
    m_unitSizes.push_back(10);
}

PathPlannerSingleData::PathPlannerSingleData(const Varn::UtfString& name, uint32_t start, uint32_t target,
                                             const MovementRuleList& rules,
                                             const Varn::Vector<int32_t>& unitSizes, uint32_t movementTypes,
                                             bool endsAtEndPoint, uint32_t kind, const Varn::UtfString& owner)
    : m_kind(kind), m_name(name), m_start(start), m_target(target), m_movementTypes(movementTypes),
      m_endsAtEndPoint(endsAtEndPoint)
{
    for (const Varn::SharedPtr<MovementIgnore>& rule : rules)
    {
        if (!rule)
            continue;
        Varn::SharedPtr<MovementIgnore> copy = CopyPathRule(*rule);
        if (copy)
            m_movementRules.push_back(copy);
    }
    for (const int32_t size : unitSizes)
        AddUnitSize(size);
    m_owners[owner] = 0;
}

bool PathPlannerSingleData::HasUnit(uint32_t entity) const
{
    return std::find(m_units.begin(), m_units.end(), entity) != m_units.end();
}

void PathPlannerSingleData::AddUnit(uint32_t entity)
{
    if (HasUnit(entity))
    {
        if (Varn::enable_logs)
            Varn::Log(("This entity " + std::to_string(entity) + " was already registred in " +
                       std::string(m_name.c_str(), m_name.size()))
                          .c_str(),
                      VARN_SOURCE, __LINE__);
        return;
    }
    m_units.push_back(entity);
}

void PathPlannerSingleData::RemoveDeadUnits(World& world)
{
    m_units.erase(std::remove_if(m_units.begin(), m_units.end(),
                                 [&world](uint32_t entity)
                                 { return world.FindHealth(Varn::Entity(entity)) == nullptr; }),
                  m_units.end());
}

void PathPlannerSingleData::SetPathPoints(const PathPlannerPathPointData* points, uint32_t count)
{
    m_points.clear();
    if (points != nullptr)
        m_points.assign(points, points + count);
}

void PathPlannerSingleData::SetNodes(const int32_t* indices, uint32_t count)
{
    m_nodes.clear();
    if (indices != nullptr)
        m_nodes.assign(indices, indices + count);
}

void PathPlannerSingleData::RemoveNodeAt(uint32_t index)
{
    if (index < m_nodes.size())
        m_nodes.erase(m_nodes.begin() + static_cast<std::ptrdiff_t>(index));
}

void PathPlannerSingleData::AddUnitSize(int32_t size)
{
    if (std::find(m_unitSizes.begin(), m_unitSizes.end(), size) == m_unitSizes.end())
        m_unitSizes.push_back(size);
}

// ---- PathPlannerData ----

PathPlannerData::PathPlannerData() : MissionSingleData(KIND_PATH_PLANNER) {}

PathPlannerData::PathPlannerData(const PathPlannerData& other) : MissionSingleData(other)
{
    for (const auto& entry : other.m_paths)
        m_paths.emplace(entry.first, new PathPlannerSingleData(*entry.second));
}

PathPlannerData::~PathPlannerData()
{
    for (auto& entry : m_paths)
        delete entry.second;
}

PathPlannerSingleData* PathPlannerData::FindPath(const Varn::UtfString& name) const
{
    const auto found = m_paths.find(name);
    return found != m_paths.end() ? found->second : nullptr;
}

PathPlannerSingleData* PathPlannerData::AddPath(const Varn::UtfString& name, uint32_t start, uint32_t target,
                                                MovementRuleList rules, Varn::Vector<int32_t> unitSizes,
                                                uint32_t movementTypes, bool endsAtEndPoint, uint32_t kind,
                                                const Varn::UtfString& owner)
{
    if (PathPlannerSingleData* path = FindPath(name))
    {
        for (const int32_t size : unitSizes)
            path->AddUnitSize(size);
        path->m_owners[owner] = 0;
        return path;
    }
    PathPlannerSingleData* path = new PathPlannerSingleData(name, start, target, rules, unitSizes,
                                                            movementTypes, endsAtEndPoint, kind, owner);
    m_paths.emplace(name, path);
    return path;
}

PathPlannerSingleData* PathPlannerData::GetPath(const Varn::UtfString& name)
{
    if (PathPlannerSingleData* path = FindPath(name))
        return path;
    static PathPlannerSingleData placeholder;
    return &placeholder;
}

bool PathPlannerData::RemovePath(const Varn::UtfString& name, const Varn::UtfString& owner)
{
    const auto found = m_paths.find(name);
    if (found == m_paths.end())
        return false;
    found->second->m_owners.erase(owner);
    if (!found->second->m_owners.empty())
        return false;
    delete found->second;
    m_paths.erase(found);
    return true;
}

void PathPlannerData::AddUnitToPath(const Varn::UtfString& name, uint32_t entity)
{
    if (PathPlannerSingleData* path = FindPath(name))
        path->AddUnit(entity);
}

void PathPlannerData::ClearUnitFromPath(const Varn::UtfString& name, uint32_t entity)
{
    PathPlannerSingleData* path = FindPath(name);
    if (path == nullptr)
        return;
    const auto found = std::find(path->m_units.begin(), path->m_units.end(), entity);
    if (found != path->m_units.end())
        *found = PathPlannerSingleData::CLEARED_UNIT;
}

void PathPlannerData::SetDisplay(const Varn::UtfString& name, bool display)
{
    if (PathPlannerSingleData* path = FindPath(name))
        path->m_display = display;
}

Varn::UtfString PathPlannerData::FindPathOfUnit(uint32_t entity) const
{
    for (const auto& entry : m_paths)
    {
        if (entry.second->HasUnit(entity))
            return entry.first;
    }
    return Varn::UtfString(DEFAULT_PATH_NAME);
}
} // namespace Tarvik
