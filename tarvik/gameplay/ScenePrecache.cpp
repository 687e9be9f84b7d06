#include "tarvik/gameplay/ScenePrecache.h"

#include "tarvik/gameplay/LoadingManager.h"
#include "tarvik/gameplay/Mission.h"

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
#include "varn/serialization/TypeRegistry.h"

#include <boost/thread/lock_guard.hpp>

namespace Tarvik
{
namespace
{
const char* const MAPS_FOLDER = "maps/";
const size_t MAPS_FOLDER_LENGTH = 5;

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

ScenePrecache::ScenePrecache(const Varn::UtfString& name) : m_name(name) {}

ScenePrecache::ScenePrecache(const ScenePrecache& other)
    : Varn::SelfAwareType(), Varn::RefCounter(), m_materials(other.m_materials), m_meshes(other.m_meshes),
      m_luaScripts(other.m_luaScripts), m_skeletons(other.m_skeletons), m_physics(other.m_physics),
      m_guiGroups(other.m_guiGroups), m_particles(other.m_particles), m_blueprints(other.m_blueprints),
      m_name(other.m_name)
{
}

ScenePrecache& ScenePrecache::operator=(const ScenePrecache& other)
{
    if (this == &other)
        return *this;
    m_materials = other.m_materials;
    m_meshes = other.m_meshes;
    m_luaScripts = other.m_luaScripts;
    m_skeletons = other.m_skeletons;
    m_physics = other.m_physics;
    m_guiGroups = other.m_guiGroups;
    m_particles = other.m_particles;
    m_blueprints = other.m_blueprints;
    m_name = other.m_name;
    return *this;
}

void ScenePrecache::ResolveMapPaths(const Varn::UtfString& mapName, const Varn::UtfString& dataVersion)
{
    ReplaceMapFolder(Mission::FindMapDirectory(mapName, dataVersion));
}

void ScenePrecache::ReplaceMapFolder(const Varn::UtfString& mapsFolder)
{
    for (NameList* list : {&m_meshes, &m_physics})
    {
        for (Varn::UtfString& entry : *list)
        {
            if (entry.compare(0, MAPS_FOLDER_LENGTH, MAPS_FOLDER) == 0)
                entry = mapsFolder + entry.substr(MAPS_FOLDER_LENGTH);
        }
    }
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
    if (blueprints != nullptr)
    {
        for (const Varn::UtfString& name : m_blueprints)
        {
            if (blueprints->Find(name) == nullptr)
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

void RegisterScenePrecacheType()
{
    Varn::TypeDesc* type = Varn::TypeRegistry::Get().GetOrRegister<ScenePrecache>();
    if (!type->m_fields.empty())
        return;
    type->AddField("materials", &ScenePrecache::m_materials);
    type->AddField("meshes", &ScenePrecache::m_meshes);
    type->AddField("lua_scripts", &ScenePrecache::m_luaScripts);
    type->AddField("skeletons", &ScenePrecache::m_skeletons);
    type->AddField("physics", &ScenePrecache::m_physics);
    type->AddField("gui_groups", &ScenePrecache::m_guiGroups);
    type->AddField("particles", &ScenePrecache::m_particles);
    type->AddField("blueprints", &ScenePrecache::m_blueprints);
    type->UpdateCompoundFlag();
}
} // namespace Tarvik

VARN_STARTUP_REGISTRATION(Tarvik::RegisterScenePrecacheType)
