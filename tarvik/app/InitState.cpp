#include "tarvik/app/InitState.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/ControllerState.h"
#include "tarvik/app/EnterGameplayStateMsg.h"
#include "tarvik/app/EnterSignInStateMsg.h"
#include "tarvik/app/MicrocodeCacheLoader.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/core/LoadingProfiler.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiScene.h"
#include "varn/ogre/MicrocodeCache.h"
#include "varn/ogre/OgreDataStream.h"

#include <OgreGpuProgramManager.h>
#include <OgreMesh.h>
#include <OgreRenderSystem.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>
#include <OgreStringConverter.h>


#include <cerrno>
#include <cstdlib>
#include <exception>
#include <string>

namespace Tarvik
{
namespace
{
const char* const INIT_STATE_MARK = "InitState";
const char* const INIT_SCREEN_MARK = "init_screen";

void LogInitLine(const Varn::UtfString& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

// The decimal value of a data version; 0 for text that is not a number.
long VersionNumber(const Varn::UtfString& version)
{
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(version.c_str(), &end, 10);
    if (end == version.c_str() || errno == ERANGE || value < 0)
        return 0;
    // A huge number must not make the loading walk billions of folder names.
    return value > 9999 ? 9999 : value;
}

// The group's resources whose names match the pattern ("*" matches across
// folders), in the group's order.
Ogre::StringVector FindMatching(const char* group, const Ogre::String& pattern)
{
    Ogre::StringVector matching;
    Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr();
    if (groups == nullptr || !groups->resourceGroupExists(group))
        return matching;
    Ogre::StringVectorPtr names = groups->listResourceNames(group, false);
    if (!names)
        return matching;
    for (const Ogre::String& name : *names)
    {
        if (Ogre::StringUtil::match(name, pattern, true))
            matching.push_back(name);
    }
    return matching;
}

// The loader stops hearing of resource groups when its last owner lets go.
void DestroyLoader(MicrocodeCacheLoader* loader)
{
    if (Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr())
        groups->removeResourceGroupListener(loader);
    delete loader;
}
} // namespace

// The game data, where the file system mounts it.
const char* const InitState::LOCALIZATION_GROUP = Vfs::GENERAL_GROUP;
const char* const InitState::INTRO_SCREEN = "startup/gui/startup_intro";
const char* const InitState::INTRO_ROOT = "init_screen";

InitState::InitState(const Varn::IntrusivePtr<Vfs>& vfs)
    : m_vfs(vfs), m_background(NewBackground()), m_gaveUp(false), m_proceeded(false),
      m_introEnded(false), m_introListener(), m_guiScene(), m_rebuild(false), m_rendering(*this), m_loader()
{
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetValue("rebuild_microcode_cache", m_rebuild, false);
    if (Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr())
    {
        m_loader.reset(new MicrocodeCacheLoader(), &DestroyLoader);
        groups->addResourceGroupListener(m_loader.get());
        // The programs compiled from now on go into the cache that is saved
        // (asking needs the render system's capabilities).
        Ogre::Root* root = Ogre::Root::getSingletonPtr();
        Ogre::RenderSystem* system = root != nullptr ? root->getRenderSystem() : nullptr;
        Ogre::GpuProgramManager* programs = Ogre::GpuProgramManager::getSingletonPtr();
        if (programs != nullptr && system != nullptr && system->getCapabilities() != nullptr)
            programs->setSaveMicrocodesToCache(true);
    }
}

InitState::~InitState()
{
    LeaveAndJoin();
}

void InitState::OnEnter()
{
    LoadingProfiler::Begin(INIT_STATE_MARK);
    if (!m_vfs || !m_vfs->HasData())
    {
        m_gaveUp = true;
        GiveUpAndQuit("the game's data folders are missing beside bin/", VARN_SOURCE, __LINE__);
        return;
    }
    TarvikApp::ReadVersionFile(*m_vfs);

    m_guiScene = std::make_shared<Varn::GuiScene>(true);
    m_introEnded = false;
    LoadingProfiler::Begin(INIT_SCREEN_MARK);
    Varn::GuiDatabase* database = Varn::GuiDatabase::Instance();
    Varn::GuiDef* intro = database != nullptr && database->HasDefinition(INTRO_SCREEN)
                              ? database->GetDefinition(INTRO_SCREEN)
                              : nullptr;
    if (intro != nullptr)
        m_guiScene->CreateInstance(*intro, INTRO_ROOT, &m_introListener);
    if (!m_guiScene->HasInstance(INTRO_ROOT))
    {
        // Without its intro the start-up goes on at once rather than wait
        // for an end that never comes.
        Varn::Log((Varn::UtfString("Error: InitState: no intro screen ") + INTRO_SCREEN).c_str(), VARN_SOURCE,
                  __LINE__);
        m_introListener.SetFinished();
    }
    StartBackground();
}

void InitState::OnUpdate(float dt)
{
    if (m_gaveUp)
        return;
    if (!m_proceeded && m_introListener.IsFinished())
    {
        if (!m_introEnded)
        {
            m_introEnded = true;
            LoadingProfiler::End(INIT_SCREEN_MARK);
            LogInitLine("InitState: intro ended", __LINE__);
        }
        ProceedToNextState();
    }
    if (m_rendering.Update("gui", dt, RenderingStateClaim::GuiFrames::Written))
        DrawInitScreen(dt);
}

void InitState::DrawInitScreen(float dt)
{
    // The intro's scripts run on drawn frames only: its time on screen counts.
    if (m_guiScene)
        m_rendering.WriteGuiFrame(*m_guiScene, dt);
}

void InitState::ProceedToNextState()
{
    const Varn::Config* config = Varn::Config::Instance();
    Varn::UtfString map;
    Varn::UtfString benchmark;
    bool autoplay = false;
    bool secondPlayer = false;
    bool mapGiven = false;
    bool benchmarkGiven = false;
    if (config != nullptr)
    {
        // An empty map names no mission.
        mapGiven = config->GetString("map", map, Varn::UtfString("map_noname")) && !map.empty();
        benchmarkGiven = config->GetString("benchmark_name", benchmark, Varn::UtfString("bench_noname"));
        config->GetValue("benchmark_autoplay", autoplay, false);
        config->GetValue("activate_second_player", secondPlayer, false);
    }

    if (mapGiven && benchmarkGiven && !autoplay)
    {
        if (!BackgroundReady())
            return;
        Varn::IntrusivePtr<EnterGameplayStateMsg> gameplay(new EnterGameplayStateMsg(MissionUrl(map)));
        gameplay->m_benchmark = true;
        gameplay->AddDummyPlayers(secondPlayer ? 2 : 1);
        Send(GetFarLinkMask() | Varn::Cms::ALL_NODES, gameplay);
    }
    else
    {
        // A rebuild of the cache waits for the background work here; otherwise
        // the sign-in state waits for it.
        if (m_rebuild && !BackgroundReady())
            return;
        Send(GetFarLinkMask() | Varn::GetTypeId<ControllerState>(),
             Varn::IntrusivePtr<Varn::Cms::Message>(
                 new EnterSignInStateMsg(*m_background, Varn::ControllerId::Invalid())));
    }
    m_proceeded = true;
}

void InitState::FinishMicrocodeCache()
{
    if (!m_loader)
        return;
    const std::shared_ptr<MicrocodeCacheLoader> loader = std::move(m_loader);
    const bool save = m_rebuild || loader->HaveHashesChanged() || !loader->IsHashFileRead();
    const auto finish = [loader, save]()
    {
        if (!save)
            return;
        Varn::MicrocodeCache::Save(MicrocodeCacheLoader::CACHE_PATH);
        loader->SaveHashes(MicrocodeCacheLoader::HASH_FILE_PATH);
        LogInitLine("Microcode generation is finished", __LINE__);
    };
    // The cache is Ogre's: it is written on the thread that makes Ogre's
    // calls, the render thread once it runs. The loader stops listening
    // when the last reference (the command's or this one) goes.
    if (RenderingState* rendering = m_rendering.Get())
        rendering->QueueGeneric([finish](RenderingState&) { finish(); });
    else
        finish();
}

int32_t InitState::LoadLocalizationTables(const Varn::UtfString& version)
{
    Varn::Dictionary* dictionary = Varn::Dictionary::Instance();
    if (dictionary == nullptr)
        return 0;
    int32_t loaded = 0;
    const long count = VersionNumber(version);
    for (long i = 0; i <= count; ++i)
    {
        Ogre::String pattern = i == 0 ? Ogre::String("maps/*/localizations.csv")
                                      : "maps_" + std::to_string(i) + "/*/localizations.csv";
        Ogre::StringVector names = FindMatching(LOCALIZATION_GROUP, pattern);
        if (names.empty())
        {
            for (char& c : pattern)
            {
                if (c == '/')
                    c = '\\';
            }
            names = FindMatching(LOCALIZATION_GROUP, pattern);
        }
        for (const Ogre::String& name : names)
        {
            try
            {
                Ogre::DataStreamPtr stream = Ogre::ResourceGroupManager::getSingleton().openResource(
                    name, LOCALIZATION_GROUP, nullptr, false);
                if (!stream)
                    continue;
                Varn::OgreDataStream wrapped(stream);
                if (dictionary->LoadCsv(wrapped, ";", Varn::UtfString(name.c_str())) != 0)
                    Varn::Log(("Localization " + Varn::UtfString(name.c_str()) + " has no language columns")
                                  .c_str(),
                              VARN_SOURCE, __LINE__);
                ++loaded;
            }
            catch (const std::exception& error)
            {
                Varn::Log(
                    ("Error: localization " + Varn::UtfString(name.c_str()) + " not read: " + error.what())
                        .c_str(),
                    VARN_SOURCE, __LINE__);
            }
        }
    }
    return loaded;
}

void InitState::OnLeave()
{
    if (m_guiScene)
    {
        // The frame stops drawing the intro before its items go.
        if (RenderingState* rendering = m_rendering.Get())
            rendering->WithdrawGuiFrames();
        m_guiScene->RemoveInstance(Varn::IdString(INTRO_ROOT));
        m_guiScene.reset();
    }
    FinishMicrocodeCache();
    if (!m_gaveUp)
        LoadLocalizationTables(TarvikApp::GetDataVersion());
    m_rendering.Release();
    LoadingProfiler::End(INIT_STATE_MARK);
}

MeshSkeletalPathFixer& MeshSkeletalPathFixer::Instance()
{
    static MeshSkeletalPathFixer fixer;
    return fixer;
}

void MeshSkeletalPathFixer::processMaterialName(Ogre::Mesh* /*mesh*/, Ogre::String* /*name*/) {}

void MeshSkeletalPathFixer::processSkeletonName(Ogre::Mesh* mesh, Ogre::String* name)
{
    if (mesh != nullptr && name != nullptr)
        *name = FixSkeletonName(mesh->getName(), *name);
}

void MeshSkeletalPathFixer::processMeshCompleted(Ogre::Mesh* /*mesh*/) {}

Ogre::String MeshSkeletalPathFixer::FixSkeletonName(const Ogre::String& meshName,
                                                    const Ogre::String& skeletonName)
{
    Ogre::String base;
    Ogre::String extension;
    Ogre::String path;
    Ogre::StringUtil::splitFullFilename(meshName, base, extension, path);
    return path + skeletonName;
}
} // namespace Tarvik
