#include "varn/entity/physics/Physics.h"

#include "varn/IdString.h"
#include "varn/NameIdTable.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/entity/DestroyedEntities.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/entity/component/PhysicsDescComp.h"
#include "varn/graphics/SkeletonInstance.h"

#include <mutex>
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

struct MaterialNames
{
    std::mutex mutex;
    // Material id -> name; entries never move or go away.
    Map<uint32_t, UtfString> names;
};

MaterialNames& Materials()
{
    // Never destroyed, like the groups.
    static MaterialNames* materials = new MaterialNames();
    return *materials;
}

// Whether a material of that id was loaded (an id asked for by name only has
// an empty name).
bool IsLoadedMaterial(uint32_t id)
{
    MaterialNames& materials = Materials();
    std::lock_guard<std::mutex> lock(materials.mutex);
    const auto found = materials.names.find(id);
    return found != materials.names.end() && !found->second.empty();
}
} // namespace

uint8_t Physics::GroupIdFromName(const UtfString& name)
{
    uint8_t id = 0;
    if (!Groups().GetOrAdd(name, MAX_COLLISION_GROUPS, id) && enable_logs)
    {
        UtfString message("Error : Too many collision groups, group not registered: ");
        message += name;
        Log(message.c_str(), VARN_SOURCE, __LINE__);
    }
    return id;
}

const UtfString& Physics::GroupNameFromId(uint8_t id)
{
    static const UtfString empty;
    const UtfString* name = Groups().FindName(id);
    return name != nullptr ? *name : empty;
}

void Physics::RegisterMaterialName(const UtfString& name)
{
    const uint32_t id = IdString(name).GetValue();
    MaterialNames& materials = Materials();
    std::lock_guard<std::mutex> lock(materials.mutex);
    materials.names[id] = name;
}

uint32_t Physics::MaterialIdFromName(const UtfString& name)
{
    const uint32_t id = IdString(name).GetValue();
    MaterialNames& materials = Materials();
    std::lock_guard<std::mutex> lock(materials.mutex);
    return materials.names.find(id) != materials.names.end() ? id : 0;
}

const UtfString& Physics::MaterialNameFromId(uint32_t id)
{
    MaterialNames& materials = Materials();
    std::lock_guard<std::mutex> lock(materials.mutex);
    // A map node stays where it is, so the reference outlives the lock.
    return materials.names[id];
}

Physics::Physics(EventManager* events) : m_events(events) {}

Physics::~Physics() = default;

bool Physics::Init(const Config& config, PhysicsContactNotifyCallback* notify,
                   PhysicsContactModifyCallback* modify, const Math::Aabb<float>& worldBox)
{
    m_modify = modify;
    m_notify = notify;
    config.GetFloat("physx_linear_damping", m_linearDamping, 0.0f);
    config.GetFloat("physx_angular_damping", m_angularDamping, 0.0f);
    m_defaultMaterial = MaterialIdFromName(UtfString("default"));
    m_worldBox = worldBox;
    m_initialised = true;
    return true;
}

void Physics::CreateObjects(Entity entity, const EntityBlueprint& blueprint, NodeManager* nodes,
                            SkeletonManager* skeletons)
{
    const PhysicsDescComp* desc = blueprint.FindComponent<PhysicsDescComp>();
    if (desc == nullptr)
        return;
    for (const PhysicsObjectDesc& objectDesc : desc->m_objects)
    {
        PhysicsObject object;
        if (CreateObject(entity, objectDesc, nodes, skeletons, object))
        {
            m_objects[entity].push_back(object);
        }
        else if (enable_logs)
        {
            const std::string message = "Error : CreateObject failed. entId == " + std::to_string(entity.id);
            Log(message.c_str(), VARN_SOURCE, __LINE__);
        }
    }
}

bool Physics::CreateObject(Entity entity, const PhysicsObjectDesc& desc, NodeManager* nodes,
                           SkeletonManager* skeletons, PhysicsObject& out) const
{
    Vector<SharedPtr<PhysicsShape>> shapes;
    for (const SharedPtr<PhysicsShape>& shape : desc.m_shapes)
    {
        if (shape == nullptr)
            continue;
        // A mesh shape names its mesh; without one there is nothing to collide with.
        uint32_t mesh = 1;
        if (shape->m_type == PhysicsShape::SHAPE_MESH)
            mesh = static_cast<const PhysicsMeshShape&>(*shape).m_mesh;
        else if (shape->m_type == PhysicsShape::SHAPE_HEIGHT_FIELD)
            mesh = static_cast<const PhysicsHeightFieldShape&>(*shape).m_mesh;
        if (IdString::IsEmpty(mesh))
            continue;
        shapes.push_back(shape);
    }
    if (desc.m_shapes.empty())
    {
        if (enable_logs)
        {
            const std::string message =
                "Error : PhysicsObjectDesc::Shapes for entity" + std::to_string(entity.id) + " is empty.";
            Log(message.c_str(), VARN_SOURCE, __LINE__);
        }
        return false;
    }
    if (shapes.empty())
        return false;
    if (shapes.size() == 1)
        out.m_shape = shapes.front();
    else
    {
        SharedPtr<PhysicsCompoundShape> compound = MakeShared<PhysicsCompoundShape>();
        if (compound == nullptr)
            return false;
        compound->m_shapes = shapes;
        out.m_shape = compound;
    }

    out.m_entity = entity;
    // The node was just placed from the entity's components: its derived
    // transform is brought up to date before the body takes it.
    if (Node* node = nodes != nullptr ? nodes->GetNode(entity) : nullptr)
    {
        const Math::Transform placed = node->UpdateAndGetDerivedTransform();
        out.m_position = placed.position;
        out.m_orientation = placed.orientation;
        out.m_scale = placed.scale;
    }
    out.m_groupId = desc.m_groupId;
    out.m_createFlags = desc.m_createFlags;
    out.m_entGroupId = desc.m_entGroupId;
    const uint32_t material = desc.m_physicsMaterial.GetValue();
    out.m_material = IsLoadedMaterial(material) ? material : m_defaultMaterial;
    out.m_contactOffset = desc.m_contactOffset;
    out.m_restOffset = desc.m_restOffset;
    if ((desc.m_createFlags & PHYSICS_CREATE_DYNAMIC) != 0)
    {
        if (desc.m_density != -1.0f)
            out.m_density = desc.m_density;
        else
            out.m_mass = desc.m_mass;
        out.m_dominance = desc.m_dominance;
        out.m_sleepThreshold = desc.m_sleepThreshold;
        out.m_positionIterations = desc.m_minPositionIterationCount;
        out.m_velocityIterations = desc.m_minVelocityIterationCount;
        out.m_force = desc.m_initialForce;
        out.m_linearDamping = m_linearDamping;
        out.m_angularDamping = m_angularDamping;
    }
    else if ((desc.m_createFlags & PHYSICS_CREATE_KINEMATIC) != 0)
        out.m_dominance = desc.m_dominance;
    if (!desc.m_associatedBone.empty() && skeletons != nullptr)
    {
        if (SkeletonInstance* skeleton = skeletons->GetSkeleton(entity))
            out.m_bone = skeleton->FindNode(IdString(desc.m_associatedBone));
    }
    return true;
}

const PhysicsObject* Physics::GetObject(Entity entity) const
{
    const Vector<PhysicsObject>* objects = GetObjects(entity);
    return objects != nullptr && !objects->empty() ? &objects->front() : nullptr;
}

const Vector<PhysicsObject>* Physics::GetObjects(Entity entity) const
{
    const auto found = m_objects.find(entity);
    return found != m_objects.end() ? &found->second : nullptr;
}

void Physics::DestroyObjects(Entity entity)
{
    m_objects.erase(entity);
}

void Physics::ProcessDestroyedEntities()
{
    if (m_events != nullptr)
        ForEachDestroyedEntity(*m_events, [this](Entity entity) { DestroyObjects(entity); });
}

size_t Physics::GetObjectCount() const
{
    size_t count = 0;
    for (const auto& entry : m_objects)
        count += entry.second.size();
    return count;
}
} // namespace Varn
