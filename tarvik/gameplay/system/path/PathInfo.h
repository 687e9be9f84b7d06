#pragma once
// What a planned path looks like to everyone who draws or tracks it: its
// points with their kinds, its name and kind, the spline it follows and the
// unit sizes that walk it. The planner, the path graph and the path
// renderables share this one record; its keys are its serialised form.
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/cms/Message.h"
#include "varn/container/Vector.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Tarvik
{
// The name of a path record nobody named.
extern const char* const UNNAMED_PATH_NAME;

// One point of a planned path.
struct PointInfo
{
    VARN_TYPE_NAME("PointInfo")

    Varn::Math::Vector3<float> m_point{0.0f, 0.0f, 0.0f};
    // The planner's point kind (walk, jump take-off/apex/landing, crawl, ...).
    int32_t m_type;
    // The value of the graph edge the point came from; 4 for start and end.
    int32_t m_edgeSize;
    bool m_predicted;
};

class PathInfoDataMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("PathInfoDataMsg")

    // Units of the path jump (a bit of the flags word).
    static constexpr uint32_t MOVEMENT_JUMPS = 0x200000u;

    PathInfoDataMsg();
    // The widths are taken over: the caller's vector is left empty.
    PathInfoDataMsg(const Varn::UtfString& pathName, int32_t pathType, uint32_t movementTypes,
                    Varn::Vector<int32_t>& widths, const Varn::UtfString& splineName);
    PathInfoDataMsg(const Varn::UtfString& pathName, int32_t pathType, uint32_t movementTypes,
                    Varn::Vector<int32_t>& widths, const Varn::UtfString& splineName,
                    Varn::IdString materialName);
    PathInfoDataMsg(const Varn::UtfString& pathName, int32_t pathType, uint32_t movementTypes,
                    Varn::Vector<int32_t>& widths);
    // A path that follows no spline names INVALID_SPLINE_NAME (GameConstants.h).
    // Every field, the sender included.
    PathInfoDataMsg(const PathInfoDataMsg& other) = default;
    PathInfoDataMsg& operator=(const PathInfoDataMsg&) = delete;

    Varn::Vector<PointInfo> m_pathPoints;
    Varn::UtfString m_pathName;
    Varn::UtfString m_splineName;
    // 0 leaves the material to the receiver.
    Varn::IdString m_materialName;
    int32_t m_pathType = 0;
    // Movement-type flags of the units on the path; not serialised.
    uint32_t m_movementTypes = 0;
    // One size value per unit group on the path.
    Varn::Vector<int32_t> m_pathWidth;
};
} // namespace Tarvik
