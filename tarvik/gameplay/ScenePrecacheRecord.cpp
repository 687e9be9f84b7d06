// The precache list as a record: its eight lists, the rewriting of a level's
// map paths, the numbered mesh parts a base name adds, and its registration
// under the keys precache files use.
#include "tarvik/gameplay/ScenePrecache.h"

#include "varn/graphics/Mesh.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/serialization/TypeRegistry.h"

namespace Tarvik
{
namespace
{
const char* const MAPS_FOLDER = "maps/";
const size_t MAPS_FOLDER_LENGTH = 5;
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

void ScenePrecache::AddMeshParts(const Varn::UtfString& base)
{
    Varn::ResourceManager* meshes = Varn::MeshManager::GetInstance();
    Varn::ResourceManager* physics = Varn::PhysxMeshManager::Instance();
    if (meshes == nullptr)
        return;
    for (uint32_t part = 1; part <= 255; ++part)
    {
        const Varn::UtfString stem = base + "_p" + Varn::UtfString::FromUInt(part);
        const Varn::UtfString mesh = stem + ".mesh";
        if (meshes->Find(Varn::ResourceManager::MakeHandle(mesh)) == nullptr)
            break;
        m_meshes.push_back(mesh);
        const Varn::UtfString hull = stem + "_c1.nxs";
        if (physics != nullptr && physics->Find(Varn::ResourceManager::MakeHandle(hull)) != nullptr)
            m_physics.push_back(hull);
    }
}

} // namespace Tarvik

VARN_STARTUP_REGISTRATION(Tarvik::RegisterScenePrecacheType)
