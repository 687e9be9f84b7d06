#include "tarvik/gameplay/ScenePrecache.h"

#include "tarvik/app/AppState.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/core/BlueprintPrecache.h"
#include "tarvik/gameplay/LoadingManager.h"
#include "tarvik/gameplay/mission/Mission.h"

#include "varn/base/Errors.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/graphics/Mesh.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/material/Material.h"
#include "varn/graphics/particle/Particle.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/definition/GuiItemDef.h"
#include "varn/cms/Node.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/resource/ResourceManager.h"
#include "varn/script/lua/LuaLoader.h"

#include <OgreResourceGroupManager.h>
#include <boost/chrono.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/thread.hpp>

#include <string>

namespace Tarvik
{
namespace
{
// The lines the warnings carry, one per kind, whatever this file's layout.
constexpr int32_t PRECACHE_LINE_MATERIAL = 362;
constexpr int32_t PRECACHE_LINE_GUI_MATERIAL = 380;
constexpr int32_t PRECACHE_LINE_GUI_DEF = 386;
constexpr int32_t PRECACHE_LINE_MESH = 395;
constexpr int32_t PRECACHE_LINE_SKELETON = 403;
constexpr int32_t PRECACHE_LINE_LUA_SCRIPT = 411;
constexpr int32_t PRECACHE_LINE_BLUEPRINT = 419;
constexpr int32_t PRECACHE_LINE_PARTICLE = 427;
// How long LoadSync sleeps between looks at a particle system still loading.
constexpr int32_t PRECACHE_SYNC_POLL_MS = 1;

void WarnMissing(const char* kind, const Varn::UtfString& name, int32_t line)
{
    if (!Varn::enable_logs)
        return;
    Varn::UtfString text("Warning : (ScenePrecache) There is no such ");
    text += kind;
    text += ' ';
    text += name;
    Varn::Log(text.c_str(), VARN_SOURCE, line);
}

// Background loads of the listed resources the manager holds; the others
// are logged (when a kind is given). Without the manager every name is missing.
void LoadAll(Varn::ResourceManager* manager, const ScenePrecache::NameList& names, const char* kind,
             int32_t line)
{
    for (const Varn::UtfString& name : names)
    {
        if ((manager == nullptr || !manager->LoadAsync(Varn::ResourceManager::MakeHandle(name))) && kind != nullptr)
            WarnMissing(kind, name, line);
    }
}

void UnloadAll(Varn::ResourceManager* manager, const ScenePrecache::NameList& names)
{
    if (manager == nullptr)
        return;
    for (const Varn::UtfString& name : names)
        manager->Unload(Varn::ResourceManager::MakeHandle(name));
}

// Render thread: the scene library's resources of "General" nobody uses any
// more, those it can reload later.
void PrecacheUnloadUnusedGeneral(RenderingState&)
{
    Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    if (groups == nullptr)
        return;
    try
    {
        groups->unloadUnreferencedResourcesInGroup("General", true);
    }
    catch (const Ogre::Exception& error)
    {
        if (Varn::enable_logs)
            Varn::Log((std::string("ScenePrecache: ") + error.getDescription()).c_str(), VARN_SOURCE, __LINE__);
    }
}
} // namespace

void ScenePrecache::ResolveMapPaths(const Varn::UtfString& mapName, const Varn::UtfString& dataVersion)
{
    ReplaceMapFolder(Mission::FindMapDirectory(mapName, dataVersion));
}

void ScenePrecache::Precache(const Varn::EntityBlueprints* blueprints)
{
    LoadAll(Varn::PhysxMeshManager::Instance(), m_physics, nullptr, 0);
    Varn::ResourceManager* materials = Varn::MaterialManager::GetInstance();
    LoadAll(materials, m_materials, "Material", PRECACHE_LINE_MATERIAL);
    Varn::GuiDatabase* gui = Varn::GuiDatabase::Instance();
    for (const Varn::UtfString& name : m_guiGroups)
    {
        const Varn::GuiDef* definition =
            gui != nullptr && gui->HasDefinition(name) ? gui->GetDefinition(name) : nullptr;
        if (definition == nullptr)
        {
            WarnMissing("GuiDef", name, PRECACHE_LINE_GUI_DEF);
            continue;
        }
        Varn::Vector<Varn::UtfString> used;
        definition->CollectMaterials(used);
        LoadAll(materials, used, "GuiMaterial", PRECACHE_LINE_GUI_MATERIAL);
    }
    LoadAll(Varn::MeshManager::GetInstance(), m_meshes, "Mesh", PRECACHE_LINE_MESH);
    LoadAll(Varn::SkeletonResourceManager::Instance(), m_skeletons, "Skeleton", PRECACHE_LINE_SKELETON);
    LoadAll(Varn::LuaScriptManager::Instance(), m_luaScripts, "LuaScript", PRECACHE_LINE_LUA_SCRIPT);
    if (blueprints == nullptr)
        blueprints = TarvikApp::GetEntityBlueprints();
    if (blueprints != nullptr)
    {
        BlueprintPrecache walk(*blueprints, BlueprintPrecache::PhysicsLoad::BACKGROUND);
        for (const Varn::UtfString& name : m_blueprints)
        {
            if (!walk.Precache(blueprints->Find(name)))
                WarnMissing("Blueprint", name, PRECACHE_LINE_BLUEPRINT);
        }
    }
    Varn::ResourceManager* particles = Varn::ParticleManager::GetInstance();
    for (const Varn::UtfString& name : m_particles)
    {
        if (particles == nullptr || !particles->Prepare(Varn::ResourceManager::MakeHandle(name)))
            WarnMissing("Particle", name, PRECACHE_LINE_PARTICLE);
    }

    if (LoadingManager::Instance() == nullptr)
        return;
    Varn::IntrusivePtr<Varn::Resource> marker =
        LoadingManager::RequestMarker(m_name.empty() ? Varn::UtfString("no_name") : m_name);
    boost::lock_guard<boost::mutex> lock(m_markerLock);
    m_marker = marker;
}

bool ScenePrecache::PrecacheBlueprint(const Varn::UtfString& name)
{
    const Varn::EntityBlueprints* blueprints = TarvikApp::GetEntityBlueprints();
    return blueprints != nullptr && PrecacheBlueprint(*blueprints, name);
}

bool ScenePrecache::PrecacheBlueprint(const Varn::EntityBlueprints& blueprints, const Varn::UtfString& name)
{
    BlueprintPrecache walk(blueprints, BlueprintPrecache::PhysicsLoad::BACKGROUND);
    return walk.Precache(blueprints.Find(name));
}

bool ScenePrecache::IsReady()
{
    Varn::IntrusivePtr<Varn::Resource> marker;
    {
        boost::lock_guard<boost::mutex> lock(m_markerLock);
        marker = m_marker;
    }
    if (!marker || !marker->IsLoaded())
        return false;
    if (!m_synced.load(std::memory_order_acquire))
    {
        boost::lock_guard<boost::mutex> lock(m_lock);
        if (!m_synced.load(std::memory_order_relaxed))
        {
            LoadSync();
            m_synced.store(true, std::memory_order_release);
        }
    }
    return true;
}

void ScenePrecache::LoadSync()
{
    const bool markers = LoadingManager::Instance() != nullptr;
    Varn::ResourceManager* particles = Varn::ParticleManager::GetInstance();
    Varn::Vector<Varn::IntrusivePtr<Varn::Resource>> loading;
    if (particles != nullptr)
    {
        for (const Varn::UtfString& name : m_particles)
        {
            const uint32_t handle = Varn::ResourceManager::MakeHandle(name);
            if (!markers)
                particles->Load(handle);
            else if (Varn::IntrusivePtr<Varn::Resource> resource = particles->LoadAsync(handle))
                loading.push_back(resource);
        }
    }
    if (Varn::ResourceManager* physics = Varn::PhysxMeshManager::Instance())
        for (const Varn::UtfString& name : m_physics)
            physics->Load(Varn::ResourceManager::MakeHandle(name));
    if (!markers)
        return;
    Varn::IntrusivePtr<Varn::Resource> marker =
        LoadingManager::RequestMarker((m_name.empty() ? Varn::UtfString("no_name") : m_name) + "_LoadSync");
    for (const Varn::IntrusivePtr<Varn::Resource>& resource : loading)
        while (resource->IsLoading())
            boost::this_thread::sleep_for(boost::chrono::milliseconds(PRECACHE_SYNC_POLL_MS));
}

void ScenePrecache::UnloadBlueprint(const Varn::UtfString& name)
{
    if (const Varn::EntityBlueprints* blueprints = TarvikApp::GetEntityBlueprints())
        UnloadBlueprint(*blueprints, name);
}

void ScenePrecache::Unload(Varn::Cms::Node* sender)
{
    UnloadAll(Varn::MaterialManager::GetInstance(), m_materials);
    for (const Varn::UtfString& name : m_blueprints)
        UnloadBlueprint(name);
    UnloadAll(Varn::PhysxMeshManager::Instance(), m_physics);
    UnloadAll(Varn::MeshManager::GetInstance(), m_meshes);
    UnloadAll(Varn::SkeletonResourceManager::Instance(), m_skeletons);
    UnloadAll(Varn::LuaScriptManager::Instance(), m_luaScripts);
    UnloadAll(Varn::ParticleManager::GetInstance(), m_particles);
    if (sender != nullptr)
        sender->Post(ALL_STATES_ALL_NODES,
                     Varn::IntrusivePtr<Varn::Cms::Message>(new QueueRenderCommandMsg(&PrecacheUnloadUnusedGeneral)));
}
} // namespace Tarvik
