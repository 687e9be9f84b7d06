#include "varn/graphics/DebugPrimitiveRenderer.h"

#include "varn/IdString.h"
#include "varn/concurrent/ScopedLock.h"
#include "varn/graphics/DynamicGeometryTarget.h"

#include <OgreHardwareVertexBuffer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace Varn
{
namespace
{
using Vec3 = Math::Vector3<float>;
using Vec4 = Math::Vector4<float>;

constexpr float kPi = 3.1415927f;
constexpr float kEpsilon = 1.1920929e-7f;
constexpr uint32_t kSphereSteps = 20;
constexpr uint32_t kCylinderSteps = 20;

Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Vec3 Unit(Vec3 v)
{
    v.Normalise();
    return v;
}

uint32_t Base(const Vector<DebugVertex>& vertices)
{
    return static_cast<uint32_t>(vertices.size());
}

void AppendLine(const LinePrimitive& line, DebugGeometry& geometry)
{
    const uint32_t l = Base(geometry.lineVertices);
    geometry.lineVertices.push_back({line.m_p1, Vec3::ZERO, line.m_lineColor});
    geometry.lineVertices.push_back({line.m_p2, Vec3::ZERO, line.m_lineColor});
    geometry.lineIndices.push_back(l);
    geometry.lineIndices.push_back(l + 1);
}

// Corner c has the sign + on x, y, z where bits 1, 2, 4 of c are set.
void AppendBox(const BoxPrimitive& box, DebugGeometry& geometry)
{
    // Each face counter-clockwise seen from outside, so its triangles face out.
    static constexpr uint32_t kFaces[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                              {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    const uint32_t t = Base(geometry.triangleVertices);
    const uint32_t l = Base(geometry.lineVertices);
    const Vec3 half = box.m_extent * 0.5f;
    for (uint32_t c = 0; c < 8; ++c)
    {
        const Vec3 offset((c & 1) ? half.x : -half.x, (c & 2) ? half.y : -half.y, (c & 4) ? half.z : -half.z);
        const Vec3 position = box.m_position + box.m_orient * offset;
        const Vec3 normal = box.m_orient * Unit(offset);
        geometry.triangleVertices.push_back({position, normal, box.m_solidColor});
        geometry.lineVertices.push_back({position, normal, box.m_lineColor});
    }
    for (const auto& face : kFaces)
    {
        for (uint32_t corner : {face[0], face[1], face[2], face[0], face[2], face[3]})
            geometry.triangleIndices.push_back(t + corner);
    }
    // The twelve edges join corners that differ in one sign.
    for (uint32_t c = 0; c < 8; ++c)
    {
        for (uint32_t bit = 1; bit < 8; bit <<= 1)
        {
            if ((c & bit) == 0)
            {
                geometry.lineIndices.push_back(l + c);
                geometry.lineIndices.push_back(l + (c | bit));
            }
        }
    }
}

void AppendSphere(const SpherePrimitive& sphere, DebugGeometry& geometry)
{
    const uint32_t t = Base(geometry.triangleVertices);
    const uint32_t ringSize = kSphereSteps + 1;
    for (uint32_t i = 0; i <= kSphereSteps; ++i)
    {
        const float theta = static_cast<float>(i) * kPi / static_cast<float>(kSphereSteps);
        for (uint32_t j = 0; j <= kSphereSteps; ++j)
        {
            const float phi = static_cast<float>(j) * 2.0f * kPi / static_cast<float>(kSphereSteps);
            const Vec3 offset(sphere.m_radius * std::sin(theta) * std::sin(phi),
                              sphere.m_radius * std::cos(theta),
                              sphere.m_radius * std::sin(theta) * std::cos(phi));
            geometry.triangleVertices.push_back(
                {sphere.m_center + offset, Unit(offset), sphere.m_solidColor});
        }
    }
    for (uint32_t i = 0; i < kSphereSteps; ++i)
    {
        for (uint32_t j = 0; j <= kSphereSteps; ++j)
        {
            const uint32_t n = t + ringSize * i + j;
            for (uint32_t index : {n + ringSize, n, n + ringSize - 1, n + ringSize, n + 1, n})
                geometry.triangleIndices.push_back(index);
        }
    }
}

Math::Quaternion<float> AxisRotation(const Vec3& axis, float radians)
{
    const float s = std::sin(radians * 0.5f);
    return Math::Quaternion<float>(std::cos(radians * 0.5f), axis.x * s, axis.y * s, axis.z * s);
}

void AppendCylinder(const CylinderPrimitive& cylinder, DebugGeometry& geometry)
{
    const uint32_t t = Base(geometry.triangleVertices);
    const uint32_t l = Base(geometry.lineVertices);
    const Vec3& axis = cylinder.m_axis;
    Vec3 r0 = Cross(axis, Vec3(1.0f, 0.0f, 0.0f));
    if (r0.Dot(r0) < kEpsilon * kEpsilon)
        r0 = Cross(axis, Vec3(0.0f, 1.0f, 0.0f));
    r0 = Unit(r0) * cylinder.m_radius;
    for (uint32_t k = 0; k <= kCylinderSteps; ++k)
    {
        const float degrees = static_cast<float>(k) * 18.0f;
        const Vec3 rk = AxisRotation(axis, degrees * kPi / 180.0f) * r0;
        const Vec3 bottom = cylinder.m_base + rk;
        const Vec3 top = bottom + axis * cylinder.m_length;
        const Vec3 normal = Unit(rk);
        geometry.triangleVertices.push_back({bottom, normal, cylinder.m_solidColor});
        geometry.lineVertices.push_back({bottom, normal, cylinder.m_lineColor});
        geometry.triangleVertices.push_back({top, normal, cylinder.m_solidColor});
        geometry.lineVertices.push_back({top, normal, cylinder.m_lineColor});
    }
    for (uint32_t k = 0; k + 1 < kCylinderSteps; ++k)
    {
        for (uint32_t index : {l + 2 * k, l + 2 * k + 1})
            geometry.lineIndices.push_back(index);
    }
    for (uint32_t k = 0; k < kCylinderSteps; ++k)
    {
        for (uint32_t index : {l + 2 * k, l + 2 * k + 2, l + 2 * k + 1, l + 2 * k + 3})
            geometry.lineIndices.push_back(index);
    }
    for (uint32_t k = 0; k + 1 < kCylinderSteps; ++k)
    {
        for (uint32_t index : {t, t + 2 * k + 4, t + 2 * k, t + 1, t + 2 * k + 3, t + 2 * k + 1})
            geometry.triangleIndices.push_back(index);
    }
    for (uint32_t k = 0; k < kCylinderSteps; ++k)
    {
        for (uint32_t index :
             {t + 2 * k, t + 2 * k + 2, t + 2 * k + 1, t + 2 * k + 2, t + 2 * k + 3, t + 2 * k + 1})
            geometry.triangleIndices.push_back(index);
    }
    for (uint32_t index : {t, t + 1, t + 39, t + 39, t + 38, t})
        geometry.triangleIndices.push_back(index);
}

// Writes up to four floats of value into an element of one of the float
// types, never more than the element holds; other element types are left
// alone.
void WriteElement(unsigned char* vertex, const Ogre::VertexElement& element, const float (&value)[4])
{
    const Ogre::VertexElementType type = element.getType();
    if (type != Ogre::VET_FLOAT1 && type != Ogre::VET_FLOAT2 && type != Ogre::VET_FLOAT3 &&
        type != Ogre::VET_FLOAT4)
        return;
    const std::size_t count = std::min<std::size_t>(Ogre::VertexElement::getTypeCount(type), 4);
    std::memcpy(vertex + element.getOffset(), value, count * sizeof(float));
}

void WriteVertices(const Vector<DebugVertex>& vertices, const Ogre::VertexDeclaration& declaration,
                   std::size_t vertexSize, unsigned char*& out)
{
    const Ogre::VertexDeclaration::VertexElementList& elements = declaration.getElements();
    for (const DebugVertex& v : vertices)
    {
        for (const Ogre::VertexElement& element : elements)
        {
            if (element.getSource() != 0)
                continue;
            switch (element.getSemantic())
            {
            case Ogre::VES_POSITION:
                WriteElement(out, element, {v.position.x, v.position.y, v.position.z, 1.0f});
                break;
            case Ogre::VES_NORMAL:
                WriteElement(out, element, {v.normal.x, v.normal.y, v.normal.z, 0.0f});
                break;
            case Ogre::VES_DIFFUSE:
                WriteElement(out, element, {v.color.x, v.color.y, v.color.z, v.color.w});
                break;
            default:
                break;
            }
        }
        out += vertexSize;
    }
}

template <class Index>
Index* WriteIndices(const Vector<uint32_t>& indices, Index* out)
{
    for (uint32_t index : indices)
        *out++ = static_cast<Index>(index);
    return out;
}

DynamicRenderableRegion DebugRegion(uint64_t vertexStart, uint64_t indexStart, uint64_t vertexCount,
                                    uint64_t indexCount, uint32_t operationType)
{
    static const uint32_t material = IdString("debug/no_depth_write").GetValue();
    DynamicRenderableRegion region;
    region.vertexStart = vertexStart;
    region.indexStart = indexStart;
    region.vertexCount = vertexCount;
    region.indexCount = indexCount;
    region.materialId = material;
    // The empty box: minimum above maximum.
    for (int axis = 0; axis < 3; ++axis)
    {
        region.boundsMin[axis] = 1.0f;
        region.boundsMax[axis] = -1.0f;
    }
    region.operationType = operationType;
    return region;
}
// The box around every triangle and line vertex; empty without any.
Math::Aabb<float> GeometryBounds(const DebugGeometry& geometry)
{
    bool any = false;
    Vec3 low;
    Vec3 high;
    for (const Vector<DebugVertex>* vertices : {&geometry.triangleVertices, &geometry.lineVertices})
    {
        for (const DebugVertex& v : *vertices)
        {
            if (!any)
            {
                low = high = v.position;
                any = true;
                continue;
            }
            low = Vec3(std::min(low.x, v.position.x), std::min(low.y, v.position.y), std::min(low.z, v.position.z));
            high =
                Vec3(std::max(high.x, v.position.x), std::max(high.y, v.position.y), std::max(high.z, v.position.z));
        }
    }
    return any ? Math::Aabb<float>((low + high) * 0.5f, (high - low) * 0.5f) : Math::Aabb<float>();
}
} // namespace

void AppendPrimitiveGeometry(const Primitive& primitive, DebugGeometry& geometry)
{
    switch (primitive.m_kind)
    {
    case Primitive::KIND_BOX:
        AppendBox(static_cast<const BoxPrimitive&>(primitive), geometry);
        break;
    case Primitive::KIND_SPHERE:
        AppendSphere(static_cast<const SpherePrimitive&>(primitive), geometry);
        break;
    case Primitive::KIND_LINE:
        AppendLine(static_cast<const LinePrimitive&>(primitive), geometry);
        break;
    case Primitive::KIND_CYLINDER:
        AppendCylinder(static_cast<const CylinderPrimitive&>(primitive), geometry);
        break;
    default:
        break;
    }
}

DebugPrimitiveRenderer& DebugPrimitiveRenderer::GetInstance()
{
    static DebugPrimitiveRenderer instance;
    return instance;
}

void DebugPrimitiveRenderer::Push(SharedPtr<Primitive> primitive, int64_t lifetime)
{
    if (!primitive)
        return;
    ScopedLock<MutexWin32> lock(m_queueMutex);
    m_queue.push_back(Entry{std::move(primitive), lifetime});
}

void DebugPrimitiveRenderer::AddBox(const Math::Vector3<float>& position,
                                    const Math::Quaternion<float>& orientation,
                                    const Math::Vector3<float>& size, const Math::Vector4<float>& fillColor,
                                    const Math::Vector4<float>& edgeColor, int64_t lifetime)
{
    Push(MakeShared<BoxPrimitive>(position, orientation, size, fillColor, edgeColor), lifetime);
}

void DebugPrimitiveRenderer::AddLine(const Math::Vector3<float>& start, const Math::Vector3<float>& end,
                                     const Math::Vector4<float>& color, int64_t lifetime)
{
    Push(MakeShared<LinePrimitive>(start, end, color), lifetime);
}

void DebugPrimitiveRenderer::AddSphere(const Math::Vector3<float>& center, float radius,
                                       const Math::Vector4<float>& fillColor,
                                       const Math::Vector4<float>& secondColor, int64_t lifetime)
{
    Push(MakeShared<SpherePrimitive>(center, radius, fillColor, secondColor), lifetime);
}

void DebugPrimitiveRenderer::AddCylinder(const CylinderParams& params, const Math::Vector4<float>& fillColor,
                                         const Math::Vector4<float>& edgeColor, int64_t lifetime)
{
    Push(MakeShared<CylinderPrimitive>(params, fillColor, edgeColor), lifetime);
}

std::size_t DebugPrimitiveRenderer::GetQueuedCount()
{
    ScopedLock<MutexWin32> lock(m_queueMutex);
    return m_queue.size();
}

bool DebugPrimitiveRenderer::Update(DynamicGeometryTarget& target, float dt)
{
    const int64_t step = static_cast<int64_t>(1000.0f * dt);
    m_kept.clear();
    for (;;)
    {
        Entry entry;
        {
            ScopedLock<MutexWin32> lock(m_queueMutex);
            if (m_queue.empty())
                break;
            entry = std::move(m_queue.front());
            m_queue.pop_front();
        }
        const int64_t remaining = entry.lifetime - step;
        AppendPrimitiveGeometry(*entry.primitive, m_geometry);
        if (remaining >= 0)
            m_kept.push_back(Entry{std::move(entry.primitive), remaining});
    }
    if (!m_kept.empty())
    {
        ScopedLock<MutexWin32> lock(m_queueMutex);
        for (Entry& entry : m_kept)
            m_queue.push_back(std::move(entry));
    }
    m_kept.clear();

    // A frame that cannot be drawn is dropped, never carried into the next
    // one, so the geometry stays within one frame's shapes.
    const bool uploaded = Fits(target) && Upload(target);
    m_drawnBounds = uploaded ? GeometryBounds(m_geometry) : Math::Aabb<float>();
    m_geometry.Clear();
    return uploaded;
}

bool DebugPrimitiveRenderer::Fits(const DynamicGeometryTarget& target) const
{
    const uint64_t vertices = m_geometry.triangleVertices.size() + m_geometry.lineVertices.size();
    const uint64_t indices = m_geometry.triangleIndices.size() + m_geometry.lineIndices.size();
    if (target.GetVertexCount() < vertices || target.GetIndexCount() < indices)
        return false;
    // 16-bit indices address 65,536 vertices; more would wrap onto the first ones.
    return target.GetIndexType() == Ogre::HardwareIndexBuffer::IT_32BIT || vertices <= 0x10000u;
}

bool DebugPrimitiveRenderer::Upload(DynamicGeometryTarget& target)
{
    target.Clear();
    const uint64_t triangleVertices = m_geometry.triangleVertices.size();
    const uint64_t lineVertices = m_geometry.lineVertices.size();
    if (triangleVertices == 0 && lineVertices == 0)
        return true;
    void* vertexMemory = nullptr;
    void* indexMemory = nullptr;
    if (!target.GetWriteBuffers(vertexMemory, indexMemory) || vertexMemory == nullptr ||
        indexMemory == nullptr)
        return false;

    const Ogre::VertexDeclaration& declaration = target.GetVertexDeclaration();
    const std::size_t vertexSize = declaration.getVertexSize(0);
    auto* vertexOut = static_cast<unsigned char*>(vertexMemory);
    WriteVertices(m_geometry.triangleVertices, declaration, vertexSize, vertexOut);
    WriteVertices(m_geometry.lineVertices, declaration, vertexSize, vertexOut);
    if (target.GetIndexType() == Ogre::HardwareIndexBuffer::IT_32BIT)
    {
        auto* out = WriteIndices(m_geometry.triangleIndices, static_cast<uint32_t*>(indexMemory));
        WriteIndices(m_geometry.lineIndices, out);
    }
    else
    {
        auto* out = WriteIndices(m_geometry.triangleIndices, static_cast<uint16_t*>(indexMemory));
        WriteIndices(m_geometry.lineIndices, out);
    }
    target.Unlock();

    const uint64_t triangleIndices = m_geometry.triangleIndices.size();
    if (triangleVertices != 0)
        target.AddRegion(DebugRegion(0, 0, triangleVertices, triangleIndices, 4));
    if (lineVertices != 0)
        target.AddRegion(
            DebugRegion(triangleVertices, triangleIndices, lineVertices, m_geometry.lineIndices.size(), 2));
    return true;
}
} // namespace Varn
