#include "varn/physics/bullet/BulletMeshShapes.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include <algorithm>
#include <cmath>
#include <utility>

static_assert(sizeof(btScalar) == 4, "the physics layer is built on Bullet's single-precision build");

namespace Varn
{
namespace
{
bool IsPositiveScale(const Math::Vector3<float>& scale)
{
    for (int i = 0; i < 3; ++i)
    {
        if (!std::isfinite(scale[i]) || !(scale[i] > 0.0f))
            return false;
    }
    return true;
}

Math::Aabb<float> BoundsOf(const Vector<Math::Vector3<float>>& points)
{
    Math::Vector3<float> low = points.front();
    Math::Vector3<float> high = points.front();
    for (const Math::Vector3<float>& point : points)
    {
        for (int i = 0; i < 3; ++i)
        {
            low[i] = std::min(low[i], point[i]);
            high[i] = std::max(high[i], point[i]);
        }
    }
    return Math::Aabb<float>((low + high) * 0.5f, (high - low) * 0.5f);
}
} // namespace

BulletMeshShape::~BulletMeshShape()
{
    // The shape refers to the triangle array, which refers to our arrays.
    m_shape.reset();
    m_triangleArray.reset();
}

IntrusivePtr<BulletMeshShape> BulletMeshShape::Create(const uint8_t* bytes, size_t size, UtfString& error)
{
    Nxs::MeshData data;
    if (!Nxs::ParseNxs(bytes, size, data, error))
        return nullptr;
    return Create(std::move(data));
}

IntrusivePtr<BulletMeshShape> BulletMeshShape::Create(Nxs::MeshData data)
{
    IntrusivePtr<BulletMeshShape> mesh(new BulletMeshShape());
    if (!mesh)
        return nullptr;
    switch (data.tag)
    {
    case Nxs::TAG_CONVEX:
    {
        if (data.points.size() < Nxs::MIN_CONVEX_POINTS)
            return nullptr;
        mesh->m_kind = KIND_CONVEX;
        std::unique_ptr<btConvexHullShape> hull(new btConvexHullShape());
        for (const Math::Vector3<float>& point : data.points)
            hull->addPoint(btVector3(point.x, point.y, point.z), false);
        // Points inside the hull only cost time in every contact test.
        hull->optimizeConvexHull();
        // Bullet's margin would lie outside the points: bodies would rest
        // above the surface the mesh describes.
        hull->setMargin(0.0f);
        mesh->m_bounds = BoundsOf(data.points);
        mesh->m_shape = std::move(hull);
        break;
    }
    case Nxs::TAG_TRIANGLE:
    {
        const size_t triangles = data.indices.size() / 3;
        if (data.points.empty() || triangles == 0 || data.indices.size() % 3 != 0)
            return nullptr;
        for (uint32_t index : data.indices)
        {
            if (index >= data.points.size())
                return nullptr;
        }
        mesh->m_kind = KIND_TRIANGLE;
        mesh->m_vertices.reserve(data.points.size() * 3);
        for (const Math::Vector3<float>& point : data.points)
        {
            mesh->m_vertices.push_back(point.x);
            mesh->m_vertices.push_back(point.y);
            mesh->m_vertices.push_back(point.z);
        }
        mesh->m_triangleIndices.assign(data.indices.begin(), data.indices.end());
        mesh->m_triangleArray.reset(new btTriangleIndexVertexArray(
            static_cast<int>(triangles), mesh->m_triangleIndices.data(), 3 * sizeof(int32_t),
            static_cast<int>(data.points.size()), mesh->m_vertices.data(), 3 * sizeof(float)));
        mesh->m_shape.reset(new btBvhTriangleMeshShape(mesh->m_triangleArray.get(), true));
        mesh->m_bounds = BoundsOf(data.points);
        break;
    }
    case Nxs::TAG_HEIGHT_FIELD:
    {
        const size_t rows = data.rows;
        const size_t columns = data.columns;
        if (rows < Nxs::MIN_HEIGHT_FIELD_SIDE || columns < Nxs::MIN_HEIGHT_FIELD_SIDE ||
            data.samples.size() != rows * columns)
            return nullptr;
        mesh->m_kind = KIND_HEIGHT_FIELD;
        // Bullet walks its x (our rows) fastest.
        mesh->m_heights.resize(data.samples.size());
        for (size_t row = 0; row < rows; ++row)
        {
            for (size_t column = 0; column < columns; ++column)
                mesh->m_heights[column * rows + row] = data.samples[row * columns + column];
        }
        const auto range = std::minmax_element(data.samples.begin(), data.samples.end());
        mesh->m_minHeight = *range.first;
        mesh->m_maxHeight = *range.second;
        mesh->m_data.rows = data.rows;
        mesh->m_data.columns = data.columns;
        mesh->m_shape = mesh->MakeInstance(Math::Vector3<float>(1.0f, 1.0f, 1.0f));
        break;
    }
    default:
        return nullptr;
    }
    mesh->m_data = std::move(data);
    return mesh;
}

std::unique_ptr<btCollisionShape> BulletMeshShape::MakeInstance(const Math::Vector3<float>& scale) const
{
    if (!IsPositiveScale(scale))
        return nullptr;
    switch (m_kind)
    {
    case KIND_CONVEX:
    {
        const btConvexHullShape& shared = static_cast<const btConvexHullShape&>(*m_shape);
        std::unique_ptr<btConvexHullShape> hull(new btConvexHullShape(
            &shared.getUnscaledPoints()[0][0], shared.getNumPoints(), sizeof(btVector3)));
        hull->setLocalScaling(btVector3(scale.x, scale.y, scale.z));
        hull->setMargin(0.0f);
        return std::unique_ptr<btCollisionShape>(hull.release());
    }
    case KIND_TRIANGLE:
        return std::unique_ptr<btCollisionShape>(new btScaledBvhTriangleMeshShape(
            static_cast<btBvhTriangleMeshShape*>(m_shape.get()), btVector3(scale.x, scale.y, scale.z)));
    case KIND_HEIGHT_FIELD:
    {
        const int rows = static_cast<int>(m_data.rows);
        const int columns = static_cast<int>(m_data.columns);
        std::unique_ptr<btHeightfieldTerrainShape> field(new btHeightfieldTerrainShape(
            rows, columns, m_heights.data(), 1.0f, m_minHeight, m_maxHeight, 1, false));
        // Rows along x, heights along y, columns along z.
        field->setLocalScaling(btVector3(scale.y, scale.z, scale.x));
        field->buildAccelerator();
        return std::unique_ptr<btCollisionShape>(field.release());
    }
    }
    return nullptr;
}

std::unique_ptr<btCollisionShape> BulletMeshShape::MakeHullInstance(const Math::Vector3<float>& scale) const
{
    if (m_kind == KIND_CONVEX)
        return MakeInstance(scale);
    if (m_kind != KIND_TRIANGLE || !IsPositiveScale(scale) || m_data.points.size() < Nxs::MIN_CONVEX_POINTS)
        return nullptr;
    std::unique_ptr<btConvexHullShape> hull(new btConvexHullShape());
    for (const Math::Vector3<float>& point : m_data.points)
        hull->addPoint(btVector3(point.x, point.y, point.z), false);
    hull->optimizeConvexHull();
    hull->setLocalScaling(btVector3(scale.x, scale.y, scale.z));
    // As for the convex meshes: no margin outside the points.
    hull->setMargin(0.0f);
    return std::unique_ptr<btCollisionShape>(hull.release());
}

Math::Vector3<float> BulletMeshShape::GetInstanceOffset(const Math::Vector3<float>& scale) const
{
    if (m_kind != KIND_HEIGHT_FIELD)
        return Math::Vector3<float>::ZERO;
    const float middle = 0.5f * (static_cast<float>(m_minHeight) + static_cast<float>(m_maxHeight));
    return Math::Vector3<float>(0.5f * static_cast<float>(m_data.rows - 1) * scale.y, middle * scale.z,
                                0.5f * static_cast<float>(m_data.columns - 1) * scale.x);
}
} // namespace Varn
