#pragma once
// The mission's registry of named unit paths: for every path what the path
// planner needs to plan it again (ends, crossing rules, unit sizes), its
// planned result, the units on it, the owners that asked for it and its
// display state. The planner owns all planning; this is its data.
#include "tarvik/gameplay/mission/logic/MissionSingleData.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/cms/Message.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/math/Vector.h"
#include "varn/serialization/SelfAwareType.h"

#include <cstdint>

namespace Varn
{
class World;
}

namespace Tarvik
{
class MovementIgnore;
class World;

using MovementRuleList = Varn::Vector<Varn::SharedPtr<MovementIgnore>>;

class PathPlannerPathPointData
{
public:
    // The planner's marks on points.
    static constexpr uint16_t FLAG_END_POINT = 0x80;
    static constexpr uint16_t FLAG_TRANSPORT_START = 0x100;

    PathPlannerPathPointData() = default;
    PathPlannerPathPointData(int32_t index, const Varn::Math::Vector3<float>& position, int32_t firstValue,
                             uint16_t flags, int32_t lastValue)
        : m_index(index), m_position(position), m_firstValue(firstValue), m_flags(flags),
          m_lastValue(lastValue)
    {
    }
    PathPlannerPathPointData(const PathPlannerPathPointData&) = default;
    PathPlannerPathPointData& operator=(const PathPlannerPathPointData&) = default;
    virtual ~PathPlannerPathPointData() = default;

    int32_t m_index = 0;
    Varn::Math::Vector3<float> m_position{0.0f, 0.0f, 0.0f};
    int32_t m_firstValue = 0;
    uint16_t m_flags = 0;
    int32_t m_lastValue = 0;
};

class PathPlannerSingleData : public Varn::SelfAwareType
{
public:
    VARN_SELF_AWARE_TYPE("PathPlannerSingleData")

    // Walked by units (wave groups, dynamic paths).
    static constexpr uint32_t KIND_UNITS = 2;
    // A display-only preview of the mission flow.
    static constexpr uint32_t KIND_GHOST = 4;
    // What a cleared unit entry reads: never an entity (0 is one: index 0,
    // generation 0), so it cannot stand for a unit on the path.
    static constexpr uint32_t CLEARED_UNIT = Varn::Entity::INVALID_ID;

    // The placeholder answered for names that are not registered.
    PathPlannerSingleData();
    // The copy shares the (unchanging) rules.
    PathPlannerSingleData(const PathPlannerSingleData& other) = default;
    PathPlannerSingleData& operator=(const PathPlannerSingleData&) = delete;
    // A new path; the rules are copied by kind (other kinds are dropped) and
    // the unit sizes kept once each, in first-occurrence order.
    PathPlannerSingleData(const Varn::UtfString& name, uint32_t start, uint32_t target,
                          const MovementRuleList& rules, const Varn::Vector<int32_t>& unitSizes,
                          uint32_t movementTypes, bool endsAtEndPoint, uint32_t kind,
                          const Varn::UtfString& owner);

    Varn::UtfString GetName() const { return m_name; }
    // A unit already on the path is logged and not added again.
    void AddUnit(uint32_t entity);
    // Drops, keeping the order, the units without a health record.
    void RemoveDeadUnits(World& world);
    void SetPathPoints(const PathPlannerPathPointData* points, uint32_t count);
    void SetNodes(const int32_t* indices, uint32_t count);
    void RemoveNodeAt(uint32_t index);

    // Appends the size unless the path has it.
    void AddUnitSize(int32_t size);
    bool HasUnit(uint32_t entity) const;

    uint32_t m_kind = 0;
    Varn::UtfString m_name;
    uint32_t m_start = Varn::Entity::INVALID_ID;
    uint32_t m_target = Varn::Entity::INVALID_ID;
    MovementRuleList m_movementRules;
    Varn::Vector<int32_t> m_unitSizes;
    uint32_t m_movementTypes = 0;
    bool m_endsAtEndPoint = false;
    Varn::Vector<PathPlannerPathPointData> m_points;
    // An entry reads CLEARED_UNIT after ClearUnitFromPath until the next
    // RemoveDeadUnits.
    Varn::Vector<uint32_t> m_units;
    Varn::Vector<int32_t> m_nodes;
    // The waves and observers that asked for the path; the value is unused.
    Varn::Map<Varn::UtfString, uint8_t> m_owners;
    bool m_shown = false;
    bool m_display = true;
};

class PathPlannerData : public MissionSingleData
{
public:
    VARN_SELF_AWARE_TYPE("PathPlannerData")

    // By byte-wise name order; the paths are owned.
    using PathMap = Varn::Map<Varn::UtfString, PathPlannerSingleData*>;

    PathPlannerData();
    // The copy owns copies of the paths.
    PathPlannerData(const PathPlannerData& other);
    PathPlannerData& operator=(const PathPlannerData&) = delete;
    ~PathPlannerData() override;

    // Creates the path, or merges the unit sizes and the owner into the path
    // of that name (which keeps everything else). Returns the path.
    PathPlannerSingleData* AddPath(const Varn::UtfString& name, uint32_t start, uint32_t target,
                                   MovementRuleList rules, Varn::Vector<int32_t> unitSizes,
                                   uint32_t movementTypes, bool endsAtEndPoint, uint32_t kind,
                                   const Varn::UtfString& owner);
    // The registered path, or the placeholder "THIS_SHOULD_NEVER_BE"; never null.
    PathPlannerSingleData* GetPath(const Varn::UtfString& name);
    // Drops the owner; the path goes (true) with its last owner.
    bool RemovePath(const Varn::UtfString& name, const Varn::UtfString& owner);
    void AddUnitToPath(const Varn::UtfString& name, uint32_t entity);
    // The unit's entry reads CLEARED_UNIT until the next RemoveDeadUnits.
    void ClearUnitFromPath(const Varn::UtfString& name, uint32_t entity);
    void SetDisplay(const Varn::UtfString& name, bool display);
    // The first path in name order holding the unit; else "THIS_SHOULD_NEVER_BE".
    Varn::UtfString FindPathOfUnit(uint32_t entity) const;

    // The registered path, or null.
    PathPlannerSingleData* FindPath(const Varn::UtfString& name) const;
    const PathMap& GetPaths() const noexcept { return m_paths; }

    // The placeholder's name.
    static const char* const DEFAULT_PATH_NAME;

private:
    PathMap m_paths;
};

// The path leaves the owner (a wave ending, the planner's helper); the path
// planner removes it with its last owner.
class RemovePathMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("RemovePathMsg")
    RemovePathMsg(const Varn::UtfString& pathName, const Varn::UtfString& owner)
        : m_pathName(pathName), m_owner(owner)
    {
    }

    Varn::UtfString m_pathName;
    Varn::UtfString m_owner;
};
} // namespace Tarvik
