#pragma once
// How a destructible building is cut into chunks: the descriptions of its
// chunks and of the fixed joints between them (a "*.building" file holds one
// ChunkTopologyDesc), and the manipulator that turns a description into the
// chunk entities, their bodies and their joints at the building's place.
//
// Chunks are created in the unsigned order of their name ids and joints in
// the order of their (chunk1, chunk2) ids: the sets decide, not the file.
#include "varn/Containers.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/math/Transform.h"
#include "varn/serialization/TypeId.h"

#include <cstdint>
#include <utility>

namespace Varn
{
class PhysicsFixedJoint;
} // namespace Varn

namespace Tarvik
{
class World;

// Body kinds of ChunkDesc::m_type (the physics creation flags).
constexpr uint8_t CHUNK_STATIC = 1;
constexpr uint8_t CHUNK_DYNAMIC = 2;
constexpr uint8_t CHUNK_KINEMATIC = 4;

struct ChunkDesc
{
    VARN_TYPE_NAME("ChunkDesc")

    ChunkDesc();

    // Unique within a description.
    Varn::IdString m_name;
    // The empty id: no renderable.
    Varn::IdString m_graphicsMesh;
    Varn::IdString m_physicsMesh;
    // A collision group id (its name in text).
    uint8_t m_groupId;
    uint8_t m_type = CHUNK_DYNAMIC;
    float m_mass = 1000.0f;
    // Blocks no navigation and dies some time after its last joint went.
    bool m_smallChunk = false;
};

struct ChunkConnectionDesc
{
    VARN_TYPE_NAME("ChunkConnectionDesc")

    Varn::IdString m_chunk1;
    Varn::IdString m_chunk2;
    // Limits before the "chunk_force_scale" scaling.
    float m_breakForce = 2000000.0f;
    float m_breakTorque = 1000000.0f;
};

struct ChunkDescLess
{
    bool operator()(const ChunkDesc& a, const ChunkDesc& b) const noexcept
    {
        return a.m_name.GetValue() < b.m_name.GetValue();
    }
};

struct ChunkConnectionDescLess
{
    bool operator()(const ChunkConnectionDesc& a, const ChunkConnectionDesc& b) const noexcept
    {
        if (a.m_chunk1.GetValue() != b.m_chunk1.GetValue())
            return a.m_chunk1.GetValue() < b.m_chunk1.GetValue();
        return a.m_chunk2.GetValue() < b.m_chunk2.GetValue();
    }
};

using ChunkSet = Varn::Set<ChunkDesc, ChunkDescLess>;
using ChunkConnectionSet = Varn::Set<ChunkConnectionDesc, ChunkConnectionDescLess>;

class ChunkTopologyDesc : public Varn::RefCounter
{
public:
    VARN_TYPE_NAME("ChunkTopologyDesc")

    ChunkTopologyDesc() = default;
    ~ChunkTopologyDesc() override = default;

    // Repairs the mesh names of every chunk, in set order: a physics mesh
    // the resources do not hold becomes "meshes/error_c1.nxs", a renderable
    // they do not hold "meshes/error.mesh"; a renderable that is the chunk's
    // own collision mesh, or that an earlier chunk shows already, is dropped.
    void Validate();

    ChunkSet m_chunkSet;
    ChunkConnectionSet m_connectionSet;
};

// Adds a chunk for every mesh whose name holds the prefix: the building's
// own main mesh (prefix + ".mesh") and its "_c2", "_c3" ... physics pieces
// become static "world_blocker" chunks, every other mesh a dynamic "chunk";
// debris parts ("_p<n>") and chunk pieces ("_c<n>") add nothing.
void FillChunkSetFromMeshPrefix(ChunkSet& chunks, const Varn::UtfString& prefix);

// The joints' random additions, from the building's definition.
struct ChunkJointParams
{
    float additionalRandomForce = 0.0f;
    float additionalRandomTorque = 0.0f;
};

class ChunkTopologyManipulator
{
public:
    static constexpr uint32_t INVALID_ENTITY = 0xFFFFFFFFu;
    // The joints ConnectOverlappingChunks makes.
    static constexpr float OVERLAP_BREAK_FORCE = 2000000.0f;
    static constexpr float OVERLAP_BREAK_TORQUE = 1000000.0f;
    // Boxes sharing more than this volume (each grown by 1 on every side) are joined.
    static constexpr float OVERLAP_VOLUME = 50.0f;

    using JointKey = std::pair<uint32_t, uint32_t>;
    using JointMap = Varn::Map<JointKey, Varn::PhysicsFixedJoint*>;
    using NameList = Varn::Vector<std::pair<uint32_t, Varn::IdString>>;

    ChunkTopologyManipulator(World* world, uint32_t building);
    ~ChunkTopologyManipulator();
    ChunkTopologyManipulator(const ChunkTopologyManipulator&) = delete;
    ChunkTopologyManipulator& operator=(const ChunkTopologyManipulator&) = delete;

    // Every chunk in set order, then the joints of the connection set.
    void Build(const ChunkTopologyDesc& description, const Varn::Math::Transform& transform,
               const ChunkJointParams& params);
    // The new chunk entity, or INVALID_ENTITY (logged) without its physics mesh or body.
    uint32_t CreateChunk(const ChunkDesc& description, const Varn::Math::Transform& transform);
    void CreateJoint(uint32_t a, uint32_t b, float breakForce, float breakTorque);
    bool CanConnect(uint32_t a, uint32_t b) const;
    void ConnectOverlappingChunks();
    // The first created chunk of the name, or INVALID_ENTITY.
    uint32_t FindChunkByName(Varn::IdString name) const;
    // The recorded name of a created chunk; the null id for any other entity.
    Varn::IdString GetChunkName(uint32_t chunk) const;

    uint32_t GetBuilding() const noexcept { return m_building; }
    const Varn::Vector<uint32_t>& GetChunks() const noexcept { return m_chunks; }
    const JointMap& GetJoints() const noexcept { return m_joints; }
    const NameList& GetNames() const noexcept { return m_names; }

private:
    uint32_t m_building;
    Varn::Vector<uint32_t> m_chunks;
    World* m_world;
    // Not owned: the physics backend destroys a joint that breaks.
    JointMap m_joints;
    // Sorted by entity.
    NameList m_names;
};
} // namespace Tarvik
