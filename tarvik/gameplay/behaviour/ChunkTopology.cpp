#include "tarvik/gameplay/behaviour/ChunkTopology.h"

#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/system/NodeCullerSystem.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/graph/NavMeshCostIds.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/Mesh.h"
#include "varn/math/Random.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsJoint.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/serialization/Serializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace Tarvik
{
namespace
{
const char* const CHUNK_ERROR_PHYSICS_MESH = "meshes/error_c1.nxs";
const char* const CHUNK_ERROR_MESH = "meshes/error.mesh";

void ChunkTopologyLog(const std::string& text, int line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), "tarvik/gameplay/behaviour/ChunkTopology", line);
}

uint8_t ChunkGroup(const char* name)
{
    return Varn::Physics::GroupIdFromName(Varn::UtfString(name));
}

// A physics mesh the resources hold (the loader files every "*.nxs" of the
// groups; it is loaded when a level precaches it or a chunk needs it).
Varn::IntrusivePtr<Varn::Resource> ChunkFindPhysicsMesh(uint32_t handle)
{
    Varn::ResourceManager* meshes = Varn::PhysxMeshManager::Instance();
    if (meshes == nullptr || handle == 0)
        return Varn::IntrusivePtr<Varn::Resource>();
    return meshes->Find(handle);
}

Varn::IntrusivePtr<Varn::Resource> ChunkFindMesh(uint32_t handle)
{
    Varn::MeshManager* meshes = Varn::MeshManager::GetInstance();
    if (meshes == nullptr || handle == 0)
        return Varn::IntrusivePtr<Varn::Resource>();
    return meshes->Find(handle);
}

std::string ChunkIdText(Varn::IdString id)
{
    const char* text = id.GetString();
    return text != nullptr ? std::string(text) : std::string();
}

// The text without its last count characters (all of it when shorter).
std::string ChunkDropTail(const std::string& text, size_t count)
{
    return text.size() > count ? text.substr(0, text.size() - count) : std::string();
}

std::string ChunkNative(std::string text)
{
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

float ChunkRandom()
{
    return Varn::Math::RandomUnitFloat(Varn::Random::GetEngine());
}

// "static" 1, "dynamic" 2, "kinematic" 4; any other text leaves the value.
bool SerializeChunkType(Varn::Serializer* serializer, void* field, const char* name)
{
    uint8_t& type = *static_cast<uint8_t*>(field);
    Varn::UtfString text((type & CHUNK_DYNAMIC) != 0     ? "dynamic"
                         : (type & CHUNK_STATIC) != 0    ? "static"
                         : (type & CHUNK_KINEMATIC) != 0 ? "kinematic"
                                                         : "unknown");
    if (serializer->IsWriting())
        return serializer->SerializeValue(name, text);
    if (!serializer->SerializeValue(name, text))
        return false;
    if (text == "static")
        type = CHUNK_STATIC;
    else if (text == "dynamic")
        type = CHUNK_DYNAMIC;
    else if (text == "kinematic")
        type = CHUNK_KINEMATIC;
    return true;
}

// The group's name in text, its id in memory.
bool SerializeChunkGroup(Varn::Serializer* serializer, void* field, const char* name)
{
    uint8_t& group = *static_cast<uint8_t*>(field);
    Varn::UtfString text = Varn::Physics::GroupNameFromId(group);
    if (serializer->IsWriting())
        return serializer->SerializeValue(name, text);
    if (!serializer->SerializeValue(name, text))
        return false;
    group = Varn::Physics::GroupIdFromName(text);
    return true;
}
} // namespace

ChunkDesc::ChunkDesc() : m_groupId(ChunkGroup("chunk")) {}

// ---- Validation and generation ----

void ChunkTopologyDesc::Validate()
{
    Varn::Set<uint32_t> shownMeshes;
    // The members that decide the set's order stay; the meshes may change.
    for (const ChunkDesc& constChunk : m_chunkSet)
    {
        ChunkDesc& chunk = const_cast<ChunkDesc&>(constChunk);
        Varn::IntrusivePtr<Varn::Resource> physics = ChunkFindPhysicsMesh(chunk.m_physicsMesh.GetValue());
        if (physics == nullptr)
            chunk.m_physicsMesh = Varn::IdString(CHUNK_ERROR_PHYSICS_MESH);
        if (chunk.m_graphicsMesh.IsEmpty())
            continue;
        Varn::IntrusivePtr<Varn::Resource> mesh = ChunkFindMesh(chunk.m_graphicsMesh.GetValue());
        if (mesh == nullptr)
        {
            ChunkTopologyLog("Building chunk is using non existing mesh: `" +
                                 ChunkIdText(chunk.m_graphicsMesh) + "`",
                             __LINE__);
            chunk.m_graphicsMesh = Varn::IdString(CHUNK_ERROR_MESH);
            continue;
        }
        // A missing physics mesh compares as its substitute.
        const std::string physicsName = physics != nullptr ? std::string(physics->GetName().c_str())
                                                           : std::string(CHUNK_ERROR_PHYSICS_MESH);
        if (ChunkDropTail(physicsName, 4) == ChunkDropTail(mesh->GetName().c_str(), 5))
        {
            ChunkTopologyLog("Building chunk is using non collision mesh as renderable: `" +
                                 ChunkIdText(chunk.m_graphicsMesh) + "`",
                             __LINE__);
            chunk.m_graphicsMesh = Varn::IdString();
            continue;
        }
        if (!shownMeshes.insert(chunk.m_graphicsMesh.GetValue()).second)
        {
            ChunkTopologyLog("Building chunk were using already used graphical mesh: `" +
                                 ChunkIdText(chunk.m_graphicsMesh) + "`",
                             __LINE__);
            chunk.m_graphicsMesh = Varn::IdString();
        }
    }
}

void FillChunkSetFromMeshPrefix(ChunkSet& chunks, const Varn::UtfString& prefix)
{
    Varn::MeshManager* meshes = Varn::MeshManager::GetInstance();
    if (meshes == nullptr)
        return;
    const std::string nativePrefix = ChunkNative(prefix.c_str());
    const std::string mainMesh = std::string(prefix.c_str()) + ".mesh";
    Varn::Vector<Varn::UtfString> names;
    meshes->GetResourceNames(names);
    for (const Varn::UtfString& resource : names)
    {
        const std::string native = ChunkNative(resource.c_str());
        if (native.find(nativePrefix) == std::string::npos)
            continue;
        const size_t slash = native.rfind('\\');
        const std::string directory =
            slash == std::string::npos ? std::string() : native.substr(0, slash + 1);
        std::string stem = slash == std::string::npos ? native : native.substr(slash + 1);
        const size_t dot = stem.rfind('.');
        if (dot != std::string::npos)
            stem = stem.substr(0, dot);
        // Debris parts and chunk pieces end in "_p<n>" and "_c<n>".
        const size_t lastLetter = stem.find_last_not_of("0123456789");
        if (lastLetter != std::string::npos && lastLetter > 2)
        {
            const std::string tail = stem.substr(lastLetter - 1, 2);
            if (tail == "_p" || tail == "_c")
                continue;
        }
        std::string base = directory + stem;
        std::replace(base.begin(), base.end(), '\\', '/');
        ChunkDesc chunk;
        chunk.m_name = Varn::IdString((base + "_c1").c_str());
        chunk.m_graphicsMesh = Varn::IdString((base + ".mesh").c_str());
        chunk.m_physicsMesh = Varn::IdString((base + "_c1.nxs").c_str());
        if (base + ".mesh" != mainMesh)
        {
            chunks.insert(chunk);
            continue;
        }
        // The building's own main mesh and its further physics pieces.
        chunk.m_groupId = ChunkGroup("world_blocker");
        chunk.m_type = CHUNK_STATIC;
        chunks.insert(chunk);
        chunk.m_graphicsMesh = Varn::IdString();
        for (int piece = 2;; ++piece)
        {
            char text[1024];
            std::snprintf(text, sizeof(text), "%s_c%d.nxs", prefix.c_str(), piece);
            if (ChunkFindPhysicsMesh(Varn::IdString(text).GetValue()) == nullptr)
                break;
            chunk.m_name = Varn::IdString(ChunkDropTail(text, 4).c_str());
            chunk.m_physicsMesh = Varn::IdString(text);
            chunks.insert(chunk);
        }
    }
}

// ---- The manipulator ----

ChunkTopologyManipulator::ChunkTopologyManipulator(World* world, uint32_t building)
    : m_building(building), m_world(world)
{
}

ChunkTopologyManipulator::~ChunkTopologyManipulator() = default;

void ChunkTopologyManipulator::Build(const ChunkTopologyDesc& description,
                                     const Varn::Math::Transform& transform, const ChunkJointParams& params)
{
    Varn::Physics* physics = m_world != nullptr ? m_world->GetPhysics() : nullptr;
    if (physics == nullptr)
        return;
    physics->LockWrite();
    physics->LockRead();
    for (const ChunkDesc& chunk : description.m_chunkSet)
    {
        const uint32_t entity = CreateChunk(chunk, transform);
        if (entity == INVALID_ENTITY)
            continue;
        m_chunks.push_back(entity);
        const auto at = std::lower_bound(m_names.begin(), m_names.end(), entity,
                                         [](const std::pair<uint32_t, Varn::IdString>& entry, uint32_t id)
                                         { return entry.first < id; });
        if (at != m_names.end() && at->first == entity)
            at->second = chunk.m_name;
        else
            m_names.insert(at, std::make_pair(entity, chunk.m_name));
    }
    float scale = 1.0f;
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetValue<float>("chunk_force_scale", scale, 1.0f);
    const float force = params.additionalRandomForce;
    const float torque = params.additionalRandomTorque;
    for (const ChunkConnectionDesc& connection : description.m_connectionSet)
    {
        const uint32_t a = FindChunkByName(connection.m_chunk1);
        const uint32_t b = FindChunkByName(connection.m_chunk2);
        if (a == INVALID_ENTITY || b == INVALID_ENTITY)
            continue;
        const float r1 = ChunkRandom();
        const float r2 = ChunkRandom();
        CreateJoint(a, b, scale * connection.m_breakForce + r1 * force - force * 0.5f,
                    scale * connection.m_breakTorque + r2 * torque - torque * 0.5f);
    }
    physics->UnlockRead();
    physics->UnlockWrite();
}

uint32_t ChunkTopologyManipulator::CreateChunk(const ChunkDesc& description,
                                               const Varn::Math::Transform& transform)
{
    Varn::Physics* physics = m_world != nullptr ? m_world->GetPhysics() : nullptr;
    if (physics == nullptr)
        return INVALID_ENTITY;
    const uint32_t material = Varn::Physics::MaterialIdFromName(Varn::UtfString("default"));
    Varn::IntrusivePtr<Varn::Resource> mesh = ChunkFindPhysicsMesh(description.m_physicsMesh.GetValue());
    // A mesh the level did not precache loads now.
    if (mesh != nullptr && !mesh->IsLoaded())
        mesh = Varn::PhysxMeshManager::Instance()->Load(mesh->GetHandle());
    if (mesh == nullptr || !mesh->IsLoaded())
    {
        ChunkTopologyLog("Error: No physxMesh, chunk not created!! " + ChunkIdText(description.m_name),
                         __LINE__);
        return INVALID_ENTITY;
    }
    const Varn::Entity entity = m_world->CreateRootNodeEntity(transform);
    if (entity.id == Varn::Entity::INVALID_ID)
        return INVALID_ENTITY;
    Varn::SharedPtr<Varn::PhysicsMeshShape> shape = Varn::MakeShared<Varn::PhysicsMeshShape>();
    shape->m_mesh = description.m_physicsMesh.GetValue();
    Varn::PhysicsObject* body = physics->CreateObject(
        entity.id, shape, description.m_groupId,
        static_cast<uint8_t>(description.m_type | Varn::PhysicsObject::CREATE_SLEEP_NOTIFIES), material,
        transform.position, transform.orientation, transform.scale, 0xFFFFFFFFu);
    if (body == nullptr || body->GetShapeCount() == 0)
    {
        ChunkTopologyLog("Error: No shapes in chunktopology" + ChunkIdText(description.m_name), __LINE__);
        m_world->DestroyEntity(entity);
        return INVALID_ENTITY;
    }
    if (description.m_type == CHUNK_DYNAMIC)
        body->SetMass(description.m_mass);
    if (!description.m_graphicsMesh.IsEmpty())
        if (Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager())
            proxies->CreateMeshProxy(entity, description.m_graphicsMesh);
    if (Varn::BoundsManager* bounds = m_world->GetBoundsManager())
        bounds->CreateBoundsFromMesh(description.m_graphicsMesh, entity);
    if (Varn::BoundsMemMgr* bounds = m_world->GetBoundsMemMgr())
        if (bounds->GetBounds(entity).IsNull())
            bounds->GetOrCreateBounds(entity).SetLocalAabb(body->GetLocalBounds());
    if (!description.m_smallChunk)
    {
        Varn::NodeCullerComp culler;
        culler.m_size = 1;
        culler.m_cullType = 2;
        culler.m_costTypes = 1u << (Varn::NavMeshCostIds::GetTypeId(Varn::UtfString("chunk")) & 31u);
        culler.m_isBigChunk = true;
        culler.m_isCreateOn = description.m_groupId == ChunkGroup("chunk_builder");
        if (NodeCullerSystem* system = m_world->GetNodeCullerSystem())
        {
            system->SetCullerComp(entity.id, culler);
            system->QueueForCulling(entity.id);
        }
        else if (Varn::NodeCullerComp* added = m_world->GetEntitiesState()->Add<Varn::NodeCullerComp>(entity))
            *added = culler;
    }
    return entity.id;
}

void ChunkTopologyManipulator::CreateJoint(uint32_t a, uint32_t b, float breakForce, float breakTorque)
{
    Varn::Physics* physics = m_world != nullptr ? m_world->GetPhysics() : nullptr;
    if (physics == nullptr)
        return;
    Varn::PhysicsObject* first = physics->GetObject(a);
    Varn::PhysicsObject* second = physics->GetObject(b);
    // A static body always comes first.
    if (second != nullptr && (second->GetCreateFlags() & Varn::PhysicsObject::CREATE_STATIC) != 0)
        std::swap(first, second);
    Varn::Math::Vector3<float> anchor(0.0f, 0.0f, 0.0f);
    if (first != nullptr && second != nullptr)
        anchor = (first->GetLocalBounds().center + second->GetLocalBounds().center) * 0.5f;
    else if (first != nullptr || second != nullptr)
        anchor = (first != nullptr ? first : second)->GetLocalBounds().center;
    Varn::Math::Transform frame;
    frame.position = anchor;
    Varn::PhysicsFixedJoint* joint = physics->CreateJoint(first, frame, second, frame);
    if (joint == nullptr)
        return;
    joint->SetBreakForce(breakForce, breakTorque);
    m_joints[JointKey(std::min(a, b), std::max(a, b))] = joint;
}

bool ChunkTopologyManipulator::CanConnect(uint32_t a, uint32_t b) const
{
    if (m_joints.find(JointKey(std::min(a, b), std::max(a, b))) != m_joints.end())
        return false;
    Varn::Physics* physics = m_world != nullptr ? m_world->GetPhysics() : nullptr;
    Varn::PhysicsObject* first = physics != nullptr ? physics->GetObject(a) : nullptr;
    Varn::PhysicsObject* second = physics != nullptr ? physics->GetObject(b) : nullptr;
    if (first == nullptr || second == nullptr)
        return true;
    return (first->GetCreateFlags() & Varn::PhysicsObject::CREATE_STATIC) == 0 ||
           (second->GetCreateFlags() & Varn::PhysicsObject::CREATE_STATIC) == 0;
}

void ChunkTopologyManipulator::ConnectOverlappingChunks()
{
    Varn::BoundsMemMgr* bounds = m_world != nullptr ? m_world->GetBoundsMemMgr() : nullptr;
    if (bounds == nullptr)
        return;
    Varn::Map<uint32_t, Varn::Math::Aabb<float>> boxes;
    for (const uint32_t chunk : m_chunks)
    {
        const Varn::BoundsHandle handle = bounds->GetBounds(Varn::Entity(chunk));
        Varn::Math::Aabb<float> box;
        if (!handle.IsNull())
            handle.GetLocalAabb(box);
        // Grown by 1 on every side: minimum corner down, maximum corner up.
        box.halfExtent += Varn::Math::Vector3<float>(1.0f, 1.0f, 1.0f);
        boxes[chunk] = box;
    }
    for (const auto& x : boxes)
    {
        for (const auto& y : boxes)
        {
            if (x.first == y.first)
                continue;
            const Varn::Math::Aabb<float> shared = Varn::Math::Aabb<float>::Intersect(x.second, y.second);
            if (shared.IsEmpty())
                continue;
            const Varn::Math::Vector3<float> size = shared.halfExtent * 2.0f;
            if (size.x * size.y * size.z > OVERLAP_VOLUME && CanConnect(y.first, x.first))
                CreateJoint(y.first, x.first, OVERLAP_BREAK_FORCE, OVERLAP_BREAK_TORQUE);
        }
    }
}

uint32_t ChunkTopologyManipulator::FindChunkByName(Varn::IdString name) const
{
    for (const uint32_t chunk : m_chunks)
        if (GetChunkName(chunk) == name)
            return chunk;
    return INVALID_ENTITY;
}

Varn::IdString ChunkTopologyManipulator::GetChunkName(uint32_t chunk) const
{
    const auto at = std::lower_bound(m_names.begin(), m_names.end(), chunk,
                                     [](const std::pair<uint32_t, Varn::IdString>& entry, uint32_t id)
                                     { return entry.first < id; });
    return at != m_names.end() && at->first == chunk ? at->second : Varn::IdString();
}
} // namespace Tarvik

namespace Varn
{
namespace
{
void RegisterChunkTopologyTypes()
{
    TypeDesc* chunk = TypeRegistry::Get().GetOrRegister<Tarvik::ChunkDesc>();
    chunk->AddField("name", &Tarvik::ChunkDesc::m_name);
    chunk->AddField("graphics_mesh", &Tarvik::ChunkDesc::m_graphicsMesh);
    chunk->AddField("physics_mesh", &Tarvik::ChunkDesc::m_physicsMesh);
    chunk->AddField("group_id", &Tarvik::ChunkDesc::m_groupId).m_function = &Tarvik::SerializeChunkGroup;
    chunk->AddField("type", &Tarvik::ChunkDesc::m_type).m_function = &Tarvik::SerializeChunkType;
    chunk->AddField("mass", &Tarvik::ChunkDesc::m_mass);
    chunk->AddField("small_chunk", &Tarvik::ChunkDesc::m_smallChunk);
    chunk->UpdateCompoundFlag();

    TypeDesc* connection = TypeRegistry::Get().GetOrRegister<Tarvik::ChunkConnectionDesc>();
    connection->AddField("chunk1", &Tarvik::ChunkConnectionDesc::m_chunk1);
    connection->AddField("chunk2", &Tarvik::ChunkConnectionDesc::m_chunk2);
    connection->AddField("break_force", &Tarvik::ChunkConnectionDesc::m_breakForce);
    connection->AddField("break_torque", &Tarvik::ChunkConnectionDesc::m_breakTorque);
    connection->UpdateCompoundFlag();

    TypeDesc* topology = TypeRegistry::Get().GetOrRegister<Tarvik::ChunkTopologyDesc>();
    topology->AddField("chunk_set", &Tarvik::ChunkTopologyDesc::m_chunkSet);
    topology->AddField("connection_set", &Tarvik::ChunkTopologyDesc::m_connectionSet);
    topology->UpdateCompoundFlag();
}
} // namespace
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterChunkTopologyTypes)
