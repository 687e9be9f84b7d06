#include "varn/physics/Physics.h"

#include "varn/IdString.h"
#include "varn/NameIdTable.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/concurrent/ParallelRanges.h"
#include "varn/data/PTree.h"
#include "varn/entity/DestroyedEntities.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/Entity.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/entity/component/PhysicsDescComp.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/physics/physx/PhysicsPhysx.h"

#include <algorithm>
#include <exception>
#include <string>

namespace Varn
{
namespace
{
NameIdTable<uint8_t>& Groups()
{
    // Never destroyed: groups are looked up until the very end of the process.
    static NameIdTable<uint8_t>* groups = new NameIdTable<uint8_t>();
    return *groups;
}

void LogError(const std::string& message, int32_t line)
{
    if (enable_logs)
        Log(message.c_str(), VARN_SOURCE, line);
}

// A mesh or height-field description without a mesh has nothing to collide with.
bool HasGeometry(const PhysicsShape& shape)
{
    if (shape.m_type == PhysicsShape::SHAPE_MESH)
        return !IdString::IsEmpty(static_cast<const PhysicsMeshShape&>(shape).m_mesh);
    if (shape.m_type == PhysicsShape::SHAPE_HEIGHT_FIELD)
        return !IdString::IsEmpty(static_cast<const PhysicsHeightFieldShape&>(shape).m_mesh);
    return true;
}

// The one shape of the description, a compound of its usable shapes, or null.
SharedPtr<PhysicsShape> GatherShapes(const PhysicsObjectDesc& desc)
{
    if (desc.m_shapes.size() == 1)
    {
        const SharedPtr<PhysicsShape>& only = desc.m_shapes.front();
        return only != nullptr && HasGeometry(*only) ? only : nullptr;
    }
    if (desc.m_shapes.empty())
        return nullptr;
    SharedPtr<PhysicsCompoundShape> compound = MakeShared<PhysicsCompoundShape>();
    if (compound == nullptr)
        return nullptr;
    for (const SharedPtr<PhysicsShape>& shape : desc.m_shapes)
    {
        if (shape != nullptr && HasGeometry(*shape))
            compound->m_shapes.push_back(shape);
    }
    if (compound->m_shapes.empty())
        return nullptr;
    return compound;
}
} // namespace

uint8_t Physics::GroupIdFromName(const UtfString& name)
{
    uint8_t id = 0;
    if (!Groups().GetOrAdd(name, MAX_COLLISION_GROUPS, id))
        LogError(std::string("Error : Too many collision groups, group not registered: ") + name.c_str(),
                 __LINE__);
    return id;
}

uint8_t Physics::GetGroupId(const UtfString& name)
{
    // An unknown name is not recorded: registering it later still hands it an id of its own.
    uint8_t id = 0;
    return Groups().Find(name, id) ? id : 0;
}

bool Physics::FindGroupId(const UtfString& name, uint8_t& id)
{
    return Groups().Find(name, id);
}

const UtfString& Physics::GroupNameFromId(uint8_t id)
{
    static const UtfString empty;
    const UtfString* name = Groups().FindName(id);
    return name != nullptr ? *name : empty;
}

uint32_t Physics::GetGroupCount()
{
    return Groups().GetCount();
}

void Physics::GetGroupNames(Vector<UtfString>& out)
{
    const uint32_t count = Groups().GetCount();
    for (uint32_t id = 0; id < count; ++id)
    {
        if (const UtfString* name = Groups().FindName(static_cast<uint8_t>(id)))
            out.push_back(*name);
    }
}

void Physics::RegisterMaterialName(const UtfString& name)
{
    PhysicsPhysx::RegisterMaterial(name);
}

uint32_t Physics::MaterialIdFromName(const UtfString& name)
{
    return PhysicsPhysx::MaterialIdFromName(name);
}

const UtfString& Physics::MaterialNameFromId(uint32_t id)
{
    return PhysicsPhysx::MaterialNameFromId(id);
}

float Physics::GetMaterialBouyancy(uint32_t id)
{
    const PTree* record = PhysicsPhysx::GetMaterialTree(id);
    return record != nullptr ? PhysicsPhysx::GetMaterialBouyancy(*record) : -1.0f;
}

uint32_t Physics::MaterialIdOrNull(uint32_t id)
{
    return PhysicsPhysx::MaterialIdOrNull(id);
}

void Physics::CreateMaterials(const IntrusivePtr<Physics>& physics)
{
    if (physics == nullptr)
        return;
    Vector<uint32_t> ids;
    PhysicsPhysx::GetMaterialIds(ids);
    for (uint32_t id : ids)
    {
        const PTree* record = PhysicsPhysx::GetMaterialTree(id);
        if (record == nullptr)
            continue;
        const int restitutionCombine =
            PhysicsPhysx::ParseCombineMode(record->GetValue(UtfString("restitution_combine_mode"), ""));
        const int frictionCombine =
            PhysicsPhysx::ParseCombineMode(record->GetValue(UtfString("friction_combine_mode"), ""));
        const float restitution = record->GetFloat(UtfString("restitution"), 1.0f);
        const float dynamicFriction = record->GetFloat(UtfString("dynamic_friction"), 1.0f);
        const float staticFriction = record->GetFloat(UtfString("static_friction"), 1.0f);
        physics->m_backend->CreateMaterial(id, staticFriction, dynamicFriction, restitution, frictionCombine,
                                           restitutionCombine);
    }
}

Physics::Physics(EventManager* events) : m_backend(new PhysicsPhysx(events)), m_events(events) {}

Physics::~Physics()
{
    delete m_backend;
}

bool Physics::Init(const Config& config, PhysicsContactNotifyCallback* notify,
                   PhysicsContactModifyCallback* modify, const Math::Aabb<float>& worldBox)
{
    m_modify = modify;
    m_notify = notify;
    m_backend->SetContactModifyCallback(modify);
    m_backend->SetContactNotifyCallback(notify);
    config.GetFloat("physx_linear_damping", m_linearDamping, 0.0f);
    config.GetFloat("physx_angular_damping", m_angularDamping, 0.0f);
    m_defaultMaterial = MaterialIdFromName(UtfString("default"));
    m_worldBox = worldBox;
    m_initialised = m_backend->Init(config, worldBox);
    return m_initialised;
}

PhysicsObject* Physics::GetObject(uint32_t entity) const
{
    const auto found = m_objectsByEntity.find(entity);
    return found != m_objectsByEntity.end() ? found->second : nullptr;
}

PhysicsObject* Physics::GetObjectAt(uint32_t entity, size_t index) const
{
    PhysicsObject* object = GetObject(entity);
    for (size_t i = 0; i < index && object != nullptr; ++i)
        object = object->next;
    return object;
}

void Physics::RaycastEntity(uint32_t entity, const Math::Vector3<float>& origin,
                            const Math::Vector3<float>& direction, float distance,
                            PhysicsQueryResult& result) const
{
    if (result.m_maxHitsNum < 1 || result.m_hits == nullptr)
        return;
    result.m_hitsNum = 0;
    PhysicsFilterData own;
    own.word1 = entity;
    const auto ownShapes = [](const PhysicsFilterData& query, const PhysicsFilterData& shape)
    { return shape.word1 == query.word1 ? PHYSICS_QUERY_BLOCK : PHYSICS_QUERY_NONE; };
    for (PhysicsObject* object = GetObject(entity); object != nullptr; object = object->next)
    {
        PhysicsRayHit hit;
        PhysicsQueryResult one;
        one.m_hits = &hit;
        one.m_maxHitsNum = 1;
        m_backend->RaycastObject(object, origin, direction, distance, own, one, ownShapes);
        if (one.m_hitsNum > 0 && (result.m_hitsNum == 0 || hit.m_distance < result.m_hits[0].m_distance))
        {
            result.m_hits[0] = hit;
            result.m_hitsNum = 1;
        }
    }
}

void Physics::RegisterObject(uint32_t entity, PhysicsObject* object)
{
    if (object == nullptr)
        return;
    object->next = nullptr;
    PhysicsObject*& head = m_objectsByEntity[entity];
    if (head == nullptr)
        head = object;
    else
    {
        PhysicsObject* last = head;
        while (last->next != nullptr)
            last = last->next;
        last->next = object;
    }
    if ((object->GetTypeFlags() & PhysicsObject::CREATE_KINEMATIC) != 0)
        m_nodeDriven.push_back(object);
}

void Physics::RemoveNodeDriven(PhysicsObject* object)
{
    if ((object->GetTypeFlags() & PhysicsObject::CREATE_KINEMATIC) == 0)
        return;
    const auto found = std::find(m_nodeDriven.begin(), m_nodeDriven.end(), object);
    if (found == m_nodeDriven.end())
        return;
    std::swap(*found, m_nodeDriven.back());
    m_nodeDriven.pop_back();
}

void Physics::DestroyObject(PhysicsObject* object)
{
    if (object == nullptr)
        return;
    const uint32_t entity = object->GetEntity();
    const auto found = m_objectsByEntity.find(entity);
    if (found == m_objectsByEntity.end())
        return;
    if (found->second == object)
    {
        PhysicsObject* next = object->next;
        RemoveNodeDriven(object);
        m_backend->DestroyObject(object);
        if (next == nullptr)
            m_objectsByEntity.erase(found);
        else
            found->second = next;
        return;
    }
    for (PhysicsObject* previous = found->second; previous->next != nullptr; previous = previous->next)
    {
        if (previous->next != object)
            continue;
        previous->next = object->next;
        RemoveNodeDriven(object);
        m_backend->DestroyObject(object);
        return;
    }
}

size_t Physics::DestroyObjectAt(uint32_t entity, size_t index)
{
    size_t count = 0;
    for (PhysicsObject* object = GetObject(entity); object != nullptr; object = object->next)
        ++count;
    if (count == 0 || index >= count)
        return count;
    DestroyObject(GetObjectAt(entity, index));
    return count;
}

void Physics::DestroyObjects(uint32_t entity)
{
    const auto found = m_objectsByEntity.find(entity);
    if (found == m_objectsByEntity.end())
        return;
    for (PhysicsObject* object = found->second; object != nullptr;)
    {
        PhysicsObject* next = object->next;
        RemoveNodeDriven(object);
        m_backend->DestroyObject(object);
        object = next;
    }
    m_objectsByEntity.erase(found);
}

void Physics::ProcessDestroyedEntities()
{
    if (m_events != nullptr)
        ForEachDestroyedEntity(*m_events, [this](Entity entity) { DestroyObjects(entity.id); });
}

void Physics::CreateObjects(uint32_t entity, const EntityBlueprint& blueprint, NodeManager* nodes,
                            SkeletonManager* skeletons)
{
    if (const PhysicsDescComp* desc = blueprint.FindComponent<PhysicsDescComp>())
        CreateObjects(entity, *desc, nodes, skeletons);
}

void Physics::CreateObjects(uint32_t entity, EntitiesState& state, NodeManager* nodes,
                            SkeletonManager* skeletons)
{
    const PhysicsDescComp* desc = state.Get<PhysicsDescComp>(Entity(entity));
    if (desc == nullptr)
        return;
    CreateObjects(entity, *desc, nodes, skeletons);
    state.RemoveComponent(Entity(entity), EntitiesState::TypeIndexOf<PhysicsDescComp>());
}

void Physics::CreateObjects(uint32_t entity, const PhysicsDescComp& comp, NodeManager* nodes,
                            SkeletonManager* skeletons)
{
    LockWrite();
    for (const PhysicsObjectDesc& desc : comp.m_objects)
    {
        const SharedPtr<PhysicsShape> shape = GatherShapes(desc);
        Math::Transform placed;
        // The node was just placed from the entity's components: its derived
        // transform is brought up to date before the body takes it.
        if (Node* node = nodes != nullptr ? nodes->GetNode(Entity(entity)) : nullptr)
            placed = node->UpdateAndGetDerivedTransform();
        if (shape == nullptr)
        {
            LogError("Error : PhysicsObjectDesc::Shapes for entity" + std::to_string(entity) + " is empty.",
                     __LINE__);
            continue;
        }
        const uint32_t wanted = desc.m_physicsMaterial.GetValue();
        const uint32_t material = PhysicsPhysx::MaterialIdOrNull(wanted) != 0 ? wanted : m_defaultMaterial;
        PhysicsObject* object =
            CreateObject(entity, shape, desc.m_groupId, desc.m_createFlags, material, placed.position,
                         placed.orientation, placed.scale, desc.m_entGroupId);
        if (object == nullptr)
        {
            LogError("Error : CreateObject failed. entId == " + std::to_string(entity), __LINE__);
            continue;
        }
        if (!desc.m_associatedBone.empty() && skeletons != nullptr)
        {
            if (SkeletonInstance* skeleton = skeletons->GetSkeleton(Entity(entity)))
                object->bone = skeleton->FindNode(IdString(desc.m_associatedBone));
        }
        object->SetContactOffset(desc.m_contactOffset);
        object->SetRestOffset(desc.m_restOffset);
        if ((desc.m_createFlags & PhysicsObject::CREATE_DYNAMIC) != 0)
        {
            if (desc.m_density != -1.0f)
                object->SetDensity(desc.m_density);
            else
                object->SetMass(desc.m_mass);
            object->SetDominanceGroup(desc.m_dominance);
            if (desc.m_sleepThreshold != 0)
                object->SetSleepThreshold(desc.m_sleepThreshold);
            object->SetSolverIterationCounts(desc.m_minPositionIterationCount,
                                             desc.m_minVelocityIterationCount);
            object->AddForceAtPosition(placed.position, desc.m_initialForce, FORCE_MODE_IMPULSE);
        }
        else if ((desc.m_createFlags & PhysicsObject::CREATE_KINEMATIC) != 0)
            object->SetDominanceGroup(desc.m_dominance);
    }
    UnlockWrite();
}

PhysicsObject* Physics::CreateObject(uint32_t entity, const SharedPtr<PhysicsShape>& shape, uint8_t groupId,
                                     uint8_t createFlags, uint32_t material,
                                     const Math::Vector3<float>& position,
                                     const Math::Quaternion<float>& orientation,
                                     const Math::Vector3<float>& scale, uint32_t entGroupId)
{
    PhysicsFilterData simulation;
    simulation.word0 = groupId;
    PhysicsFilterData query;
    query.word0 = 1u << (groupId % 32u);
    query.word1 = entity;
    query.word2 = entGroupId;
    PhysicsObject* object = m_backend->CreateObject(shape, createFlags, material, position, orientation,
                                                    scale, simulation, query);
    if (object == nullptr)
        return nullptr;
    object->SetEntity(entity);
    object->SetGroupId(groupId);
    RegisterObject(entity, object);
    if ((createFlags & PhysicsObject::CREATE_DYNAMIC) != 0)
    {
        object->SetLinearDamping(m_linearDamping);
        object->SetAngularDamping(m_angularDamping);
    }
    return object;
}

// ---- Stepping and serialisation ----

bool Physics::Deserialize(IOStream& stream, bool binaryForm)
{
    Vector<PhysicsObject*> created;
    if (!m_backend->Deserialize(stream, binaryForm, &created))
        return false;
    // Only the new bodies: registering a body twice would break its chain.
    for (PhysicsObject* object : created)
        RegisterObject(object->GetEntity(), object);
    return true;
}

void Physics::SyncTransforms(NodeManager& nodes)
{
    // Entities with node-driven bodies: the push below reads their nodes, so
    // this thread writes them only once the push is done.
    Vector<uint32_t> driven;
    driven.reserve(m_nodeDriven.size());
    for (PhysicsObject* object : m_nodeDriven)
        driven.push_back(object->GetEntity());
    std::sort(driven.begin(), driven.end());

    // The push of node-driven bodies runs on the pool while this thread places
    // the other bodies; a failed push is logged once both are done.
    bool pushFailed = false;
    std::string pushError;
    const auto push = [this, &nodes, &pushFailed, &pushError]()
    {
        try
        {
            for (PhysicsObject* first : m_nodeDriven)
            {
                Node* node = nodes.GetNode(Entity(first->GetEntity()));
                for (PhysicsObject* object = first; object != nullptr; object = object->next)
                {
                    if ((object->GetTypeFlags() & PhysicsObject::CREATE_KINEMATIC) == 0)
                        continue;
                    if (node == nullptr || !object->IsInScene())
                        continue;
                    if (object->bone != nullptr)
                        object->Move(object->bone->GetPosition(), object->bone->GetOrientation());
                    else
                    {
                        const Math::Transform target = node->GetDerivedTransform();
                        object->Move(target.position, target.orientation);
                    }
                }
            }
        }
        catch (const std::exception& error)
        {
            pushFailed = true;
            pushError = error.what();
        }
    };

    Vector<const ActiveTransform*> later;
    auto place = [&nodes](const ActiveTransform& moved)
    {
        Node* node = nodes.GetNode(Entity(moved.object->GetEntity()));
        Math::Transform transform = node->GetTransform();
        if (const Bone* bone = moved.object->bone)
        {
            const Math::Quaternion<float> inverse = bone->GetOrientation().Conjugate();
            transform.orientation = inverse * moved.orientation;
            transform.position = inverse * (moved.position - bone->GetPosition());
        }
        else
        {
            transform.orientation = moved.orientation;
            transform.position = moved.position;
        }
        node->SetTransform(transform);
    };
    const auto placeActive = [&]()
    {
        for (const ActiveTransform& moved : GetActiveTransforms())
        {
            if ((moved.object->GetTypeFlags() & PhysicsObject::CREATE_KINEMATIC) != 0 ||
                nodes.GetNode(Entity(moved.object->GetEntity())) == nullptr)
                continue;
            if (std::binary_search(driven.begin(), driven.end(), moved.object->GetEntity()))
                later.push_back(&moved);
            else
                place(moved);
        }
    };
    // Without node-driven bodies there is nothing to push: no task.
    if (m_nodeDriven.empty())
        placeActive();
    else
        RunRanges(2,
                  [&](uint32_t range)
                  {
                      if (range == 0)
                          push();
                      else
                          placeActive();
                  });
    if (pushFailed)
        LogError(std::string("Error : kinematic bodies not moved: ") + pushError, __LINE__);
    for (const ActiveTransform* moved : later)
        place(*moved);
}
} // namespace Varn
