#pragma once
// The collision meshes of our physics layer, built once from an ".nxs"
// payload and shared by every body that uses them: a convex hull, a triangle
// mesh with its bounding-volume tree, or a height field. A body takes its own
// shape of a mesh at its scale (MakeInstance); that shape refers to the
// mesh's data, so the body keeps a reference to the mesh as long as it keeps
// the shape. Building needs no physics world.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/math/Aabb.h"
#include "varn/math/Vector.h"
#include "varn/physics/bullet/NxsPayload.h"

#include <BulletCollision/CollisionShapes/btCollisionShape.h>

#include <cstddef>
#include <cstdint>
#include <memory>

class btTriangleIndexVertexArray;

namespace Varn
{
class BulletMeshShape : public RefCounter
{
public:
    // The kinds, numbered as the physics mesh resource's types.
    enum Kind : uint32_t
    {
        KIND_CONVEX = 0,
        KIND_TRIANGLE = 1,
        KIND_HEIGHT_FIELD = 2,
    };

    ~BulletMeshShape() override;
    BulletMeshShape(const BulletMeshShape&) = delete;
    BulletMeshShape& operator=(const BulletMeshShape&) = delete;

    // The mesh of a whole ".nxs" file; null, with the reason in error, when
    // the file is malformed (see ParseNxs).
    static IntrusivePtr<BulletMeshShape> Create(const uint8_t* bytes, size_t size, UtfString& error);
    // The mesh of data already read; null for data ParseNxs would refuse.
    static IntrusivePtr<BulletMeshShape> Create(Nxs::MeshData data);

    Kind GetKind() const noexcept { return m_kind; }

    // The shared shape at scale 1: a btConvexHullShape, a
    // btBvhTriangleMeshShape or a btHeightfieldTerrainShape by kind. Bodies
    // use MakeInstance instead.
    btCollisionShape* GetShape() const noexcept { return m_shape.get(); }

    // The box around the points of a convex or triangle mesh, unscaled; the
    // empty box for a height field.
    const Math::Aabb<float>& GetLocalBounds() const noexcept { return m_bounds; }

    // A new shape of this mesh for one body, owned by the caller, who keeps a
    // reference to this mesh until the shape is deleted. For convex and triangle meshes scale multiplies the
    // mesh's coordinates; for a height field it is (column scale, row scale,
    // height scale): sample (row, column) of height h lies at
    // (row x row scale, h x height scale, column x column scale). Null when a
    // scale is not a finite number greater than 0.
    std::unique_ptr<btCollisionShape> MakeInstance(const Math::Vector3<float>& scale) const;
    // A convex shape of this mesh for a body that forces move: a convex
    // mesh's own instance, the hull of a triangle mesh's points (Bullet
    // moves no triangle mesh). Null for a height field, a triangle mesh of
    // too few points, or a scale MakeInstance refuses.
    std::unique_ptr<btCollisionShape> MakeHullInstance(const Math::Vector3<float>& scale) const;

    // Where a shape of MakeInstance(scale) sits in its body: Bullet centres a
    // height field on its box, so the shape goes at this offset from the
    // field's origin (sample (0, 0) at height 0). Zero for the other kinds.
    Math::Vector3<float> GetInstanceOffset(const Math::Vector3<float>& scale) const;

    // The mesh's data as read (points, indices, or the samples in row order).
    const Nxs::MeshData& GetData() const noexcept { return m_data; }

private:
    BulletMeshShape() = default;

    Kind m_kind = KIND_CONVEX;
    Nxs::MeshData m_data;
    // A height field's samples in Bullet's order: x (rows) fastest.
    Vector<int16_t> m_heights;
    int16_t m_minHeight = 0;
    int16_t m_maxHeight = 0;
    // Points and indices in Bullet's types, which the triangle array refers to.
    Vector<float> m_vertices;
    Vector<int32_t> m_triangleIndices;
    std::unique_ptr<btTriangleIndexVertexArray> m_triangleArray;
    std::unique_ptr<btCollisionShape> m_shape;
    Math::Aabb<float> m_bounds;
};
} // namespace Varn
