// The entity service's health and life times, collisions and physics
// groups, and the looks of entities: materials, meshes, visibility and
// shader parameters, ghost areas.
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LifeTimeManager.h"
#include "tarvik/gameplay/service/EntityServiceSupport.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "tarvik/gameplay/weapon/WeaponMemMgr.h"

#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/BehaviourManager.h"
#include "tarvik/gameplay/behaviour/GhostArea.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "varn/IdString.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/MeshRenderableProxy.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsObject.h"
#include "varn/physics/PhysicsShape.h"

#include <cstring>

namespace Tarvik
{
using namespace EntityServiceSupport;

namespace
{
HealthInstance* HealthOf(World* world, unsigned entity)
{
    World* living = LivingWorld(world, entity);
    return living != nullptr ? living->FindHealth(Varn::Entity(entity)) : nullptr;
}

// A new record of health = maximum = the value.
void RegisterHealth(World* world, unsigned entity, float value)
{
    World* living = LivingWorld(world, entity);
    HealthManager* health = living != nullptr ? living->GetHealthManager() : nullptr;
    if (health == nullptr)
        return;
    HealthComp comp;
    comp.m_health = value;
    comp.m_maxHealth = value;
    health->CreateRecord(Varn::Entity(entity), comp);
}

LifeTimeComp* LifeTimeOf(World* world, unsigned entity)
{
    World* living = LivingWorld(world, entity);
    LifeTimeManager* lifeTimes = living != nullptr ? living->GetLifeTimeManager() : nullptr;
    return lifeTimes != nullptr ? lifeTimes->Find(entity) : nullptr;
}

template <class F>
void ForEachObject(World* world, unsigned entity, F&& function)
{
    World* living = LivingWorld(world, entity);
    Varn::Physics* physics = living != nullptr ? living->GetPhysics() : nullptr;
    for (Varn::PhysicsObject* object = physics != nullptr ? physics->GetObject(entity) : nullptr; object != nullptr;
         object = object->next)
        function(*object);
}

// The first object with a mesh shape of the mesh, in chain and shape order.
Varn::PhysicsObject* FindObjectWithMesh(World* world, unsigned entity, const Varn::UtfString& mesh)
{
    const uint32_t id = Varn::IdString(mesh).GetValue();
    Varn::PhysicsObject* found = nullptr;
    ForEachObject(world, entity,
                  [&](Varn::PhysicsObject& object)
                  {
                      for (uint16_t i = 0; found == nullptr && i < object.GetShapeCount(); ++i)
                      {
                          const Varn::SharedPtr<Varn::PhysicsShape> shape = object.GetShape(i);
                          if (shape && shape->m_type == Varn::PhysicsShape::SHAPE_MESH &&
                              static_cast<const Varn::PhysicsMeshShape&>(*shape).m_mesh == id)
                              found = &object;
                      }
                  });
    return found;
}

Varn::GraphicsProxyManager* ProxiesOf(World* world, unsigned entity)
{
    World* living = LivingWorld(world, entity);
    return living != nullptr ? living->GetGraphicsProxyManager() : nullptr;
}

bool IsFlashMaterial(Varn::IdString material)
{
    static const Varn::IdString FLASH("base/damage_highlight");
    static const Varn::IdString FLASH_SKINNED("base/damage_highlight_skinned");
    return material == FLASH || material == FLASH_SKINNED;
}

GhostArea* GhostAreaOf(World* world, unsigned entity)
{
    World* living = LivingWorld(world, entity);
    BehaviourManager* behaviours = living != nullptr ? living->GetBehaviourManager() : nullptr;
    return behaviours != nullptr
               ? dynamic_cast<GhostArea*>(behaviours->FindBehaviour(entity, Varn::GetTypeId<GhostAreaDef>()))
               : nullptr;
}
} // namespace

float EntityService::GetHealth(unsigned entity)
{
    Record("GetHealth(unsigned)", entity);
    const HealthInstance* record = HealthOf(GetWorld(), entity);
    return record != nullptr ? record->m_health : -1.0f;
}

float EntityService::GetHealthInPercentage(unsigned entity)
{
    Record("GetHealthInPercentage(unsigned)", entity);
    const HealthInstance* record = HealthOf(GetWorld(), entity);
    // A record without a maximum has no share to give.
    if (record == nullptr || !(record->m_maxHealth > 0.0f))
        return 0.0f;
    return record->m_health / record->m_maxHealth;
}

float EntityService::GetMaxHealth(unsigned entity)
{
    Record("GetMaxHealth(unsigned)", entity);
    const HealthInstance* record = HealthOf(GetWorld(), entity);
    return record != nullptr ? record->m_maxHealth : -1.0f;
}

void EntityService::EnableRegeneration(unsigned entity)
{
    Record("EnableRegeneration(unsigned)", entity);
    if (HealthInstance* record = HealthOf(GetWorld(), entity))
        record->SetFlag(HealthInstance::FLAG_REGENERATION);
}

void EntityService::DisableRegeneration(unsigned entity)
{
    Record("DisableRegeneration(unsigned)", entity);
    if (HealthInstance* record = HealthOf(GetWorld(), entity))
        record->ClearFlag(HealthInstance::FLAG_REGENERATION);
}

float EntityService::AddHealthInPercentage(unsigned entity, float value)
{
    Record("AddHealthInPercentage(unsigned, float)", entity, value);
    RequireFinite("AddHealthInPercentage", "the percentage", value);
    HealthInstance* record = HealthOf(GetWorld(), entity);
    // Without a maximum there is no share of it to add.
    if (record == nullptr || !(record->m_maxHealth > 0.0f))
        return 0.0f;
    return record->AddPercentageOfMaximum(value) ? 1.0f : 0.0f;
}

float EntityService::AddHealthInUnits(unsigned entity, float value)
{
    Record("AddHealthInUnits(unsigned, float)", entity, value);
    RequireFinite("AddHealthInUnits", "the amount", value);
    HealthInstance* record = HealthOf(GetWorld(), entity);
    return record != nullptr && record->AddUnitsUpToMaximum(value) ? 1.0f : 0.0f;
}

void EntityService::SetHealth(unsigned entity, float value)
{
    Record("SetHealth(unsigned, float)", entity, value);
    RequireFinite("SetHealth", "the health", value);
    HealthInstance* record = HealthOf(GetWorld(), entity);
    if (record == nullptr)
    {
        RegisterHealth(GetWorld(), entity, value < 0.0f ? 0.0f : value);
        return;
    }
    if (record->HasFlag(HealthInstance::FLAG_DEAD) && value > 0.0f)
        record->ClearFlag(HealthInstance::FLAG_DEAD);
    record->SetHealth(value);
}

void EntityService::SetMaxHealth(unsigned entity, float value)
{
    Record("SetMaxHealth(unsigned, float)", entity, value);
    RequireNotNegative("SetMaxHealth", "the maximum health", value);
    HealthInstance* record = HealthOf(GetWorld(), entity);
    if (record == nullptr)
    {
        RegisterHealth(GetWorld(), entity, value);
        return;
    }
    record->SetMaximum(value);
}

void EntityService::SetImmortality(unsigned entity, bool flag)
{
    Record("SetImmortality(unsigned, bool)", entity, flag);
    if (HealthInstance* record = HealthOf(GetWorld(), entity))
    {
        if (flag)
            record->SetFlag(HealthInstance::FLAG_IMMORTAL);
        else
            record->ClearFlag(HealthInstance::FLAG_IMMORTAL);
    }
}

void EntityService::SetHealthBarVisible(unsigned entity, bool flag)
{
    Record("SetHealthBarVisible(unsigned, bool)", entity, flag);
    if (HealthInstance* record = HealthOf(GetWorld(), entity))
    {
        if (flag)
            record->ClearFlag(HealthInstance::FLAG_HEALTH_BAR_HIDDEN);
        else
            record->SetFlag(HealthInstance::FLAG_HEALTH_BAR_HIDDEN);
    }
}

void EntityService::SetLifeTime(unsigned entity, float value)
{
    Record("SetLifeTime(unsigned, float)", entity, value);
    RequireNotNegative("SetLifeTime", "the life time", value);
    if (LifeTimeComp* lifeTime = LifeTimeOf(GetWorld(), entity))
    {
        lifeTime->m_time.timeLimit = value;
        lifeTime->m_time.timePassed = 0.0f;
    }
}

float EntityService::GetLifeTime(unsigned entity)
{
    Record("GetLifeTime(unsigned)", entity);
    const LifeTimeComp* lifeTime = LifeTimeOf(GetWorld(), entity);
    return lifeTime != nullptr ? lifeTime->GetRemaining() : -1.0f;
}

void EntityService::CreateLifeTime(unsigned entity, float value, const Varn::UtfString& name)
{
    Record("CreateLifeTime(unsigned, float, const UtfString&)", entity, value, name);
    RequireNotNegative("CreateLifeTime", "the life time", value);
    World* world = LivingWorld(GetWorld(), entity);
    LifeTimeManager* lifeTimes = world != nullptr ? world->GetLifeTimeManager() : nullptr;
    if (lifeTimes == nullptr)
        return;
    lifeTimes->Add(entity, LifeTimeComp(name == "camera" ? LifeTimeComp::TYPE_CAMERA : LifeTimeComp::TYPE_NORMAL,
                                        value));
}

void EntityService::RemoveLifeTime(unsigned entity)
{
    Record("RemoveLifeTime(unsigned)", entity);
    World* world = LivingWorld(GetWorld(), entity);
    LifeTimeManager* lifeTimes = world != nullptr ? world->GetLifeTimeManager() : nullptr;
    if (lifeTimes != nullptr && lifeTimes->Find(entity) != nullptr)
        lifeTimes->Remove(entity);
}

void EntityService::EnableCollisions(unsigned entity)
{
    Record("EnableCollisions(unsigned)", entity);
    ForEachObject(GetWorld(), entity, [](Varn::PhysicsObject& object) { object.EnableCollision(); });
}

void EntityService::DisableCollisions(unsigned entity)
{
    Record("DisableCollisions(unsigned)", entity);
    ForEachObject(GetWorld(), entity, [](Varn::PhysicsObject& object) { object.DisableCollision(); });
}

void EntityService::EnableCollision(unsigned entity, const Varn::UtfString& name)
{
    Record("EnableCollision(unsigned, const UtfString&)", entity, name);
    if (Varn::PhysicsObject* object = FindObjectWithMesh(GetWorld(), entity, name))
        object->EnableCollision();
}

void EntityService::DisableCollision(unsigned entity, const Varn::UtfString& name)
{
    Record("DisableCollision(unsigned, const UtfString&)", entity, name);
    if (Varn::PhysicsObject* object = FindObjectWithMesh(GetWorld(), entity, name))
        object->DisableCollision();
}

void EntityService::EnableCollisionsByGroup(unsigned entity, const Varn::UtfString& name)
{
    Record("EnableCollisionsByGroup(unsigned, const UtfString&)", entity, name);
    const uint8_t group = Varn::Physics::GetGroupId(name);
    ForEachObject(GetWorld(), entity,
                  [group](Varn::PhysicsObject& object)
                  {
                      if (object.GetGroupId() == group)
                          object.EnableCollision();
                  });
}

void EntityService::DisableCollisionsByGroup(unsigned entity, const Varn::UtfString& name)
{
    Record("DisableCollisionsByGroup(unsigned, const UtfString&)", entity, name);
    const uint8_t group = Varn::Physics::GetGroupId(name);
    ForEachObject(GetWorld(), entity,
                  [group](Varn::PhysicsObject& object)
                  {
                      if (object.GetGroupId() == group)
                          object.DisableCollision();
                  });
}

void EntityService::ChangePhysicsGroupId(unsigned entity, const Varn::UtfString& name)
{
    Record("ChangePhysicsGroupId(unsigned, const UtfString&)", entity, name);
    // A name scripts invent is group 0: the table of groups stays the data's.
    const uint8_t group = Varn::Physics::GetGroupId(name);
    ForEachObject(GetWorld(), entity, [group](Varn::PhysicsObject& object) { object.SetGroupId(group); });
}

void EntityService::ChangeMaterial(unsigned entity, const Varn::UtfString& name)
{
    Record("ChangeMaterial(unsigned, const UtfString&)", entity, name);
    Varn::GraphicsProxyManager* proxies = ProxiesOf(GetWorld(), entity);
    if (Varn::RenderableProxy* proxy = proxies != nullptr ? proxies->FindRenderableProxy(Varn::Entity(entity), 0)
                                                          : nullptr)
        proxy->SetMaterialParam(Varn::RenderableProxy::MATERIAL_PARAM, Varn::IdString(name));
}

Varn::UtfString EntityService::GetOverridenMaterial(unsigned entity)
{
    Record("GetOverridenMaterial(unsigned)", entity);
    Varn::GraphicsProxyManager* proxies = ProxiesOf(GetWorld(), entity);
    const Varn::RenderableProxy* proxy =
        proxies != nullptr ? proxies->FindRenderableProxy(Varn::Entity(entity), 0) : nullptr;
    const char* text =
        proxy != nullptr ? proxy->GetMaterialParam(Varn::RenderableProxy::MATERIAL_PARAM).GetString() : nullptr;
    return Varn::UtfString(text != nullptr ? text : "");
}

void EntityService::ChangeMesh(unsigned entity, const Varn::UtfString& name)
{
    Record("ChangeMesh(unsigned, const UtfString&)", entity, name);
    const std::string file(name.c_str());
    static const std::string EXTENSION(".mesh");
    if (file.size() <= EXTENSION.size() || file.compare(file.size() - EXTENSION.size(), EXTENSION.size(), EXTENSION) != 0)
    {
        Report("EntityService::ChangeMesh: `" + file + "` is no mesh file name; the mesh stays", __LINE__);
        return;
    }
    World* world = LivingWorld(GetWorld(), entity);
    Varn::GraphicsProxyManager* proxies = world != nullptr ? world->GetGraphicsProxyManager() : nullptr;
    if (proxies == nullptr)
        return;
    const Varn::Entity id(entity);
    const std::string base = file.substr(0, file.size() - EXTENSION.size());

    // The skeleton follows the mesh's base name.
    Varn::SkeletonManager* skeletons = world->GetSkeletonManager();
    if (Varn::SkeletonInstance* skeleton = skeletons != nullptr ? skeletons->GetSkeleton(id) : nullptr)
    {
        const Varn::IntrusivePtr<Varn::Skeleton>& current = skeleton->GetSkeleton();
        if (!current || std::string(current->GetName().c_str()) != base)
        {
            skeletons->DestroySkeleton(id);
            const uint32_t handle = Varn::IdString(base.c_str()).GetValue();
            Varn::SkeletonResourceManager* resources = Varn::SkeletonResourceManager::Instance();
            Varn::SkeletonInstance* made = resources != nullptr && resources->FindSkeleton(handle)
                                               ? skeletons->CreateSkeleton(id, handle)
                                               : nullptr;
            // A new skeleton starts at rest: every animation at its start and
            // the bones posed from it.
            if (made != nullptr)
            {
                for (Varn::SkeletonInstance::AnimationState& state : made->GetAnimationStates())
                    state.SetTime(0.0f);
                made->ApplyAnimations();
                made->UpdatePose();
            }
        }
    }

    // The material the entity shows when not flashing from damage.
    Varn::IdString kept;
    bool keep = false;
    for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(id); proxy != nullptr; proxy = proxy->GetNext())
    {
        if (proxy->GetRenderableType() != 0)
            continue;
        const Varn::IdString material = proxy->GetMaterialParam(Varn::RenderableProxy::MATERIAL_PARAM);
        if (IsFlashMaterial(material))
            continue;
        kept = material;
        keep = true;
        break;
    }
    proxies->DestroyEntityProxies(id);
    Varn::MeshRenderableProxy* mesh = proxies->CreateMeshProxy(id, Varn::IdString(name));
    if (mesh != nullptr && keep)
        mesh->SetMaterialParam(Varn::RenderableProxy::MATERIAL_PARAM, kept);
    if (EffectManager* effects = world->GetEffectManager())
        effects->ReattachBoneEffects(id);
    // Firing weapons start again so that their muzzles follow the new bones.
    if (WeaponManager* weapons = world->GetWeaponManager())
    {
        Varn::Vector<WeaponInstance*> instances;
        weapons->GetWeaponMemMgr().CollectWeapons(entity, instances);
        for (WeaponInstance* weapon : instances)
            if (weapon != nullptr && weapon->IsFiring())
            {
                weapon->StopFiring();
                weapon->StartFiring();
            }
    }
}

void EntityService::SetVisible(unsigned entity, bool flag)
{
    Record("SetVisible(unsigned, bool)", entity, flag);
    Varn::GraphicsProxyManager* proxies = ProxiesOf(GetWorld(), entity);
    if (proxies == nullptr)
        return;
    for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(Varn::Entity(entity)); proxy != nullptr;
         proxy = proxy->GetNext())
        proxy->SetVisible(flag);
}

namespace
{
// The floats under the name for the whole of the entity's first proxy.
void WriteUniform(World* world, unsigned entity, const Varn::UtfString& name, const float* values, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        RequireFinite("SetGraphicsUniform", "a value", values[i]);
    Varn::GraphicsProxyManager* proxies = ProxiesOf(world, entity);
    if (Varn::RenderableProxy* proxy = proxies != nullptr ? proxies->GetRenderableProxy(Varn::Entity(entity)) : nullptr)
        proxy->SetShaderConstants(Varn::IdString(name), values, count * sizeof(float));
}

// The floats under (sub-part, name): the first proxy, or with four floats
// the first mesh proxy.
void WriteSubPartUniform(World* world, unsigned entity, unsigned subPart, const Varn::UtfString& name,
                         const float* values, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        RequireFinite("SetGraphicsUniform", "a value", values[i]);
    Varn::GraphicsProxyManager* proxies = ProxiesOf(world, entity);
    if (proxies == nullptr)
        return;
    Varn::RenderableProxy* proxy = count == 4 ? proxies->GetMeshProxy(Varn::Entity(entity))
                                              : proxies->GetRenderableProxy(Varn::Entity(entity));
    if (proxy != nullptr)
        proxy->SetCustomParams(static_cast<uint8_t>(subPart & 0xFFu), Varn::IdString(name), values,
                               static_cast<uint8_t>(count * sizeof(float)));
}
} // namespace

void EntityService::SetGraphicsUniform(unsigned entity, const Varn::UtfString& name, float value)
{
    Record("SetGraphicsUniform(unsigned, const UtfString&, float)", entity, name, value);
    const float values[] = {value};
    WriteUniform(GetWorld(), entity, name, values, 1);
}

void EntityService::SetGraphicsUniform(unsigned entity, const Varn::UtfString& name, float value1, float value2)
{
    Record("SetGraphicsUniform(unsigned, const UtfString&, float, float)", entity, name, value1, value2);
    const float values[] = {value1, value2};
    WriteUniform(GetWorld(), entity, name, values, 2);
}

void EntityService::SetGraphicsUniform(unsigned entity, const Varn::UtfString& name, float value1, float value2,
                                       float value3)
{
    Record("SetGraphicsUniform(unsigned, const UtfString&, float, float, float)", entity, name, value1, value2,
           value3);
    const float values[] = {value1, value2, value3};
    WriteUniform(GetWorld(), entity, name, values, 3);
}

void EntityService::SetGraphicsUniform(unsigned entity, const Varn::UtfString& name, float value1, float value2,
                                       float value3, float value4)
{
    Record("SetGraphicsUniform(unsigned, const UtfString&, float, float, float, float)", entity, name, value1,
           value2, value3, value4);
    const float values[] = {value1, value2, value3, value4};
    WriteUniform(GetWorld(), entity, name, values, 4);
}

void EntityService::SetGraphicsUniform(unsigned entity1, unsigned entity2, const Varn::UtfString& name, float value)
{
    Record("SetGraphicsUniform(unsigned, unsigned, const UtfString&, float)", entity1, entity2, name, value);
    const float values[] = {value};
    WriteSubPartUniform(GetWorld(), entity1, entity2, name, values, 1);
}

void EntityService::SetGraphicsUniform(unsigned entity1, unsigned entity2, const Varn::UtfString& name,
                                       float value1, float value2)
{
    Record("SetGraphicsUniform(unsigned, unsigned, const UtfString&, float, float)", entity1, entity2, name, value1,
           value2);
    const float values[] = {value1, value2};
    WriteSubPartUniform(GetWorld(), entity1, entity2, name, values, 2);
}

void EntityService::SetGraphicsUniform(unsigned entity1, unsigned entity2, const Varn::UtfString& name,
                                       float value1, float value2, float value3)
{
    Record("SetGraphicsUniform(unsigned, unsigned, const UtfString&, float, float, float)", entity1, entity2, name,
           value1, value2, value3);
    const float values[] = {value1, value2, value3};
    WriteSubPartUniform(GetWorld(), entity1, entity2, name, values, 3);
}

void EntityService::SetGraphicsUniform(unsigned entity1, unsigned entity2, const Varn::UtfString& name,
                                       float value1, float value2, float value3, float value4)
{
    Record("SetGraphicsUniform(unsigned, unsigned, const UtfString&, float, float, float, float)", entity1, entity2,
           name, value1, value2, value3, value4);
    const float values[] = {value1, value2, value3, value4};
    WriteSubPartUniform(GetWorld(), entity1, entity2, name, values, 4);
}

void EntityService::ActivateGhostArea(unsigned entity)
{
    Record("ActivateGhostArea(unsigned)", entity);
    if (GhostArea* area = GhostAreaOf(GetWorld(), entity))
        area->ActivateIfInactive();
}

void EntityService::DeactivateGhostArea(unsigned entity)
{
    Record("DeactivateGhostArea(unsigned)", entity);
    if (GhostArea* area = GhostAreaOf(GetWorld(), entity))
        area->DeactivateIfActive();
}
} // namespace Tarvik
