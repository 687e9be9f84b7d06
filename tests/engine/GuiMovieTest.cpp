// labels: unit
// Movie items on a clip double: sizing, show and hide, Play, Pause,
// SetMaterial, shared clips of clones, and definitions whose clip, material
// or pass is missing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <OgreMaterialManager.h>
#include <OgreTechnique.h>

#include "GuiSupport.h"
#include "support/HeadlessOgre.h"
#include "support/TestEnv.h"
#include "varn/base/MemoryStream.h"
#include "varn/graphics/material/Material.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiMovie.h"
#include "varn/gui/GuiScene.h"
#include "varn/ogre/video/TheoraVideoClip.h"
#include "varn/resource/ResourceLoadWorker.h"

namespace
{
using namespace Varn;

// A clip that never decodes: its size is known once "loaded".
class FakeClip : public TheoraVideoClip
{
public:
    FakeClip(const std::string& name, int32_t width, int32_t height)
        : TheoraVideoClip(name, TH_YUVX, 8, false), m_fileWidth(width), m_fileHeight(height)
    {
    }
    bool ReadData() override { return false; }
    void Load() override { SetSizeHint(m_fileWidth, m_fileHeight); }
    void Restart() override {}
    std::string GetDecoderName() override { return "fake"; }
    bool DecodeNextFrame() override { return false; }

    int32_t m_fileWidth;
    int32_t m_fileHeight;
};

class FakePlayback : public GuiVideoPlayback
{
public:
    ClipPtr CreateClip(const UtfString& material, bool memStream) override
    {
        m_log.push_back("create " + std::string(material.c_str()) + (memStream ? " mem" : ""));
        if (material == "video/noclip")
            return ClipPtr();
        auto clip = std::make_shared<FakeClip>(material.c_str(), 320, 180);
        m_clips.push_back(clip);
        return clip;
    }
    // "video/still" is a picture's material: it plays no video.
    bool HasVideo(const UtfString& material) override { return material != "video/still"; }
    void LoadClip(const ClipPtr& clip) override
    {
        m_log.push_back("load " + clip->GetName());
        clip->Load();
    }
    void DestroyClip(const ClipPtr& clip) override
    {
        clip->Pause();
        m_log.push_back("destroy " + clip->GetName());
    }
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(m_log);
        return out;
    }

    std::vector<std::string> m_log;
    std::vector<std::shared_ptr<FakeClip>> m_clips;
};

// Loads a material at once and publishes what its Ogre material holds.
class PublishingLoader : public ResourceLoader
{
public:
    void Load(IntrusivePtr<Resource> resource) override
    {
        static_cast<Material*>(resource.get())->PublishSnapshot();
        resource->CompleteStep(ResourceState::Loading, ResourceState::Loaded);
    }
};

const char* const SCREEN = R"(GUI
{
	id "screen"
	width "1280"
	height "720"
	layout
	{
		film
		{
			type "movie"
			material "video/intro"
			repeat "0"
			decoder_priority "3"
			mem_stream "1"
		}
	}
}
)";

using Log = std::vector<std::string>;

class GuiMovieTest : public ::testing::Test
{
protected:
    GuiMovieTest() : m_worker(new ResourceLoadWorker(1))
    {
        MaterialManager* materials = MaterialManager::CreateInstance(m_worker, new PublishingLoader());
        for (const char* name :
             {"video/intro", "video/other", "video/noclip", "video/passless", "video/still"})
        {
            Ogre::MaterialPtr ogre = Ogre::MaterialManager::getSingleton().create(name, "General");
            ogre->removeAllTechniques();
            if (std::string(name) != "video/passless")
                ogre->createTechnique()->createPass();
            IntrusivePtr<Material> material = materials->CreateResourceOfKind<Material>(name, nullptr, ogre);
            materials->RequestLoad(IntrusivePtr<Resource>(material.get()));
        }
        GuiManager::CreateInstance();
        GuiVideoPlayback::Install(&m_playback);
        MemoryStream stream;
        VarnTest::FillStream(stream, SCREEN);
        EXPECT_EQ(GuiDatabase::Instance()->LoadFromStream(stream), "screen");
        m_scene.reset(new GuiScene(false));
        m_scene->SetScreenSize(Math::Vector2<float>(1280.0f, 720.0f));
    }
    ~GuiMovieTest() override
    {
        m_scene.reset();
        GuiVideoPlayback::Install(nullptr);
        GuiManager::DestroyInstance();
        MaterialManager::DestroyInstance();
        m_worker = nullptr;
    }

    GuiMovie* ShowScreen()
    {
        GuiGroup* root =
            m_scene->CreateInstance(*GuiDatabase::Instance()->GetDefinition("screen"), "screen", nullptr);
        return dynamic_cast<GuiMovie*>(root->GetItem("film"));
    }
    GuiMovieDef Def(const char* material)
    {
        GuiMovieDef def("film");
        def.m_material = material;
        return def;
    }

    VarnTest::HeadlessOgre m_ogre;
    IntrusivePtr<ResourceLoadWorker> m_worker;
    FakePlayback m_playback;
    std::unique_ptr<GuiScene> m_scene;
};

TEST_F(GuiMovieTest, ClipIsSizedFromTheCacheOrItsHeaders)
{
    // Unknown size: the clip's headers are read and the size cached.
    GuiMovie* movie = ShowScreen();
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(m_playback.Take(), (Log{"create video/intro mem", "load video/intro"}));
    EXPECT_EQ(movie->GetSize().x, 320.0f);
    EXPECT_EQ(movie->GetSize().y, 180.0f);
    Math::Vector2<float> cached;
    EXPECT_TRUE(GuiManager::Instance()->GetMetaCache().Find(IdString("video/intro"), cached));
    EXPECT_EQ(movie->GetClip()->GetPriority(), 3.0f);
    EXPECT_FALSE(movie->GetClip()->GetAutoRestart());

    // A listed video is never opened for its size.
    GuiManager::Instance()->GetMetaCache().Set(IdString("video/other"),
                                               Math::Vector2<float>(1280.0f, 720.0f));
    GuiMovie other(Def("video/other"), "other", m_scene.get());
    other.RebuildGeometry();
    EXPECT_EQ(m_playback.Take(), (Log{"create video/other"}));
    EXPECT_EQ(other.GetSize().x, 1280.0f);
    EXPECT_EQ(other.GetSize().y, 720.0f);
    // A new clip waits paused until the item is shown.
    EXPECT_TRUE(other.GetClip()->IsPaused());
    ASSERT_EQ(other.GetBatches().size(), 1u);
    const GuiRenderBatch& batch = other.GetBatches()[0];
    ASSERT_EQ(batch.m_vertices.size(), 4u);
    EXPECT_EQ(batch.m_vertices[2].x, 1280.0f);
    EXPECT_EQ(batch.m_vertices[2].y, 720.0f);
    EXPECT_EQ(batch.m_vertices[2].u, 1.0f);
    EXPECT_EQ(batch.m_vertices[2].v, 1.0f);
    EXPECT_NE(batch.m_pass, nullptr);
}

TEST_F(GuiMovieTest, ShowPlaysHidePausesAndPlayPauseAreIdempotent)
{
    GuiMovie* movie = ShowScreen();
    ASSERT_NE(movie, nullptr);
    TheoraVideoClip* clip = movie->GetClip();
    EXPECT_FALSE(clip->IsPaused()); // shown with its screen
    movie->SetVisible(false);
    EXPECT_TRUE(clip->IsPaused());
    movie->Pause();
    EXPECT_TRUE(clip->IsPaused());
    movie->SetVisible(true);
    EXPECT_FALSE(clip->IsPaused());
    movie->Play();
    EXPECT_FALSE(clip->IsPaused());
    movie->Pause();
    EXPECT_TRUE(clip->IsPaused());
    movie->Play();
    EXPECT_FALSE(clip->IsPaused());
}

TEST_F(GuiMovieTest, SetMaterialSwitchesTheClip)
{
    GuiMovie* movie = ShowScreen();
    ASSERT_NE(movie, nullptr);
    m_playback.Take();
    TheoraVideoClip* old = movie->GetClip();
    // Neither a material that is not registered nor a registered one that
    // plays no video (as a loading screen's "error" for a tip without a
    // movie) is opened: the item keeps its clip, and nothing is logged.
    const std::string before = VarnTest::LogText();
    for (const char* material : {"video/unregistered", "video/still"})
    {
        SCOPED_TRACE(material);
        EXPECT_FALSE(movie->SetMaterial(IdString(material)));
        EXPECT_EQ(movie->GetClip(), old);
        EXPECT_EQ(movie->GetMaterial()->GetName(), "video/intro");
        EXPECT_FALSE(old->IsPaused());
        EXPECT_TRUE(m_playback.Take().empty());
    }
    const std::string log = VarnTest::LogSince(before);
    EXPECT_EQ(std::string::npos, log.find("video")) << log;

    EXPECT_TRUE(movie->SetMaterial(IdString("video/other")));
    EXPECT_EQ(m_playback.Take(), (Log{"create video/other mem", "load video/other", "destroy video/intro"}));
    EXPECT_EQ(movie->GetMaterial()->GetName(), "video/other");
    // The new clip keeps the playback's defaults, not the definition's.
    EXPECT_EQ(movie->GetClip()->GetPriority(), 1.0f);
    EXPECT_FALSE(movie->GetClip()->GetAutoRestart());
    EXPECT_EQ(movie->GetSize().x, 320.0f);
}

TEST_F(GuiMovieTest, ClonesShareTheClipUntilTheLastOneGoes)
{
    GuiMovieDef def = Def("video/intro");
    auto original = MakeUnique<GuiMovie>(def, "film", m_scene.get());
    GuiItemPtr clone = original->Clone();
    m_playback.Take();
    EXPECT_EQ(static_cast<GuiMovie&>(*clone).GetClip(), original->GetClip());
    original.reset();
    EXPECT_TRUE(m_playback.Take().empty());
    clone.reset();
    EXPECT_EQ(m_playback.Take(), Log{"destroy video/intro"});
}

TEST_F(GuiMovieTest, MissingClipMaterialOrPassGivesAnEmptyItem)
{
    struct Case
    {
        const char* material;
        const char* logged;
        Log playback;
    };
    const Case cases[] = {
        {"video/noclip", "no video clip", {"create video/noclip"}},
        {"video/unregistered",
         "video/unregistered is not defined.",
         {"create video/unregistered", "destroy video/unregistered"}},
        {"video/passless", "has no pass", {"create video/passless", "destroy video/passless"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.material);
        const std::string before = VarnTest::LogText();
        GuiMovie movie(Def(c.material), "film", m_scene.get());
        EXPECT_NE(VarnTest::LogSince(before).find(c.logged), std::string::npos);
        EXPECT_EQ(m_playback.Take(), c.playback);
        EXPECT_FALSE(movie.HasClip());
        Math::Vector2<float> size;
        EXPECT_FALSE(movie.GetContentSize(size));
        movie.RebuildGeometry();
        movie.Play();
        movie.Pause();
        movie.OnShowHook();
        EXPECT_TRUE(movie.GetBatches().empty());
        EXPECT_EQ(movie.GetBounds()[2], GUI_EMPTY_BOUNDS_MAX);
    }
}
} // namespace
