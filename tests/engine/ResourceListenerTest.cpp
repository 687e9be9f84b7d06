// labels: unit
// The resource listener on a resource group of fixture files: the resources
// it files before Ogre initialises the group, the atlas and plain variants of
// particle and decal scripts it lets Ogre compile, the materials that get its
// material loader (texture arrays, textures other than DDS) and the preload,
// the group's fonts, and the game's redirection of versioned map textures.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "support/NullTextureManager.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"

#include "tarvik/app/VersionedMapMaterialConverter.h"
#include "varn/IdString.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/graphics/Mesh.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/font/Font.h"
#include "varn/graphics/material/Material.h"
#include "varn/graphics/material/MaterialLoader.h"
#include "varn/graphics/particle/Particle.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiManager.h"
#include "varn/ogre/OgreManualTextureArray.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/resource/ImmediateLoader.h"
#include "varn/resource/ResourceListener.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/script/lua/LuaLoader.h"

#include <OgreExternalTextureSourceManager.h>
#include <OgreMaterial.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreResourceGroupManager.h>
#include <OgreSkeletonManager.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Varn::IdString;
using Varn::IntrusivePtr;
using Varn::Material;
using Varn::MaterialManager;
using Varn::Resource;
using Varn::ResourceListener;
using Varn::ResourceState;
using Names = std::vector<std::string>;

const char* const GROUP = "Level";

uint32_t Handle(const std::string& name)
{
    return IdString(name.c_str()).GetValue();
}

std::string Material1(const std::string& name, const std::string& body = "")
{
    return "material " + name + "\n{\n" + body + "    technique\n    {\n        pass\n        {\n" +
           "            texture_unit\n            {\n                texture_alias diffuse\n" +
           "            }\n        }\n    }\n}\n";
}

std::string Aliased(const std::string& name, const std::string& texture)
{
    return Material1(name, "    set_texture_alias diffuse " + texture + "\n");
}

// The fixture group's files: name -> contents.
const std::map<std::string, std::string>& Files()
{
    static const std::map<std::string, std::string> files = {
        {"a.mesh", ""},
        {"m.nxs", "C"},
        {"s.lua", "return {}\n"},
        {"scripts/framework/f.lua", "return {}\n"},
        {"odd\\b.lua", "return {}\n"}, // a backslash in a file name counts as a folder
        {"x.skeleton", ""},
        {"x.att", ""},
        {"y.att", ""},
        {"fonts/main.fontdef", ""},
        {"plain.material", Material1("Plain")},
        {"decals_a.material", Material1("DecalPlain")},
        {"decals_atlas_a.material", Material1("DecalAtlas")},
        {"p_particles_atlas.particle", "system PAtlas\n{\n}\n"},
        {"p.particle", "system PPlain\n{\n}\n"},
        {"rocks.material", Aliased("Rocky", "a.png") + Aliased("Shouty", "b.DDS") + Aliased("Fine", "c.dds")},
        {"arrays.material", "material Arrayed\n{\n    technique\n    {\n        pass\n        {\n"
                            "            texture_unit\n            {\n"
                            "                texture_source manual_texture_array\n                {\n"
                            "                    textures a.png,b.png\n                }\n"
                            "            }\n        }\n    }\n}\n"},
        {"maps_3/level/x.material",
         Aliased("Versioned", "maps/rocks/a.png") + Aliased("VersionedPlain", "textures/a.png")},
        {"maps/level/y.material", Aliased("Unversioned", "maps/rocks/a.png")},
    };
    return files;
}

// A material loader that records its loads and completes them without Ogre.
class RecordingMaterialLoader : public Varn::MaterialLoader
{
public:
    explicit RecordingMaterialLoader(int32_t kind = KIND_GPU) { m_kind = kind; }

    void Load(IntrusivePtr<Resource> resource) override
    {
        loads.push_back(resource->GetName().c_str());
        resource->CompleteStep(ResourceState::Loading, ResourceState::Loaded);
    }
    std::vector<std::string> loads;
    int builders = 0;

protected:
    void CreateBuilders() override { ++builders; }
};

// Every manager the listener fills, on one worker whose GPU thread is the
// test's, a configuration with the two switches, and the fixture group
// mounted the way the game mounts its groups.
class ListenerWorld
{
public:
    ListenerWorld(const char* particleAtlases, const char* decalAtlases, bool gameListener = false)
        : m_config(Varn::Config::Acquire()), m_textures(new VarnTest::NullTextureManager())
    {
        m_config->Set("particle_atlases", particleAtlases);
        m_config->Set("decals_atlases", decalAtlases);
        m_arrays = new Ogre::OgreManualTextureArray();
        Ogre::ExternalTextureSourceManager::getSingleton().setExternalTextureSource("manual_texture_array",
                                                                                    m_arrays);
        m_worker = IntrusivePtr<Varn::ResourceLoadWorker>(new Varn::ResourceLoadWorker(1));
        m_worker->SetGpuThreadId(Varn::ResourceLoadWorker::CurrentThreadId());
        Varn::MeshManager::CreateInstance(m_worker);
        Varn::PhysxMeshManager::CreateInstance(m_worker);
        Varn::LuaScriptManager::CreateInstance(m_worker);
        Varn::SkeletonResourceManager::CreateInstance(m_worker);
        // Fonts are the listener's to file and load, not to draw.
        Varn::FontManager::CreateInstance(m_worker, new Varn::ImmediateLoader());
        // Font materials are loaded in the background, which Ogre cannot do
        // without a render system; on the workers, so that nothing waits for
        // a render thread.
        Varn::MaterialManager::CreateInstance(m_worker,
                                              new RecordingMaterialLoader(Varn::ResourceLoader::KIND_WORKER));
        Varn::ParticleManager::CreateInstance(m_worker);
        Varn::GuiManager::CreateInstance();

        m_loader = new RecordingMaterialLoader();
        if (gameListener)
            m_listener.reset(new Tarvik::VersionedMapMaterialConverter(m_loader));
        else
            m_listener.reset(new ResourceListener(m_loader));

        m_dir = VarnTest::MakeTempDir("listener");
        for (const auto& file : Files())
            Write(file.first, file.second);
        Write("gui/styles.kvp", VarnTest::ReadFile(std::string(VARN_TEST_DATA_DIR) + "/gui/styles.kvp"));
    }

    ~ListenerWorld()
    {
        m_listener.reset();
        Varn::GuiManager::DestroyInstance();
        Varn::ParticleManager::DestroyInstance();
        Varn::MaterialManager::DestroyInstance();
        Varn::FontManager::DestroyInstance();
        Varn::SkeletonResourceManager::DestroyInstance();
        Varn::LuaScriptManager::DestroyInstance();
        Varn::PhysxMeshManager::DestroyInstance();
        Varn::MeshManager::DestroyInstance();
        m_worker = nullptr;
        if (Ogre::ResourceGroupManager::getSingleton().resourceGroupExists(GROUP))
            Ogre::ResourceGroupManager::getSingleton().destroyResourceGroup(GROUP);
        Ogre::MaterialManager::getSingleton().removeAll();
        delete m_arrays;
        m_textures.reset();
        Varn::Config::Release();
    }

    void Write(const std::string& name, const std::string& text)
    {
        const std::string path = m_dir + "/" + name;
        VarnTest::RunCommand("mkdir -p '" + path.substr(0, path.rfind('/')) + "'", nullptr);
        std::ofstream(path, std::ios::binary) << text;
    }

    // What the game's file system does for each group it mounts.
    void Mount()
    {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.createResourceGroup(GROUP);
        groups.addResourceLocation(m_dir, "FileSystem", GROUP, true);
        m_listener->CreateGroupResources(GROUP);
        groups.initialiseResourceGroup(GROUP);
        m_listener->LoadGroupResources(GROUP);
    }

    static IntrusivePtr<Material> FindMaterial(const std::string& name)
    {
        return MaterialManager::GetInstance()->FindMaterial(Handle(name));
    }

    // The texture the material's first unit ended with.
    static std::string FirstTexture(const std::string& material)
    {
        Ogre::MaterialPtr ogre = Ogre::MaterialManager::getSingleton().getByName(material, Ogre::RGN_DEFAULT);
        if (!ogre || ogre->getNumTechniques() == 0)
            return "<no material>";
        return ogre->getTechnique(0)->getPass(0)->getTextureUnitState(0)->getTextureName();
    }

    IntrusivePtr<Varn::Config> m_config;
    std::unique_ptr<VarnTest::NullTextureManager> m_textures;
    Ogre::OgreManualTextureArray* m_arrays = nullptr;
    IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
    RecordingMaterialLoader* m_loader = nullptr; // owned by the listener
    std::unique_ptr<ResourceListener> m_listener;
    std::string m_dir;
};

Names SortedNames(const Varn::ResourceManager& manager)
{
    Varn::Vector<Varn::UtfString> names;
    manager.GetResourceNames(names);
    Names sorted;
    for (const Varn::UtfString& name : names)
        sorted.push_back(name.c_str());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

class ResourceListenerTest : public testing::Test
{
protected:
    ResourceListenerTest() : m_logs(Varn::enable_logs) { Varn::enable_logs = true; }
    ~ResourceListenerTest() override { Varn::enable_logs = m_logs; }

    VarnTest::HeadlessOgre m_ogre;
    bool m_logs;
};

TEST_F(ResourceListenerTest, TheGroupsFilesBecomeResources)
{
    ListenerWorld world("1", "1");
    world.Mount();

    EXPECT_EQ((Names{"a.mesh"}), SortedNames(*Varn::MeshManager::GetInstance()));
    EXPECT_EQ((Names{"m.nxs"}), SortedNames(*Varn::PhysxMeshManager::Instance()));
    EXPECT_EQ((Names{"odd/b.lua", "s.lua", "scripts/framework/f.lua"}),
              SortedNames(*Varn::LuaScriptManager::Instance()));
    // x from its skeleton file (its attachments add none), y from its
    // attachments alone.
    EXPECT_EQ((Names{"x", "y"}), SortedNames(*Varn::SkeletonResourceManager::Instance()));
    EXPECT_TRUE(Ogre::SkeletonManager::getSingleton().getByName("x.skeleton", GROUP));
    EXPECT_EQ((Names{"main"}), SortedNames(*Varn::FontManager::GetInstance()));
    EXPECT_TRUE(Varn::GuiDatabase::Instance()->GetTextStyle("big")) << "the group's GUI styles are read";

    // After the group: fonts loaded and readied for the GUI (their material
    // made), the material loader attached once.
    IntrusivePtr<Resource> font = Varn::FontManager::GetInstance()->Find(Handle("main"));
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->IsLoaded());
    EXPECT_TRUE(ListenerWorld::FindMaterial("mainMaterial"));
    EXPECT_EQ(1, world.m_loader->GetAttachCount());
    EXPECT_EQ(1, world.m_loader->builders);
    world.m_listener->LoadGroupResources(GROUP);
    EXPECT_EQ(2, world.m_loader->GetAttachCount());
    EXPECT_EQ(1, world.m_loader->builders);

    // Ogre uses the engine's material objects.
    IntrusivePtr<Material> plain = ListenerWorld::FindMaterial("Plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(Ogre::MaterialManager::getSingleton().getByName("Plain", Ogre::RGN_DEFAULT).get(),
              plain->GetOgreResource().get());
    EXPECT_EQ(1u, plain->GetOgreResource()->getNumTechniques());
}

TEST_F(ResourceListenerTest, AGroupOgreDoesNotKnowIsLoggedAndFilesNothing)
{
    ListenerWorld world("1", "1");
    const std::string before = VarnTest::LogText();
    world.m_listener->CreateGroupResources("Nowhere");
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("Resource group Nowhere not listed"));
    EXPECT_TRUE(SortedNames(*Varn::MeshManager::GetInstance()).empty());
    EXPECT_TRUE(SortedNames(*Varn::FontManager::GetInstance()).empty());
}

// Which variants of particle and decal scripts Ogre compiles, by switch.
struct Variants
{
    const char* particleAtlases;
    const char* decalAtlases;
    Names particles;
    Names materials; // of Plain, DecalPlain, DecalAtlas
};

class ResourceListenerVariantsTest : public ResourceListenerTest, public testing::WithParamInterface<Variants>
{
};

TEST_P(ResourceListenerVariantsTest, OnlyTheWantedVariantsCompile)
{
    const Variants& variants = GetParam();
    ListenerWorld world(variants.particleAtlases, variants.decalAtlases);
    world.Mount();
    EXPECT_EQ(variants.particles, SortedNames(*Varn::ParticleManager::GetInstance()));
    Names materials;
    for (const char* name : {"DecalAtlas", "DecalPlain", "Plain"})
    {
        if (ListenerWorld::FindMaterial(name))
            materials.push_back(name);
        // Ogre made no material of its own for a refused file either.
        EXPECT_EQ(bool(ListenerWorld::FindMaterial(name)),
                  bool(Ogre::MaterialManager::getSingleton().getByName(name, Ogre::RGN_DEFAULT)))
            << name;
    }
    EXPECT_EQ(variants.materials, materials);
}

INSTANTIATE_TEST_SUITE_P(Switches, ResourceListenerVariantsTest,
                         testing::Values(Variants{"1", "1", {"PAtlas"}, {"DecalAtlas", "Plain"}},
                                         Variants{"1", "0", {"PAtlas"}, {"DecalPlain", "Plain"}},
                                         Variants{"0", "1", {"PPlain"}, {"DecalAtlas", "Plain"}},
                                         Variants{"0", "0", {"PPlain"}, {"DecalPlain", "Plain"}}));

TEST_F(ResourceListenerTest, WithAtlasesOnNonDdsTexturesAreNotPreloaded)
{
    ListenerWorld world("1", "1");
    const std::string before = VarnTest::LogText();
    world.Mount();
    const std::string log = VarnTest::LogSince(before);
    EXPECT_EQ(std::string::npos, log.find("non-DDS")) << log;
    EXPECT_EQ(std::string::npos, log.find("PNG_preload")) << log;
    EXPECT_TRUE(world.m_listener->GetPreloadList().empty());
    EXPECT_EQ(nullptr, ListenerWorld::FindMaterial("Rocky")->GetLoader());
}

TEST_F(ResourceListenerTest, WithAnAtlasOffNonDdsMaterialsArePreloadedWithTheListenersLoader)
{
    ListenerWorld world("0", "1");
    const std::string before = VarnTest::LogText();
    world.Mount();
    const std::string log = VarnTest::LogSince(before);

    // "b.DDS" is not lower case, so it counts as another format.
    for (const char* texture : {"a.png", "b.DDS"})
        EXPECT_NE(std::string::npos,
                  log.find(std::string("Performance warning: non-DDS texture: ") + texture))
            << log;
    EXPECT_EQ(std::string::npos, log.find("non-DDS texture: c.dds")) << log;
    EXPECT_NE(std::string::npos, log.find("engine/varn/resource/ResourceListener:165 - PNG_preload( Level )"))
        << log;
    EXPECT_NE(std::string::npos,
              log.find("engine/varn/resource/ResourceListener:173 - #loadingTime PNG_preload( Level ) dt="))
        << log;

    for (const char* name : {"Rocky", "Shouty"})
    {
        IntrusivePtr<Material> material = ListenerWorld::FindMaterial(name);
        ASSERT_TRUE(material) << name;
        EXPECT_EQ(world.m_loader, material->GetLoader()) << name;
        EXPECT_TRUE(material->IsLoaded()) << name << " is preloaded, waited";
        EXPECT_NE(world.m_loader->loads.end(),
                  std::find(world.m_loader->loads.begin(), world.m_loader->loads.end(), name));
    }
    EXPECT_EQ(nullptr, ListenerWorld::FindMaterial("Fine")->GetLoader());
    const Varn::Vector<uint32_t> preload = world.m_listener->GetPreloadList();
    EXPECT_NE(preload.end(), std::find(preload.begin(), preload.end(), Handle("Rocky")));
    EXPECT_EQ(preload.end(), std::find(preload.begin(), preload.end(), Handle("Fine")));
}

TEST_F(ResourceListenerTest, MaterialsWithTextureArraysGetTheListenersLoader)
{
    ListenerWorld world("1", "1");
    // The texture source's compiler event alone does it while the group
    // compiles.
    world.m_arrays->SetListener(nullptr);
    world.Mount();
    IntrusivePtr<Material> arrayed = ListenerWorld::FindMaterial("Arrayed");
    ASSERT_TRUE(arrayed);
    EXPECT_EQ(world.m_loader, arrayed->GetLoader());
    EXPECT_EQ(nullptr, ListenerWorld::FindMaterial("Plain")->GetLoader());

    // So does the source's own notification.
    arrayed->SetLoader(nullptr);
    world.m_listener->textureArrayApplied("Arrayed", "Arrayed_0_0_0");
    EXPECT_EQ(world.m_loader, arrayed->GetLoader());
    world.m_listener->textureArrayApplied("NotAMaterial", "NotAMaterial_0_0_0"); // left alone
    EXPECT_FALSE(ListenerWorld::FindMaterial("NotAMaterial"));
}

TEST_F(ResourceListenerTest, TheListenerLeavesOgreWhenItGoes)
{
    ListenerWorld world("1", "1");
    EXPECT_EQ(world.m_listener.get(), Ogre::ScriptCompilerManager::getSingleton().getListener());
    EXPECT_EQ(world.m_listener.get(), world.m_arrays->GetListener());
    EXPECT_TRUE(world.m_listener->AreParticleAtlasesOn());
    world.m_listener.reset();
    EXPECT_EQ(nullptr, Ogre::ScriptCompilerManager::getSingleton().getListener());
    EXPECT_EQ(nullptr, world.m_arrays->GetListener());
}

// The listener the compiler had before: the engine's script checks and
// filters sit there.
class EarlierCompilerListener : public Ogre::ScriptCompilerListener
{
public:
    void preConversion(Ogre::ScriptCompiler*, Ogre::ConcreteNodeListPtr) override { ++m_before; }
    bool postConversion(Ogre::ScriptCompiler*, const Ogre::AbstractNodeListPtr&) override
    {
        ++m_after;
        return true;
    }
    int m_before = 0;
    int m_after = 0;
};

TEST_F(ResourceListenerTest, TheCompilersEarlierListenerStillSeesEveryScriptAndComesBack)
{
    EarlierCompilerListener earlier;
    Ogre::ScriptCompilerManager::getSingleton().setListener(&earlier);
    {
        ListenerWorld world("1", "1");
        world.Mount();
        EXPECT_GT(earlier.m_before, 0);
        EXPECT_GT(earlier.m_after, 0);
        // The refused variants never reach it.
        EXPECT_LT(earlier.m_after, earlier.m_before);
        EXPECT_TRUE(ListenerWorld::FindMaterial("Plain"));
    }
    EXPECT_EQ(&earlier, Ogre::ScriptCompilerManager::getSingleton().getListener());
    Ogre::ScriptCompilerManager::getSingleton().setListener(nullptr);
}

TEST_F(ResourceListenerTest, VersionedMapsTakeTheirTexturesFromTheirOwnFolder)
{
    ListenerWorld world("1", "1", true);
    world.Mount();
    EXPECT_EQ("maps_3/rocks/a.png", ListenerWorld::FirstTexture("Versioned"));
    EXPECT_EQ("textures/a.png", ListenerWorld::FirstTexture("VersionedPlain"));
    EXPECT_EQ("maps/rocks/a.png", ListenerWorld::FirstTexture("Unversioned"));
}

TEST(VersionedMapMaterialConverterTest, RedirectsOnlyTexturesOfVersionedMapFolders)
{
    struct Case
    {
        const char* file;
        const char* texture;
        const char* expected;
    };
    for (const Case& c :
         {Case{"maps_3/level/x.material", "maps/rocks/a.png", "maps_3/rocks/a.png"},
          Case{"maps/level/x.material", "maps/rocks/a.png", "maps/rocks/a.png"},
          Case{"maps_3/level/x.material", "textures/a.png", "textures/a.png"},
          Case{"levels/x.material", "maps/rocks/a.png", "maps/rocks/a.png"},
          Case{"maps_7/x.material", "maps/a.png", "maps_7/a.png"},
          // A script that lies in no folder, and the plain folder itself.
          Case{"maps_7", "maps/a.png", "maps/a.png"}, Case{"maps", "maps/a.png", "maps/a.png"}})
        EXPECT_EQ(c.expected, Tarvik::VersionedMapMaterialConverter::RedirectTexture(c.file, c.texture))
            << c.file << " " << c.texture;
}
} // namespace
