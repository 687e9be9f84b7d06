// labels: unit
// The game's resource start-up and shutdown over a root with no renderer:
// the configured number of worker threads, the managers and databases, the
// twelve script loaders registered at their loading orders and gone again
// after shutdown, and the parse order of one group's campaign files.
#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/DifficultyDb.h"
#include "tarvik/gameplay/definition/BuildingDb.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "tarvik/gameplay/definition/TowerDb.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/graphics/Mesh.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/font/Font.h"
#include "varn/graphics/material/Material.h"
#include "varn/graphics/node/NodeAnimationMap.h"
#include "varn/graphics/particle/Particle.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/script/lua/LuaLoader.h"

#include <OgreLogManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>
#include <OgreScriptLoader.h>

#include <dirent.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
const std::pair<const char*, float> LOADERS[] = {
    {"*.ess", 90.0f},      {"*.ent", 200.0f},     {"*.gui", 90.0f},        {"*.gvd", 200.0f},
    {"*.tower", 90.0f},    {"*.campaign", 90.0f}, {"*.campatch", 80.0f},   {"*.formation", 90.0f},
    {"*.building", 90.0f}, {"*.node", 90.0f},     {"*.difficulty", 90.0f},
};

// The process-wide managers and databases of the resources, by name.
const std::pair<const char*, const void* (*)()> GLOBALS[] = {
    {"materials", [] { return static_cast<const void*>(Varn::MaterialManager::GetInstance()); }},
    {"meshes", [] { return static_cast<const void*>(Varn::MeshManager::GetInstance()); }},
    {"fonts", [] { return static_cast<const void*>(Varn::FontManager::GetInstance()); }},
    {"skeletons", [] { return static_cast<const void*>(Varn::SkeletonResourceManager::Instance()); }},
    {"physics meshes", [] { return static_cast<const void*>(Varn::PhysxMeshManager::Instance()); }},
    {"Lua scripts", [] { return static_cast<const void*>(Varn::LuaScriptManager::Instance()); }},
    {"particles", [] { return static_cast<const void*>(Varn::ParticleManager::GetInstance()); }},
    {"compositors", [] { return static_cast<const void*>(Varn::CompositorDescDb::GetInstance()); }},
    {"node animations", [] { return static_cast<const void*>(Varn::NodeAnimationLibrary::GetInstance()); }},
    {"towers", [] { return static_cast<const void*>(Tarvik::TowerDb::GetInstance()); }},
    {"formations", [] { return static_cast<const void*>(Tarvik::FormationDb::GetInstance()); }},
    {"buildings", [] { return static_cast<const void*>(Tarvik::BuildingDb::GetInstance()); }},
    {"campaign patches", [] { return static_cast<const void*>(Tarvik::CampaignPatchDb::GetInstance()); }},
    {"campaigns", [] { return static_cast<const void*>(Tarvik::CampaignsDb::GetInstance()); }},
    {"difficulties", [] { return static_cast<const void*>(Tarvik::DifficultyDb::GetInstance()); }},
};

// The application over a root without a renderer; the root goes with it.
class ResourceApp : public Tarvik::TarvikApp
{
public:
    ResourceApp()
    {
        if (Ogre::LogManager::getSingletonPtr() == nullptr)
        {
            // Kept for the process: Ogre may log after the application has gone.
            Ogre::LogManager* log = new Ogre::LogManager();
            log->createLog("resource-startup.log", true, false, true);
        }
        m_root = new Ogre::Root("", "", "");
    }
    using TarvikApp::GetResourceWorker;
    using TarvikApp::InitResources;
    using TarvikApp::ShutdownResources;
};

// Threads of this process whose name starts with the prefix.
int CountThreads(const std::string& prefix)
{
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    while (dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::string name = VarnTest::ReadFile(std::string("/proc/self/task/") + entry->d_name + "/comm");
        if (name.compare(0, prefix.size(), prefix) == 0)
            ++count;
    }
    closedir(tasks);
    return count;
}

class ResourceStartup : public ::testing::Test
{
protected:
    // What the loaders log while a new group of a compositor script and a
    // node animation is initialised. Ogre's own script compiler claims
    // "*.compositor" too, so the engine's loader is seen by what it reports.
    static std::string ParseCompositorGroup(const char* group)
    {
        const std::string folder = VarnTest::MakeTempDir(group);
        std::ofstream(folder + "/graphs.compositor") << "\n";
        std::ofstream(folder + "/zz.node") << "\n";
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.createResourceGroup(group);
        groups.addResourceLocation(folder, "FileSystem", group);
        const std::string before = VarnTest::LogText();
        groups.initialiseResourceGroup(group);
        return VarnTest::LogSince(before);
    }

    ResourceStartup() : m_config(Varn::Config::Acquire()) {}
    ~ResourceStartup() override
    {
        m_config = nullptr;
        Varn::Config::Release();
    }
    Varn::IntrusivePtr<Varn::Config> m_config;
};

TEST_F(ResourceStartup, OneConfiguredWorkerStartsOneThread)
{
    m_config->Set("resource_workers_count", "1");
    const std::string before = VarnTest::LogText();
    ResourceApp app;
    const int threadsBefore = CountThreads("WorkerThread_");
    app.InitResources();
    ASSERT_NE(nullptr, app.GetResourceWorker());
    EXPECT_EQ(1, app.GetResourceWorker()->GetThreadCount());
    EXPECT_EQ(threadsBefore + 1, CountThreads("WorkerThread_"));
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos, log.find("#config resource_workers_count=1\n"));
    EXPECT_NE(std::string::npos, log.find("#config resource_log=0"));
    EXPECT_NE(std::string::npos, log.find("[#loading] TarvikApp::InitResources end."));
    app.ShutdownResources();
}

TEST_F(ResourceStartup, ManagersDatabasesAndLoadersLiveFromStartUpToShutdown)
{
    ResourceApp app;
    app.InitResources();
    EXPECT_EQ(3, app.GetResourceWorker()->GetThreadCount());
    for (const auto& global : GLOBALS)
        EXPECT_NE(nullptr, global.second()) << global.first;

    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    for (const auto& loader : LOADERS)
    {
        Ogre::ScriptLoader* found = groups._findScriptLoader(loader.first);
        ASSERT_NE(nullptr, found) << loader.first;
        EXPECT_EQ(loader.second, found->getLoadingOrder()) << loader.first;
    }

    const char* const compositorLine = "*.compositor: graphs.compositor (group ";
    // Compositor scripts come last, after every other kind of the group.
    const std::string running = ParseCompositorGroup("compositors_running");
    const size_t compositor = running.find(compositorLine);
    ASSERT_NE(std::string::npos, compositor) << running;
    // The node animation loader reads the (empty) node file as XML first.
    EXPECT_LT(running.find("XML error: No document element found"), compositor) << running;

    app.ShutdownResources();
    for (const auto& loader : LOADERS)
        EXPECT_EQ(nullptr, groups._findScriptLoader(loader.first)) << loader.first;
    EXPECT_EQ(std::string::npos, ParseCompositorGroup("compositors_stopped").find(compositorLine));
    for (const auto& global : GLOBALS)
        EXPECT_EQ(nullptr, global.second()) << global.first;
}

TEST_F(ResourceStartup, AGroupsCampaignPatchIsParsedBeforeItsCampaign)
{
    const std::string folder = VarnTest::MakeTempDir("campaigns");
    // Named so that neither the alphabet nor the file order puts the patch first.
    std::ofstream(folder + "/a_story.campaign") << "campaign\n";
    std::ofstream(folder + "/z_story.campatch") << "patch\n";
    ResourceApp app;
    app.InitResources();
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.createResourceGroup("campaigns");
    groups.addResourceLocation(folder, "FileSystem", "campaigns");
    const std::string before = VarnTest::LogText();
    groups.initialiseResourceGroup("campaigns");
    const std::string log = VarnTest::LogSince(before);
    const size_t patch = log.find("Campaign patch file z_story.campatch (group campaigns)");
    const size_t campaign = log.find("Campaign file a_story.campaign (group campaigns)");
    ASSERT_NE(std::string::npos, patch) << log;
    ASSERT_NE(std::string::npos, campaign) << log;
    EXPECT_LT(patch, campaign);
    app.ShutdownResources();
}
} // namespace
