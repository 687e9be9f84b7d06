#pragma once
// The flat record of one mesh renderable in a frame packet: transform, mesh
// and skeleton, one entry per sub-mesh, the custom shader parameters (a
// shared block and one block per sub-mesh, their data copied in) and the
// bone transforms. Records are position independent: every offset in one is
// relative to the record or to the field that holds it, so the render thread
// reads them without fixing pointers, and several tasks can write records of
// one packet at once, each into its own reservation.
//
// Layout (offsets in bytes, little-endian, unaligned):
//   header (72): 0 u16 record size; 4 orientation (w, x, y, z) f32; 20
//   position; 32 scale; 48 mesh pointer; 56 skeleton pointer or null; 64 u16
//   sub-mesh count S; 66 u16 offset of the bone block; 68 u16 offset of the
//   parameter blocks; 70 u8 bone count B; 71 flags.
//   S sub-mesh entries (24): 0 material entry pointer; 8 Ogre sub-mesh
//   pointer; 16 u16 offset from the entry to its parameter block; 18 u16
//   offset from the entry to the shared block; 20 u8 material flags.
//   Parameter blocks, shared first: u8 count N, N descriptors (12: 0 u32 key;
//   4 u16 offset from the descriptor to its data; 6 u16 element count; 8 u8
//   type), then the descriptors' data in order.
//   Bone block: B transforms of 40 bytes (orientation, position, scale), or
//   in an interpolated record B row-major 4 x 4 f32 matrices.
#include "varn/IdString.h"
#include "varn/math/Transform.h"

#include <cstdint>

namespace Ogre
{
class Mesh;
}

namespace Varn
{
class RecordArea;
class Skeleton;
class SkeletonInstance;

namespace MeshRenderRecord
{
constexpr uint32_t HEADER_SIZE = 72;
constexpr uint32_t SUB_MESH_ENTRY_SIZE = 24;
constexpr uint32_t DESCRIPTOR_SIZE = 12;
constexpr uint32_t TRANSFORM_SIZE = 40;
constexpr uint32_t MATRIX_SIZE = 64;
// The sub-mesh index of parameters that every sub-mesh sees.
constexpr uint8_t SHARED_SUB_MESH = 255;

// Flags of the header byte 71.
constexpr uint8_t FLAG_WRITTEN = 0x01;
constexpr uint8_t FLAG_INTERPOLATED = 0x02;
constexpr uint8_t FLAG_SOURCE = 0x04;
constexpr uint8_t FLAG_CHANGED = 0x10;

// Parameter types and their element sizes.
constexpr uint8_t TYPE_FLOAT = 0;
constexpr uint8_t TYPE_VECTOR4 = 1;
constexpr uint8_t TYPE_MATRIX4 = 3;
constexpr uint8_t TYPE_TRANSFORM = 5;

// The material of one sub-mesh as the mesh proxy keeps it, with what
// queueing needs of it: the sub-mesh's own queue group (50 takes the
// material's group when the material sets one) and the passes of the
// material's first technique.
struct SubMeshMaterial
{
    static constexpr uint32_t MAX_PASSES = 4;

    IdString material;
    uint8_t flags = 0;
    uint8_t queueGroup = 50;
    bool hasMaterialQueueGroup = false;
    uint8_t materialQueueGroup = 0;
    uint8_t passCount = 0;
    const void* passes[MAX_PASSES] = {};
};

// One custom shader parameter of a mesh proxy: count floats of the proxy's
// parameter data from offset, for one sub-mesh or for all (SHARED_SUB_MESH).
struct Parameter
{
    uint32_t key = 0;
    uint8_t subMesh = SHARED_SUB_MESH;
    uint32_t offset = 0;
    uint32_t count = 0;
};

// What a record is written from: the mesh proxy's side, plus the transform
// and skeleton that SetTransform and SetSkeleton give it.
struct Writer
{
    const Ogre::Mesh* mesh = nullptr;
    // Sub-mesh entries written without a scene-library mesh (their sub-mesh
    // pointers null); ignored when there is a mesh.
    uint32_t subMeshCount = 0;
    // One per sub-mesh of the mesh.
    const SubMeshMaterial* materials = nullptr;
    const Parameter* parameters = nullptr;
    uint32_t parameterCount = 0;
    const float* parameterData = nullptr;
    uint32_t parameterDataCount = 0;
    // The proxy's changed flag at the time of writing.
    bool changed = false;

    Math::Transform transform;
    const Skeleton* skeleton = nullptr;
    const Math::Transform* bones = nullptr;
    uint32_t boneCount = 0;
    // Bone i of the record (the mesh's bone index: the skeleton's creation
    // index) is bones[boneOrder[i]]; bones[i] without an order.
    const uint16_t* boneOrder = nullptr;
};

// Appends at base + length, never beyond capacity.
struct Cursor
{
    uint8_t* base = nullptr;
    uint32_t length = 0;
    uint32_t capacity = 0;
};

// The instance's bone transforms and skeleton; null for a mesh without one.
void SetSkeleton(Writer& writer, const SkeletonInstance* instance);
void SetTransform(Writer& writer, const Math::Transform& transform);

// 73 + 25 S + 12 P + 4 F + 40 B bytes, P and F counting the parameters whose
// sub-mesh index (as a signed byte) is below S. 0 when the record cannot be
// represented: more than 255 bones or parameters in one block, or more than
// 65,535 bytes (its 8- and 16-bit fields would wrap).
uint32_t GetSize(const Writer& writer);
// The record's start, or null (nothing written) when GetSize is 0 or the
// record does not fit the cursor.
uint8_t* Write(const Writer& writer, Cursor& cursor);
// Reserves the record in the packet's area and writes it there; null when
// the area is full or the record cannot be represented.
uint8_t* WriteToArea(const Writer& writer, RecordArea& area);

// The interpolated record's size: the newer record's plus 24 per bone; 0
// when that passes 65,535.
uint32_t GetInterpolatedSize(const uint8_t* newer);
// The record between older (t = 0) and newer (t = 1): the newer record's
// layout with blended parameters and bone matrices. Its size field holds its
// own size. Null when it does not fit the cursor.
uint8_t* WriteInterpolated(const uint8_t* older, const uint8_t* newer, Cursor& cursor, float t);

// The descriptor of the key in the sub-mesh entry's block, else in the
// record's shared block; null when neither has it.
const uint8_t* FindParameter(const uint8_t* subMeshEntry, uint32_t key);
// Count times the element size of the descriptor's type (0 for unknown types).
uint32_t GetParameterSize(const uint8_t* descriptor);

// Field readers for the render side.
uint16_t GetRecordSize(const uint8_t* record);
uint16_t GetSubMeshCount(const uint8_t* record);
uint8_t GetBoneCount(const uint8_t* record);
uint8_t GetFlags(const uint8_t* record);
Math::Transform GetTransform(const uint8_t* record);
const uint8_t* GetSubMeshEntry(const uint8_t* record, uint32_t index);
// A sub-mesh entry's material (null when none was written) and its
// scene-library sub-mesh (null when the record was written without a mesh).
const SubMeshMaterial* GetEntryMaterial(const uint8_t* subMeshEntry);
const void* GetEntrySubMesh(const uint8_t* subMeshEntry);
// Bone i of a written record's bone block.
Math::Transform GetBone(const uint8_t* record, uint32_t index);
// Bone i's matrix in an interpolated record (16 floats, row-major).
void GetBoneMatrix(const uint8_t* record, uint32_t index, float (&matrix)[16]);
// The matrices a skinned sub-mesh draws with: the bones of an interpolated
// record that the sub-mesh's bone index map lists, in map order, gathered
// into a scratch of MAX_BONE_MAP_ENTRIES matrices owned by the calling
// thread (valid until its next call). Null, and logged, for a map longer
// than the scratch or an index past the record's bones.
constexpr uint32_t MAX_BONE_MAP_ENTRIES = 256;
const float (*GatherBoneMatrices(const uint8_t* record, const uint16_t* boneMap, uint32_t mapSize))[16];
// A descriptor's data (count floats for the writer's type).
const uint8_t* GetParameterData(const uint8_t* descriptor);
} // namespace MeshRenderRecord
} // namespace Varn
