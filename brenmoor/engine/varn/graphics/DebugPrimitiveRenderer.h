#pragma once
// Debug shapes drawn for a while: any thread queues a shape with a lifetime,
// and once per frame the thread that fills the graphics packets turns every
// live shape into triangles and lines and writes them into one dynamic
// renderable, drawn with the material "debug/no_depth_write".
#include "varn/SharedPtr.h"
#include "varn/StlAllocator.h"
#include "varn/concurrent/win32/MutexWin32.h"
#include "varn/container/Vector.h"
#include "varn/entity/Primitive.h"
#include "varn/math/Aabb.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <cstdint>
#include <deque>

namespace Varn
{
class DynamicGeometryTarget;

struct DebugVertex
{
    Math::Vector3<float> position;
    Math::Vector3<float> normal;
    Math::Vector4<float> color;
};

// One frame's debug geometry. Indices count from the first vertex of their
// own list. They are kept 32 bits wide so that a frame with more vertices
// than 16 bits address never wraps; the upload narrows them when the target
// takes 16-bit indices and its vertices fit.
struct DebugGeometry
{
    Vector<DebugVertex> lineVertices;
    Vector<uint32_t> lineIndices;
    Vector<DebugVertex> triangleVertices;
    Vector<uint32_t> triangleIndices;

    void Clear()
    {
        lineVertices.clear();
        lineIndices.clear();
        triangleVertices.clear();
        triangleIndices.clear();
    }
};

// Appends the shape's vertices and indices by its kind; kinds without a rule
// (4, 5 and unknown ones) add nothing.
void AppendPrimitiveGeometry(const Primitive& primitive, DebugGeometry& geometry);

class DebugPrimitiveRenderer
{
public:
    static DebugPrimitiveRenderer& GetInstance();

    DebugPrimitiveRenderer() = default;
    DebugPrimitiveRenderer(const DebugPrimitiveRenderer&) = delete;
    DebugPrimitiveRenderer& operator=(const DebugPrimitiveRenderer&) = delete;

    // Lifetimes are in milliseconds; a shape is drawn in every frame that
    // takes it from the queue, the one that runs its lifetime out included.
    void AddBox(const Math::Vector3<float>& position, const Math::Quaternion<float>& orientation,
                const Math::Vector3<float>& size, const Math::Vector4<float>& fillColor,
                const Math::Vector4<float>& edgeColor, int64_t lifetime);
    void AddLine(const Math::Vector3<float>& start, const Math::Vector3<float>& end,
                 const Math::Vector4<float>& color, int64_t lifetime);
    void AddSphere(const Math::Vector3<float>& center, float radius, const Math::Vector4<float>& fillColor,
                   const Math::Vector4<float>& secondColor, int64_t lifetime);
    void AddCylinder(const CylinderParams& params, const Math::Vector4<float>& fillColor,
                     const Math::Vector4<float>& edgeColor, int64_t lifetime);

    // Builds the frame's geometry (dt in seconds) and writes it into target.
    // False, with target untouched and the frame's geometry dropped, when it
    // does not fit the target's capacities or index width.
    bool Update(DynamicGeometryTarget& target, float dt);

    // Shapes waiting in the queue.
    std::size_t GetQueuedCount();
    // The box around every vertex the last Update wrote (world space);
    // empty when it wrote none. The canvas's owner culls by it: the regions
    // themselves carry no bounds.
    const Math::Aabb<float>& GetDrawnBounds() const noexcept { return m_drawnBounds; }

private:
    struct Entry
    {
        SharedPtr<Primitive> primitive;
        int64_t lifetime;
    };

    void Push(SharedPtr<Primitive> primitive, int64_t lifetime);
    bool Fits(const DynamicGeometryTarget& target) const;
    bool Upload(DynamicGeometryTarget& target);

    std::deque<Entry, StlAllocatorProxy<Entry>> m_queue;
    MutexWin32 m_queueMutex;
    DebugGeometry m_geometry;
    Vector<Entry> m_kept;
    Math::Aabb<float> m_drawnBounds;
};
} // namespace Varn
