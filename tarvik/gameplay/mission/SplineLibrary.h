#pragma once
// The level's named curves: air units, bosses, cameras and scripted moves
// follow them. One library for the process; level loading fills it from the
// level's ".spline" file, the boss movement adds and removes its own curves,
// and the mission's end empties it. It has no lock: it is used on the local
// server's thread only.
#include "tarvik/gameplay/component/PathPoints.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class PTree;
class SeekableStream;
namespace Math
{
class Bezier;
}
} // namespace Varn

namespace Tarvik
{
struct SplineRecord
{
    // The control points, in file order, with one leaving and one entering
    // handle each (the point itself where the file gives none).
    Varn::Vector<Varn::Math::Vector3<float>> m_points;
    Varn::Vector<Varn::Math::Vector3<float>> m_firstHandles;
    Varn::Vector<Varn::Math::Vector3<float>> m_secondHandles;
    bool m_loop = false;
    bool m_danger = false;
    int32_t m_dangerRadius = 0;
    // The curve sampled into path points; empty for fewer than three points.
    PathPoints m_sampledPoints;

    // Appends one cubic segment per pair of consecutive points: segment i
    // runs from point i to point i + 1 through first handle i and second
    // handle i + 1.
    void BuildCurves(Varn::Math::Bezier& curves) const;
};

class SplineLibrary
{
public:
    // The sampling the library gives a stored spline.
    static constexpr float SAMPLE_MAX_ANGLE = 1.1f;
    static constexpr float SAMPLE_MIN_SPACING = 10.0f;
    static constexpr float SAMPLE_MAX_SQUARED_GAP = 10.0f;

    // Made empty on first use (thread-safe); lives until the program ends.
    static SplineLibrary& Instance();

    // Adds every spline of the ".spline" file of the resource groups; the
    // first spline of a name wins. A file that cannot be opened or is not
    // XML is logged and adds nothing.
    void Load(const Varn::UtfString& fileName);
    // As Load, from a stream already open; source names it in log lines.
    void Load(Varn::SeekableStream& stream, const Varn::UtfString& source);
    // Stores a copy under the name, sampled when it has more than two
    // points, unless the name is taken (the stored record stays).
    void Add(const Varn::UtfString& name, const SplineRecord& spline);
    void Remove(const Varn::UtfString& name);
    // Null when absent. The record stays where it is until it is removed or
    // the library is cleared.
    const SplineRecord* Find(const Varn::UtfString& name) const;
    // For the owners of a route's danger display, which set its radius.
    SplineRecord* Find(const Varn::UtfString& name);
    void Clear();
    size_t GetCount() const noexcept { return m_splines.size(); }

private:
    SplineLibrary() = default;
    void AddFromTree(const Varn::PTree& tree);

    Varn::Map<Varn::UtfString, SplineRecord> m_splines;
};
} // namespace Tarvik
