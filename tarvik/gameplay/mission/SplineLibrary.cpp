#include "tarvik/gameplay/mission/SplineLibrary.h"

#include "tarvik/gameplay/mission/LevelXml.h"
#include "varn/base/Errors.h"
#include "varn/data/PTree.h"
#include "varn/math/Bezier.h"

namespace Tarvik
{
namespace
{
using SplineVector = Varn::Math::Vector3<float>;

// The handle of the point: (prefix_x, prefix_y, prefix_z) when the origin
// names prefix_x, the point itself otherwise.
SplineVector ReadSplineHandle(const Varn::PTree& origin, const char* prefix, const SplineVector& point)
{
    const Varn::UtfString base(prefix);
    if (!HasLevelXmlKey(origin, base + "_x"))
        return point;
    return SplineVector(LevelXmlFloat(origin, base + "_x"), LevelXmlFloat(origin, base + "_y"),
                        LevelXmlFloat(origin, base + "_z"));
}
} // namespace

void SplineRecord::BuildCurves(Varn::Math::Bezier& curves) const
{
    for (size_t i = 0; i + 1 < m_points.size(); ++i)
        curves.AddCurve(m_points[i], m_firstHandles[i], m_points[i + 1], m_secondHandles[i + 1]);
}

SplineLibrary& SplineLibrary::Instance()
{
    static SplineLibrary library;
    return library;
}

void SplineLibrary::Load(const Varn::UtfString& fileName)
{
    Varn::PTree tree;
    if (ReadLevelXmlFile(fileName, tree))
        AddFromTree(tree);
}

void SplineLibrary::Load(Varn::SeekableStream& stream, const Varn::UtfString& source)
{
    Varn::PTree tree;
    if (ReadLevelXml(stream, source, tree))
        AddFromTree(tree);
}

void SplineLibrary::AddFromTree(const Varn::PTree& tree)
{
    const Varn::PTree* splines = tree.FindChild("splines");
    if (splines == nullptr)
        return;
    for (const Varn::PTree::Child& entry : *splines)
    {
        const Varn::PTree& node = entry.second;
        Varn::UtfString name("dummy");
        FindLevelXmlKey(node, "name", name);
        if (m_splines.find(name) != m_splines.end())
            continue;
        SplineRecord spline;
        spline.m_loop = LevelXmlFlag(node, "loop");
        spline.m_danger = LevelXmlFlag(node, "danger");
        spline.m_dangerRadius = LevelXmlInt(node, "danger_radius");
        for (const Varn::PTree::Child& child : node)
        {
            if (child.first != "origin")
                continue;
            const Varn::PTree& origin = child.second;
            const SplineVector point(LevelXmlFloat(origin, "x"), LevelXmlFloat(origin, "y"),
                                     LevelXmlFloat(origin, "z"));
            spline.m_points.push_back(point);
            spline.m_firstHandles.push_back(ReadSplineHandle(origin, "h1", point));
            spline.m_secondHandles.push_back(ReadSplineHandle(origin, "h2", point));
        }
        Add(name, spline);
    }
}

void SplineLibrary::Add(const Varn::UtfString& name, const SplineRecord& spline)
{
    if (m_splines.find(name) != m_splines.end())
        return;
    SplineRecord& stored = m_splines[name];
    stored = spline;
    stored.m_sampledPoints.clear();
    // Handles missing from a record built in code count as the points
    // themselves, as they do in the file.
    stored.m_firstHandles.resize(stored.m_points.size());
    stored.m_secondHandles.resize(stored.m_points.size());
    for (size_t i = spline.m_firstHandles.size(); i < stored.m_points.size(); ++i)
        stored.m_firstHandles[i] = stored.m_points[i];
    for (size_t i = spline.m_secondHandles.size(); i < stored.m_points.size(); ++i)
        stored.m_secondHandles[i] = stored.m_points[i];
    if (stored.m_points.size() > 2)
    {
        Varn::Math::Bezier curves;
        stored.BuildCurves(curves);
        PathPoints::SampleSpline(stored.m_sampledPoints, curves, SAMPLE_MAX_ANGLE, SAMPLE_MIN_SPACING,
                                 SAMPLE_MAX_SQUARED_GAP);
    }
}

void SplineLibrary::Remove(const Varn::UtfString& name)
{
    m_splines.erase(name);
}

SplineRecord* SplineLibrary::Find(const Varn::UtfString& name)
{
    const auto found = m_splines.find(name);
    return found != m_splines.end() ? &found->second : nullptr;
}

const SplineRecord* SplineLibrary::Find(const Varn::UtfString& name) const
{
    const auto found = m_splines.find(name);
    return found != m_splines.end() ? &found->second : nullptr;
}

void SplineLibrary::Clear()
{
    m_splines.clear();
}
} // namespace Tarvik
