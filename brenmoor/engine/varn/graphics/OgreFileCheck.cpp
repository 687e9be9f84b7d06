#include "varn/graphics/OgreFileCheck.h"

#include "varn/base/Errors.h"

#include <OgreDataStream.h>
#include <OgreException.h>
#include <OgreHardwareVertexBuffer.h>
#include <OgreResourceGroupManager.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace Varn
{
namespace OgreFileCheck
{
namespace
{
// Chunk ids of the two formats (Ogre's SkeletonFileFormat.h and MeshFileFormat.h).
enum : uint16_t
{
    FILE_HEADER = 0x1000,
    FILE_HEADER_SWAPPED = 0x0010,

    SKELETON_BLENDMODE = 0x1010,
    SKELETON_BONE = 0x2000,
    SKELETON_BONE_PARENT = 0x3000,
    SKELETON_ANIMATION = 0x4000,
    SKELETON_ANIMATION_BASEINFO = 0x4010,
    SKELETON_ANIMATION_TRACK = 0x4100,
    SKELETON_ANIMATION_TRACK_KEYFRAME = 0x4110,
    SKELETON_ANIMATION_LINK = 0x5000,

    M_MESH = 0x3000,
    M_SUBMESH = 0x4000,
    M_SUBMESH_OPERATION = 0x4010,
    M_SUBMESH_BONE_ASSIGNMENT = 0x4100,
    M_SUBMESH_TEXTURE_ALIAS = 0x4200,
    M_GEOMETRY = 0x5000,
    M_GEOMETRY_VERTEX_DECLARATION = 0x5100,
    M_GEOMETRY_VERTEX_ELEMENT = 0x5110,
    M_GEOMETRY_VERTEX_BUFFER = 0x5200,
    M_GEOMETRY_VERTEX_BUFFER_DATA = 0x5210,
    M_MESH_SKELETON_LINK = 0x6000,
    M_MESH_BONE_ASSIGNMENT = 0x7000,
    M_MESH_LOD_LEVEL = 0x8000,
    M_MESH_LOD_MANUAL = 0x8110,
    M_MESH_LOD_GENERATED = 0x8120,
    M_MESH_BOUNDS = 0x9000,
    M_SUBMESH_NAME_TABLE = 0xA000,
    M_SUBMESH_NAME_TABLE_ELEMENT = 0xA100,
    M_EDGE_LISTS = 0xB000,
    M_EDGE_LIST_LOD = 0xB100,
    M_EDGE_GROUP = 0xB110,
    M_POSES = 0xC000,
    M_POSE = 0xC100,
    M_POSE_VERTEX = 0xC111,
    M_ANIMATIONS = 0xD000,
    M_ANIMATION = 0xD100,
    M_ANIMATION_BASEINFO = 0xD105,
    M_ANIMATION_TRACK = 0xD110,
    M_ANIMATION_MORPH_KEYFRAME = 0xD111,
    M_ANIMATION_POSE_KEYFRAME = 0xD112,
    M_ANIMATION_POSE_REF = 0xD113,
    M_TABLE_EXTREMES = 0xE000,
};

constexpr uint32_t CHUNK_HEADER_SIZE = 6;
// Ogre reads a bone's scale when its chunk is longer than this, a key
// frame's when longer than the next (the name of a bone is not counted).
constexpr uint32_t BONE_SIZE_WITHOUT_SCALE = CHUNK_HEADER_SIZE + 2 + 3 * 4 + 4 * 4;
constexpr uint32_t KEY_FRAME_SIZE_WITHOUT_SCALE = CHUNK_HEADER_SIZE + 4 + 4 * 4 + 3 * 4;
constexpr uint32_t MAX_BONES = 256;
// Vertex streams: a higher binding index wraps the 16-bit counter Ogre
// numbers the next stream with (the skinning data is bound to it).
constexpr uint32_t MAX_VERTEX_STREAMS = 16;
constexpr uint32_t NO_LOD_BUFFER = 0xFFFFFFFFu;

struct ChunkHeader
{
    uint16_t id = 0;
    uint32_t length = 0;
    size_t start = 0;
};

// Reads the bytes as Ogre's serializer does, each read checked against the
// innermost chunk entered (and the file).
class OgreChunkCursor
{
public:
    OgreChunkCursor(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Failed() const { return !m_reason.empty(); }
    const std::string& Reason() const { return m_reason; }
    bool Fail(const std::string& why)
    {
        if (m_reason.empty())
            m_reason = why + " (at byte " + std::to_string(m_pos) + ")";
        return false;
    }
    // Ogre's end of stream: nothing left in the file.
    bool Eof() const { return m_pos >= m_size; }
    size_t Position() const { return m_pos; }
    size_t Limit() const { return m_limits.empty() ? m_size : m_limits.back(); }
    size_t Left() const { return Limit() > m_pos ? Limit() - m_pos : 0; }

    // The file's first two bytes decide the byte order of every number.
    bool ReadFileHeader()
    {
        if (m_size < 2)
            return Fail("too short for a header");
        const uint16_t raw = static_cast<uint16_t>(m_data[0] | (m_data[1] << 8));
        if (raw == FILE_HEADER_SWAPPED)
            m_swapped = true;
        else if (raw != FILE_HEADER)
            return Fail("no file header");
        // Ogre reads the header's id again, in that byte order.
        return true;
    }

    bool Need(uint64_t bytes, const char* what)
    {
        if (Failed())
            return false;
        if (bytes > Left())
            return Fail(std::string(what) + " runs past the end of its chunk");
        return true;
    }
    bool U16(uint16_t& value, const char* what)
    {
        if (!Need(2, what))
            return false;
        const uint8_t* at = m_data + m_pos;
        value = m_swapped ? static_cast<uint16_t>((at[0] << 8) | at[1]) : static_cast<uint16_t>(at[0] | (at[1] << 8));
        m_pos += 2;
        return true;
    }
    bool U32(uint32_t& value, const char* what)
    {
        if (!Need(4, what))
            return false;
        const uint8_t* at = m_data + m_pos;
        value = m_swapped ? (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | at[3]
                          : uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) |
                                (uint32_t(at[3]) << 24);
        m_pos += 4;
        return true;
    }
    // A float the engine computes with: NaN and infinity are refused.
    bool Float(float& value, const char* what)
    {
        uint32_t bits = 0;
        if (!U32(bits, what))
            return false;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value))
            return Fail(std::string(what) + " is not a finite number");
        return true;
    }
    bool Floats(int count, const char* what)
    {
        float ignored = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            if (!Float(ignored, what))
                return false;
        }
        return true;
    }
    // Ogre reads a bool as one byte: anything but 0 and 1 is no bool.
    bool Bool(bool& value, const char* what)
    {
        if (!Need(1, what))
            return false;
        const uint8_t byte = m_data[m_pos++];
        if (byte > 1)
            return Fail(std::string(what) + " is not a bool");
        value = byte == 1;
        return true;
    }
    // A line, as Ogre's getLine reads it (the newline must be there).
    bool String(std::string& value, const char* what)
    {
        if (Failed())
            return false;
        const uint8_t* begin = m_data + m_pos;
        const void* newline = std::memchr(begin, '\n', Left());
        if (newline == nullptr)
            return Fail(std::string(what) + " is not ended in its chunk");
        const auto* end = static_cast<const uint8_t*>(newline);
        // Ogre's file streams look for the newline with strchr: a NUL
        // before it would make them read the line elsewhere.
        if (std::memchr(begin, '\0', static_cast<size_t>(end - begin)) != nullptr)
            return Fail(std::string(what) + " holds a NUL byte");
        value.assign(reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin));
        if (!value.empty() && value.back() == '\r')
            value.pop_back();
        m_pos += static_cast<size_t>(end - begin) + 1;
        return true;
    }
    bool Skip(uint64_t bytes, const char* what)
    {
        if (!Need(bytes, what))
            return false;
        m_pos += static_cast<size_t>(bytes);
        return true;
    }

    // A chunk header where Ogre reads one: it must be whole and its chunk
    // inside the file.
    bool Header(ChunkHeader& header)
    {
        if (Failed())
            return false;
        header.start = m_pos;
        if (m_size - std::min(m_pos, m_size) < CHUNK_HEADER_SIZE)
        {
            // Ogre reads what is left (an id when two bytes are) and is at
            // the end; a chunk it goes on to read is refused by its length.
            header.id = 0;
            if (m_size - m_pos >= 2)
            {
                m_limits.push_back(m_size);
                U16(header.id, "chunk id");
                m_limits.pop_back();
            }
            header.length = 0;
            m_pos = m_size;
            return true;
        }
        m_limits.push_back(m_size);
        U16(header.id, "chunk id");
        U32(header.length, "chunk length");
        m_limits.pop_back();
        if (header.length < CHUNK_HEADER_SIZE)
            return Fail("chunk " + Hex(header.id) + " is shorter than its header");
        if (header.length > m_size - header.start)
            return Fail("chunk " + Hex(header.id) + " runs past the end of the file");
        return true;
    }
    // Reads inside the chunk from now on (its length, plus extra bytes Ogre
    // leaves out of it); it must lie inside the chunk around it.
    bool Enter(const ChunkHeader& header, size_t extra = 0)
    {
        if (Failed())
            return false;
        const uint64_t end = uint64_t(header.start) + header.length + extra;
        if (end > Limit())
            return Fail("chunk " + Hex(header.id) + " runs past the chunk around it");
        m_limits.push_back(static_cast<size_t>(end));
        return true;
    }
    void Leave()
    {
        if (!m_limits.empty())
            m_limits.pop_back();
    }
    // Ogre's step back over a header that belongs to the level above.
    void Backpedal() { m_pos -= CHUNK_HEADER_SIZE; }

    // Ogre's loop over the chunks of a level: it reads headers while the
    // file goes on and their ids are among ids, and steps back over the
    // first header that is not.
    template <class Read>
    bool Children(std::initializer_list<uint16_t> ids, Read read)
    {
        if (Eof())
            return !Failed();
        ChunkHeader header;
        if (!Header(header))
            return false;
        while (!Eof() && std::find(ids.begin(), ids.end(), header.id) != ids.end())
        {
            if (!Enter(header) || !read(header))
                return false;
            Leave();
            if (!Eof() && !Header(header))
                return false;
        }
        if (!Eof())
            Backpedal();
        return !Failed();
    }

    static std::string Hex(uint16_t id)
    {
        static const char DIGITS[] = "0123456789abcdef";
        std::string text = "0x";
        for (int shift = 12; shift >= 0; shift -= 4)
            text += DIGITS[(id >> shift) & 0xF];
        return text;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_swapped = false;
    std::vector<size_t> m_limits;
    std::string m_reason;
};

// ---- skeletons ----

class SkeletonChecker
{
public:
    SkeletonChecker(OgreChunkCursor& cursor, const std::string& fileName, std::vector<std::string>& links)
        : m_in(cursor), m_fileName(fileName), m_links(links)
    {
    }

    bool Run()
    {
        std::string version;
        uint16_t header = 0;
        if (!m_in.ReadFileHeader() || !m_in.U16(header, "header") || !m_in.String(version, "version"))
            return false;
        if (header != FILE_HEADER)
            return m_in.Fail("no file header");
        if (version != "[Serializer_v1.10]" && version != "[Serializer_v1.80]")
            return m_in.Fail("unknown version " + version.substr(0, 40));
        while (!m_in.Eof())
        {
            ChunkHeader chunk;
            if (!m_in.Header(chunk))
                return false;
            if (m_in.Eof())
                break;
            bool read = true;
            switch (chunk.id)
            {
            case SKELETON_BLENDMODE:
                read = Inside(chunk, [this](const ChunkHeader&) { return BlendMode(); });
                break;
            case SKELETON_BONE:
                read = Bone(chunk);
                break;
            case SKELETON_BONE_PARENT:
                read = Inside(chunk, [this](const ChunkHeader&) { return BoneParent(); });
                break;
            case SKELETON_ANIMATION:
                read = Inside(chunk, [this](const ChunkHeader&) { return Animation(); });
                break;
            case SKELETON_ANIMATION_LINK:
                read = Inside(chunk, [this](const ChunkHeader&) { return Link(); });
                break;
            default:
                // Ogre reads on after the header of a chunk it does not know.
                break;
            }
            if (!read)
                return false;
        }
        return !m_in.Failed();
    }

private:
    template <class Read>
    bool Inside(const ChunkHeader& chunk, Read read)
    {
        if (!m_in.Enter(chunk) || !read(chunk))
            return false;
        m_in.Leave();
        return true;
    }

    bool BlendMode()
    {
        uint16_t mode = 0;
        if (!m_in.U16(mode, "blend mode"))
            return false;
        return mode <= 1 || m_in.Fail("blend mode " + std::to_string(mode) + " is unknown");
    }

    bool Bone(const ChunkHeader& chunk)
    {
        // The name comes first and is not counted in the chunk's length.
        const size_t nameStart = m_in.Position();
        std::string name;
        if (!m_in.String(name, "bone name"))
            return false;
        if (!m_in.Enter(chunk, m_in.Position() - nameStart))
            return false;
        uint16_t handle = 0;
        if (!m_in.U16(handle, "bone handle"))
            return false;
        // Ogre files bones by handle: a gap leaves a null bone that the
        // binding pose and the parent links dereference.
        if (handle != m_parents.size())
            return m_in.Fail("bone " + name.substr(0, 40) + " has handle " + std::to_string(handle) + ", " +
                             std::to_string(m_parents.size()) + " expected (handles run from 0 without gaps)");
        if (m_parents.size() >= MAX_BONES)
            return m_in.Fail("more than " + std::to_string(MAX_BONES) + " bones");
        if (!m_names.insert(name).second)
            return m_in.Fail("two bones are named " + name.substr(0, 40));
        if (!m_in.Floats(3 + 4, "bone transform"))
            return false;
        if (chunk.length > BONE_SIZE_WITHOUT_SCALE && !m_in.Floats(3, "bone scale"))
            return false;
        m_parents.push_back(NO_PARENT);
        m_in.Leave();
        return true;
    }

    bool BoneParent()
    {
        uint16_t child = 0;
        uint16_t parent = 0;
        if (!m_in.U16(child, "child handle") || !m_in.U16(parent, "parent handle"))
            return false;
        if (child >= m_parents.size() || parent >= m_parents.size())
            return m_in.Fail("bone parent link " + std::to_string(child) + " -> " + std::to_string(parent) +
                             " names a bone not read (" + std::to_string(m_parents.size()) + " bones)");
        if (m_parents[child] != NO_PARENT)
            return m_in.Fail("bone " + std::to_string(child) + " is given a second parent");
        for (uint32_t up = parent; up != NO_PARENT; up = m_parents[up])
        {
            if (up == child)
                return m_in.Fail("bone " + std::to_string(child) + " would be its own ancestor");
        }
        m_parents[child] = parent;
        return true;
    }

    bool Animation()
    {
        std::string name;
        float length = 0.0f;
        if (!m_in.String(name, "animation name") || !m_in.Float(length, "animation length"))
            return false;
        if (!m_animations.insert(name).second)
            return m_in.Fail("two animations are named " + name.substr(0, 40));
        if (m_in.Eof())
            return true;
        ChunkHeader chunk;
        if (!m_in.Header(chunk))
            return false;
        if (chunk.id == SKELETON_ANIMATION_BASEINFO)
        {
            std::string base;
            if (!m_in.Enter(chunk) || !m_in.String(base, "base animation") || !m_in.Floats(1, "base key time"))
                return false;
            m_in.Leave();
            if (!m_in.Eof() && !m_in.Header(chunk))
                return false;
        }
        std::set<uint16_t> tracked;
        while (chunk.id == SKELETON_ANIMATION_TRACK && !m_in.Eof())
        {
            if (!Inside(chunk, [this, &tracked](const ChunkHeader&) { return Track(tracked); }))
                return false;
            if (!m_in.Eof() && !m_in.Header(chunk))
                return false;
        }
        if (!m_in.Eof())
            m_in.Backpedal();
        return true;
    }

    bool Track(std::set<uint16_t>& tracked)
    {
        uint16_t bone = 0;
        if (!m_in.U16(bone, "track bone"))
            return false;
        if (bone >= m_parents.size())
            return m_in.Fail("animation track names bone " + std::to_string(bone) + ", not read (" +
                             std::to_string(m_parents.size()) + " bones)");
        if (!tracked.insert(bone).second)
            return m_in.Fail("two tracks of an animation move bone " + std::to_string(bone));
        return m_in.Children({SKELETON_ANIMATION_TRACK_KEYFRAME},
                             [this](const ChunkHeader& frame)
                             {
                                 if (!m_in.Floats(1 + 4 + 3, "key frame"))
                                     return false;
                                 return frame.length <= KEY_FRAME_SIZE_WITHOUT_SCALE ||
                                        m_in.Floats(3, "key frame scale");
                             });
    }

    bool Link()
    {
        std::string name;
        if (!m_in.String(name, "linked skeleton") || !m_in.Floats(1, "link scale"))
            return false;
        // Ogre would wait for the skeleton's own load to end, for ever.
        if (name == m_fileName)
            return m_in.Fail("its animation link names the skeleton itself");
        m_links.push_back(name);
        return true;
    }

    static constexpr uint32_t NO_PARENT = 0xFFFFFFFFu;
    OgreChunkCursor& m_in;
    const std::string& m_fileName;
    std::vector<std::string>& m_links;
    std::vector<uint32_t> m_parents;
    std::set<std::string> m_names;
    std::set<std::string> m_animations;
};

// ---- meshes ----

struct VertexElementRecord
{
    uint16_t source;
    uint16_t offset;
    size_t size;
};

// What the check keeps of one vertex data block.
struct VertexDataRecord
{
    uint32_t vertexCount = 0;
};

struct SubMeshRecord
{
    bool shared = false;
    bool hasIndices = false;
    uint32_t maxIndex = 0;
    bool hasAssignments = false;
    uint32_t maxAssigned = 0;
    VertexDataRecord own;
    // Per LOD level above the first: the index count of the buffer it
    // draws from (0 when it has none).
    std::vector<uint32_t> lodBuffers;
};

class MeshChecker
{
public:
    MeshChecker(OgreChunkCursor& cursor, std::string& skeletonName) : m_in(cursor), m_skeleton(skeletonName) {}

    bool Run()
    {
        std::string version;
        uint16_t header = 0;
        if (!m_in.ReadFileHeader() || !m_in.U16(header, "header") || !m_in.String(version, "version"))
            return false;
        if (header != FILE_HEADER)
            return m_in.Fail("no file header");
        // The engine's meshes are written by the current converter; older
        // versions have other layouts, which are not checked and not read.
        if (version != "[MeshSerializer_v1.100]")
            return m_in.Fail("mesh version " + version.substr(0, 40) + " is not read (only [MeshSerializer_v1.100])");
        while (!m_in.Eof())
        {
            ChunkHeader chunk;
            if (!m_in.Header(chunk))
                return false;
            if (m_in.Eof())
                break;
            if (chunk.id != M_MESH)
                continue;
            if (m_meshRead)
                return m_in.Fail("a second mesh chunk");
            m_meshRead = true;
            if (!m_in.Enter(chunk) || !Mesh())
                return false;
            m_in.Leave();
        }
        return !m_in.Failed() && Finish();
    }

private:
    bool Mesh()
    {
        bool animated = false;
        if (!m_in.Bool(animated, "skeletally animated"))
            return false;
        return m_in.Children({M_GEOMETRY, M_SUBMESH, M_MESH_SKELETON_LINK, M_MESH_BONE_ASSIGNMENT, M_MESH_LOD_LEVEL,
                              M_MESH_BOUNDS, M_SUBMESH_NAME_TABLE, M_EDGE_LISTS, M_POSES, M_ANIMATIONS,
                              M_TABLE_EXTREMES},
                             [this](const ChunkHeader& chunk) { return MeshChild(chunk); });
    }

    bool MeshChild(const ChunkHeader& chunk)
    {
        switch (chunk.id)
        {
        case M_GEOMETRY:
            if (m_hasShared)
                return m_in.Fail("a second shared geometry");
            m_hasShared = true;
            return Geometry(m_shared);
        case M_SUBMESH:
            return SubMesh();
        case M_MESH_SKELETON_LINK:
            return m_in.String(m_skeleton, "skeleton name");
        case M_MESH_BONE_ASSIGNMENT:
        {
            uint32_t vertex = 0;
            if (!Assignment(vertex))
                return false;
            m_sharedAssigned = true;
            m_maxSharedAssigned = std::max(m_maxSharedAssigned, vertex);
            return true;
        }
        case M_MESH_LOD_LEVEL:
            return LodLevel();
        case M_MESH_BOUNDS:
            return Bounds();
        case M_SUBMESH_NAME_TABLE:
            return m_in.Children({M_SUBMESH_NAME_TABLE_ELEMENT},
                                 [this](const ChunkHeader&)
                                 {
                                     uint16_t index = 0;
                                     std::string name;
                                     if (!m_in.U16(index, "sub-mesh index") || !m_in.String(name, "sub-mesh name"))
                                         return false;
                                     m_maxNamedSubMesh = std::max<int32_t>(m_maxNamedSubMesh, index);
                                     return true;
                                 });
        case M_EDGE_LISTS:
            return m_in.Children({M_EDGE_LIST_LOD}, [this](const ChunkHeader&) { return EdgeListLod(); });
        case M_POSES:
            return m_in.Children({M_POSE}, [this](const ChunkHeader&) { return Pose(); });
        case M_ANIMATIONS:
            return m_in.Children({M_ANIMATION}, [this](const ChunkHeader&) { return Animation(); });
        case M_TABLE_EXTREMES:
            return Extremes(chunk);
        default:
            return true;
        }
    }

    bool Geometry(VertexDataRecord& data)
    {
        if (!m_in.U32(data.vertexCount, "vertex count"))
            return false;
        std::vector<VertexElementRecord> elements;
        std::map<uint16_t, uint16_t> buffers;
        const bool read = m_in.Children(
            {M_GEOMETRY_VERTEX_DECLARATION, M_GEOMETRY_VERTEX_BUFFER},
            [this, &data, &elements, &buffers](const ChunkHeader& chunk)
            {
                if (chunk.id == M_GEOMETRY_VERTEX_DECLARATION)
                    return m_in.Children({M_GEOMETRY_VERTEX_ELEMENT},
                                         [this, &elements](const ChunkHeader&) { return VertexElement(elements); });
                return VertexBuffer(data, elements, buffers);
            });
        if (!read)
            return false;
        // Later declarations may add elements: every element must lie in
        // a vertex of a buffer bound for its source.
        for (const VertexElementRecord& element : elements)
        {
            const auto buffer = buffers.find(element.source);
            if (buffer == buffers.end())
                return m_in.Fail("vertex stream " + std::to_string(element.source) + " has no buffer");
            if (element.offset + element.size > buffer->second ||
                DeclarationSize(elements, element.source) != buffer->second)
                return m_in.Fail("vertex stream " + std::to_string(element.source) +
                                 " does not agree with its buffer's vertex size");
        }
        return true;
    }

    static size_t DeclarationSize(const std::vector<VertexElementRecord>& elements, uint16_t source)
    {
        size_t size = 0;
        for (const VertexElementRecord& element : elements)
        {
            if (element.source == source)
                size += element.size;
        }
        return size;
    }

    bool VertexElement(std::vector<VertexElementRecord>& elements)
    {
        uint16_t source = 0, type = 0, semantic = 0, offset = 0, index = 0;
        if (!m_in.U16(source, "element source") || !m_in.U16(type, "element type") ||
            !m_in.U16(semantic, "element semantic") || !m_in.U16(offset, "element offset") ||
            !m_in.U16(index, "element index"))
            return false;
        if (source >= MAX_VERTEX_STREAMS)
            return m_in.Fail("vertex stream " + std::to_string(source) + " (at most " +
                             std::to_string(MAX_VERTEX_STREAMS) + ")");
        if (type > Ogre::VET_USHORT4_NORM)
            return m_in.Fail("vertex element type " + std::to_string(type) + " is unknown");
        if (semantic < Ogre::VES_POSITION || semantic > Ogre::VES_COUNT)
            return m_in.Fail("vertex element semantic " + std::to_string(semantic) + " is unknown");
        elements.push_back(
            {source, offset, Ogre::VertexElement::getTypeSize(static_cast<Ogre::VertexElementType>(type))});
        return true;
    }

    bool VertexBuffer(const VertexDataRecord& data, const std::vector<VertexElementRecord>& elements,
                      std::map<uint16_t, uint16_t>& buffers)
    {
        uint16_t bind = 0;
        uint16_t vertexSize = 0;
        if (!m_in.U16(bind, "buffer binding") || !m_in.U16(vertexSize, "vertex size"))
            return false;
        ChunkHeader chunk;
        if (!m_in.Header(chunk))
            return false;
        if (chunk.id != M_GEOMETRY_VERTEX_BUFFER_DATA)
            return m_in.Fail("a vertex buffer without its data");
        if (bind >= MAX_VERTEX_STREAMS)
            return m_in.Fail("vertex stream " + std::to_string(bind) + " (at most " +
                             std::to_string(MAX_VERTEX_STREAMS) + ")");
        if (vertexSize == 0 || DeclarationSize(elements, bind) != vertexSize)
            return m_in.Fail("vertex stream " + std::to_string(bind) + " does not agree with its vertex size");
        if (!m_in.Enter(chunk) || !m_in.Skip(uint64_t(data.vertexCount) * vertexSize, "vertex data"))
            return false;
        m_in.Leave();
        buffers[bind] = vertexSize;
        return true;
    }

    bool Indices(uint32_t count, bool wide, uint32_t& maxIndex)
    {
        if (!m_in.Need(uint64_t(count) * (wide ? 4 : 2), "index data"))
            return false;
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t value = 0;
            if (wide)
                m_in.U32(value, "index");
            else
            {
                uint16_t narrow = 0;
                m_in.U16(narrow, "index");
                value = narrow;
            }
            maxIndex = std::max(maxIndex, value);
        }
        return !m_in.Failed();
    }

    bool SubMesh()
    {
        if (m_lodLevels > 1)
            return m_in.Fail("a sub-mesh after the levels of detail");
        m_subMeshes.emplace_back();
        SubMeshRecord& sub = m_subMeshes.back();
        std::string material;
        uint32_t indexCount = 0;
        bool wide = false;
        if (!m_in.String(material, "material name") || !m_in.Bool(sub.shared, "shared vertices") ||
            !m_in.U32(indexCount, "index count") || !m_in.Bool(wide, "32-bit indices"))
            return false;
        if (indexCount > 0)
        {
            sub.hasIndices = true;
            if (!Indices(indexCount, wide, sub.maxIndex))
                return false;
        }
        if (!sub.shared)
        {
            ChunkHeader chunk;
            if (!m_in.Header(chunk))
                return false;
            if (chunk.id != M_GEOMETRY)
                return m_in.Fail("a sub-mesh without its geometry");
            if (!m_in.Enter(chunk) || !Geometry(m_subMeshes.back().own))
                return false;
            m_in.Leave();
        }
        const size_t index = m_subMeshes.size() - 1;
        return m_in.Children({M_SUBMESH_BONE_ASSIGNMENT, M_SUBMESH_OPERATION, M_SUBMESH_TEXTURE_ALIAS},
                             [this, index](const ChunkHeader& chunk)
                             {
                                 SubMeshRecord& record = m_subMeshes[index];
                                 if (chunk.id == M_SUBMESH_OPERATION)
                                 {
                                     uint16_t operation = 0;
                                     if (!m_in.U16(operation, "operation type"))
                                         return false;
                                     const bool known = (operation >= 1 && operation <= 38) ||
                                                        (operation >= (2 | 64) && operation <= (5 | 64));
                                     return known ||
                                            m_in.Fail("operation type " + std::to_string(operation) + " is unknown");
                                 }
                                 if (chunk.id == M_SUBMESH_BONE_ASSIGNMENT)
                                 {
                                     uint32_t vertex = 0;
                                     if (!Assignment(vertex))
                                         return false;
                                     record.hasAssignments = true;
                                     record.maxAssigned = std::max(record.maxAssigned, vertex);
                                     return true;
                                 }
                                 std::string alias, texture;
                                 return m_in.String(alias, "texture alias") && m_in.String(texture, "texture name");
                             });
    }

    bool Assignment(uint32_t& vertex)
    {
        uint16_t bone = 0;
        float weight = 0.0f;
        return m_in.U32(vertex, "assigned vertex") && m_in.U16(bone, "assigned bone") &&
               m_in.Float(weight, "bone weight");
    }

    bool LodLevel()
    {
        if (m_lodLevels != 1)
            return m_in.Fail("a second level-of-detail chunk");
        std::string strategy;
        uint16_t levels = 0;
        if (!m_in.String(strategy, "LOD strategy") || !m_in.U16(levels, "LOD level count"))
            return false;
        if (levels == 0)
            return m_in.Fail("no level of detail");
        m_lodLevels = levels;
        for (SubMeshRecord& sub : m_subMeshes)
            sub.lodBuffers.assign(levels - 1u, 0);
        for (uint32_t level = 1; level < levels; ++level)
        {
            ChunkHeader chunk;
            if (!m_in.Header(chunk) || !m_in.Enter(chunk) || !m_in.Floats(1, "LOD value"))
                return false;
            if (chunk.id == M_MESH_LOD_MANUAL)
            {
                std::string name;
                if (!m_in.String(name, "manual LOD mesh"))
                    return false;
            }
            else if (chunk.id == M_MESH_LOD_GENERATED)
            {
                for (SubMeshRecord& sub : m_subMeshes)
                {
                    if (!GeneratedLod(sub, level))
                        return false;
                }
            }
            else
                return m_in.Fail("an unknown level-of-detail chunk");
            m_in.Leave();
        }
        return true;
    }

    bool GeneratedLod(SubMeshRecord& sub, uint32_t level)
    {
        uint32_t count = 0, start = 0, buffer = 0;
        if (!m_in.U32(count, "LOD index count") || !m_in.U32(start, "LOD index start") ||
            !m_in.U32(buffer, "LOD buffer"))
            return false;
        uint32_t available = 0;
        if (buffer != NO_LOD_BUFFER)
        {
            // Shares the buffer of a level read before.
            if (buffer == 0 || buffer >= level || sub.lodBuffers[buffer - 1] == 0)
                return m_in.Fail("level of detail " + std::to_string(level) + " shares a buffer not read");
            available = sub.lodBuffers[buffer - 1];
        }
        else
        {
            bool wide = false;
            if (!m_in.Bool(wide, "32-bit LOD indices") || !m_in.U32(available, "LOD buffer size"))
                return false;
            if (!Indices(available, wide, sub.maxIndex))
                return false;
            sub.hasIndices = sub.hasIndices || available > 0;
        }
        if (uint64_t(start) + count > available)
            return m_in.Fail("level of detail " + std::to_string(level) + " draws indices past its buffer");
        sub.lodBuffers[level - 1] = available;
        return true;
    }

    bool Bounds()
    {
        float values[7];
        for (float& value : values)
        {
            // Bounds may be infinite; NaN is no bound.
            uint32_t bits = 0;
            if (!m_in.U32(bits, "bounds"))
                return false;
            std::memcpy(&value, &bits, sizeof value);
            if (std::isnan(value))
                return m_in.Fail("the bounds are not numbers");
        }
        // Ogre's box asserts that its corners are in order.
        if (values[0] > values[3] || values[1] > values[4] || values[2] > values[5])
            return m_in.Fail("the bounds' minimum lies above their maximum");
        return true;
    }

    // The vertex data a pose or a vertex track names: 0 the shared
    // geometry, n the own geometry of sub-mesh n-1.
    const VertexDataRecord* TrackTarget(uint16_t target)
    {
        if (target == 0)
            return m_hasShared ? &m_shared : nullptr;
        if (target - 1u >= m_subMeshes.size() || m_subMeshes[target - 1u].shared)
            return nullptr;
        return &m_subMeshes[target - 1u].own;
    }

    bool EdgeListLod()
    {
        uint16_t lod = 0;
        bool manual = false;
        if (!m_in.U16(lod, "edge list LOD") || !m_in.Bool(manual, "manual edge list"))
            return false;
        if (manual)
            return true;
        if (lod >= m_lodLevels)
            return m_in.Fail("edge list of level of detail " + std::to_string(lod) + ", not read");
        if (!m_edgeLods.insert(lod).second)
            return m_in.Fail("a second edge list of level of detail " + std::to_string(lod));
        bool closed = false;
        uint32_t triangles = 0, groups = 0;
        if (!m_in.Bool(closed, "closed edge list") || !m_in.U32(triangles, "triangle count") ||
            !m_in.U32(groups, "edge group count"))
            return false;
        constexpr uint32_t TRIANGLE_SIZE = 8 * 4 + 4 * 4;
        constexpr uint32_t GROUP_SIZE = CHUNK_HEADER_SIZE + 4 * 4;
        if (!m_in.Need(uint64_t(triangles) * TRIANGLE_SIZE + uint64_t(groups) * GROUP_SIZE, "edge list"))
            return false;
        for (uint32_t t = 0; t < triangles; ++t)
        {
            uint32_t indexSet = 0, vertexSet = 0;
            if (!m_in.U32(indexSet, "triangle index set") || !m_in.U32(vertexSet, "triangle vertex set") ||
                !m_in.Skip(6 * 4, "triangle") || !m_in.Floats(4, "triangle normal"))
                return false;
            if (vertexSet >= groups)
                return m_in.Fail("a triangle names edge group " + std::to_string(vertexSet) + ", not read");
        }
        for (uint32_t g = 0; g < groups; ++g)
        {
            ChunkHeader chunk;
            if (!m_in.Header(chunk))
                return false;
            if (chunk.id != M_EDGE_GROUP)
                return m_in.Fail("an edge list without its edge group");
            uint32_t vertexSet = 0, start = 0, count = 0, edges = 0;
            if (!m_in.Enter(chunk) || !m_in.U32(vertexSet, "edge group vertex set") ||
                !m_in.U32(start, "edge group start") || !m_in.U32(count, "edge group count") ||
                !m_in.U32(edges, "edge count"))
                return false;
            if (uint64_t(start) + count > triangles)
                return m_in.Fail("an edge group runs past the triangles");
            // Ogre takes the group's vertex data by this index right away.
            const uint64_t subMesh = m_hasShared ? (vertexSet == 0 ? 0 : uint64_t(vertexSet) - 1) : vertexSet;
            if (!(m_hasShared && vertexSet == 0) && subMesh >= m_subMeshes.size())
                return m_in.Fail("an edge group names vertex set " + std::to_string(vertexSet) + ", not read");
            constexpr uint32_t EDGE_SIZE = 6 * 4 + 1;
            if (!m_in.Need(uint64_t(edges) * EDGE_SIZE, "edges"))
                return false;
            for (uint32_t e = 0; e < edges; ++e)
            {
                uint32_t first = 0, second = 0;
                bool degenerate = false;
                if (!m_in.U32(first, "edge triangle") || !m_in.U32(second, "edge triangle") ||
                    !m_in.Skip(4 * 4, "edge") || !m_in.Bool(degenerate, "degenerate edge"))
                    return false;
                if (first >= triangles || (!degenerate && second >= triangles))
                    return m_in.Fail("an edge names a triangle not read");
            }
            m_in.Leave();
        }
        return true;
    }

    bool Pose()
    {
        std::string name;
        uint16_t target = 0;
        bool normals = false;
        if (!m_in.String(name, "pose name") || !m_in.U16(target, "pose target") ||
            !m_in.Bool(normals, "pose normals"))
            return false;
        const VertexDataRecord* data = TrackTarget(target);
        if (data == nullptr)
            return m_in.Fail("pose " + name.substr(0, 40) + " names vertex data " + std::to_string(target) +
                             ", not read");
        ++m_poses;
        const uint32_t vertexCount = data->vertexCount;
        return m_in.Children({M_POSE_VERTEX},
                             [this, normals, vertexCount](const ChunkHeader&)
                             {
                                 uint32_t vertex = 0;
                                 if (!m_in.U32(vertex, "pose vertex") || !m_in.Floats(normals ? 6 : 3, "pose offset"))
                                     return false;
                                 return vertex < vertexCount || m_in.Fail("a pose moves a vertex not read");
                             });
    }

    bool Animation()
    {
        std::string name;
        if (!m_in.String(name, "animation name") || !m_in.Floats(1, "animation length"))
            return false;
        if (!m_animations.insert(name).second)
            return m_in.Fail("two animations are named " + name.substr(0, 40));
        if (m_in.Eof())
            return true;
        ChunkHeader chunk;
        if (!m_in.Header(chunk))
            return false;
        if (chunk.id == M_ANIMATION_BASEINFO)
        {
            std::string base;
            if (!m_in.Enter(chunk) || !m_in.String(base, "base animation") || !m_in.Floats(1, "base key time"))
                return false;
            m_in.Leave();
            if (!m_in.Eof() && !m_in.Header(chunk))
                return false;
        }
        std::set<uint16_t> targets;
        while (!m_in.Eof() && chunk.id == M_ANIMATION_TRACK)
        {
            if (!m_in.Enter(chunk) || !Track(targets))
                return false;
            m_in.Leave();
            if (!m_in.Eof() && !m_in.Header(chunk))
                return false;
        }
        if (!m_in.Eof())
            m_in.Backpedal();
        return true;
    }

    bool Track(std::set<uint16_t>& targets)
    {
        uint16_t type = 0;
        uint16_t target = 0;
        if (!m_in.U16(type, "track type") || !m_in.U16(target, "track target"))
            return false;
        // Morph (1) and pose (2) tracks; the type decides the key frames.
        if (type != 1 && type != 2)
            return m_in.Fail("vertex track type " + std::to_string(type) + " is unknown");
        const VertexDataRecord* data = TrackTarget(target);
        if (data == nullptr)
            return m_in.Fail("a vertex track names vertex data " + std::to_string(target) + ", not read");
        if (!targets.insert(target).second)
            return m_in.Fail("two tracks of an animation move vertex data " + std::to_string(target));
        const uint32_t vertexCount = data->vertexCount;
        return m_in.Children({M_ANIMATION_MORPH_KEYFRAME, M_ANIMATION_POSE_KEYFRAME},
                             [this, type, vertexCount](const ChunkHeader& chunk)
                             {
                                 if ((chunk.id == M_ANIMATION_MORPH_KEYFRAME) != (type == 1))
                                     return m_in.Fail("a key frame of the other track type");
                                 if (!m_in.Floats(1, "key frame time"))
                                     return false;
                                 if (chunk.id == M_ANIMATION_MORPH_KEYFRAME)
                                 {
                                     bool normals = false;
                                     return m_in.Bool(normals, "morph normals") &&
                                            m_in.Skip(uint64_t(vertexCount) * (normals ? 6 : 3) * 4, "morph frame");
                                 }
                                 return m_in.Children({M_ANIMATION_POSE_REF},
                                                      [this](const ChunkHeader&)
                                                      {
                                                          uint16_t pose = 0;
                                                          if (!m_in.U16(pose, "pose index") ||
                                                              !m_in.Floats(1, "pose influence"))
                                                              return false;
                                                          return pose < m_poses ||
                                                                 m_in.Fail("a key frame names pose " +
                                                                           std::to_string(pose) + ", not read");
                                                      });
                             });
    }

    bool Extremes(const ChunkHeader& chunk)
    {
        uint16_t index = 0;
        if (!m_in.U16(index, "extremes sub-mesh"))
            return false;
        if (index >= m_subMeshes.size())
            return m_in.Fail("extremes of sub-mesh " + std::to_string(index) + ", not read");
        // Ogre takes the number of points from the chunk's length.
        const uint32_t payload = chunk.length - CHUNK_HEADER_SIZE;
        if (payload < 2 || (payload - 2) % 12 != 0)
            return m_in.Fail("extremes are not whole points");
        return m_in.Floats(static_cast<int>((payload - 2) / 4), "extreme point");
    }

    bool Finish()
    {
        if (!m_meshRead)
            return m_in.Fail("no mesh chunk");
        for (size_t i = 0; i < m_subMeshes.size(); ++i)
        {
            const SubMeshRecord& sub = m_subMeshes[i];
            if (sub.shared && !m_hasShared)
                return m_in.Fail("sub-mesh " + std::to_string(i) + " uses shared vertices, the mesh has none");
            const uint32_t vertices = sub.shared ? m_shared.vertexCount : sub.own.vertexCount;
            if (sub.hasIndices && sub.maxIndex >= vertices)
                return m_in.Fail("sub-mesh " + std::to_string(i) + " draws vertex " + std::to_string(sub.maxIndex) +
                                 " of " + std::to_string(vertices));
            if (sub.hasAssignments && sub.maxAssigned >= vertices)
                return m_in.Fail("sub-mesh " + std::to_string(i) + " assigns bones to vertex " +
                                 std::to_string(sub.maxAssigned) + " of " + std::to_string(vertices));
        }
        if (m_sharedAssigned && (!m_hasShared || m_maxSharedAssigned >= m_shared.vertexCount))
            return m_in.Fail("bones are assigned to a shared vertex not read");
        if (m_maxNamedSubMesh >= static_cast<int32_t>(m_subMeshes.size()))
            return m_in.Fail("the name table names sub-mesh " + std::to_string(m_maxNamedSubMesh) + ", not read");
        return true;
    }

    OgreChunkCursor& m_in;
    std::string& m_skeleton;
    bool m_meshRead = false;
    bool m_hasShared = false;
    VertexDataRecord m_shared;
    bool m_sharedAssigned = false;
    uint32_t m_maxSharedAssigned = 0;
    std::vector<SubMeshRecord> m_subMeshes;
    uint32_t m_lodLevels = 1;
    std::set<uint16_t> m_edgeLods;
    uint32_t m_poses = 0;
    std::set<std::string> m_animations;
    int32_t m_maxNamedSubMesh = -1;
};

void LogRefusal(const char* kind, const std::string& name, const std::string& reason)
{
    Log((std::string(kind) + " " + name + " refused: " + reason).c_str(), VARN_SOURCE, __LINE__);
}

// The whole file of the group, or false (logged) when it cannot be read.
bool ReadResource(const char* kind, const std::string& name, const std::string& group, std::vector<uint8_t>& bytes)
{
    Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    if (groups == nullptr)
        return false;
    try
    {
        Ogre::DataStreamPtr stream = groups->openResource(name, group);
        bytes.clear();
        uint8_t block[16384];
        while (stream && !stream->eof())
        {
            const size_t read = stream->read(block, sizeof block);
            if (read == 0)
                break;
            bytes.insert(bytes.end(), block, block + read);
        }
        return static_cast<bool>(stream);
    }
    catch (const Ogre::Exception& error)
    {
        LogRefusal(kind, name, "not read: " + error.getDescription());
        return false;
    }
}

// The skeleton file and, depth first, those its animations come from: a
// chain that comes back to a skeleton would make Ogre wait for a load that
// waits for it.
bool CheckSkeletonChain(const std::string& root, const std::string& file, const std::string& group,
                        std::vector<std::string>& path, std::set<std::string>& done, std::vector<uint8_t>& bytes)
{
    constexpr size_t MAX_LINK_DEPTH = 16;
    if (done.count(file) != 0)
        return true;
    if (std::find(path.begin(), path.end(), file) != path.end())
    {
        LogRefusal("Skeleton", root, "its animation links come back to " + file);
        return false;
    }
    if (path.size() >= MAX_LINK_DEPTH)
    {
        LogRefusal("Skeleton", root, "its animation links run deeper than " + std::to_string(MAX_LINK_DEPTH));
        return false;
    }
    if (!ReadResource("Skeleton", file, group, bytes))
        return false;
    std::string reason;
    std::vector<std::string> links;
    if (!OgreFileCheck::CheckSkeleton(bytes.data(), bytes.size(), file, reason, links))
    {
        LogRefusal("Skeleton", root, file == root ? reason : "its linked skeleton " + file + ": " + reason);
        return false;
    }
    path.push_back(file);
    for (const std::string& link : links)
    {
        if (!CheckSkeletonChain(root, link, group, path, done, bytes))
            return false;
    }
    path.pop_back();
    done.insert(file);
    return true;
}
} // namespace

bool CheckSkeleton(const uint8_t* data, size_t size, const std::string& fileName, std::string& reason,
                   std::vector<std::string>& links)
{
    links.clear();
    OgreChunkCursor cursor(data, size);
    SkeletonChecker checker(cursor, fileName, links);
    if (checker.Run())
        return true;
    reason = cursor.Failed() ? cursor.Reason() : "damaged";
    return false;
}

bool CheckMesh(const uint8_t* data, size_t size, std::string& reason, std::string& skeletonName)
{
    skeletonName.clear();
    OgreChunkCursor cursor(data, size);
    MeshChecker checker(cursor, skeletonName);
    if (checker.Run())
        return true;
    reason = cursor.Failed() ? cursor.Reason() : "damaged";
    return false;
}

bool CheckSkeletonResource(const std::string& name, const std::string& group)
{
    std::vector<std::string> path;
    std::set<std::string> done;
    std::vector<uint8_t> bytes;
    return CheckSkeletonChain(name, name, group, path, done, bytes);
}

bool CheckMeshResource(const std::string& name, const std::string& group, std::string& skeletonName)
{
    std::vector<uint8_t> bytes;
    if (!ReadResource("Mesh", name, group, bytes))
        return false;
    std::string reason;
    if (CheckMesh(bytes.data(), bytes.size(), reason, skeletonName))
        return true;
    LogRefusal("Mesh", name, reason);
    return false;
}
} // namespace OgreFileCheck
} // namespace Varn
