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
} // namespace Tarvik
