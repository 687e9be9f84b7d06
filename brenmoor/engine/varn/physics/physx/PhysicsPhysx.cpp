#include "varn/physics/physx/PhysicsPhysx.h"

#include "varn/IdString.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/physics/physx/PhysxBatchQuery.h"
#include "varn/physics/physx/PhysxFixedJoint.h"
#include "varn/physics/physx/PhysxMesh.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/physics/physx/PhysxObject.h"
#include "varn/physics/physx/PhysxStepper.h"
#include "varn/physics/physx/PxContactNotify.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

namespace Varn
{
struct PhysicsPhysx::Booked
{
    IntrusivePtr<PhysxObject> object;
    std::unique_ptr<Bullet::Actor> actor;
};

namespace
{
void LogOptional(const std::string& message, int32_t line)
{
    if (enable_logs)
        Log(message.c_str(), VARN_SOURCE, line);
}

Bullet::PruningStructure ReadPruningStructure(const Config& config, const char* key)
{
    UtfString name;
    config.GetString(key, name, UtfString("static_aabb"));
    if (name == "static_aabb")
        return Bullet::PruningStructure::STATIC_AABB_TREE;
    if (name == "dynamic_aabb")
        return Bullet::PruningStructure::DYNAMIC_AABB_TREE;
    if (name == "none")
        return Bullet::PruningStructure::NONE;
    if (name == "quadtree")
        LogOptional("Quadtree is not supported", __LINE__);
    else if (name == "octree")
        LogOptional("Octree is not supported", __LINE__);
    LogOptional(
        "Unknown physx pruning structure. Choose one of dynamic_aabb, static_aabb, none, quadtree, octree",
        __LINE__);
    return Bullet::PruningStructure::NONE;
}

bool Positive(float value)
{
    return value > 0.0f && std::isfinite(value);
}

// Depth of the read brackets this thread holds, per backend.
uint32_t& ReadDepth(const PhysicsPhysx* backend)
{
    thread_local Vector<std::pair<const PhysicsPhysx*, uint32_t>> depths;
    for (auto& entry : depths)
    {
        if (entry.first == backend)
            return entry.second;
    }
    depths.emplace_back(backend, 0u);
    return depths.back().second;
}
} // namespace

const Bullet::Material* PhysxMaterialLibrary::Find(uint32_t id) const
{
    const auto found = m_materials.find(id);
    return found != m_materials.end() ? &found->second : nullptr;
}

void PhysxMaterialLibrary::Set(uint32_t id, const Bullet::Material& material)
{
    m_materials[id] = material;
}

PhysicsPhysx::PhysicsPhysx(EventManager* events) : m_events(events) {}

PhysicsPhysx::~PhysicsPhysx()
{
    // A running step finishes before anything it uses goes.
    if (m_stepJob != nullptr)
        FinishStepJob();
    ReleasePendingDestructions();
    m_joints.clear();
    m_jointTable.clear();
    // The objects go first (they point at their actors), then the actors
    // leave the scene before it goes.
    for (auto& entry : m_objects)
        entry.second->object = nullptr;
    m_objects.clear();
    m_materialLibrary.reset();
    m_scene.reset();
    m_sdk = nullptr;
}

bool PhysicsPhysx::Init(const Config& config, const Math::Aabb<float>& worldBounds)
{
    if (m_scene != nullptr)
    {
        LogOptional("Error : Physics is already initialised", __LINE__);
        return false;
    }
    m_sdk = Bullet::Sdk::Acquire();

    int32_t workers = 2;
    config.GetValue<int32_t>("physx_worker_threads", workers, 2);
    m_workerCount = static_cast<uint32_t>(std::max(workers, 0));
    float gravityScale = 1.0f;
    config.GetFloat("physx_gravity_scale", gravityScale, 1.0f);
    Bullet::SceneDesc desc;
    config.GetFloat("physx_scene_length", desc.toleranceLength, 1.0f);
    config.GetFloat("physx_scene_speed", desc.toleranceSpeed, 10.0f * gravityScale);
    config.GetFloat("physx_scene_mass", desc.toleranceMass, 1000.0f);

    float stepMs = 16.6f;
    config.GetFloat("physx_step_ms", stepMs, 16.6f);
    m_stepLength = stepMs / 1000.0f;

    UtfString broadPhase;
    config.GetString("physx_broad_phase_type", broadPhase, UtfString("SAP"));
    desc.staticStructure = ReadPruningStructure(config, "physx_static_structure");
    desc.dynamicStructure = ReadPruningStructure(config, "physx_dynamic_structure");
    desc.gravity = btVector3(0.0f, 0.0f, -9.81f * gravityScale);
    if (broadPhase == "SAP")
    {
        desc.broadPhaseType = Bullet::BroadPhaseType::SAP;
        LogOptional("Broad Phase set to SAP", __LINE__);
    }
    else if (broadPhase == "MBP")
    {
        desc.broadPhaseType = Bullet::BroadPhaseType::MBP;
        LogOptional("Broad Phase set to MBP", __LINE__);
    }
    else
    {
        desc.broadPhaseType = Bullet::BroadPhaseType::SAP;
        LogOptional("Broad Phase set to default : SAP", __LINE__);
    }
    config.GetValue<bool>("physx_use_rw_lock", desc.requireRwLock, false);
    config.GetFloat("physx_bounce_threshold", desc.bounceThresholdVelocity, 0.2f * desc.toleranceSpeed);
    int32_t rebuildRate = 100;
    config.GetValue<int32_t>("physx_rebuild_rate", rebuildRate, 100);
    desc.dynamicTreeRebuildRateHint = static_cast<uint32_t>(std::max(rebuildRate, 0));

    // Configuration is outside input: settings the simulation cannot run
    // with are refused with a log line, never a crash.
    if (!desc.IsValid() || !Positive(m_stepLength))
    {
        LogOptional("Error : Scene desc is not valid", __LINE__);
        return false;
    }
    m_scene.reset(new Bullet::Scene(desc));
    for (uint32_t a = 0; a < Bullet::Scene::GROUP_COUNT; ++a)
    {
        for (uint32_t b = 0; b < Bullet::Scene::GROUP_COUNT; ++b)
            m_scene->SetCollisionPair(a, b, m_collisionMatrix[a * Bullet::Scene::GROUP_COUNT + b]);
    }
    m_stepper.reset(new PhysxSimpleStepper(this, m_stepLength));
    m_dispatcher.reset(new AsyncCpuDispatcher(workers));
    // The adapters exist only for callbacks given before Init.
    if (m_notify != nullptr)
        m_contactNotify.reset(new PxContactNotify(m_notify, m_stepper.get(), m_events));
    if (m_modify != nullptr)
    {
        m_contactModify.reset(new PxContactModify(m_modify));
        m_scene->SetContactModifier(m_contactModify.get());
    }
    // Meshes need no hand-over here (they are built without a world), but
    // bodies of meshes will find none without the manager.
    if (PhysxMeshManager::Instance() == nullptr)
        LogOptional("PhysxMeshManager is not valid", __LINE__);
    m_materialLibrary.reset(new PhysxMaterialLibrary());

    if (desc.broadPhaseType == Bullet::BroadPhaseType::MBP)
    {
        int32_t regionSize = 100;
        int32_t regionOffset = 100;
        config.GetValue<int32_t>("physx_phase_region_size", regionSize, 100);
        config.GetValue<int32_t>("physx_phase_region_offset", regionOffset, 100);
        if (regionSize <= 0)
        {
            LogOptional("Error : physx_phase_region_size " + std::to_string(regionSize) +
                            " refused, it must be above 0; using 100",
                        __LINE__);
            regionSize = 100;
        }
        const Math::Vector3<float> high = worldBounds.center + worldBounds.halfExtent;
        const Math::Vector3<float> low = worldBounds.center - worldBounds.halfExtent;
        int64_t extent = 0;
        for (float value : {high.x, high.y, low.x, low.y})
        {
            // Truncated toward zero; a value past the integer range counts as that range.
            const float magnitude = std::min(std::fabs(value), 2.0e9f);
            extent = std::max<int64_t>(extent, static_cast<int64_t>(magnitude));
        }
        extent += regionOffset;
        extent = std::max<int64_t>(extent, 0);
        int64_t subdivisions = extent / regionSize;
        const int64_t most = static_cast<int64_t>(std::sqrt(static_cast<double>(MAX_BROAD_PHASE_REGIONS)));
        if (subdivisions > most)
        {
            // A region size so small against the world would ask for more
            // regions than the broad phase takes.
            LogOptional("Error : physx_phase_region_size " + std::to_string(regionSize) +
                            " refused, it gives " + std::to_string(subdivisions * subdivisions) +
                            " broad-phase regions; using " + std::to_string(most * most),
                        __LINE__);
            subdivisions = most;
        }
        const float e = static_cast<float>(extent);
        Vector<Bullet::BroadPhaseRegion> regions;
        Bullet::CreateRegionsFromWorldBounds(regions, btVector3(-e, -e, -e), btVector3(e, e, e),
                                             static_cast<uint32_t>(subdivisions), 1);
        for (const Bullet::BroadPhaseRegion& region : regions)
            m_scene->AddBroadPhaseRegion(region);
    }
    // The step job has the world to itself: the scene's lines are taken there.
    SetStepHook([this](Bullet::Scene&) { CollectDebugLines(); });
    return true;
}

void PhysicsPhysx::CreateMaterial(uint32_t id, float staticFriction, float dynamicFriction, float restitution,
                                  int frictionCombine, int restitutionCombine)
{
    if (m_materialLibrary == nullptr)
        return;
    Bullet::Material material;
    material.staticFriction = staticFriction;
    material.dynamicFriction = dynamicFriction;
    material.restitution = restitution;
    if (frictionCombine >= 0 && frictionCombine <= 3)
        material.frictionCombine = static_cast<Bullet::CombineMode>(frictionCombine);
    if (restitutionCombine >= 0 && restitutionCombine <= 3)
        material.restitutionCombine = static_cast<Bullet::CombineMode>(restitutionCombine);
    m_materialLibrary->Set(id, material);
}

namespace
{
// One member of a body as the layer builds it.
struct BuiltShape
{
    Bullet::Geometry geometry;
    std::unique_ptr<btCollisionShape> shape;
    btTransform localPose = btTransform::getIdentity();
    IntrusivePtr<RefCounter> source;
    std::string name;
};

// The text a mesh shape keeps as its name: its mesh's name.
std::string MeshName(uint32_t mesh)
{
    const char* text = IdString::GetString(mesh);
    return text != nullptr ? std::string(text) : std::string();
}

// The loaded mesh of a handle, waiting for it; null, logged, when there is none.
IntrusivePtr<BulletMeshShape> LoadShared(uint32_t handle, const char* kind)
{
    IntrusivePtr<PhysxMesh> mesh = PhysxMeshManager::LoadMesh(handle);
    IntrusivePtr<BulletMeshShape> shared = mesh != nullptr ? mesh->GetMesh() : nullptr;
    if (shared == nullptr)
    {
        LogOptional(std::string("Error : Cannot create ") + kind +
                        " shape for physics object, some collision model wasn't spawned",
                    __LINE__);
    }
    return shared;
}

// A convex or triangle mesh member. Whether built or not, a loaded mesh's
// bounds at the body's scale extend the body's bounds.
bool BuildMesh(const PhysicsMeshShape& member, const Math::Vector3<float>& scale, bool dynamicBody,
               Math::Aabb<float>& bounds, BuiltShape& out)
{
    IntrusivePtr<BulletMeshShape> shared = LoadShared(member.m_mesh, "mesh");
    if (shared == nullptr)
        return false;
    const Math::Aabb<float> local = shared->GetLocalBounds();
    if (!local.IsEmpty())
    {
        const Math::Vector3<float> low = local.GetMin();
        const Math::Vector3<float> high = local.GetMax();
        const Math::Vector3<float> a(low.x * scale.x, low.y * scale.y, low.z * scale.z);
        const Math::Vector3<float> b(high.x * scale.x, high.y * scale.y, high.z * scale.z);
        const Math::Vector3<float> centre = (a + b) * 0.5f;
        const Math::Vector3<float> half((b.x - a.x) * 0.5f, (b.y - a.y) * 0.5f, (b.z - a.z) * 0.5f);
        bounds.Merge(Math::Aabb<float>(
            centre, Math::Vector3<float>(std::fabs(half.x), std::fabs(half.y), std::fabs(half.z))));
    }
    const uint32_t kind = shared->GetKind();
    // A triangle mesh has no inside: it serves bodies that forces do not
    // move, unless the shape asks for the hull of its points.
    const bool hull = kind == BulletMeshShape::KIND_TRIANGLE && dynamicBody && member.m_hullOnMovingBody;
    if (kind == BulletMeshShape::KIND_HEIGHT_FIELD ||
        (kind == BulletMeshShape::KIND_TRIANGLE && dynamicBody && !hull))
        return false;
    out.shape = hull ? shared->MakeHullInstance(scale) : shared->MakeInstance(scale);
    if (out.shape == nullptr)
        return false;
    out.geometry.type = kind == BulletMeshShape::KIND_CONVEX || hull ? Bullet::GeometryType::CONVEX_MESH
                                                                     : Bullet::GeometryType::TRIANGLE_MESH;
    out.geometry.scale = ToBullet(scale);
    out.geometry.meshMin = ToBullet(local.GetMin());
    out.geometry.meshMax = ToBullet(local.GetMax());
    out.source = shared;
    out.name = MeshName(member.m_mesh);
    return true;
}

// A height-field member: its own scale (column, row, height), never the body's.
bool BuildHeightField(const PhysicsHeightFieldShape& member, bool dynamicBody, BuiltShape& out)
{
    IntrusivePtr<BulletMeshShape> shared = LoadShared(member.m_mesh, "heightfield");
    if (shared == nullptr)
        return false;
    // Data naming a mesh of another kind is a data error, not a program fault.
    if (shared->GetKind() != BulletMeshShape::KIND_HEIGHT_FIELD)
    {
        LogOptional("Error : " + MeshName(member.m_mesh) + " is not a height field", __LINE__);
        return false;
    }
    if (dynamicBody)
        return false;
    out.shape = shared->MakeInstance(member.m_scale);
    if (out.shape == nullptr)
        return false;
    out.geometry.type = Bullet::GeometryType::HEIGHT_FIELD;
    out.geometry.scale = ToBullet(member.m_scale);
    out.localPose.setOrigin(ToBullet(shared->GetInstanceOffset(member.m_scale)));
    out.source = shared;
    out.name = MeshName(member.m_mesh);
    return true;
}

// The layer's shape of one description, or false when it cannot be built
// (a message has then been logged where the reason is not the generic one).
bool BuildShape(const PhysicsShape& member, const Math::Vector3<float>& scale, bool dynamicBody,
                Math::Aabb<float>& bounds, BuiltShape& out)
{
    switch (member.m_type)
    {
    case PhysicsShape::SHAPE_BOX:
    {
        const auto& box = static_cast<const PhysicsBoxShape&>(member);
        const btVector3 half(box.m_x * scale.x * 0.5f, box.m_y * scale.y * 0.5f, box.m_z * scale.z * 0.5f);
        if (!Positive(half.x()) || !Positive(half.y()) || !Positive(half.z()))
            return false;
        out.geometry.type = Bullet::GeometryType::BOX;
        out.geometry.halfExtents = half;
        std::unique_ptr<btBoxShape> shape(new btBoxShape(half));
        // Bullet's margin lies inside the box: keep it inside thin boxes too.
        shape->setMargin(std::min(0.04f, 0.2f * half[half.minAxis()]));
        out.shape = std::move(shape);
        return true;
    }
    case PhysicsShape::SHAPE_PLANE:
        // A plane has no volume: only bodies that forces do not move take one.
        if (dynamicBody)
            return false;
        out.geometry.type = Bullet::GeometryType::PLANE;
        out.shape.reset(new btStaticPlaneShape(btVector3(1, 0, 0), 0));
        return true;
    case PhysicsShape::SHAPE_SPHERE:
    {
        const float r = static_cast<const PhysicsSphereShape&>(member).m_r *
                        std::max(scale.x, std::max(scale.y, scale.z));
        if (!Positive(r))
            return false;
        out.geometry.type = Bullet::GeometryType::SPHERE;
        out.geometry.radius = r;
        out.shape.reset(new btSphereShape(r));
        return true;
    }
    case PhysicsShape::SHAPE_CAPSULE:
    {
        // Capsules lie along X; the largest scale of the other two axes
        // scales the radius.
        const auto& capsule = static_cast<const PhysicsCapsuleShape&>(member);
        const float r = capsule.m_r * std::max(scale.y, scale.z);
        const float halfHeight = capsule.m_halfHeight * scale.x;
        if (!Positive(r) || !Positive(halfHeight))
            return false;
        out.geometry.type = Bullet::GeometryType::CAPSULE;
        out.geometry.radius = r;
        out.geometry.halfHeight = halfHeight;
        out.shape.reset(new btCapsuleShapeX(r, 2.0f * halfHeight));
        return true;
    }
    case PhysicsShape::SHAPE_MESH:
        return BuildMesh(static_cast<const PhysicsMeshShape&>(member), scale, dynamicBody, bounds, out);
    case PhysicsShape::SHAPE_HEIGHT_FIELD:
        return BuildHeightField(static_cast<const PhysicsHeightFieldShape&>(member), dynamicBody, out);
    default:
        LogOptional("Error : Unknown physics shape type", __LINE__);
        return false;
    }
}
} // namespace

PhysicsObject* PhysicsPhysx::CreateObject(const SharedPtr<PhysicsShape>& shape, uint8_t createFlags,
                                          uint32_t material, const Math::Vector3<float>& position,
                                          const Math::Quaternion<float>& orientation,
                                          const Math::Vector3<float>& scale,
                                          const PhysicsFilterData& simulationFilter,
                                          const PhysicsFilterData& queryFilter)
{
    if (shape == nullptr)
        return nullptr;
    Vector<const PhysicsShape*> members;
    if (shape->m_type == PhysicsShape::SHAPE_COMPOUND)
    {
        for (const SharedPtr<PhysicsShape>& member :
             static_cast<const PhysicsCompoundShape&>(*shape).m_shapes)
        {
            if (member != nullptr)
                members.push_back(member.get());
        }
        if (members.empty())
        {
            LogOptional("Error : Physics shape count == 0", __LINE__);
            return nullptr;
        }
    }
    else
        members.push_back(shape.get());
    if (m_scene == nullptr)
    {
        LogOptional("Error : Physics scene doesn't exist", __LINE__);
        return nullptr;
    }

    const btTransform pose(ToBullet(orientation), ToBullet(position));
    std::unique_ptr<Bullet::Actor> actor;
    if ((createFlags & PhysicsObject::CREATE_STATIC) != 0)
        actor.reset(new Bullet::Actor(Bullet::ActorType::STATIC, pose));
    else if ((createFlags & (PhysicsObject::CREATE_DYNAMIC | PhysicsObject::CREATE_KINEMATIC)) != 0)
    {
        actor.reset(new Bullet::Actor(Bullet::ActorType::DYNAMIC, pose));
        if ((createFlags & PhysicsObject::CREATE_KINEMATIC) != 0)
            actor->SetKinematic(true);
    }
    else
        return nullptr;

    const Bullet::Material* found = m_materialLibrary->Find(material);
    if (found == nullptr)
    {
        LogOptional("Error : Physics material doesn't exists", __LINE__);
        return nullptr;
    }
    actor->SetMaterial(*found);

    Math::Aabb<float> bounds;
    const bool dynamicBody = actor->IsDynamic() && !actor->IsKinematic();
    bool anyBuilt = false;
    for (const PhysicsShape* member : members)
    {
        BuiltShape built;
        const bool made = BuildShape(*member, scale, dynamicBody, bounds, built);
        uint8_t flags = Bullet::SHAPE_SIMULATION | Bullet::SHAPE_SCENE_QUERY | Bullet::SHAPE_VISUALIZATION;
        if (!m_visualization)
            flags &= ~Bullet::SHAPE_VISUALIZATION;
        if ((member->m_flags & PhysicsShape::FLAG_TRIGGER) != 0)
            flags = (flags & ~Bullet::SHAPE_SIMULATION) | Bullet::SHAPE_TRIGGER;
        Bullet::ShapeRecord* record = made ? actor->CreateShape(std::move(built.shape), built.geometry,
                                                                built.localPose, flags, built.source)
                                           : nullptr;
        if (record == nullptr)
        {
            LogOptional("Error : Physics shape not created", __LINE__);
            continue;
        }
        record->name = built.name;
        record->simulationFilter.word0 = simulationFilter.word0;
        record->simulationFilter.word1 = simulationFilter.word1;
        record->simulationFilter.word2 = simulationFilter.word2;
        record->simulationFilter.word3 = simulationFilter.word3;
        record->queryFilter.word0 = queryFilter.word0;
        record->queryFilter.word1 = queryFilter.word1;
        record->queryFilter.word2 = queryFilter.word2;
        record->queryFilter.word3 = queryFilter.word3;
        if (member->m_groupId != PhysicsShape::BODY_GROUP)
        {
            record->simulationFilter.word0 = member->m_groupId;
            record->queryFilter.word0 = 1u << (member->m_groupId % 32u);
        }
        anyBuilt = true;
    }
    if (!anyBuilt)
    {
        LogOptional("Error : Physics shape creation failed", __LINE__);
        return nullptr;
    }
    if ((createFlags & PhysicsObject::CREATE_SLEEP_NOTIFIES) != 0)
        actor->SetActorFlag(Bullet::ACTOR_SEND_SLEEP_NOTIFIES, true);
    // The scene may be stepping: the new body joins it between steps.
    LockWrite();
    m_scene->AddActor(*actor);
    if (!m_visualization)
        actor->SetActorFlag(Bullet::ACTOR_VISUALIZATION, false);
    UnlockWrite();
    PhysxObject* object = CreateAndBookPhysxActor(std::move(actor), &bounds, &createFlags);
    if (object != nullptr)
        object->SetMaterialId(material);
    return object;
}

PhysxObject* PhysicsPhysx::CreateAndBookPhysxActor(std::unique_ptr<Bullet::Actor> actor,
                                                   const Math::Aabb<float>* bounds,
                                                   const uint8_t* createFlags)
{
    if (actor == nullptr)
        return nullptr;
    std::unique_ptr<Booked> booked(new Booked());
    booked->object = new PhysxObject(this, actor.get());
    if (booked->object == nullptr)
        return nullptr;
    LockRead();
    Math::Aabb<float> box;
    if (bounds != nullptr)
        box = *bounds;
    else
    {
        for (size_t i = 0; i < actor->GetShapeCount(); ++i)
        {
            const Bullet::Geometry& geometry = actor->GetShape(i)->geometry;
            switch (geometry.type)
            {
            case Bullet::GeometryType::SPHERE:
                box.Merge(Math::Aabb<float>(
                    Math::Vector3<float>(),
                    Math::Vector3<float>(geometry.radius, geometry.radius, geometry.radius)));
                break;
            case Bullet::GeometryType::BOX:
                box.Merge(Math::Aabb<float>(Math::Vector3<float>(), FromBullet(geometry.halfExtents)));
                break;
            case Bullet::GeometryType::CAPSULE:
                box.Merge(Math::Aabb<float>(Math::Vector3<float>(),
                                            Math::Vector3<float>(geometry.halfHeight + geometry.radius,
                                                                 geometry.radius, geometry.radius)));
                break;
            case Bullet::GeometryType::CONVEX_MESH:
            case Bullet::GeometryType::TRIANGLE_MESH:
                box.Merge(Math::Aabb<float>(
                    FromBullet((geometry.meshMin + geometry.meshMax) * 0.5f),
                    FromBullet((geometry.meshMax - geometry.meshMin) * 0.5f * geometry.scale)));
                break;
            case Bullet::GeometryType::PLANE:
            case Bullet::GeometryType::HEIGHT_FIELD:
                break;
            default:
                LogOptional("CreateAndBookPhysxActor geometry type not supported. " +
                                std::to_string(static_cast<int>(geometry.type)),
                            __LINE__);
                break;
            }
        }
    }
    uint8_t flags = 0;
    if (createFlags != nullptr)
        flags = *createFlags;
    else if (actor->GetType() == Bullet::ActorType::STATIC)
        flags = PhysicsObject::CREATE_STATIC;
    else
        flags = actor->IsKinematic() ? (PhysicsObject::CREATE_DYNAMIC | PhysicsObject::CREATE_KINEMATIC)
                                     : PhysicsObject::CREATE_DYNAMIC;
    UnlockRead();
    booked->object->SetBooking(box, flags);
    booked->actor = std::move(actor);
    PhysxObject* object = booked->object.get();
    m_objects[object] = std::move(booked);
    return object;
}

void PhysicsPhysx::DestroyObject(PhysicsObject* object)
{
    if (object == nullptr)
        return;
    // The body leaves the simulation at once; it is released only after the
    // next fetch, never while a step may run.
    object->DisableCollision();
    const auto found = m_objects.find(object);
    if (found == m_objects.end())
        return;
    m_pendingDestruction.push_back(std::move(found->second));
    m_objects.erase(found);
}

void PhysicsPhysx::ReleasePendingDestructions()
{
    if (m_pendingDestruction.empty())
        return;
    LockWrite();
    for (std::unique_ptr<Booked>& booked : m_pendingDestruction)
    {
        PhysicsObject* object = booked->object.get();
        ForgetActorInBatchQueries(*booked->actor);
        if (m_notify != nullptr)
            m_notify->OnObjectDestroyed(object);
        const auto moved =
            std::find_if(m_activeTransforms.begin(), m_activeTransforms.end(),
                         [object](const ActiveTransform& entry) { return entry.object == object; });
        if (moved != m_activeTransforms.end())
        {
            *moved = m_activeTransforms.back();
            m_activeTransforms.pop_back();
        }
        const auto joints = m_jointTable.find(object);
        if (joints != m_jointTable.end())
        {
            for (PhysicsJoint* joint : joints->second)
                static_cast<PhysxFixedJoint*>(joint)->ForgetObject(object);
            m_jointTable.erase(joints);
        }
        // The object lets go of its actor as it goes: it goes first.
        booked->object = nullptr;
        booked->actor.reset();
    }
    UnlockWrite();
    m_pendingDestruction.clear();
}

void PhysicsPhysx::GetObjects(Vector<PhysicsObject*>& out) const
{
    for (const auto& entry : m_objects)
        out.push_back(entry.first);
}

void PhysicsPhysx::LockWrite()
{
    const std::thread::id self = std::this_thread::get_id();
    if (m_writer.load(std::memory_order_acquire) == self)
    {
        ++m_writeDepth;
        return;
    }
    m_lock.lock();
    m_writer.store(self, std::memory_order_release);
    m_writeDepth = 1;
}

void PhysicsPhysx::UnlockWrite()
{
    if (m_writer.load(std::memory_order_acquire) != std::this_thread::get_id() || m_writeDepth == 0)
        return;
    if (--m_writeDepth == 0)
    {
        m_writer.store(std::thread::id(), std::memory_order_release);
        m_lock.unlock();
    }
}

void PhysicsPhysx::LockRead()
{
    // Reads inside this thread's own write bracket nest in it.
    if (m_writer.load(std::memory_order_acquire) == std::this_thread::get_id())
    {
        ++m_writeDepth;
        return;
    }
    uint32_t& depth = ReadDepth(this);
    if (depth++ == 0)
        m_lock.lock_shared();
}

void PhysicsPhysx::UnlockRead()
{
    if (m_writer.load(std::memory_order_acquire) == std::this_thread::get_id())
        return UnlockWrite();
    uint32_t& depth = ReadDepth(this);
    if (depth == 0)
        return;
    if (--depth == 0)
        m_lock.unlock_shared();
}
} // namespace Varn
