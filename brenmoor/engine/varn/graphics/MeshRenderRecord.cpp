#include "varn/graphics/MeshRenderRecord.h"

#include "varn/base/Errors.h"
#include "varn/graphics/FrameData.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/SkeletonInstance.h"

#include <OgreMesh.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace Varn
{
namespace MeshRenderRecord
{
namespace
{
// Header fields.
constexpr uint32_t AT_SIZE = 0;
constexpr uint32_t AT_TRANSFORM = 4;
constexpr uint32_t AT_MESH = 48;
constexpr uint32_t AT_SKELETON = 56;
constexpr uint32_t AT_SUB_MESH_COUNT = 64;
constexpr uint32_t AT_BONES = 66;
constexpr uint32_t AT_PARAMETERS = 68;
constexpr uint32_t AT_BONE_COUNT = 70;
constexpr uint32_t AT_FLAGS = 71;
// Sub-mesh entry fields.
constexpr uint32_t AT_ENTRY_MATERIAL = 0;
constexpr uint32_t AT_ENTRY_SUB_MESH = 8;
constexpr uint32_t AT_ENTRY_OWN_BLOCK = 16;
constexpr uint32_t AT_ENTRY_SHARED_BLOCK = 18;
constexpr uint32_t AT_ENTRY_FLAGS = 20;
// Descriptor fields.
constexpr uint32_t AT_KEY = 0;
constexpr uint32_t AT_DATA = 4;
constexpr uint32_t AT_COUNT = 6;
constexpr uint32_t AT_TYPE = 8;

constexpr uint32_t MAX_SIZE = 0xFFFF;

template <class T>
T Read(const uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

template <class T>
void Store(uint8_t* at, T value)
{
    std::memcpy(at, &value, sizeof(T));
}

template <class T>
void Append(Cursor& cursor, T value)
{
    Store(cursor.base + cursor.length, value);
    cursor.length += sizeof(T);
}

void AppendZeros(Cursor& cursor, uint32_t bytes)
{
    std::memset(cursor.base + cursor.length, 0, bytes);
    cursor.length += bytes;
}

// The transform layout: orientation (w, x, y, z), position, scale.
void StoreTransform(uint8_t* at, const Math::Transform& transform)
{
    const float values[10] = {transform.orientation.w, transform.orientation.x, transform.orientation.y,
                              transform.orientation.z, transform.position.x,    transform.position.y,
                              transform.position.z,    transform.scale.x,       transform.scale.y,
                              transform.scale.z};
    std::memcpy(at, values, sizeof(values));
}

Math::Transform ReadTransform(const uint8_t* at)
{
    float v[10];
    std::memcpy(v, at, sizeof(v));
    Math::Transform transform;
    transform.orientation = Math::Quaternion<float>(v[0], v[1], v[2], v[3]);
    transform.position = Math::Vector3<float>(v[4], v[5], v[6]);
    transform.scale = Math::Vector3<float>(v[7], v[8], v[9]);
    return transform;
}

uint32_t ElementSize(uint8_t type)
{
    switch (type)
    {
    case TYPE_FLOAT:
        return 4;
    case TYPE_VECTOR4:
        return 16;
    case TYPE_MATRIX4:
        return 64;
    case TYPE_TRANSFORM:
        return TRANSFORM_SIZE;
    default:
        return 0;
    }
}

uint32_t SubMeshCount(const Writer& writer)
{
    return writer.mesh != nullptr ? static_cast<uint32_t>(writer.mesh->getNumSubMeshes())
                                  : writer.subMeshCount;
}

// Whether the parameter lands in the block of that sub-mesh index.
bool InBlock(const Parameter& parameter, uint32_t block)
{
    return block == SHARED_SUB_MESH ? parameter.subMesh == SHARED_SUB_MESH : parameter.subMesh == block;
}

// The shorter-arc normalised blend of two orientations.
Math::Quaternion<float> Nlerp(const Math::Quaternion<float>& a, Math::Quaternion<float> b, float t)
{
    if (a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z < 0.0f)
        b = Math::Quaternion<float>(-b.w, -b.x, -b.y, -b.z);
    const float s = 1.0f - t;
    Math::Quaternion<float> q(a.w * s + b.w * t, a.x * s + b.x * t, a.y * s + b.y * t, a.z * s + b.z * t);
    const float length = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (length > 0.0f)
        q = Math::Quaternion<float>(q.w / length, q.x / length, q.y / length, q.z / length);
    return q;
}

Math::Transform BlendTransform(const Math::Transform& a, const Math::Transform& b, float t)
{
    Math::Transform blended;
    blended.orientation = Nlerp(a.orientation, b.orientation, t);
    blended.position = a.position * (1.0f - t) + b.position * t;
    blended.scale = a.scale * (1.0f - t) + b.scale * t;
    return blended;
}

// Blends count elements of a type from a and b into out (unaligned).
void BlendData(uint8_t* out, const uint8_t* a, const uint8_t* b, uint8_t type, uint32_t count, float t)
{
    const uint32_t bytes = count * ElementSize(type);
    if (type == TYPE_TRANSFORM)
    {
        for (uint32_t i = 0; i < count; ++i)
            StoreTransform(out + i * TRANSFORM_SIZE,
                           BlendTransform(ReadTransform(a + i * TRANSFORM_SIZE),
                                          ReadTransform(b + i * TRANSFORM_SIZE), t));
        return;
    }
    if (type != TYPE_FLOAT && type != TYPE_VECTOR4 && type != TYPE_MATRIX4)
        return;
    for (uint32_t at = 0; at < bytes; at += 4)
        Store(out + at, Read<float>(a + at) * (1.0f - t) + Read<float>(b + at) * t);
}

// Row-major 4 x 4 of rotation times scale, then translation.
void StoreMatrix(uint8_t* at, const Math::Transform& transform)
{
    const Math::Quaternion<float>& q = transform.orientation;
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    const Math::Vector3<float>& s = transform.scale;
    const Math::Vector3<float>& p = transform.position;
    const float m[16] = {
        (1 - 2 * (yy + zz)) * s.x,
        2 * (xy - wz) * s.y,
        2 * (xz + wy) * s.z,
        p.x,
        2 * (xy + wz) * s.x,
        (1 - 2 * (xx + zz)) * s.y,
        2 * (yz - wx) * s.z,
        p.y,
        2 * (xz - wy) * s.x,
        2 * (yz + wx) * s.y,
        (1 - 2 * (xx + yy)) * s.z,
        p.z,
        0,
        0,
        0,
        1,
    };
    std::memcpy(at, m, sizeof(m));
}

// The blended bone in skeleton space combined with the bone's binding
// transform: a then b.
Math::Transform Combine(const Math::Transform& a, const Math::Transform& b)
{
    Math::Transform combined;
    combined.orientation = a.orientation * b.orientation;
    combined.scale =
        Math::Vector3<float>(a.scale.x * b.scale.x, a.scale.y * b.scale.y, a.scale.z * b.scale.z);
    const Math::Vector3<float> scaled(a.scale.x * b.position.x, a.scale.y * b.position.y,
                                      a.scale.z * b.position.z);
    combined.position = a.position + a.orientation * scaled;
    return combined;
}

// Parameter blocks of a record in order: the shared one, then one per sub-mesh.
const uint8_t* NextBlock(const uint8_t* block)
{
    const uint8_t count = block[0];
    const uint8_t* descriptor = block + 1;
    uint32_t data = 0;
    for (uint8_t i = 0; i < count; ++i)
        data += GetParameterSize(descriptor + i * DESCRIPTOR_SIZE);
    return block + 1 + count * DESCRIPTOR_SIZE + data;
}

const uint8_t* SearchBlock(const uint8_t* block, uint32_t key)
{
    const uint8_t count = block[0];
    for (uint8_t i = 0; i < count; ++i)
    {
        const uint8_t* descriptor = block + 1 + i * DESCRIPTOR_SIZE;
        if (Read<uint32_t>(descriptor + AT_KEY) == key)
            return descriptor;
    }
    return nullptr;
}
} // namespace

void SetSkeleton(Writer& writer, const SkeletonInstance* instance)
{
    if (instance == nullptr || instance->GetBoneCount() == 0)
    {
        writer.skeleton = nullptr;
        writer.bones = nullptr;
        writer.boneCount = 0;
        writer.boneOrder = nullptr;
        return;
    }
    writer.skeleton = instance->GetSkeleton().get();
    writer.bones = instance->GetDerivedTransforms();
    writer.boneCount = instance->GetBoneCount();
    writer.boneOrder = writer.skeleton->GetHierarchy().GetOrderTable().data();
}

void SetTransform(Writer& writer, const Math::Transform& transform)
{
    writer.transform = transform;
}

uint32_t GetSize(const Writer& writer)
{
    const uint32_t subMeshes = SubMeshCount(writer);
    const uint32_t bones = writer.bones != nullptr ? writer.boneCount : 1;
    if (bones > 0xFF || subMeshes >= SHARED_SUB_MESH)
        return 0;
    uint64_t size = 73 + 25ull * subMeshes + 40ull * bones;
    uint32_t perBlock[256] = {};
    for (uint32_t i = 0; i < writer.parameterCount; ++i)
    {
        const Parameter& parameter = writer.parameters[i];
        if (static_cast<int8_t>(parameter.subMesh) >= static_cast<int32_t>(subMeshes))
            continue;
        size += 12 + 4ull * parameter.count;
        if (parameter.count > 0xFFFF || ++perBlock[parameter.subMesh] > 0xFF)
            return 0;
    }
    return size <= MAX_SIZE ? static_cast<uint32_t>(size) : 0;
}

uint8_t* Write(const Writer& writer, Cursor& cursor)
{
    const uint32_t size = GetSize(writer);
    if (size == 0)
    {
        Log("A mesh render record too large for its fields was not written", VARN_SOURCE, __LINE__);
        return nullptr;
    }
    if (cursor.base == nullptr || cursor.length > cursor.capacity || size > cursor.capacity - cursor.length)
        return nullptr;
    uint8_t* record = cursor.base + cursor.length;
    Cursor out{record, 0, size};
    const uint32_t subMeshes = SubMeshCount(writer);
    const uint32_t bones = writer.bones != nullptr ? writer.boneCount : 1;

    // 1. Header.
    AppendZeros(out, HEADER_SIZE);
    StoreTransform(record + AT_TRANSFORM, writer.transform);
    Store(record + AT_MESH, static_cast<const void*>(writer.mesh));
    Store(record + AT_SKELETON,
          static_cast<const void*>(writer.bones != nullptr ? writer.skeleton : nullptr));
    Store(record + AT_SUB_MESH_COUNT, static_cast<uint16_t>(subMeshes));
    record[AT_BONE_COUNT] = static_cast<uint8_t>(bones);
    record[AT_FLAGS] = static_cast<uint8_t>(FLAG_WRITTEN | FLAG_SOURCE | (writer.changed ? FLAG_CHANGED : 0));

    // 2. Sub-mesh entries.
    for (uint32_t i = 0; i < subMeshes; ++i)
    {
        uint8_t* entry = record + out.length;
        AppendZeros(out, SUB_MESH_ENTRY_SIZE);
        const SubMeshMaterial* material = writer.materials != nullptr ? writer.materials + i : nullptr;
        Store(entry + AT_ENTRY_MATERIAL, static_cast<const void*>(material));
        Store(entry + AT_ENTRY_SUB_MESH,
              static_cast<const void*>(writer.mesh != nullptr ? writer.mesh->getSubMesh(i) : nullptr));
        Store(entry + AT_ENTRY_OWN_BLOCK, uint16_t(0xFFFF));
        Store(entry + AT_ENTRY_SHARED_BLOCK, uint16_t(0xFFFF));
        entry[AT_ENTRY_FLAGS] = material != nullptr ? material->flags : 0;
    }

    // 3. Parameter blocks: the shared one, then one per sub-mesh.
    const uint32_t sharedBlock = out.length;
    Store(record + AT_PARAMETERS, static_cast<uint16_t>(sharedBlock));
    for (uint32_t block = 0; block <= subMeshes; ++block)
    {
        const uint32_t index = block == 0 ? SHARED_SUB_MESH : block - 1;
        const uint32_t start = out.length;
        Append(out, uint8_t(0));
        uint8_t count = 0;
        for (uint32_t i = 0; i < writer.parameterCount; ++i)
        {
            const Parameter& parameter = writer.parameters[i];
            if (!InBlock(parameter, index))
                continue;
            uint8_t* descriptor = record + out.length;
            AppendZeros(out, DESCRIPTOR_SIZE);
            Store(descriptor + AT_KEY, parameter.key);
            Store(descriptor + AT_COUNT, static_cast<uint16_t>(parameter.count));
            descriptor[AT_TYPE] = TYPE_FLOAT;
            ++count;
        }
        record[start] = count;
        uint32_t written = 0;
        for (uint32_t i = 0; i < writer.parameterCount; ++i)
        {
            const Parameter& parameter = writer.parameters[i];
            if (!InBlock(parameter, index))
                continue;
            uint8_t* descriptor = record + start + 1 + written++ * DESCRIPTOR_SIZE;
            Store(descriptor + AT_DATA, static_cast<uint16_t>(record + out.length - descriptor));
            const uint32_t bytes = parameter.count * 4;
            // Data outside the proxy's array is written as zeros rather than read.
            const bool inData = writer.parameterData != nullptr &&
                                parameter.offset <= writer.parameterDataCount &&
                                parameter.count <= writer.parameterDataCount - parameter.offset;
            if (inData)
                std::memcpy(record + out.length, writer.parameterData + parameter.offset, bytes);
            else
                std::memset(record + out.length, 0, bytes);
            out.length += bytes;
        }
        if (block > 0)
        {
            uint8_t* entry = record + HEADER_SIZE + (block - 1) * SUB_MESH_ENTRY_SIZE;
            Store(entry + AT_ENTRY_OWN_BLOCK, static_cast<uint16_t>(record + start - entry));
            Store(entry + AT_ENTRY_SHARED_BLOCK, static_cast<uint16_t>(record + sharedBlock - entry));
        }
    }

    // 4. Bones: the skeleton's, or the record's own transform once. The
    // skeleton's bones are in its own space and the render side draws the
    // bones' matrices as world matrices, so each is put under the record's
    // transform here; otherwise every skinned mesh would draw at the origin.
    Store(record + AT_BONES, static_cast<uint16_t>(out.length));
    for (uint32_t i = 0; i < bones; ++i)
    {
        if (writer.bones == nullptr)
            StoreTransform(record + out.length, writer.transform);
        else
            StoreTransform(record + out.length,
                           Combine(writer.transform, writer.boneOrder != nullptr ? writer.bones[writer.boneOrder[i]]
                                                                                 : writer.bones[i]));
        out.length += TRANSFORM_SIZE;
    }

    // 5. Size.
    Store(record + AT_SIZE, static_cast<uint16_t>(out.length));
    cursor.length += out.length;
    return record;
}

uint8_t* WriteToArea(const Writer& writer, RecordArea& area)
{
    const uint32_t size = GetSize(writer);
    if (size == 0)
    {
        Cursor none;
        return Write(writer, none);
    }
    Cursor cursor{static_cast<uint8_t*>(area.Reserve(size)), 0, size};
    return cursor.base != nullptr ? Write(writer, cursor) : nullptr;
}

uint32_t GetInterpolatedSize(const uint8_t* newer)
{
    const uint32_t size = GetRecordSize(newer) + 24u * GetBoneCount(newer);
    return size <= MAX_SIZE ? size : 0;
}

uint8_t* WriteInterpolated(const uint8_t* older, const uint8_t* newer, Cursor& cursor, float t)
{
    const uint32_t size = GetInterpolatedSize(newer);
    if (size == 0 || cursor.base == nullptr || cursor.length > cursor.capacity ||
        size > cursor.capacity - cursor.length)
        return nullptr;
    uint8_t* record = cursor.base + cursor.length;
    const uint32_t subMeshes = GetSubMeshCount(newer);

    // 1. N's header and sub-mesh entries; the size is the record's own.
    const uint32_t entries = HEADER_SIZE + subMeshes * SUB_MESH_ENTRY_SIZE;
    std::memcpy(record, newer, entries);
    Store(record + AT_SIZE, static_cast<uint16_t>(size));
    record[AT_FLAGS] =
        static_cast<uint8_t>(FLAG_WRITTEN | FLAG_INTERPOLATED | (newer[AT_FLAGS] & FLAG_CHANGED));

    // 2. Parameter blocks, paired by position.
    const uint8_t* blockN = newer + Read<uint16_t>(newer + AT_PARAMETERS);
    const uint8_t* blockA = older + Read<uint16_t>(older + AT_PARAMETERS);
    const uint16_t subMeshesA = GetSubMeshCount(older);
    for (uint32_t block = 0; block <= subMeshes; ++block)
    {
        const bool paired = block <= subMeshesA;
        const uint8_t countN = blockN[0];
        const uint8_t countA = paired ? blockA[0] : 0;
        const uint32_t start = static_cast<uint32_t>(blockN - newer);
        const uint32_t head = 1 + countN * DESCRIPTOR_SIZE;
        std::memcpy(record + start, blockN, head);
        for (uint8_t i = 0; i < countN; ++i)
        {
            const uint8_t* descriptorN = blockN + 1 + i * DESCRIPTOR_SIZE;
            const uint8_t* dataN = GetParameterData(descriptorN);
            uint8_t* out = record + (dataN - newer);
            const uint8_t type = descriptorN[AT_TYPE];
            const uint16_t count = Read<uint16_t>(descriptorN + AT_COUNT);
            const uint8_t* descriptorA = i < countA ? blockA + 1 + i * DESCRIPTOR_SIZE : nullptr;
            const bool sameKey =
                descriptorA != nullptr &&
                Read<uint32_t>(descriptorA + AT_KEY) == Read<uint32_t>(descriptorN + AT_KEY) &&
                descriptorA[AT_TYPE] == type && Read<uint16_t>(descriptorA + AT_COUNT) == count;
            std::memcpy(out, dataN, GetParameterSize(descriptorN));
            if (sameKey)
                BlendData(out, GetParameterData(descriptorA), dataN, type, count, t);
        }
        blockN = NextBlock(blockN);
        if (paired)
            blockA = NextBlock(blockA);
    }

    // 3. Bone matrices from the blended transforms.
    const uint32_t bones = GetBoneCount(newer);
    const uint32_t bonesAt = Read<uint16_t>(newer + AT_BONES);
    const Skeleton* skeleton = Read<const Skeleton*>(newer + AT_SKELETON);
    const bool olderHasBones = GetBoneCount(older) == bones;
    for (uint32_t i = 0; i < bones; ++i)
    {
        const Math::Transform boneN = GetBone(newer, i);
        Math::Transform bone = olderHasBones ? BlendTransform(GetBone(older, i), boneN, t) : boneN;
        if (skeleton != nullptr && i < skeleton->GetBoneCount())
            bone = Combine(bone, skeleton->GetBindingTransform(i));
        StoreMatrix(record + bonesAt + i * MATRIX_SIZE, bone);
    }
    cursor.length += size;
    return record;
}

const uint8_t* FindParameter(const uint8_t* subMeshEntry, uint32_t key)
{
    const uint16_t own = Read<uint16_t>(subMeshEntry + AT_ENTRY_OWN_BLOCK);
    const uint16_t shared = Read<uint16_t>(subMeshEntry + AT_ENTRY_SHARED_BLOCK);
    if (own != 0xFFFF)
    {
        if (const uint8_t* found = SearchBlock(subMeshEntry + own, key))
            return found;
    }
    return shared != 0xFFFF ? SearchBlock(subMeshEntry + shared, key) : nullptr;
}

uint32_t GetParameterSize(const uint8_t* descriptor)
{
    return Read<uint16_t>(descriptor + AT_COUNT) * ElementSize(descriptor[AT_TYPE]);
}

uint16_t GetRecordSize(const uint8_t* record)
{
    return Read<uint16_t>(record + AT_SIZE);
}

uint16_t GetSubMeshCount(const uint8_t* record)
{
    return Read<uint16_t>(record + AT_SUB_MESH_COUNT);
}

uint8_t GetBoneCount(const uint8_t* record)
{
    return record[AT_BONE_COUNT];
}

uint8_t GetFlags(const uint8_t* record)
{
    return record[AT_FLAGS];
}

Math::Transform GetTransform(const uint8_t* record)
{
    return ReadTransform(record + AT_TRANSFORM);
}

const uint8_t* GetSubMeshEntry(const uint8_t* record, uint32_t index)
{
    return record + HEADER_SIZE + index * SUB_MESH_ENTRY_SIZE;
}

const SubMeshMaterial* GetEntryMaterial(const uint8_t* subMeshEntry)
{
    return static_cast<const SubMeshMaterial*>(Read<const void*>(subMeshEntry + AT_ENTRY_MATERIAL));
}

const void* GetEntrySubMesh(const uint8_t* subMeshEntry)
{
    return Read<const void*>(subMeshEntry + AT_ENTRY_SUB_MESH);
}

Math::Transform GetBone(const uint8_t* record, uint32_t index)
{
    return ReadTransform(record + Read<uint16_t>(record + AT_BONES) + index * TRANSFORM_SIZE);
}

void GetBoneMatrix(const uint8_t* record, uint32_t index, float (&matrix)[16])
{
    std::memcpy(matrix, record + Read<uint16_t>(record + AT_BONES) + index * MATRIX_SIZE, sizeof(matrix));
}

const float (*GatherBoneMatrices(const uint8_t* record, const uint16_t* boneMap, uint32_t mapSize))[16]
{
    // 16 KiB per thread (the draws of several contexts gather at once), on
    // the heap: static thread storage would come off every thread's small
    // stack, in each thread of the process.
    thread_local std::unique_ptr<float[][16]> scratchOwner;
    if (mapSize > MAX_BONE_MAP_ENTRIES)
    {
        Log("A bone index map of more than 256 entries was not drawn skinned", VARN_SOURCE, __LINE__);
        return nullptr;
    }
    if (scratchOwner == nullptr)
        scratchOwner.reset(new float[MAX_BONE_MAP_ENTRIES][16]);
    float(*scratch)[16] = scratchOwner.get();
    const uint32_t boneCount = GetBoneCount(record);
    for (uint32_t i = 0; i < mapSize; ++i)
    {
        if (boneMap[i] >= boneCount)
        {
            Log("A bone index map names a bone the mesh record does not have", VARN_SOURCE, __LINE__);
            return nullptr;
        }
        GetBoneMatrix(record, boneMap[i], scratch[i]);
    }
    return scratch;
}

const uint8_t* GetParameterData(const uint8_t* descriptor)
{
    return descriptor + Read<uint16_t>(descriptor + AT_DATA);
}
} // namespace MeshRenderRecord
} // namespace Varn
