#include "tarvik/core/BlueprintPrecache.h"

#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/ParticleDescComp.h"
#include "varn/entity/component/PhysicsDescComp.h"
#include "varn/entity/component/RenderableDescComp.h"
#include "varn/entity/component/SkeletonDescComp.h"
#include "varn/graphics/Mesh.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/particle/Particle.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/resource/ResourceManager.h"
#include "varn/script/lua/LuaLoader.h"

#include <algorithm>
#include <string>

namespace Tarvik
{
void BlueprintPrecache::RequestAsync(Varn::ResourceManager* manager, uint32_t handle)
{
    if (manager != nullptr && handle != 0)
        manager->LoadAsync(handle);
}

void BlueprintPrecache::Request(Varn::ResourceManager* manager, uint32_t handle) const
{
    if (m_physics != PhysicsLoad::RELEASE)
        RequestAsync(manager, handle);
    else if (manager != nullptr && handle != 0)
        manager->Unload(handle);
}

void BlueprintPrecache::LoadPhysicsMeshes(const Varn::PhysicsDescComp& desc, PhysicsLoad load)
{
    Varn::ResourceManager* meshes = Varn::PhysxMeshManager::Instance();
    if (meshes == nullptr)
        return;
    for (const Varn::PhysicsObjectDesc& object : desc.m_objects)
    {
        for (const Varn::SharedPtr<Varn::PhysicsShape>& shape : object.m_shapes)
        {
            if (!shape || shape->m_type != Varn::PhysicsShape::SHAPE_MESH)
                continue;
            const uint32_t handle = static_cast<const Varn::PhysicsMeshShape&>(*shape).m_mesh;
            if (load == PhysicsLoad::WAITED)
                meshes->Load(handle);
            else if (load == PhysicsLoad::RELEASE)
                meshes->Unload(handle);
            else
                RequestAsync(meshes, handle);
        }
    }
}

bool BlueprintPrecache::Precache(uint32_t blueprintId)
{
    return Precache(m_blueprints.FindByHash(blueprintId));
}

bool BlueprintPrecache::Precache(const Varn::EntityBlueprint* blueprint)
{
    if (blueprint == nullptr)
        return false;
    const uint32_t id = blueprint->GetId().id;
    const auto at = std::lower_bound(m_seen.begin(), m_seen.end(), id);
    if (at != m_seen.end() && *at == id)
    {
        if (m_physics == PhysicsLoad::RELEASE && Varn::enable_logs &&
            std::find(m_path.begin(), m_path.end(), id) != m_path.end())
        {
            const std::string text = std::string("ScenePrecache: the blueprint ") +
                                     blueprint->GetName().c_str() +
                                     " refers back to itself; the release walk does not enter it again";
            Varn::Log(text.c_str(), VARN_SOURCE, __LINE__);
        }
        return true;
    }
    m_seen.insert(at, id);
    m_visited.push_back(id);
    m_path.push_back(id);
    Walk(*blueprint);
    m_path.pop_back();
    return true;
}

void BlueprintPrecache::Walk(const Varn::EntityBlueprint& blueprint)
{
    if (const auto* particles = blueprint.FindComponent<Varn::ParticleDescComp>())
        Request(Varn::ParticleManager::GetInstance(), particles->m_name.GetValue());
    if (const auto* renderable = blueprint.FindComponent<Varn::RenderableDescComp>())
        Request(Varn::MeshManager::GetInstance(), renderable->m_mesh.GetValue());
    if (const auto* physics = blueprint.FindComponent<Varn::PhysicsDescComp>())
        LoadPhysicsMeshes(*physics, m_physics);
    if (const auto* skeleton = blueprint.FindComponent<Varn::SkeletonDescComp>())
        Request(Varn::SkeletonResourceManager::Instance(), skeleton->m_handle);
    if (const auto* script = blueprint.FindComponent<LuaDescComp>())
        Request(Varn::LuaScriptManager::Instance(), script->m_script.GetValue());

    // The references are walked from copies of the id lists: the walk reads
    // the blueprints' store only, but keeps no pointer into it across calls.
    Varn::Vector<uint32_t> references;
    if (const auto* effects = blueprint.FindComponent<EffectDescComp>())
    {
        for (const EffectDesc& effect : effects->m_effects)
            for (const RandomEffect& choice : effect.m_randomEffects)
                references.push_back(choice.m_blueprint.GetValue());
    }
    if (const auto* children = blueprint.FindComponent<ChildDescComp>())
    {
        for (const ChildDescComp::ChildDesc& child : children->m_children)
            references.push_back(child.m_blueprint.GetValue());
    }
    // A hit's decals are made from blueprints of their own: without their
    // meshes and materials loaded, the marks are never drawn.
    if (const auto* decals = blueprint.FindComponent<DecalDescComp>())
    {
        for (const Decal& decal : decals->m_randomDecals)
            references.push_back(decal.m_blueprint.GetValue());
    }
    for (const uint32_t reference : references)
        Precache(reference);

    if (const auto* ammo = blueprint.FindComponent<AmmoComp>())
    {
        if (const Varn::IntrusivePtr<AmmoDef> definition = ammo->m_definition)
            PrecacheAmmoEffects(*definition);
    }
    if (const auto* weapons = blueprint.FindComponent<WeaponComp>())
        PrecacheWeapons(*weapons);
}

void BlueprintPrecache::PrecacheAmmoEffects(const AmmoDef& ammo)
{
    const Varn::IdString first = ammo.m_onEnemyHitEffect;
    const Varn::IdString second = ammo.m_onShieldHitEffect.GetValue() == 0 ? first : ammo.m_onShieldHitEffect;
    const Varn::IdString third = ammo.m_onWorldHitEffect;
    // The marks world hits leave: made as they land, their decals' meshes
    // and materials have to be there by then.
    const Varn::IdString decal = ammo.m_onDecalHitEffect;
    for (const Varn::IdString name : {first, second, third, decal})
    {
        if (!name.IsEmpty())
            Precache(name.GetValue());
    }
}

void BlueprintPrecache::PrecacheWeapons(const WeaponComp& weapons)
{
    Varn::Vector<uint32_t> references;
    for (const Varn::IntrusivePtr<Weapon>& weapon : weapons.m_weapons)
    {
        if (!weapon || !weapon->m_definition)
            continue;
        references.push_back(weapon->m_definition->m_ammoBlueprint.GetValue());
        references.push_back(weapon->m_definition->m_fireEffect.GetValue());
    }
    for (const uint32_t reference : references)
        Precache(reference);
}
} // namespace Tarvik
