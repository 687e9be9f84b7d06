#include "varn/physics/bullet/NxsPayload.h"

#include "varn/base/LittleEndian.h"

#include <cmath>
#include <cstring>

namespace Varn
{
namespace Nxs
{
namespace
{
void PutU32(Vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutFloat(Vector<uint8_t>& out, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    PutU32(out, bits);
}

void PutPoints(Vector<uint8_t>& out, const Vector<Math::Vector3<float>>& points)
{
    PutU32(out, static_cast<uint32_t>(points.size()));
    for (const Math::Vector3<float>& point : points)
    {
        PutFloat(out, point.x);
        PutFloat(out, point.y);
        PutFloat(out, point.z);
    }
}

// Reads fields in order; the first read past the end makes every later read
// fail too, so a caller checks once per field group.
class PayloadReader
{
public:
    PayloadReader(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_left(size) {}

    bool U32(uint32_t& value)
    {
        if (m_left < 4)
            return false;
        value = LoadLe32(m_bytes);
        Skip(4);
        return true;
    }

    bool I16(int16_t& value)
    {
        if (m_left < 2)
            return false;
        value = static_cast<int16_t>(LoadLe16(m_bytes));
        Skip(2);
        return true;
    }

    bool Float(float& value)
    {
        uint32_t bits = 0;
        if (!U32(bits))
            return false;
        std::memcpy(&value, &bits, sizeof(value));
        return std::isfinite(value);
    }

    // Whether count items of itemSize bytes can still be there; checked
    // before reserving room for them, so a count cannot make us allocate
    // more than the file holds.
    bool Holds(uint64_t count, size_t itemSize) const { return count <= m_left / itemSize; }
    bool AtEnd() const { return m_left == 0; }

private:
    void Skip(size_t n)
    {
        m_bytes += n;
        m_left -= n;
    }

    const uint8_t* m_bytes;
    size_t m_left;
};

bool ReadPoints(PayloadReader& reader, Vector<Math::Vector3<float>>& points, uint32_t minimum,
                UtfString& error)
{
    uint32_t count = 0;
    if (!reader.U32(count))
    {
        error = "no point count";
        return false;
    }
    if (count < minimum)
    {
        error = UtfString::Format("%u points, fewer than %u", count, minimum);
        return false;
    }
    if (!reader.Holds(count, 12))
    {
        error = UtfString::Format("%u points do not fit in the file", count);
        return false;
    }
    points.resize(count);
    for (Math::Vector3<float>& point : points)
    {
        if (!reader.Float(point.x) || !reader.Float(point.y) || !reader.Float(point.z))
        {
            error = "a coordinate is not a finite number";
            return false;
        }
    }
    return true;
}

bool ReadTriangles(PayloadReader& reader, MeshData& mesh, UtfString& error)
{
    if (!ReadPoints(reader, mesh.points, 1, error))
        return false;
    uint32_t triangles = 0;
    if (!reader.U32(triangles) || triangles == 0)
    {
        error = "no triangles";
        return false;
    }
    if (!reader.Holds(triangles, 12))
    {
        error = UtfString::Format("%u triangles do not fit in the file", triangles);
        return false;
    }
    mesh.indices.resize(static_cast<size_t>(triangles) * 3);
    for (uint32_t& index : mesh.indices)
    {
        reader.U32(index);
        if (index >= mesh.points.size())
        {
            error = UtfString::Format("index %u past the %u vertices", index,
                                      static_cast<uint32_t>(mesh.points.size()));
            return false;
        }
    }
    return true;
}

bool ReadHeightField(PayloadReader& reader, MeshData& mesh, UtfString& error)
{
    if (!reader.U32(mesh.rows) || !reader.U32(mesh.columns))
    {
        error = "no rows and columns";
        return false;
    }
    if (mesh.rows < MIN_HEIGHT_FIELD_SIDE || mesh.columns < MIN_HEIGHT_FIELD_SIDE)
    {
        error = UtfString::Format("%u by %u samples, fewer than 2 by 2", mesh.rows, mesh.columns);
        return false;
    }
    const uint64_t count = static_cast<uint64_t>(mesh.rows) * mesh.columns;
    if (!reader.Holds(count, 2))
    {
        error = UtfString::Format("%u by %u samples do not fit in the file", mesh.rows, mesh.columns);
        return false;
    }
    mesh.samples.resize(static_cast<size_t>(count));
    for (int16_t& sample : mesh.samples)
        reader.I16(sample);
    return true;
}
} // namespace

Vector<uint8_t> WriteConvex(const Vector<Math::Vector3<float>>& points)
{
    Vector<uint8_t> out;
    out.push_back(TAG_CONVEX);
    PutPoints(out, points);
    return out;
}

Vector<uint8_t> WriteTriangleMesh(const Vector<Math::Vector3<float>>& vertices,
                                  const Vector<uint32_t>& indices)
{
    Vector<uint8_t> out;
    out.push_back(TAG_TRIANGLE);
    PutPoints(out, vertices);
    PutU32(out, static_cast<uint32_t>(indices.size() / 3));
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
    {
        PutU32(out, indices[i]);
        PutU32(out, indices[i + 1]);
        PutU32(out, indices[i + 2]);
    }
    return out;
}

Vector<uint8_t> WriteHeightField(uint32_t rows, uint32_t columns, const Vector<int16_t>& samples)
{
    Vector<uint8_t> out;
    out.push_back(TAG_HEIGHT_FIELD);
    PutU32(out, rows);
    PutU32(out, columns);
    for (int16_t sample : samples)
    {
        const uint16_t bits = static_cast<uint16_t>(sample);
        out.push_back(static_cast<uint8_t>(bits));
        out.push_back(static_cast<uint8_t>(bits >> 8));
    }
    return out;
}

bool ParseNxs(const uint8_t* bytes, size_t size, MeshData& mesh, UtfString& error)
{
    mesh = MeshData();
    if (size == 0)
    {
        error = "empty file";
        return false;
    }
    mesh.tag = bytes[0];
    PayloadReader reader(bytes + 1, size - 1);
    bool read = false;
    switch (mesh.tag)
    {
    case TAG_CONVEX:
        read = ReadPoints(reader, mesh.points, MIN_CONVEX_POINTS, error);
        break;
    case TAG_TRIANGLE:
        read = ReadTriangles(reader, mesh, error);
        break;
    case TAG_HEIGHT_FIELD:
        read = ReadHeightField(reader, mesh, error);
        break;
    default:
        error = UtfString::Format("unknown kind tag 0x%02X", mesh.tag);
        return false;
    }
    if (read && !reader.AtEnd())
    {
        error = "bytes after the payload";
        read = false;
    }
    return read;
}
} // namespace Nxs
} // namespace Varn
