#pragma once
// The physics mesh files ("*.nxs"): one kind tag byte, then our own
// little-endian payload of that kind.
//
//   'C' convex mesh:   u32 point count n (4 or more), n x (f32 x, y, z)
//   'T' triangle mesh: u32 vertex count n, n x (f32 x, y, z),
//                      u32 triangle count t (1 or more), t x 3 u32 indices (< n)
//   'H' height field:  u32 rows r, u32 columns c (each 2 or more),
//                      r x c i16 samples, row by row
//
// Rows of a height field run along the field's local X, columns along its
// local Z, heights along local Y. Every coordinate is finite and nothing
// follows the last field. The asset tool (tools/nxs_tool) and the tests write
// the files with the writers below; the loader reads them with ParseNxs.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/math/Vector.h"

#include <cstddef>
#include <cstdint>

namespace Varn
{
namespace Nxs
{
constexpr uint8_t TAG_CONVEX = 'C';
constexpr uint8_t TAG_TRIANGLE = 'T';
constexpr uint8_t TAG_HEIGHT_FIELD = 'H';

constexpr uint32_t MIN_CONVEX_POINTS = 4;
constexpr uint32_t MIN_HEIGHT_FIELD_SIDE = 2;

// The contents of one file, as read. Only the members of its kind are filled.
struct MeshData
{
    uint8_t tag = 0;
    // Convex points or triangle-mesh vertices.
    Vector<Math::Vector3<float>> points;
    // Three per triangle.
    Vector<uint32_t> indices;
    uint32_t rows = 0;
    uint32_t columns = 0;
    // rows x columns, sample (row, column) at row * columns + column.
    Vector<int16_t> samples;
};

// Whole files, tag included. Writers take what they are given: ParseNxs is
// the one that judges.
Vector<uint8_t> WriteConvex(const Vector<Math::Vector3<float>>& points);
Vector<uint8_t> WriteTriangleMesh(const Vector<Math::Vector3<float>>& vertices,
                                  const Vector<uint32_t>& indices);
Vector<uint8_t> WriteHeightField(uint32_t rows, uint32_t columns, const Vector<int16_t>& samples);

// Reads a whole file. False, with the reason in error, for an empty file, an
// unknown tag, a payload cut short or followed by more bytes, counts below
// the minimum, an index past the vertices, or a coordinate that is not finite.
bool ParseNxs(const uint8_t* bytes, size_t size, MeshData& mesh, UtfString& error);
} // namespace Nxs
} // namespace Varn
