// Building files (".building") on arbitrary bytes: the input is handed to the
// building loader as one file, which reads and validates it into the building
// database, and the topology it files is built into chunk entities, their
// bodies and their joints on a small world, then torn down again. Building
// files come with the data and with downloaded content: none of this may
// crash, hang, fail a check or leak, and the database's own rules must hold
// (a file files one topology or none; every chunk names a physics mesh the
// resources hold; the chunks made are the set's, in set order).
#include "FuzzOgre.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/behaviour/ChunkTopology.h"
#include "tarvik/gameplay/definition/BuildingDb.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/bullet/NxsPayload.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/resource/ResourceLoadWorker.h"

#include <OgreDataStream.h>
#include <sanitizer/lsan_interface.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

namespace
{
// Larger buildings only repeat what the first chunks show, at a cost that
// grows with the square of their count (the overlap joints).
constexpr size_t MAX_FUZZ_CHUNKS = 24;

const char* const FUZZ_CHUNK_MESH = "fuzz_block_c1.nxs";
const char* const ERROR_CHUNK_MESH = "meshes/error_c1.nxs";

Tarvik::World* g_world = nullptr;

// A closed box of 2 x 2 x 2 units as a convex physics mesh.
bool WriteBoxMesh(const std::string& path)
{
    Varn::Vector<Varn::Math::Vector3<float>> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(Varn::Math::Vector3<float>((i & 1) != 0 ? 1.0f : -1.0f, (i & 2) != 0 ? 1.0f : -1.0f,
                                                     (i & 4) != 0 ? 1.0f : -1.0f));
    const Varn::Vector<uint8_t> bytes = Varn::Nxs::WriteConvex(corners);
    return VarnFuzz::WriteFile(path, bytes.data(), bytes.size());
}

void MakeWorld()
{
    Varn::WorldSetup setup;
    setup.worldBox = Varn::Math::Aabb<float>(Varn::Math::Vector3<float>(-200.0f, -200.0f, -200.0f),
                                             Varn::Math::Vector3<float>(200.0f, 200.0f, 200.0f));
    Tarvik::SceneParams params;
    params.m_boundingBox = setup.worldBox;
    // Kept to the end of the process: what its Lua state holds is reachable
    // only through memory the leak checker does not scan.
    const __lsan::ScopedDisabler keptForGood;
    g_world = Varn::IntrusivePtr<Tarvik::World>(new Tarvik::World(setup, params)).Detach();
    g_world->Init();
    Varn::Physics::CreateMaterials(g_world->GetPhysics());
}

// Destroys what the input made and lets the world and its physics forget it.
void EmptyWorld()
{
    Varn::Vector<Varn::Entity> all;
    g_world->GetEntitiesState()->GetAllEntities(all);
    for (const Varn::Entity entity : all)
    {
        if (g_world->IsEntityAlive(entity))
            g_world->DestroyEntity(entity);
    }
    g_world->GetEntityManager()->PublishDestroyed(*g_world->GetEventManager());
    g_world->Varn::World::Update(0.033);
    g_world->GetPhysics()->ProcessDestroyedEntities();
}

float FuzzByte(const uint8_t* data, size_t size, size_t at)
{
    return size > at ? static_cast<float>(data[at]) : 0.0f;
}

void BuildTopology(const Tarvik::ChunkTopologyDesc& topology, const uint8_t* data, size_t size)
{
    Varn::Math::Transform transform;
    transform.position = Varn::Math::Vector3<float>(FuzzByte(data, size, 0) - 128.0f, 10.0f, 0.5f);
    const Varn::Entity building = g_world->CreateRootNodeEntity(transform);
    VarnFuzz::Require(building.id != Varn::Entity::INVALID_ID);
    Tarvik::ChunkJointParams params;
    params.additionalRandomForce = FuzzByte(data, size, 1) * 100.0f;
    params.additionalRandomTorque = FuzzByte(data, size, 2) * 10.0f;
    {
        Tarvik::ChunkTopologyManipulator manipulator(g_world, building.id);
        manipulator.Build(topology, transform, params);
        // The chunks made are chunks of the set, in set order, each alive
        // under its own name.
        VarnFuzz::Require(manipulator.GetChunks().size() <= topology.m_chunkSet.size());
        auto next = topology.m_chunkSet.begin();
        for (const uint32_t entity : manipulator.GetChunks())
        {
            VarnFuzz::Require(g_world->IsEntityAlive(Varn::Entity(entity)));
            const Varn::IdString name = manipulator.GetChunkName(entity);
            while (next != topology.m_chunkSet.end() && next->m_name != name)
                ++next;
            VarnFuzz::Require(next != topology.m_chunkSet.end());
            ++next;
        }
        VarnFuzz::Require(manipulator.GetJoints().size() <= topology.m_connectionSet.size());
        manipulator.ConnectOverlappingChunks();
        for (const auto& joint : manipulator.GetJoints())
            VarnFuzz::Require(joint.first.first != joint.first.second);
        g_world->Varn::World::Update(0.033);
    }
    EmptyWorld();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    VarnFuzz::Quiet();
    Varn::RegisterEntityTypes();
    const std::string& dir = VarnFuzz::TempDirectory("fuzz_building");
    if (::mkdir((dir + "/meshes").c_str(), 0755) != 0 || !WriteBoxMesh(dir + "/" + FUZZ_CHUNK_MESH) ||
        !WriteBoxMesh(dir + "/" + ERROR_CHUNK_MESH))
        std::abort();
    VarnFuzz::StartOgre("fuzz_building", {});
    {
        const __lsan::ScopedDisabler keptForGood;
        Varn::PhysxMeshManager::CreateInstance(
            Varn::IntrusivePtr<Varn::ResourceLoadWorker>(new Varn::ResourceLoadWorker(1)));
    }
    // The error hull is filed (validation maps unknown hulls to it) but its
    // file lies below the group's flat folder: chunks naming it are refused.
    for (const char* name : {FUZZ_CHUNK_MESH, ERROR_CHUNK_MESH})
        VarnFuzz::Require(Varn::PhysxMeshManager::CreateMesh(Varn::UtfString(name)) != nullptr);
    VarnFuzz::Require(Varn::PhysxMeshManager::LoadMesh(Varn::IdString(FUZZ_CHUNK_MESH).GetValue()) !=
                      nullptr);
    MakeWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Tarvik::BuildingDb* db = Tarvik::BuildingDb::CreateInstance();
    {
        Ogre::DataStreamPtr stream(
            new Ogre::MemoryDataStream("fuzz.building", const_cast<uint8_t*>(data), size, false, true));
        Tarvik::BuildingLoader loader(90.0f);
        loader.parseScript(stream, "General");
    }
    VarnFuzz::Require(db->GetTopologies().size() <= 1);
    if (!db->GetTopologies().empty())
    {
        // Asked for with either separator.
        VarnFuzz::Require(db->GetChunkTopology(Varn::UtfString("fuzz.building")) != nullptr);
        const Tarvik::ChunkTopologyDesc& topology = *db->GetTopologies().begin()->second;
        for (const Tarvik::ChunkDesc& chunk : topology.m_chunkSet)
            VarnFuzz::Require(chunk.m_physicsMesh == Varn::IdString(FUZZ_CHUNK_MESH) ||
                              chunk.m_physicsMesh == Varn::IdString(ERROR_CHUNK_MESH));
        if (topology.m_chunkSet.size() <= MAX_FUZZ_CHUNKS)
            BuildTopology(topology, data, size);
    }
    Tarvik::BuildingDb::DestroyInstance();
    return 0;
}
