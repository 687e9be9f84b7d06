// labels: display
// Texture frame packs on Ogre's OpenGL render system: the packs index binds
// its materials, and loading a bound material reads its packs once and
// gives every frame texture the frame's image; frames a pack does not hold
// (missing, cut short, no frames, a size of 0 or less) load from their own
// files. A picture drawn with a pack's frame and with a texture of a
// versioned map folder.
#include <gtest/gtest.h>

#include "support/StockGlOgre.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "support/TextureFramePackWriter.h"

#include "tarvik/app/TextureFramePacksLoader.h"
#include "tarvik/app/VersionedMapMaterialConverter.h"
#include "varn/HashString.h"
#include "varn/app/config/Config.h"
#include "varn/base/MemoryStream.h"
#include "varn/graphics/material/Material.h"
#include "varn/graphics/material/MaterialLoader.h"
#include "varn/ogre/OgreTexturePreparation.h"
#include "varn/resource/ResourceLoadWorker.h"

#include <OgreManualObject.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreRenderWindow.h>
#include <OgreResourceGroupManager.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>

#include <boost/thread/thread.hpp>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Varn::IntrusivePtr;
using Varn::Material;
using Varn::MaterialManager;
using Varn::Resource;
using Varn::ResourceLoadWorker;
using Varn::ResourceState;

const uint32_t RED = 0xFFFF0000u;
const uint32_t GREEN = 0xFF00FF00u;
const uint32_t BLUE = 0xFF0000FFu;
const uint32_t WHITE = 0xFFFFFFFFu;
const uint32_t GREY = 0xFF808080u;
const uint32_t YELLOW = 0xFFFFFF00u;

std::string Solid(uint32_t argb)
{
    return VarnTest::MakeSolidDds(4, 4, argb);
}

// Counts the packs opened through the resource groups.
class PackOpenCounter : public Ogre::ResourceLoadingListener
{
public:
    void resourceStreamOpened(const Ogre::String& name, const Ogre::String&, Ogre::Resource*,
                              Ogre::DataStreamPtr&) override
    {
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".txpk") == 0)
            ++opened[name];
    }
    std::map<std::string, int> opened;
};

class TexturePackTest : public testing::Test
{
protected:
    TexturePackTest() : m_ogre("texture_pack", Ogre::ColourValue::Black, 64, 32), m_logs(true)
    {
        m_dir = VarnTest::MakeTempDir("frame_packs");
        for (const char* file :
             {"packs.program", "frame_pack_vp.glsl", "frame_pack_fp.glsl", "packs.material", "packs.ini"})
            Write(file, VarnTest::ReadFile(std::string(VARN_TEST_DATA_DIR) + "/frame_packs/" + file));
        Write("explosion_a.txpk", VarnTest::MakeTextureFramePack({Solid(RED), Solid(GREEN), Solid(BLUE)}));
        // Three frames declared, two and a bit present; the third has a
        // file of its own.
        const std::string cut = VarnTest::MakeTextureFramePack({Solid(RED), Solid(GREEN), Solid(BLUE)});
        Write("explosion_b.txpk", cut.substr(0, cut.size() - Solid(BLUE).size() + 5));
        Write("explosion_b_2.dds", Solid(WHITE));
        Write("plain.dds", Solid(GREY));

        m_worker = new ResourceLoadWorker(1);
        m_worker->SetGpuThreadId(ResourceLoadWorker::CurrentThreadId());
        MaterialManager::CreateInstance(m_worker, new Varn::MaterialLoader(m_ogre.Root()->getRenderSystem(),
                                                                           Varn::ResourceLoader::KIND_GPU));
        Ogre::ResourceGroupManager::getSingleton().setLoadingListener(&m_packs);
    }
    ~TexturePackTest() override
    {
        Ogre::ResourceGroupManager::getSingleton().setLoadingListener(nullptr);
        m_holder.reset();
        MaterialManager::DestroyInstance();
        m_worker = IntrusivePtr<ResourceLoadWorker>();
        Ogre::MaterialManager::getSingleton().removeAll();
        Ogre::TextureManager::getSingleton().removeAll();
    }

    void Write(const std::string& name, const std::string& bytes)
    {
        ASSERT_TRUE(VarnTest::WriteFile(m_dir + "/" + name, bytes)) << name;
    }

    // The data's group, its materials as engine resources, and the index
    // read and bound as the file system does after a mount.
    void Mount(const std::string& index)
    {
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.addResourceLocation(m_dir, "FileSystem", Ogre::RGN_DEFAULT, true);
        groups.initialiseResourceGroup(Ogre::RGN_DEFAULT);
        for (const auto& entry : Ogre::MaterialManager::getSingleton().getResourceIterator())
            MaterialManager::GetInstance()->Create(entry.second->getName().c_str());
        Varn::MemoryStream stream;
        stream.Write(index.data(), static_cast<int32_t>(index.size()));
        stream.Seek(0, 0);
        m_holder.reset(new Tarvik::TextureFramePacksLoader::Holder());
        Tarvik::TextureFramePacksLoader::LoadIndex(*m_holder, stream);
        m_holder->BindMaterials();
    }

    static IntrusivePtr<Material> Find(const char* name)
    {
        return MaterialManager::GetInstance()->FindMaterial(Varn::HashString(name));
    }

    // Loads the material the way the game does (prepared on a worker,
    // finished on this thread, the render thread).
    ResourceState Load(const char* name)
    {
        IntrusivePtr<Material> material = Find(name);
        if (!material)
            return ResourceState::Unloaded;
        IntrusivePtr<Resource> resource(material.get());
        MaterialManager::GetInstance()->LoadAsync(resource);
        for (int i = 0; i < 5000 && !material->IsLoaded(); ++i)
        {
            m_worker->ProcessGpuTasks();
            boost::this_thread::sleep_for(boost::chrono::milliseconds(1));
        }
        return material->GetState();
    }

    static Ogre::TexturePtr Texture(const std::string& name)
    {
        return Ogre::TextureManager::getSingleton().getByName(name, Ogre::RGN_DEFAULT);
    }

    // The colour of a loaded texture's first pixel as 0xAARRGGBB; 0 for a
    // texture that is missing or not loaded.
    static uint32_t Colour(const std::string& name)
    {
        Ogre::TexturePtr texture = Texture(name);
        if (!texture || !texture->isLoaded())
            return 0;
        Ogre::Image image;
        texture->convertToImage(image);
        return image.getColourAt(0, 0, 0).getAsARGB();
    }

    VarnTest::StockGlOgre m_ogre;
    VarnTest::ScopedEnableLogs m_logs;
    std::string m_dir;
    IntrusivePtr<ResourceLoadWorker> m_worker;
    PackOpenCounter m_packs;
    std::unique_ptr<Tarvik::TextureFramePacksLoader::Holder> m_holder;
};

TEST_F(TexturePackTest, TheIndexBindsItsMaterialsAndMakesTheirFirstFrames)
{
    const std::string before = VarnTest::LogText();
    Mount(VarnTest::ReadFile(m_dir + "/packs.ini"));
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("Syntax error in line 4"));

    Tarvik::TextureFramePacksLoader::Loader* loader = m_holder->Get();
    for (const char* bound : {"fx/explosion", "fx/smoke", "fx/plain"})
        EXPECT_EQ(loader, Find(bound)->GetLoader()) << bound;
    EXPECT_FALSE(Find("fx/missing"));
    EXPECT_EQ((Varn::Vector<Varn::UtfString>{"explosion_b"}), loader->GetPacks("fx/smoke"));
    for (const char* first : {"explosion_a_0.dds", "explosion_b_0.dds"})
    {
        ASSERT_TRUE(Texture(first)) << first;
        EXPECT_EQ(Ogre::Resource::LOADSTATE_UNLOADED, Texture(first)->getLoadingState()) << first;
    }
    EXPECT_FALSE(Texture("explosion_c_0.dds")) << "its material does not exist";
    EXPECT_TRUE(m_packs.opened.empty()) << "binding reads no pack";

    // A loader on its way out gives its materials back to the manager's.
    m_holder.reset();
    EXPECT_EQ(nullptr, Find("fx/explosion")->GetLoader());
}

TEST_F(TexturePackTest, ABoundMaterialLoadsItsFramesFromItsPacksOnce)
{
    Mount(VarnTest::ReadFile(m_dir + "/packs.ini"));
    const std::string before = VarnTest::LogText();
    ASSERT_EQ(ResourceState::Loaded, Load("fx/explosion"));

    EXPECT_EQ(RED, Colour("explosion_a_0.dds"));
    EXPECT_EQ(GREEN, Colour("explosion_a_1.dds"));
    EXPECT_EQ(BLUE, Colour("explosion_a_2.dds"));
    // The second pack of the material is read too, as far as it goes.
    EXPECT_EQ(Ogre::Resource::LOADSTATE_PREPARED, Texture("explosion_b_1.dds")->getLoadingState());
    EXPECT_NE(std::string::npos,
              VarnTest::LogSince(before).find("Texture frame pack explosion_b.txpk holds 2 of its 3 frames"));
    EXPECT_EQ((std::map<std::string, int>{{"explosion_a.txpk", 1}, {"explosion_b.txpk", 1}}), m_packs.opened);

    // Again, and a material sharing a pack: their first frames are no longer
    // unloaded, so no pack is read again.
    Find("fx/explosion")->Unload();
    ASSERT_EQ(ResourceState::Loaded, Load("fx/explosion"));
    ASSERT_EQ(ResourceState::Loaded, Load("fx/smoke"));
    EXPECT_EQ((std::map<std::string, int>{{"explosion_a.txpk", 1}, {"explosion_b.txpk", 1}}), m_packs.opened);
    EXPECT_EQ(RED, Colour("explosion_b_0.dds"));
    EXPECT_EQ(GREEN, Colour("explosion_b_1.dds"));
    EXPECT_EQ(WHITE, Colour("explosion_b_2.dds")) << "the frame the pack lacks comes from its file";

    // A material of the index with no packs loads as any other.
    ASSERT_EQ(ResourceState::Loaded, Load("fx/plain"));
    EXPECT_EQ(GREY, Colour("plain.dds"));
}

TEST_F(TexturePackTest, AStartupIndexReplacesTheLoaderWhoseMaterialsStillLoad)
{
    Mount(VarnTest::ReadFile(m_dir + "/packs.ini"));
    Tarvik::TextureFramePacksLoader::Loader* first = m_holder->Get();
    const std::string startup = VarnTest::MakeTempDir("startup");
    ASSERT_TRUE(
        VarnTest::WriteFile(startup + "/materials/scripts/packs.ini", "fx/explosion = explosion_a\n"));
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.createResourceGroup("startup");
    groups.addResourceLocation(startup, "FileSystem", "startup", true);
    groups.initialiseResourceGroup("startup");

    // Switched off, or looked for in a group without it: nothing read.
    Varn::IntrusivePtr<Varn::Config> config = Varn::Config::Acquire();
    struct ConfigRelease
    {
        ~ConfigRelease() { Varn::Config::Release(); }
    } release;
    config->Set("txpk", "0");
    EXPECT_FALSE(Tarvik::TextureFramePacksLoader::LoadIndexFile(*m_holder, "startup"));
    config->Set("txpk", "1");
    EXPECT_FALSE(Tarvik::TextureFramePacksLoader::LoadIndexFile(*m_holder, Ogre::RGN_DEFAULT));
    EXPECT_EQ(first, m_holder->Get());

    const std::string before = VarnTest::LogText();
    ASSERT_TRUE(Tarvik::TextureFramePacksLoader::LoadIndexFile(*m_holder, "startup"));
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("Using TextureFramePacksLoader..."));
    ASSERT_NE(first, m_holder->Get());
    EXPECT_EQ((Varn::Vector<Varn::UtfString>{"explosion_a"}), m_holder->Get()->GetPacks("fx/explosion"));
    m_holder->BindMaterials();
    EXPECT_EQ(m_holder->Get(), Find("fx/explosion")->GetLoader());
    // The replaced loader lives on for the material only it lists.
    EXPECT_EQ(first, Find("fx/smoke")->GetLoader());
    ASSERT_EQ(ResourceState::Loaded, Load("fx/smoke"));
    EXPECT_EQ(GREEN, Colour("explosion_b_1.dds"));
    groups.destroyResourceGroup("startup");
}

// Two loads of materials that share a pack may both find its first frame
// unloaded: each frame texture still takes the data of one of them only.
TEST_F(TexturePackTest, OfThreadsHandingDataToOneTextureOnlyTheFirstSucceeds)
{
    Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().create("race.dds", Ogre::RGN_DEFAULT);
    std::atomic<int> ready(0);
    std::atomic<int> taken(0);
    std::vector<std::thread> threads;
    for (const uint32_t colour : {RED, GREEN, BLUE, WHITE})
    {
        threads.emplace_back(
            [&, colour]
            {
                std::string bytes = Solid(colour);
                Ogre::DataStreamPtr stream =
                    std::make_shared<Ogre::MemoryDataStream>(&bytes[0], bytes.size(), false, true);
                ++ready;
                while (ready.load() < 4)
                    std::this_thread::yield();
                taken += Varn::PrepareTextureFromStream(*texture, stream) ? 1 : 0;
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(1, taken.load());
    EXPECT_EQ(Ogre::Resource::LOADSTATE_PREPARED, texture->getLoadingState());
    EXPECT_TRUE(Varn::PreparedTextureLoader::Instance().HasPreparedData(*texture));
    texture->load();
    const uint32_t loaded = Colour("race.dds");
    EXPECT_TRUE(loaded == RED || loaded == GREEN || loaded == BLUE || loaded == WHITE) << loaded;
    // Loaded, the texture is one of a file again, holding no data of ours.
    EXPECT_FALSE(texture->isManuallyLoaded());
    EXPECT_FALSE(Varn::PreparedTextureLoader::Instance().HasPreparedData(*texture));
    std::string bytes = Solid(RED);
    EXPECT_FALSE(Varn::PrepareTextureFromStream(
        *texture, std::make_shared<Ogre::MemoryDataStream>(&bytes[0], bytes.size(), false, true)))
        << "a loaded texture ignores the data";
}

// Packs the loader must not read beyond their data: each leaves its first
// frame to the frame's own file.
TEST_F(TexturePackTest, DamagedPacksLeaveTheirFramesToTheirFiles)
{
    struct Case
    {
        const char* pack;
        std::string bytes;
    };
    const std::string frame = Solid(RED);
    const std::vector<Case> cases = {
        {"negative", VarnTest::MakeTextureFramePack({frame, frame}, 2, -static_cast<int64_t>(frame.size()))},
        {"zero_size", VarnTest::MakeTextureFramePack({frame}, 1, 0) + frame},
        {"no_frames", VarnTest::MakeTextureFramePack({frame}, 0)},
        {"huge", VarnTest::MakeTextureFramePack({frame}, 65535, 0x7FFFFFFF)},
        {"short", std::string("TXPK\x03", 5)},
        {"not_dds", VarnTest::MakeTextureFramePack({std::string(frame.size(), 'x')})},
    };
    std::string index;
    std::string materials;
    for (const Case& c : cases)
    {
        Write(std::string(c.pack) + ".txpk", c.bytes);
        Write(std::string(c.pack) + "_0.dds", Solid(GREY));
        index += std::string("fx/") + c.pack + " = " + c.pack + "\n";
        materials += std::string("material fx/") + c.pack +
                     " : frame_pack/base\n{\n technique\n {\n  pass\n  {\n" +
                     "   texture_unit\n   {\n    texture " + c.pack + "_0.dds\n   }\n  }\n }\n}\n";
    }
    Write("damaged.material", materials);
    Mount(index);
    for (const Case& c : cases)
    {
        const std::string name = std::string("fx/") + c.pack;
        ASSERT_EQ(ResourceState::Loaded, Load(name.c_str())) << c.pack;
        EXPECT_EQ(GREY, Colour(std::string(c.pack) + "_0.dds")) << c.pack;
        EXPECT_FALSE(Texture(std::string(c.pack) + "_1.dds")) << c.pack;
    }
}

// A quad over the given half of the window (clip space), drawn with the
// material.
void AddHalfQuad(Ogre::SceneManager& scene, const char* material, float left)
{
    Ogre::ManualObject* quad = scene.createManualObject();
    quad->begin(material, Ogre::RenderOperation::OT_TRIANGLE_LIST, Ogre::RGN_DEFAULT);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& corner : corners)
    {
        quad->position(left + corner[0], corner[1] * 2.0f - 1.0f, 0.0f);
        quad->textureCoord(corner[0], 1.0f - corner[1]);
    }
    quad->quad(0, 1, 2, 3);
    quad->end();
    quad->setUseIdentityProjection(true);
    quad->setUseIdentityView(true);
    scene.getRootSceneNode()->attachObject(quad);
}

uint32_t PixelAt(const std::vector<uint8_t>& rgba, int width, int x, int y)
{
    const uint8_t* pixel = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return 0xFF000000u | static_cast<uint32_t>(pixel[0]) << 16 | static_cast<uint32_t>(pixel[1]) << 8 |
           pixel[2];
}

TEST_F(TexturePackTest, APictureShowsAPacksFrameAndAVersionedMapsTexture)
{
    // The sample level's ground in its maps folder and in the versioned
    // maps_2 folder, both naming their texture under "maps" (scripts of
    // folders are compiled before the programs of the top folder: no
    // inheriting from its materials).
    for (const std::string folder : {"maps", "maps_2"})
    {
        const std::string material = folder == "maps" ? "sample/ground" : "sample_2/ground";
        Write(folder + "/sample/ground.material",
              "material " + material + "\n{\n    set_texture_alias diffuse maps/sample/ground.dds\n" +
                  "    technique\n    {\n        pass\n        {\n" +
                  "            vertex_program_ref frame_pack_vp\n            {\n            }\n" +
                  "            fragment_program_ref frame_pack_fp\n            {\n            }\n" +
                  "            texture_unit\n            {\n                texture_alias diffuse\n" +
                  "            }\n        }\n    }\n}\n");
    }
    Write("maps/sample/ground.dds", Solid(BLUE));
    Write("maps_2/sample/ground.dds", Solid(YELLOW));
    std::unique_ptr<Tarvik::VersionedMapMaterialConverter> converter(
        new Tarvik::VersionedMapMaterialConverter(
            new Varn::MaterialLoader(m_ogre.Root()->getRenderSystem(), Varn::ResourceLoader::KIND_GPU)));
    Mount(VarnTest::ReadFile(m_dir + "/packs.ini"));
    ASSERT_EQ(ResourceState::Loaded, Load("fx/explosion"));
    ASSERT_EQ(ResourceState::Loaded, Load("sample_2/ground"));

    // The flip-book shows its second frame, which only the pack holds.
    Find("fx/explosion")
        ->GetOgreResource()
        ->getTechnique(0)
        ->getPass(0)
        ->getTextureUnitState(0)
        ->setCurrentFrame(1);
    Ogre::SceneManager& scene = *m_ogre.Scene();
    AddHalfQuad(scene, "fx/explosion", -1.0f);
    AddHalfQuad(scene, "sample_2/ground", 0.0f);
    ASSERT_TRUE(m_ogre.Root()->renderOneFrame());

    std::vector<uint8_t> rgba(64 * 32 * 4);
    Ogre::PixelBox box(64, 32, 1, Ogre::PF_BYTE_RGBA, rgba.data());
    m_ogre.Window()->copyContentsToMemory(box, box, Ogre::RenderTarget::FB_BACK);
    m_ogre.Root()->loadPlugin(VARN_OGRE_PLUGIN_DIR "/Codec_STBI");
    m_ogre.Window()->writeContentsToFile(std::string(VARN_TEST_BINARY_DIR) + "/frame_pack_picture.png");
    for (const int y : {4, 16, 27})
    {
        EXPECT_EQ(GREEN, PixelAt(rgba, 64, 16, y)) << "the pack's frame 1, row " << y;
        EXPECT_EQ(YELLOW, PixelAt(rgba, 64, 48, y)) << "the maps_2 texture, row " << y;
    }
    scene.destroyAllManualObjects();
    converter.reset();
}
} // namespace
