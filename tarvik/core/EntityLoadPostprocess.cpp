#include "tarvik/core/EntityLoadPostprocess.h"

#include "tarvik/core/BlueprintPrecache.h"

#include "tarvik/gameplay/World.h"
#include "varn/base/Errors.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/BehaviourComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/ParticleDescComp.h"
#include "varn/entity/component/PhysicsDescComp.h"
#include "varn/entity/component/RenderableDescComp.h"
#include "varn/entity/component/SkeletonDescComp.h"
#include "varn/entity/component/SoundComp.h"
#include "varn/entity/game/DestroyPattern.h"
#include "varn/graphics/Mesh.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/particle/Particle.h"
#include "varn/physics/PhysicsShape.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/script/lua/LuaLoader.h"
#include "varn/sound/SoundDb.h"
#include "varn/sound/SoundLibrary.h"

#include <algorithm>
#include <string>

namespace Tarvik
{
namespace
{
template <class T>
int32_t IndexOf()
{
    return Varn::Component<T>::s_type.index;
}

// Whether the debris files are loaded, asking the mesh and physics-mesh
// managers without loading anything.
class PostprocessLoadedResources : public LoadedResourceLookup
{
public:
    bool IsMeshLoaded(uint32_t handle) const override
    {
        return IsLoaded(Varn::MeshManager::GetInstance(), handle);
    }
    bool IsPhysicsMeshLoaded(uint32_t handle) const override
    {
        return IsLoaded(Varn::PhysxMeshManager::Instance(), handle);
    }

private:
    static bool IsLoaded(const Varn::ResourceManager* manager, uint32_t handle)
    {
        if (manager == nullptr)
            return false;
        const Varn::IntrusivePtr<Varn::Resource> resource = manager->Find(handle);
        return resource != nullptr && resource->IsLoaded();
    }
};

// A resource already loaded is taken as it is; any other is loaded and
// waited for.
Varn::IntrusivePtr<Varn::Resource> FindOrLoad(Varn::ResourceManager& manager, uint32_t handle)
{
    Varn::IntrusivePtr<Varn::Resource> found = manager.Find(handle);
    if (found != nullptr && found->IsLoaded())
        return found;
    return manager.Load(handle);
}
} // namespace

// ---- load post-process -----------------------------------------------------------------------------

void EntityLoadPostprocess::Process(Varn::Entity entity, Varn::EntitiesState* state)
{
    if (state == nullptr)
        return;
    // Movement and ammunition are finished here once those components carry
    // their data; behaviour definitions, destroy patterns and the lifetime are.
    if (BehaviourComp* behaviours = state->Get<BehaviourComp>(entity))
        for (const Varn::IntrusivePtr<BehaviourDef>& definition : behaviours->m_behaviourDefs)
            if (definition)
                definition->Resolve();
    if (DestroyComp* destroy = state->Get<DestroyComp>(entity))
    {
        const Varn::RenderableDescComp* renderable = state->Get<Varn::RenderableDescComp>(entity);
        const Varn::SkeletonDescComp* skeleton = state->Get<Varn::SkeletonDescComp>(entity);
        RebuildDestroyCache(*destroy, renderable != nullptr ? renderable->m_mesh.GetValue() : 0u,
                            skeleton != nullptr ? skeleton->m_handle : 0u);
    }
    if (state->Get<LifeTimeComp>(entity) == nullptr)
        AssignAutomaticLifetime(entity, *state);
}

void EntityLoadPostprocess::RebuildDestroyCache(DestroyComp& destroy, uint32_t mesh, uint32_t skeleton) const
{
    Varn::Vector<Varn::UtfString> bones;
    bool hasSkeleton = false;
    if (skeleton != 0)
    {
        if (Varn::SkeletonResourceManager* skeletons = Varn::SkeletonResourceManager::Instance())
        {
            const Varn::IntrusivePtr<Varn::Resource> loaded = FindOrLoad(*skeletons, skeleton);
            if (const auto* resource = dynamic_cast<const Varn::Skeleton*>(loaded.get()))
            {
                hasSkeleton = true;
                for (const Varn::BoneHierarchyDef::BoneRecord& bone : resource->GetHierarchy().GetBones())
                    bones.push_back(Varn::UtfString(bone.nameId.GetString()));
            }
        }
    }
    Varn::Math::Vector3<float> centre = Varn::Math::Vector3<float>::ZERO;
    if (mesh != 0)
    {
        if (Varn::MeshManager* meshes = Varn::MeshManager::GetInstance())
        {
            const Varn::IntrusivePtr<Varn::Resource> loaded = FindOrLoad(*meshes, mesh);
            if (const auto* resource = dynamic_cast<const Varn::Mesh*>(loaded.get()))
            {
                const Varn::Math::Vector3<float>& low = resource->GetBoundsMinimum();
                const Varn::Math::Vector3<float>& high = resource->GetBoundsMaximum();
                centre = Varn::Math::Vector3<float>((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f,
                                                    (low.z + high.z) * 0.5f);
            }
        }
    }
    destroy.RebuildCache(centre, hasSkeleton ? &bones : nullptr, PostprocessLoadedResources());
}

void EntityLoadPostprocess::AssignAutomaticLifetime(Varn::Entity entity, Varn::EntitiesState& state) const
{
    float lifetime = 0.0f;
    if (const Varn::ParticleDescComp* particles = state.Get<Varn::ParticleDescComp>(entity))
    {
        float timeout = 0.0f;
        if (FindParticleTimeout(particles->m_name, timeout))
        {
            // A system without a timeout runs until it is stopped: no
            // automatic lifetime at all, whatever else the entity has.
            if (timeout == 0.0f)
                return;
            lifetime = timeout;
        }
        else
        {
            if (Varn::enable_logs)
                Varn::Log(("Error : Invalid ParticleDescComp " + std::string(particles->m_name.GetString()))
                              .c_str(),
                          VARN_SOURCE, __LINE__);
            state.RemoveComponent(entity, IndexOf<Varn::ParticleDescComp>());
        }
    }
    if (const TimeWarpComp* warp = state.Get<TimeWarpComp>(entity))
        lifetime = std::max(lifetime, warp->m_delay + warp->m_duration);
    if (const Varn::SoundComp* sounds = state.Get<Varn::SoundComp>(entity))
    {
        Varn::Vector<Varn::IdString> names;
        for (const Varn::SoundComp::Sound& sound : sounds->m_sounds)
            names.push_back(sound.m_name);
        for (const Varn::SoundComp::BoneSound& sound : sounds->m_boneSounds)
            names.push_back(sound.m_soundName);
        bool any = false;
        float longest = 0.0f;
        for (const Varn::IdString name : names)
        {
            float seconds = 0.0f;
            bool loops = false;
            GetSoundLength(name, seconds, loops);
            if (loops)
                continue;
            any = true;
            longest = std::max(longest, seconds);
        }
        if (any)
            lifetime = std::max(lifetime, longest);
    }
    if (lifetime > 0.0f)
    {
        if (LifeTimeComp* timer = state.Add<LifeTimeComp>(entity))
        {
            timer->m_time.timePassed = 0.0f;
            timer->m_time.timeLimit = lifetime;
            timer->m_enabled = true;
        }
    }
}

bool EntityLoadPostprocess::FindParticleTimeout(Varn::IdString name, float& fixedTimeout) const
{
    fixedTimeout = 0.0f;
    Varn::ParticleManager* particles = Varn::ParticleManager::GetInstance();
    if (particles == nullptr)
        return false;
    Varn::IntrusivePtr<Varn::Resource> found = particles->Find(name.GetValue());
    if (found == nullptr)
        return false;
    // Declared by the particle scripts but not loaded yet: it is valid; its
    // timeout is known once it is loaded.
    if (!found->IsLoaded())
        found = particles->Load(name.GetValue());
    const auto* system = dynamic_cast<const Varn::Particle*>(found.get());
    if (system == nullptr)
        return false;
    fixedTimeout = system->GetStopTime();
    return true;
}

void EntityLoadPostprocess::GetSoundLength(Varn::IdString name, float& seconds, bool& loops) const
{
    seconds = 0.0f;
    loops = false;
    const Varn::SoundDb* db = Varn::SoundDb::Instance();
    const Varn::SoundDef* def = db != nullptr ? db->FindSoundDef(name) : nullptr;
    if (def == nullptr)
        return;
    loops = def->m_looping;
    if (m_sounds != nullptr)
        seconds = m_sounds->GetSoundDuration(name);
}

// ---- precache post-process ---------------------------------------------------------------------------

void EntityPrecachePostprocess::PrecacheEntity(Varn::Entity entity, Varn::EntitiesState& state)
{
    m_visited.clear();
    if (const Varn::SkeletonDescComp* skeleton = state.Get<Varn::SkeletonDescComp>(entity))
        BlueprintPrecache::RequestAsync(Varn::SkeletonResourceManager::Instance(), skeleton->m_handle);
    if (const Varn::ParticleDescComp* particles = state.Get<Varn::ParticleDescComp>(entity))
        BlueprintPrecache::RequestAsync(Varn::ParticleManager::GetInstance(), particles->m_name.GetValue());
    if (const Varn::RenderableDescComp* renderable = state.Get<Varn::RenderableDescComp>(entity))
        BlueprintPrecache::RequestAsync(Varn::MeshManager::GetInstance(), renderable->m_mesh.GetValue());
    if (const LuaDescComp* lua = state.Get<LuaDescComp>(entity))
        BlueprintPrecache::RequestAsync(Varn::LuaScriptManager::Instance(), lua->m_script.GetValue());
    if (const Varn::PhysicsDescComp* physics = state.Get<Varn::PhysicsDescComp>(entity))
        BlueprintPrecache::LoadPhysicsMeshes(*physics, BlueprintPrecache::PhysicsLoad::WAITED);

    const Varn::EntityBlueprints* blueprints = m_world != nullptr ? m_world->GetEntityBlueprints() : nullptr;
    if (blueprints == nullptr)
        return;
    BlueprintPrecache walk(*blueprints, BlueprintPrecache::PhysicsLoad::WAITED);
    // Copies: precaching does not touch the store, but keeps no pointer into it.
    if (const ChildDescComp* children = state.Get<ChildDescComp>(entity))
    {
        const Varn::Vector<ChildDescComp::ChildDesc> list = children->m_children;
        for (const ChildDescComp::ChildDesc& child : list)
            walk.Precache(child.m_blueprint.GetValue());
    }
    if (const AmmoComp* ammo = state.Get<AmmoComp>(entity))
    {
        // The entity form follows every hit effect of the shot, not only the
        // three a blueprint's walk takes.
        if (const Varn::IntrusivePtr<AmmoDef> definition = ammo->m_definition)
        {
            const Varn::IdString shield = definition->m_onShieldHitEffect.GetValue() == 0
                                              ? definition->m_onEnemyHitEffect
                                              : definition->m_onShieldHitEffect;
            for (const Varn::IdString name : {definition->m_onEnemyHitEffect, shield,
                                              definition->m_onWorldHitEffect, definition->m_onDecalHitEffect,
                                              definition->m_onWaterHitEffect, definition->m_onLavaHitEffect})
                walk.Precache(name.GetValue());
        }
    }
    if (const WeaponComp* weapons = state.Get<WeaponComp>(entity))
    {
        const WeaponComp copy = *weapons;
        walk.PrecacheWeapons(copy);
    }
    m_visited = walk.GetVisited();
}

bool EntityPrecachePostprocess::PrecacheBlueprint(uint32_t blueprintId)
{
    m_visited.clear();
    const Varn::EntityBlueprints* blueprints = m_world != nullptr ? m_world->GetEntityBlueprints() : nullptr;
    if (blueprints == nullptr)
        return false;
    BlueprintPrecache walk(*blueprints, BlueprintPrecache::PhysicsLoad::WAITED);
    const bool found = walk.Precache(blueprintId);
    m_visited = walk.GetVisited();
    return found;
}
} // namespace Tarvik
