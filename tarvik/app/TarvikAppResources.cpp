// The application's resources: the loading machinery (the worker, the
// engine's resource managers, the definition databases and the script
// loaders Ogre's resource groups hand their files to), the GUI's materials,
// fonts and screens, and the game data after them.
#include "tarvik/app/TarvikApp.h"

#include "tarvik/app/CompositorPostprocess.h"
#include "tarvik/app/VersionedMapMaterialConverter.h"
#include "tarvik/app/Vfs.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/DifficultyDb.h"
#include "tarvik/core/campaign/CampaignLoader.h"
#include "tarvik/gameplay/LoadingManager.h"
#include "tarvik/gameplay/definition/BuildingDb.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "tarvik/gameplay/definition/TowerDb.h"
#include "tarvik/graphics/MaterialLoader.h"
#include "tarvik/graphics/PostProcessParams.h"
#include "tarvik/graphics/compositor/CompositorBuildingBlocksFactory.h"
#include "varn/UtfString.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/base/posix/NativeFileUtils.h"
#include "varn/container/Vector.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EntityBlueprintsLoader.h"
#include "varn/graphics/GuiRenderPass.h"
#include "varn/graphics/Mesh.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/CompositorScriptLoader.h"
#include "varn/graphics/compositor/EngineBuildingBlocksFactory.h"
#include "varn/graphics/font/Font.h"
#include "varn/graphics/material/Material.h"
#include "varn/graphics/node/NodeAnimationLoader.h"
#include "varn/graphics/node/NodeAnimationMap.h"
#include "varn/graphics/particle/Particle.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiLoader.h"
#include "varn/gui/GuiManager.h"
#include "varn/physics/physx/PhysicsPhysx.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/script/lua/LuaLoader.h"
#include "varn/sound/SoundLibrary.h"
#include "varn/sound/SoundScriptLoader.h"
#include "varn/user/UserServices.h"

#include <OgreMaterialManager.h>
#include <OgreMeshManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreScriptCompiler.h>
#include <OgreSkeletonManager.h>
#include <OgreTextureManager.h>
#include <Overlay/OgreFontManager.h>
#include <Overlay/OgreOverlaySystem.h>

#include <algorithm>
#include <exception>

namespace Tarvik
{
namespace
{
// The game data's directory in the application directory.
const char* const GAME_DATA_FOLDER = "data";
// Its folder of materials, programs and textures.
const char* const MATERIALS_FOLDER = "materials";
// The G-buffer programs' folder in it, and their resource group.
const char* const DEFERRED_PROGRAMS_FOLDER = "deferred";
const char* const DEFERRED_PROGRAMS_GROUP = "DfShResources";
// The textures and fonts that materials name without their folder.
const char* const UNQUALIFIED_NAMES_GROUP = "UnqualifiedNames";
// The files that the data names by their path below their top folder.
const char* const FOLDER_NAMES_GROUP = "FolderNames";
const char* const FOLDER_NAMED_FOLDERS[] = {"models", "video"};
// The physics bodies' surface materials.
const char* const PHYSICS_MATERIALS_FILE = "scripts/physics/physics_materials.kvp";
// Where Debian's fonts-dejavu-core puts the TrueType files the data's fonts
// are made from, and where fonts-droid-fallback puts the fallback font for
// the scripts DejaVu lacks (CJK).
const char* const SYSTEM_FONT_FOLDER = "/usr/share/fonts/truetype/dejavu";
const char* const SYSTEM_FALLBACK_FONT_FOLDER = "/usr/share/fonts/truetype/droid";

// Ogre's managers that log each resource they handle when "resource_log" is on.
void SetOgreResourceLogging(bool verbose)
{
    Ogre::ResourceManager* const managers[] = {
        Ogre::FontManager::getSingletonPtr(), Ogre::MaterialManager::getSingletonPtr(),
        Ogre::MeshManager::getSingletonPtr(), Ogre::SkeletonManager::getSingletonPtr(),
        Ogre::TextureManager::getSingletonPtr()};
    for (Ogre::ResourceManager* manager : managers)
    {
        if (manager != nullptr)
            manager->setVerbose(verbose);
    }
}
} // namespace

void TarvikApp::InitResources()
{
    const Varn::Config* config = Varn::Config::Instance();
    int32_t workers = 3;
    bool resourceLog = false;
    if (config != nullptr)
    {
        config->GetValue("resource_workers_count", workers, 3);
        config->GetValue("resource_log", resourceLog, false);
    }
    if (Varn::enable_logs)
    {
        Varn::Log(
            Varn::UtfString::Format("#config resource_workers_count=%d", static_cast<int>(workers)).c_str(),
            VARN_SOURCE, __LINE__);
        Varn::Log(Varn::UtfString::Format("#config resource_log=%d", resourceLog ? 1 : 0).c_str(),
                  VARN_SOURCE, __LINE__);
    }
    // Every manager shares the one worker; the render thread joins it as the
    // GPU thread once it runs.
    m_resourceWorker = Varn::IntrusivePtr<Varn::ResourceLoadWorker>(new Varn::ResourceLoadWorker(workers));
    // Until the render thread exists, Ogre's calls (and so the render half of
    // material loads) are made on this thread.
    m_resourceWorker->SetGpuThreadId(Varn::ResourceLoadWorker::CurrentThreadId());

    // Ogre's font manager, which reads the data's ".fontdef" scripts, belongs
    // to the overlay system: it must exist before the groups are parsed.
    if (m_root != nullptr && m_overlaySystem == nullptr)
        m_overlaySystem = new Ogre::OverlaySystem();
    SetOgreResourceLogging(resourceLog);

    // The game's loader: its materials also get the dissolve techniques.
    Varn::MaterialManager::CreateInstance(m_resourceWorker, new Tarvik::MaterialLoader());
    Varn::MeshManager::CreateInstance(m_resourceWorker);
    Varn::FontManager::CreateInstance(m_resourceWorker, new Varn::FontLoader());
    Varn::SkeletonResourceManager::CreateInstance(m_resourceWorker);
    Varn::PhysxMeshManager::CreateInstance(m_resourceWorker);
    Varn::LuaScriptManager::CreateInstance(m_resourceWorker);
    // With Ogre, the particle kit's emitters must be known before the
    // groups' ".particle" scripts are parsed.
    if (m_root != nullptr)
        Varn::ParticleManager::CreateInstance(m_resourceWorker, *m_root);
    else
        Varn::ParticleManager::CreateInstance(m_resourceWorker);
    LoadingManager::CreateInstance(m_resourceWorker);

    Varn::CompositorDescDb::CreateInstance();
    m_engineCompositorFactory = new Varn::EngineBuildingBlocksFactory();
    m_compositorFactory = new CompositorBuildingBlocksFactory();
    Varn::CompositorDescDb::SetEngineFactory(m_engineCompositorFactory.get());
    Varn::CompositorDescDb::GetInstance()->SetFactory(m_compositorFactory.get());
    // Before any compositor is built: its quad passes link the sets their
    // programs read when they set up.
    CreatePostProcessParams();
    Varn::NodeAnimationLibrary::CreateInstance();
    TowerDb::CreateInstance();
    FormationDb::CreateInstance();
    BuildingDb::CreateInstance();
    CampaignPatchDb::CreateInstance();
    CampaignsDb::CreateInstance()->SetLeaderboards(&Varn::UserServices::GetLeaderboards);
    DifficultyDb::CreateInstance();

    m_soundScriptLoader =
        Varn::IntrusivePtr<Varn::SoundScriptLoader>(new Varn::SoundScriptLoader(90.0f, m_soundLibrary.get()));
    m_blueprintsLoader = Varn::IntrusivePtr<Varn::EntityBlueprintsLoader>(
        new Varn::EntityBlueprintsLoader(200.0f, m_blueprints.get()));
    m_guiLoader = Varn::IntrusivePtr<Varn::GuiLoader>(new Varn::GuiLoader(90.0f));
    m_guiInstanceLoader = Varn::IntrusivePtr<Varn::GuiInstanceLoader>(new Varn::GuiInstanceLoader(200.0f));
    m_towerLoader = Varn::IntrusivePtr<TowerLoader>(new TowerLoader(90.0f));
    m_campaignLoader = Varn::IntrusivePtr<CampaignLoader>(new CampaignLoader(90.0f));
    m_campaignPatchLoader = Varn::IntrusivePtr<CampaignPatchLoader>(new CampaignPatchLoader(80.0f));
    m_formationLoader = Varn::IntrusivePtr<FormationLoader>(new FormationLoader(90.0f));
    m_buildingLoader = Varn::IntrusivePtr<BuildingLoader>(new BuildingLoader(90.0f));
    m_nodeAnimationLoader =
        Varn::IntrusivePtr<Varn::NodeAnimationLoader>(new Varn::NodeAnimationLoader(90.0f));
    m_difficultyLoader = Varn::IntrusivePtr<DifficultyLoader>(new DifficultyLoader(90.0f));
    // Compositor scripts come last of a group's scripts, once every texture
    // they name can be known.
    m_compositorLoader = Varn::IntrusivePtr<Varn::CompositorScriptLoader>(
        new Varn::CompositorScriptLoader(Varn::CompositorDescDb::GetInstance(), 1338.0f));
    m_compositorLoader->GetParser().AddListener(&ShadowPostprocess());

    if (m_root != nullptr)
    {
        // Loaders of one loading order parse a group's files in the order
        // they were registered.
        Ogre::ScriptLoader* const loaders[] = {
            m_guiLoader.get(),           m_guiInstanceLoader.get(), m_formationLoader.get(),
            m_buildingLoader.get(),      m_towerLoader.get(),       m_campaignLoader.get(),
            m_campaignPatchLoader.get(), m_blueprintsLoader.get(),  m_nodeAnimationLoader.get(),
            m_compositorLoader.get(),    m_difficultyLoader.get()};
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        for (Ogre::ScriptLoader* loader : loaders)
            groups._registerScriptLoader(loader);
        // Compositor scripts are the engine's own: Ogre's script compiler
        // would read the same files as scripts of its kind and refuse them.
        // Its pattern list has no remover; it is read when a group parses.
        if (Ogre::ScriptCompilerManager* compilers = Ogre::ScriptCompilerManager::getSingletonPtr())
        {
            auto& patterns = const_cast<Ogre::StringVector&>(compilers->getScriptPatterns());
            patterns.erase(std::remove(patterns.begin(), patterns.end(), Ogre::String("*.compositor")),
                           patterns.end());
        }
        // The sound loader also precaches once a group's scripts are read.
        m_soundScriptLoader->Register(groups);
    }
    if (Varn::enable_logs)
        Varn::Log("[#loading] TarvikApp::InitResources end.", VARN_SOURCE, __LINE__);
}

void TarvikApp::ShutdownResources()
{
    // Loads still queued for this thread would keep the managers waiting for
    // them forever.
    if (m_resourceWorker)
        m_resourceWorker->ProcessGpuTasks();
    if (m_root != nullptr)
    {
        Ogre::ScriptLoader* const loaders[] = {
            m_compositorLoader.get(),  m_nodeAnimationLoader.get(), m_blueprintsLoader.get(),
            m_formationLoader.get(),   m_buildingLoader.get(),      m_towerLoader.get(),
            m_campaignLoader.get(),    m_campaignPatchLoader.get(), m_guiLoader.get(),
            m_guiInstanceLoader.get(), m_difficultyLoader.get()};
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        for (Ogre::ScriptLoader* loader : loaders)
        {
            if (loader != nullptr)
                groups._unregisterScriptLoader(loader);
        }
        if (m_soundScriptLoader)
            m_soundScriptLoader->Unregister(groups);
    }

    TowerDb::DestroyInstance();
    FormationDb::DestroyInstance();
    BuildingDb::DestroyInstance();
    CampaignsDb::DestroyInstance();
    CampaignPatchDb::DestroyInstance();
    Varn::NodeAnimationLibrary::DestroyInstance();
    Varn::CompositorDescDb::DestroyInstance();
    Varn::CompositorDescDb::SetEngineFactory(nullptr);
    m_compositorFactory = nullptr;
    m_engineCompositorFactory = nullptr;
    Varn::ParticleManager::DestroyInstance();
    LoadingManager::DestroyInstance();
    Varn::PhysxMeshManager::DestroyInstance();
    Varn::LuaScriptManager::DestroyInstance();
    Varn::SkeletonResourceManager::DestroyInstance();
    Varn::MeshManager::DestroyInstance();
    Varn::FontManager::DestroyInstance();
    Varn::MaterialManager::DestroyInstance();
    DifficultyDb::DestroyInstance();
    // Ogre's fonts go with the overlay system, after the engine's fonts.
    delete m_overlaySystem;
    m_overlaySystem = nullptr;
}

void TarvikApp::LoadGui()
{
    m_guiLoader->SetLocalizationTarget(&m_guiTables);
    if (m_root == nullptr)
        return;
    // The screens are parsed with the game data, in "General".
    LoadGuiMaterials();
    // The tables are read: the language can be chosen ("gui/locale.kvp" is
    // found in "General").
    Varn::Dictionary::Instance()->Load();
    if (m_sceneManager != nullptr)
        m_guiPass.reset(new Varn::GuiRenderPass(m_sceneManager));
}

void TarvikApp::LoadGuiMaterials()
{
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    try
    {
        Varn::UtfString path = GetAppDirectory();
        Varn::NativeFileUtils::AppendPath(path, GAME_DATA_FOLDER);
        Varn::NativeFileUtils::AppendPath(path, MATERIALS_FOLDER);
        // The G-buffer programs have a group of their own, ready before any
        // material that the G-buffer techniques are made for.
        Varn::UtfString deferred = path;
        Varn::NativeFileUtils::AppendPath(deferred, DEFERRED_PROGRAMS_FOLDER);
        if (Varn::NativeFileUtils::IsDirectory(deferred))
        {
            if (!groups.resourceGroupExists(DEFERRED_PROGRAMS_GROUP))
                groups.createResourceGroup(DEFERRED_PROGRAMS_GROUP, false);
            groups.addResourceLocation(deferred.c_str(), "FileSystem", DEFERRED_PROGRAMS_GROUP);
            groups.initialiseResourceGroup(DEFERRED_PROGRAMS_GROUP);
        }
        // Textures and fonts that materials name without their folder, the
        // particle effects' among them: indexed only, never parsed (their
        // scripts are parsed once, in "General").
        if (!groups.resourceGroupExists(UNQUALIFIED_NAMES_GROUP))
        {
            groups.createResourceGroup(UNQUALIFIED_NAMES_GROUP);
            Varn::UtfString particles = path;
            Varn::NativeFileUtils::AppendPath(particles, "particles");
            for (const Varn::UtfString& folder : {path, particles, Varn::UtfString(SYSTEM_FONT_FOLDER),
                                                  Varn::UtfString(SYSTEM_FALLBACK_FONT_FOLDER)})
            {
                if (Varn::NativeFileUtils::IsDirectory(folder))
                    groups.addResourceLocation(folder.c_str(), "FileSystem", UNQUALIFIED_NAMES_GROUP);
            }
        }
        // The sample data names its meshes, skeletons, physics meshes and
        // videos by their path below their top folder ("sample_cube.mesh"
        // for models/sample_cube.mesh): those folders are indexed, and their
        // engine resources filed, under such names too. Never initialised:
        // their scripts are parsed once, in "General".
        if (!groups.resourceGroupExists(FOLDER_NAMES_GROUP))
        {
            groups.createResourceGroup(FOLDER_NAMES_GROUP);
            for (const char* folder : FOLDER_NAMED_FOLDERS)
            {
                Varn::UtfString root = GetAppDirectory();
                Varn::NativeFileUtils::AppendPath(root, GAME_DATA_FOLDER);
                Varn::NativeFileUtils::AppendPath(root, folder);
                if (Varn::NativeFileUtils::IsDirectory(root))
                    groups.addResourceLocation(root.c_str(), "FileSystem", FOLDER_NAMES_GROUP, true);
            }
            if (VersionedMapMaterialConverter* listener = m_vfs ? m_vfs->GetResourceListener() : nullptr)
                listener->CreateGroupResources(FOLDER_NAMES_GROUP);
        }
    }
    catch (const std::exception& error)
    {
        Varn::Log((Varn::UtfString("Error: materials not loaded: ") + error.what()).c_str(), VARN_SOURCE,
                  __LINE__);
    }
    // The game data, "General": materials, screens, blueprints, scripts.
    // Before any sound script is parsed (and its sounds precached), the
    // recorded WAV headers spare reading them.
    if (m_vfs)
        m_vfs->MountData(
            GetAppDirectory(),
            [this]()
            {
                if (m_soundLibrary)
                    m_soundLibrary->LoadMetadataPrecache("sound/scripts/sound_metadata.kvp");
            },
            // The fonts load here, on the thread that holds the
            // GL context, as soon as their definitions are
            // parsed and before any screen lays text out; their
            // materials get the GUI's programs. (The group's
            // resource loading that follows would load them
            // through the worker, whose waited loads from this
            // thread make their textures on a pool thread, where
            // GL has no context: text would draw as blocks.)
            []()
            {
                if (Varn::FontManager* fonts = Varn::FontManager::GetInstance())
                {
                    for (const Varn::IntrusivePtr<Varn::Font>& font : fonts->CreateFromOgre())
                        Varn::GuiManager::Instance()->LoadShaders(font);
                }
            });
    // Then the workshop items and downloadable content installed already;
    // later ones are mounted from the menu.
    if (m_vfs)
    {
        m_vfs->WatchWorkshopItems();
        m_vfs->WatchDlc();
    }

    // Items find their materials among the engine's: every GUI material of
    // the scripts becomes one, loaded on this thread at a frame's end.
    Varn::MaterialManager* materials = Varn::MaterialManager::GetInstance();
    if (materials == nullptr)
        return;
    Varn::Vector<Varn::UtfString> names;
    for (const auto& entry : Ogre::MaterialManager::getSingleton().getResourceIterator())
    {
        const Ogre::String& name = entry.second->getName();
        if (name.rfind("gui/", 0) == 0)
            names.push_back(Varn::UtfString(name.c_str()));
    }
    for (const Varn::UtfString& name : names)
    {
        if (Varn::IntrusivePtr<Varn::Material> material = materials->Create(name))
            materials->LoadAsync(Varn::IntrusivePtr<Varn::Resource>(material.get()));
    }
}

void TarvikApp::LoadGameData()
{
    if (m_root == nullptr || !m_vfs)
        return;
    // The surface materials every world's physics is made with.
    Varn::PhysicsPhysx::LoadMaterials(Varn::UtfString(PHYSICS_MATERIALS_FILE));
    if (Varn::enable_logs && m_blueprints)
        Varn::Log(Varn::UtfString::Format("Entity blueprints loaded: %u",
                                          static_cast<unsigned>(m_blueprints->GetBlueprints().size()))
                      .c_str(),
                  VARN_SOURCE, __LINE__);
}

void TarvikApp::UnloadGui()
{
    Varn::GuiManager::DestroyInstance();
}
} // namespace Tarvik
