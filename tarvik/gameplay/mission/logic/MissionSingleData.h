#pragma once
// The mission's data objects that the systems share: the formation store
// and the path registry. The mission logic owns them; the systems get raw
// pointers by message and never own them.
#include "varn/cms/Node.h"

#include <cstdint>

namespace Tarvik
{
class MissionSingleData : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("MissionSingleData")

    // Which data object this is.
    static constexpr int32_t KIND_BASE = 0;
    static constexpr int32_t KIND_FORMATIONS = 1;
    static constexpr int32_t KIND_PATH_PLANNER = 3;

    MissionSingleData() = default;
    MissionSingleData(const MissionSingleData&) = default;
    MissionSingleData& operator=(const MissionSingleData&) = delete;

    int32_t GetDataKind() const noexcept { return m_dataKind; }

protected:
    explicit MissionSingleData(int32_t kind) : m_dataKind(kind) {}

    int32_t m_dataKind = KIND_BASE;
};

// The formation store; its formations come with the ground waves.
class FormationData : public MissionSingleData
{
public:
    VARN_SELF_AWARE_TYPE("FormationData")

    FormationData() : MissionSingleData(KIND_FORMATIONS) {}
    FormationData(const FormationData&) = default;
};

// The registry of the enemy groups' paths; its paths come with the ground waves.
class PathPlannerData : public MissionSingleData
{
public:
    VARN_SELF_AWARE_TYPE("PathPlannerData")

    PathPlannerData() : MissionSingleData(KIND_PATH_PLANNER) {}
    PathPlannerData(const PathPlannerData&) = default;
};
} // namespace Tarvik
