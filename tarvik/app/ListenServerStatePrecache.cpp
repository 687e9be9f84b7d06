// The precache of the local server: the level's and the game's precache
// lists, read at entry and handed to the resource workers behind loading
// markers, and the report of what loaded without being precached.
#include "tarvik/app/ListenServerState.h"
#include "tarvik/gameplay/LoadingManager.h"
#include "tarvik/gameplay/ScenePrecache.h"

#include "varn/base/Errors.h"
#include "varn/graphics/Mesh.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/font/Font.h"
#include "varn/graphics/material/Material.h"
#include "varn/graphics/particle/Particle.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/resource/ResourceManager.h"
#include "varn/script/lua/LuaLoader.h"

#include <sstream>

namespace Tarvik
{
namespace
{
void LogLine(const Varn::UtfString& text)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, __LINE__);
}
} // namespace

void ListenServerState::LoadPrecacheLists(ListenServerState& state, ScenePrecache& scene,
                                          ScenePrecache& common, const Varn::UtfString& version)
{
    LoadPrecacheLists(state.GetMissionUrl().GetMissionName(), scene, common, version);
}

void ListenServerState::LoadPrecacheLists(const Varn::UtfString& name, ScenePrecache& scene,
                                          ScenePrecache& common, const Varn::UtfString& version)
{
    SceneFiles::LoadPrecacheLists(name, scene, common, version, GameResources());
}

void ListenServerState::Precache()
{
    // The markers pass the worker behind the loads queued before them: their
    // log lines show how far the loading has come. Nothing here waits.
    LoadingManager::RequestMarker("#precacheStart");
    m_commonPrecache->Precache();
    LoadingManager::RequestMarker("#precacheCommon");
    m_scenePrecache->Precache();
    LoadingManager::RequestMarker("#precacheScene");
}

void ListenServerState::WriteMissingPrecacheReport()
{
    struct Entry
    {
        Varn::ResourceManager* manager;
        const char* label;
    };
    const Entry managers[] = {
        {Varn::MaterialManager::GetInstance(), "material"},      {Varn::MeshManager::GetInstance(), "mesh"},
        {Varn::FontManager::GetInstance(), "fontdef"},           {Varn::LuaScriptManager::Instance(), "lua"},
        {Varn::ParticleManager::GetInstance(), "particle"},      {Varn::PhysxMeshManager::Instance(), "nxs"},
        {Varn::SkeletonResourceManager::Instance(), "skeleton"},
    };
    std::ostringstream report;
    report << "\n--- Missing precache: -------------------------------\n";
    for (const Entry& entry : managers)
    {
        if (entry.manager == nullptr)
            continue;
        if (!entry.manager->GetRequestList().empty())
            report << entry.label << ":\n";
        entry.manager->SetRecordRequests(false);
    }
    report << "-----------------------------------------------------";
    LogLine(Varn::UtfString(report.str().c_str()));
}
} // namespace Tarvik
