#include "tarvik/gameplay/ScenePrecache.h"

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
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/resource/ResourceManager.h"
#include "varn/script/lua/LuaLoader.h"

#include <boost/thread/lock_guard.hpp>

namespace Tarvik
{
namespace
{
void WarnMissing(const char* kind, const Varn::UtfString& name)
{
    if (!Varn::enable_logs)
        return;
    Varn::UtfString text("Warning : (ScenePrecache) There is no such ");
    text += kind;
    text += ' ';
    text += name;
    Varn::Log(text.c_str(), VARN_SOURCE, __LINE__);
}

// Background loads of the listed resources the manager holds; the others
// are logged. Without the manager every name is missing.
void LoadAll(Varn::ResourceManager* manager, const ScenePrecache::NameList& names, const char* kind)
{
    for (const Varn::UtfString& name : names)
    {
        if (manager == nullptr || !manager->LoadAsync(Varn::ResourceManager::MakeHandle(name)))
            WarnMissing(kind, name);
    }
}

void UnloadAll(Varn::ResourceManager* manager, const ScenePrecache::NameList& names)
{
    if (manager == nullptr)
        return;
    for (const Varn::UtfString& name : names)
        manager->Unload(Varn::ResourceManager::MakeHandle(name));
}
} // namespace

void ScenePrecache::ResolveMapPaths(const Varn::UtfString& mapName, const Varn::UtfString& dataVersion)
{
    ReplaceMapFolder(Mission::FindMapDirectory(mapName, dataVersion));
}

void ScenePrecache::Precache(const Varn::EntityBlueprints* blueprints)
{
    LoadAll(Varn::PhysxMeshManager::Instance(), m_physics, "Physics");
    LoadAll(Varn::MaterialManager::GetInstance(), m_materials, "Material");
    Varn::GuiDatabase* gui = Varn::GuiDatabase::Instance();
    for (const Varn::UtfString& name : m_guiGroups)
    {
        if (gui == nullptr || !gui->HasDefinition(name))
            WarnMissing("GuiDef", name);
    }
    LoadAll(Varn::MeshManager::GetInstance(), m_meshes, "Mesh");
    LoadAll(Varn::SkeletonResourceManager::Instance(), m_skeletons, "Skeleton");
    LoadAll(Varn::LuaScriptManager::Instance(), m_luaScripts, "LuaScript");
    if (blueprints == nullptr)
        blueprints = TarvikApp::GetEntityBlueprints();
    if (blueprints != nullptr)
    {
        BlueprintPrecache walk(*blueprints, BlueprintPrecache::PhysicsLoad::BACKGROUND);
        for (const Varn::UtfString& name : m_blueprints)
        {
            if (!walk.Precache(blueprints->Find(name)))
                WarnMissing("Blueprint", name);
        }
    }
    LoadAll(Varn::ParticleManager::GetInstance(), m_particles, "Particle");

    Varn::IntrusivePtr<Varn::Resource> marker =
        LoadingManager::AddMarker(m_name.empty() ? Varn::UtfString("no_name") : m_name);
    boost::lock_guard<boost::mutex> lock(m_lock);
    m_marker = marker;
    m_finished = false;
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

bool ScenePrecache::IsFinished()
{
    boost::lock_guard<boost::mutex> lock(m_lock);
    if (!m_finished && m_marker && m_marker->IsLoaded())
    {
        m_finished = true;
        m_marker = nullptr;
    }
    return m_finished;
}

void ScenePrecache::Unload()
{
    UnloadAll(Varn::PhysxMeshManager::Instance(), m_physics);
    UnloadAll(Varn::MaterialManager::GetInstance(), m_materials);
    UnloadAll(Varn::MeshManager::GetInstance(), m_meshes);
    UnloadAll(Varn::SkeletonResourceManager::Instance(), m_skeletons);
    UnloadAll(Varn::LuaScriptManager::Instance(), m_luaScripts);
    UnloadAll(Varn::ParticleManager::GetInstance(), m_particles);
}
} // namespace Tarvik
