// The entity service's hierarchy, names, types and components, transforms
// and the spatial questions scripts ask: distances, angles, overlaps.
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/service/EntityServiceSupport.h"

#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/Building.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "varn/IdString.h"
#include "varn/entity/BoundsSegmentMemMgr.h"
#include "varn/entity/CompOps.h"
#include "varn/entity/ComponentRegistry.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/NodeManager.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/entity/OwnershipMemMgr.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/IdComp.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/math/Aabb.h"
#include "varn/math/Transform.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
using namespace EntityServiceSupport;

namespace
{
using Vec3 = Varn::Math::Vector3<float>;
using Quat = Varn::Math::Quaternion<float>;

constexpr float RADIANS_TO_DEGREES = 180.0f / 3.1415927f;
constexpr float NORMALISE_EPSILON = 1.1920929e-7f;

Vec3 CrossOf(const Vec3& a, const Vec3& b)
{
    return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The signed angle from a to b about +Z, in degrees.
float SignedAngle(const Vec3& a, const Vec3& b)
{
    const Vec3 cross = CrossOf(a, b);
    const float angle = std::atan2(cross.Length(), a.Dot(b)) * RADIANS_TO_DEGREES;
    return cross.z < 0.0f ? -angle : angle;
}

Vec3 NormalisedIfLong(Vec3 v)
{
    if (v.Length() > NORMALISE_EPSILON)
        v.Normalise();
    return v;
}

Varn::OwnershipMemMgr* OwnershipOf(World* world)
{
    Varn::OwnershipManager* ownership = world != nullptr ? world->GetOwnershipManager() : nullptr;
    return ownership != nullptr ? &ownership->GetOwnershipMemMgr() : nullptr;
}

// The box transformed by the transform: the centre as a point, the extents
// through the absolute values of the rotation-and-scale part.
Varn::Math::Aabb<float> TransformBox(const Varn::Math::Aabb<float>& box, const Varn::Math::Transform& transform)
{
    const Vec3 columns[3] = {transform.orientation * Vec3(transform.scale.x, 0, 0),
                             transform.orientation * Vec3(0, transform.scale.y, 0),
                             transform.orientation * Vec3(0, 0, transform.scale.z)};
    const Vec3 c = box.center;
    const Vec3 centre = transform.position + columns[0] * c.x + columns[1] * c.y + columns[2] * c.z;
    const Vec3 e = box.halfExtent;
    const Vec3 extent(std::fabs(columns[0].x) * e.x + std::fabs(columns[1].x) * e.y + std::fabs(columns[2].x) * e.z,
                      std::fabs(columns[0].y) * e.x + std::fabs(columns[1].y) * e.y + std::fabs(columns[2].y) * e.z,
                      std::fabs(columns[0].z) * e.x + std::fabs(columns[1].z) * e.y + std::fabs(columns[2].z) * e.z);
    return Varn::Math::Aabb<float>(centre, extent);
}

// The entity's world box: its bounds, else its first physics object's box
// (at its bone when it has one), else a cube of the fallback half size.
Varn::Math::Aabb<float> WorldBoxOf(World* world, unsigned entity, float fallback)
{
    Varn::Math::Aabb<float> box;
    if (LivingWorld(world, entity) == nullptr)
        return box;
    const Varn::BoundsHandle bounds = world->GetBounds(Varn::Entity(entity));
    if (!bounds.IsNull())
    {
        bounds.GetWorldAabb(box);
        return box;
    }
    Varn::Node* node = NodeOf(world, entity);
    if (node == nullptr)
        return box;
    Varn::Math::Transform transform = node->GetDerivedTransform();
    Varn::Physics* physics = world->GetPhysics();
    Varn::PhysicsObject* object = physics != nullptr ? physics->GetObjectAt(entity, 0) : nullptr;
    if (object == nullptr)
        return TransformBox(Varn::Math::Aabb<float>(Vec3::ZERO, Vec3(fallback, fallback, fallback)), transform);
    if (object->bone != nullptr)
        transform = object->bone->GetWorldTransform();
    return TransformBox(object->GetLocalBounds(), transform);
}
} // namespace

unsigned EntityService::GetEntityByName(const Varn::UtfString& name)
{
    Record("GetEntityByName(const UtfString&)", name);
    World* world = GetWorld();
    const Varn::IntrusivePtr<Varn::EntitiesState> state =
        world != nullptr ? world->GetEntitiesState() : Varn::IntrusivePtr<Varn::EntitiesState>();
    if (!state)
        return Varn::Entity::INVALID_ID;
    Varn::Vector<Varn::Entity> named;
    state->GetEntities(named, Varn::Component<Varn::IdComp>::s_type.mask);
    std::sort(named.begin(), named.end(), [](Varn::Entity a, Varn::Entity b) { return a.id < b.id; });
    for (const Varn::Entity entity : named)
        if (const Varn::IdComp* id = state->Get<Varn::IdComp>(entity))
            if (id->m_name == name)
                return entity.id;
    return Varn::Entity::INVALID_ID;
}

unsigned EntityService::GetChild(unsigned entity, const Varn::UtfString& name)
{
    Record("GetChild(unsigned, const UtfString&)", entity, name);
    Varn::OwnershipMemMgr* ownership = OwnershipOf(LivingWorld(GetWorld(), entity));
    return ownership != nullptr ? ownership->FindOwnedByName(Varn::Entity(entity), Varn::IdString(name)).id
                                : Varn::Entity::INVALID_ID;
}

Varn::Vector<unsigned> EntityService::GetChildren(unsigned entity, bool flag)
{
    Record("GetChildren(unsigned, bool)", entity, flag);
    Varn::Vector<unsigned> children;
    Varn::OwnershipMemMgr* ownership = OwnershipOf(LivingWorld(GetWorld(), entity));
    if (ownership == nullptr)
        return children;
    Varn::Vector<Varn::Entity> owned;
    ownership->GetOwnedEntities(Varn::Entity(entity), owned, flag);
    for (const Varn::Entity child : owned)
        children.push_back(child.id);
    return children;
}

unsigned EntityService::GetParent(unsigned entity)
{
    Record("GetParent(unsigned)", entity);
    Varn::OwnershipMemMgr* ownership = OwnershipOf(LivingWorld(GetWorld(), entity));
    return ownership != nullptr ? ownership->GetOwner(Varn::Entity(entity)).id : Varn::Entity::INVALID_ID;
}

Varn::UtfString EntityService::GetName(unsigned entity)
{
    Record("GetName(unsigned)", entity);
    const Varn::IdComp* id = ComponentOf<Varn::IdComp>(GetWorld(), entity);
    return id != nullptr ? id->m_name : Varn::UtfString();
}

Varn::UtfString EntityService::GetGroup(unsigned entity)
{
    Record("GetGroup(unsigned)", entity);
    const Varn::IdComp* id = ComponentOf<Varn::IdComp>(GetWorld(), entity);
    return id != nullptr ? id->m_group : Varn::UtfString();
}

void EntityService::SetParent(unsigned entity1, unsigned entity2)
{
    Record("SetParent(unsigned, unsigned)", entity1, entity2);
    World* world = GetWorld();
    // An entity owning itself would loop every walk over its children.
    if (entity1 == entity2 || LivingWorld(world, entity1) == nullptr || LivingWorld(world, entity2) == nullptr)
        return;
    if (Varn::OwnershipMemMgr* ownership = OwnershipOf(world))
        ownership->SetOwner(Varn::Entity(entity1), Varn::Entity(entity2));
}

void EntityService::RemoveChildOwnership(unsigned entity1, unsigned entity2)
{
    Record("RemoveChildOwnership(unsigned, unsigned)", entity1, entity2);
    Varn::OwnershipMemMgr* ownership = OwnershipOf(LivingWorld(GetWorld(), entity1));
    if (ownership != nullptr && ownership->GetOwner(Varn::Entity(entity2)).id == entity1)
        ownership->RemoveOwned(Varn::Entity(entity1), Varn::Entity(entity2));
}

void EntityService::SetName(unsigned entity, const Varn::UtfString& name)
{
    Record("SetName(unsigned, const UtfString&)", entity, name);
    if (Varn::IdComp* id = GetOrAddComponentOf<Varn::IdComp>(GetWorld(), entity))
        id->m_name = name;
}

void EntityService::SetGroup(unsigned entity, const Varn::UtfString& name)
{
    Record("SetGroup(unsigned, const UtfString&)", entity, name);
    if (Varn::IdComp* id = GetOrAddComponentOf<Varn::IdComp>(GetWorld(), entity))
        id->m_group = name;
}

Varn::UtfString EntityService::GetBlueprintName(unsigned entity)
{
    Record("GetBlueprintName(unsigned)", entity);
    const Varn::BlueprintComp* blueprint = ComponentOf<Varn::BlueprintComp>(GetWorld(), entity);
    return blueprint != nullptr ? blueprint->m_blueprint : Varn::UtfString();
}

void EntityService::AddComponent(unsigned entity, const Varn::UtfString& name)
{
    Record("AddComponent(unsigned, const UtfString&)", entity, name);
    const int32_t index = FindComponentIndex(Varn::HashString(name.c_str()));
    if (index < 0)
    {
        Report(std::string("EntityService::AddComponent: `") + name.c_str() + "` is no component type", __LINE__);
        return;
    }
    World* world = GetWorld();
    const Varn::BlueprintComp* blueprintComp = ComponentOf<Varn::BlueprintComp>(world, entity);
    const Varn::EntityBlueprints* blueprints = blueprintComp != nullptr ? world->GetEntityBlueprints() : nullptr;
    const Varn::EntityBlueprint* blueprint =
        blueprints != nullptr ? blueprints->Find(blueprintComp->m_blueprint) : nullptr;
    const void* source = blueprint != nullptr ? blueprint->FindComponent(index) : nullptr;
    if (source != nullptr)
        world->GetEntitiesState()->SetComponent(Varn::Entity(entity), index, source);
}

void EntityService::RemoveComponent(unsigned entity, const Varn::UtfString& name)
{
    Record("RemoveComponent(unsigned, const UtfString&)", entity, name);
    const int32_t index = FindComponentIndex(Varn::HashString(name.c_str()));
    if (index < 0)
    {
        Report(std::string("EntityService::RemoveComponent: `") + name.c_str() + "` is no component type",
               __LINE__);
        return;
    }
    World* world = LivingWorld(GetWorld(), entity);
    const Varn::IntrusivePtr<Varn::EntitiesState> state =
        world != nullptr ? world->GetEntitiesState() : Varn::IntrusivePtr<Varn::EntitiesState>();
    if (state && state->GetComponent(Varn::Entity(entity), index) != nullptr)
        state->RemoveComponent(Varn::Entity(entity), index);
}

void EntityService::ChangeType(unsigned entity, const Varn::UtfString& name)
{
    Record("ChangeType(unsigned, const UtfString&)", entity, name);
    if (TypeComp* type = GetOrAddComponentOf<TypeComp>(GetWorld(), entity))
        type->m_types = TypeMaskOf(name);
}

bool EntityService::CompareType(unsigned entity, const Varn::UtfString& name)
{
    Record("CompareType(unsigned, const UtfString&)", entity, name);
    const uint64_t mask = TypeMaskOf(name);
    const TypeComp* type = ComponentOf<TypeComp>(GetWorld(), entity);
    return type != nullptr && (type->m_types & mask) != 0;
}

bool EntityService::CompareType(unsigned entity1, unsigned entity2)
{
    Record("CompareType(unsigned, unsigned)", entity1, entity2);
    const TypeComp* a = ComponentOf<TypeComp>(GetWorld(), entity1);
    const TypeComp* b = ComponentOf<TypeComp>(GetWorld(), entity2);
    return a != nullptr && b != nullptr && (a->m_types & b->m_types) != 0;
}

Varn::UtfString EntityService::GetType(unsigned entity)
{
    Record("GetType(unsigned)", entity);
    const TypeComp* type = ComponentOf<TypeComp>(GetWorld(), entity);
    return type != nullptr ? TypeIds::MaskToText(type->m_types) : Varn::UtfString();
}

float EntityService::GetPositionX(unsigned entity)
{
    Record("GetPositionX(unsigned)", entity);
    const Varn::Node* node = NodeOf(GetWorld(), entity);
    return node != nullptr ? node->GetDerivedPosition().x : 0.0f;
}

float EntityService::GetPositionY(unsigned entity)
{
    Record("GetPositionY(unsigned)", entity);
    const Varn::Node* node = NodeOf(GetWorld(), entity);
    return node != nullptr ? node->GetDerivedPosition().y : 0.0f;
}

float EntityService::GetPositionZ(unsigned entity)
{
    Record("GetPositionZ(unsigned)", entity);
    const Varn::Node* node = NodeOf(GetWorld(), entity);
    return node != nullptr ? node->GetDerivedPosition().z : 0.0f;
}

float EntityService::GetDistanceBetween(unsigned entity1, unsigned entity2)
{
    Record("GetDistanceBetween(unsigned, unsigned)", entity1, entity2);
    const Varn::Node* a = NodeOf(GetWorld(), entity1);
    const Varn::Node* b = NodeOf(GetWorld(), entity2);
    return a != nullptr && b != nullptr ? (a->GetDerivedPosition() - b->GetDerivedPosition()).Length() : -1.0f;
}

float EntityService::GetDistance2DBetween(unsigned entity1, unsigned entity2)
{
    Record("GetDistance2DBetween(unsigned, unsigned)", entity1, entity2);
    const Varn::Node* a = NodeOf(GetWorld(), entity1);
    const Varn::Node* b = NodeOf(GetWorld(), entity2);
    if (a == nullptr || b == nullptr)
        return -1.0f;
    Vec3 difference = a->GetDerivedPosition() - b->GetDerivedPosition();
    difference.z = 0.0f;
    return difference.Length();
}

float EntityService::GetAngleBetween(unsigned entity1, unsigned entity2)
{
    Record("GetAngleBetween(unsigned, unsigned)", entity1, entity2);
    const Varn::Node* a = NodeOf(GetWorld(), entity1);
    const Varn::Node* b = NodeOf(GetWorld(), entity2);
    return a != nullptr && b != nullptr ? SignedAngle(a->GetDerivedPosition(), b->GetDerivedPosition()) : 0.0f;
}

float EntityService::GetAngleTo(unsigned entity1, unsigned entity2)
{
    Record("GetAngleTo(unsigned, unsigned)", entity1, entity2);
    const Varn::Node* a = NodeOf(GetWorld(), entity1);
    const Varn::Node* b = NodeOf(GetWorld(), entity2);
    if (a == nullptr || b == nullptr)
        return 0.0f;
    const Vec3 facing = NormalisedIfLong(a->GetDerivedOrientation() * Vec3(1.0f, 0.0f, 0.0f));
    const Vec3 direction = NormalisedIfLong(b->GetDerivedPosition() - a->GetDerivedPosition());
    return SignedAngle(facing, direction);
}

bool EntityService::HasInArc(unsigned entity1, unsigned entity2, float value1, float value2)
{
    Record("HasInArc(unsigned, unsigned, float, float)", entity1, entity2, value1, value2);
    RequireFinite("HasInArc", "the minimum angle", value1);
    RequireFinite("HasInArc", "the maximum angle", value2);
    if (NodeOf(GetWorld(), entity1) == nullptr || NodeOf(GetWorld(), entity2) == nullptr)
        return false;
    // The angle's own record would repeat this call's.
    const float angle = [&]
    {
        const Varn::Node* a = NodeOf(GetWorld(), entity1);
        const Varn::Node* b = NodeOf(GetWorld(), entity2);
        const Vec3 facing = NormalisedIfLong(a->GetDerivedOrientation() * Vec3(1.0f, 0.0f, 0.0f));
        return SignedAngle(facing, NormalisedIfLong(b->GetDerivedPosition() - a->GetDerivedPosition()));
    }();
    return value1 <= angle && angle <= value2;
}

bool EntityService::CheckTriggerIntersection(unsigned entity1, unsigned entity2)
{
    Record("CheckTriggerIntersection(unsigned, unsigned)", entity1, entity2);
    const Varn::Math::Aabb<float> a = WorldBoxOf(GetWorld(), entity1, 4.0f);
    const Varn::Math::Aabb<float> b = WorldBoxOf(GetWorld(), entity2, 1.0f);
    if (a.IsEmpty() || b.IsEmpty())
        return false;
    return std::fabs(a.center.x - b.center.x) <= a.halfExtent.x + b.halfExtent.x &&
           std::fabs(a.center.y - b.center.y) <= a.halfExtent.y + b.halfExtent.y &&
           std::fabs(a.center.z - b.center.z) <= a.halfExtent.z + b.halfExtent.z;
}

void EntityService::SetPosition(unsigned entity, float value1, float value2, float value3)
{
    Record("SetPosition(unsigned, float, float, float)", entity, value1, value2, value3);
    RequireFinite("SetPosition", "x", value1);
    RequireFinite("SetPosition", "y", value2);
    RequireFinite("SetPosition", "z", value3);
    if (Varn::Node* node = NodeOf(GetWorld(), entity))
    {
        node->SetPosition(Vec3(value1, value2, value3));
        node->Update();
    }
}

void EntityService::SetScale(unsigned entity, float value1, float value2, float value3)
{
    Record("SetScale(unsigned, float, float, float)", entity, value1, value2, value3);
    RequireFinite("SetScale", "x", value1);
    RequireFinite("SetScale", "y", value2);
    RequireFinite("SetScale", "z", value3);
    if (Varn::Node* node = NodeOf(GetWorld(), entity))
    {
        node->SetScale(Vec3(value1, value2, value3));
        node->Update();
    }
}

namespace
{
// The rotation of the angle (degrees) about the axis, which is not normalised.
Quat AxisAngle(float x, float y, float z, float degrees)
{
    const float half = degrees * 3.1415927f / 180.0f * 0.5f;
    const float s = std::sin(half);
    return Quat(std::cos(half), s * x, s * y, s * z);
}
} // namespace

void EntityService::SetOrientation(unsigned entity, float value1, float value2, float value3, float value4)
{
    Record("SetOrientation(unsigned, float, float, float, float)", entity, value1, value2, value3, value4);
    RequireFinite("SetOrientation", "the axis", value1);
    RequireFinite("SetOrientation", "the axis", value2);
    RequireFinite("SetOrientation", "the axis", value3);
    RequireFinite("SetOrientation", "the angle", value4);
    if (Varn::Node* node = NodeOf(GetWorld(), entity))
    {
        node->SetOrientation(AxisAngle(value1, value2, value3, value4));
        node->Update();
    }
}

void EntityService::SetWorldOrientation(unsigned entity, float value1, float value2, float value3, float value4)
{
    Record("SetWorldOrientation(unsigned, float, float, float, float)", entity, value1, value2, value3, value4);
    RequireFinite("SetWorldOrientation", "the axis", value1);
    RequireFinite("SetWorldOrientation", "the axis", value2);
    RequireFinite("SetWorldOrientation", "the axis", value3);
    RequireFinite("SetWorldOrientation", "the angle", value4);
    if (Varn::Node* node = NodeOf(GetWorld(), entity))
    {
        const Quat parent = node->m_parent != nullptr ? node->m_parent->GetDerivedOrientation() : Quat();
        node->SetOrientation(AxisAngle(value1, value2, value3, value4) * parent.Conjugate());
        node->Update();
    }
}

void EntityService::Teleport(unsigned entity1, unsigned entity2)
{
    Record("Teleport(unsigned, unsigned)", entity1, entity2);
    World* world = GetWorld();
    Varn::Node* node = NodeOf(world, entity1);
    const Varn::Node* target = NodeOf(world, entity2);
    if (node == nullptr || target == nullptr)
        return;
    node->SetTransform(target->GetTransform());
    node->Update();
    if (const Player* player = world->FindPlayerByEntity(entity1))
        if (PlayerControllerCompound* controller = player->GetGameController())
            if (SpaceshipCompound* ship = controller->GetSpaceshipCompound())
                ship->SetPosition(target->GetPosition());
}

void EntityService::AttachEntity(unsigned entity1, unsigned entity2)
{
    Record("AttachEntity(unsigned, unsigned)", entity1, entity2);
    World* world = GetWorld();
    Varn::Node* node = NodeOf(world, entity1);
    Varn::Node* parent = NodeOf(world, entity2);
    if (node == nullptr || parent == nullptr || entity1 == entity2)
    {
        Report("Error : There is no Node in entity", __LINE__);
        return;
    }
    // Under one of its own descendants the node would leave the tree.
    if (node->IsSelfOrAncestorOf(parent))
        return;
    node->SetTransform(Varn::Math::Transform());
    world->SetParentEntity(Varn::Entity(entity2), Varn::Entity(entity1));
    node->Update();
}

void EntityService::AttachEntity(unsigned entity1, unsigned entity2, const Varn::UtfString& name)
{
    Record("AttachEntity(unsigned, unsigned, const UtfString&)", entity1, entity2, name);
    World* world = GetWorld();
    if (LivingWorld(world, entity1) == nullptr || LivingWorld(world, entity2) == nullptr || entity1 == entity2)
        return;
    Varn::SkeletonInstance* skeleton = world->GetSkeleton(Varn::Entity(entity2));
    if (skeleton == nullptr)
    {
        Report("Error : There is no SkeletonInstance", __LINE__);
        return;
    }
    if (skeleton->FindNode(Varn::IdString(name)) == nullptr)
    {
        Report(std::string("Error : There is no such attachment '") + name.c_str() + "'", __LINE__);
        return;
    }
    Varn::Node* node = NodeOf(world, entity1);
    if (node != nullptr)
        node->SetTransform(Varn::Math::Transform());
    else if (Varn::Node* root = world->GetNodeManager() != nullptr ? world->GetNodeManager()->GetRootNode() : nullptr)
    {
        node = root->CreateChild(false);
        node->AttachEntity(Varn::Entity(entity1));
    }
    world->AttachToBone(Varn::Entity(entity2), Varn::Entity(entity1), Varn::IdString(name));
    if (node != nullptr)
        node->Update();
}

bool EntityService::IsAlive(unsigned entity)
{
    Record("IsAlive(unsigned)", entity);
    World* world = LivingWorld(GetWorld(), entity);
    if (world == nullptr)
        return false;
    if (const HealthInstance* health = world->FindHealth(Varn::Entity(entity)))
        if (health->m_health > 0.0f)
            return true;
    BehaviourManager* behaviours = world->GetBehaviourManager();
    const Building* building =
        behaviours != nullptr
            ? dynamic_cast<const Building*>(behaviours->FindBehaviour(entity, Varn::HashString("BuildingDef")))
            : nullptr;
    return building != nullptr && !building->IsDestroyed();
}

void EntityService::DetachEntity(unsigned entity)
{
    Record("DetachEntity(unsigned)", entity);
    if (NodeOf(GetWorld(), entity) != nullptr)
        GetWorld()->ResetNodeToRoot(Varn::Entity(entity));
}
} // namespace Tarvik
