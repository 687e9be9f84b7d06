// labels: display slow
// The sample data's intro: a movie item playing data/data/video/intro.ogv through
// the video playback and the GUI render pass on OpenGL (run under xvfb-run).
// The clip plays while the item is shown, pauses while it is hidden and,
// without "repeat", stops on its last frame. Pictures go to the test's
// temporary directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <OgreExternalTextureSourceManager.h>
#include <OgreResourceGroupManager.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GuiDataMaterials.h"
#include "GuiFrameCapture.h"
#include "GuiSupport.h"
#include "support/StockGlOgre.h"
#include "support/TestEnv.h"
#include "varn/base/MemoryStream.h"
#include "varn/graphics/GuiRenderPass.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiMovie.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiSceneStateHostImp.h"
#include "varn/ogre/video/OgreVideoManager.h"
#include "varn/ogre/video/TheoraTimer.h"

namespace
{
using namespace Varn;

constexpr unsigned WIDTH = 1280;
constexpr unsigned HEIGHT = 720;
const std::string DATA = std::string(VARN_TEST_DATA_DIR) + "/../../data/data";

// The video playback of the game: made, and its texture source registered,
// before any material script is parsed; the data's video folder in the
// default group, where clips open their files.
struct VideoPlayback
{
    explicit VideoPlayback(Ogre::Root& root) : m_root(root), m_manager(new Ogre::OgreVideoManager(2))
    {
        Ogre::ExternalTextureSourceManager::getSingleton().setExternalTextureSource(
            "ogg_video", &m_manager->GetTextureSource());
        m_root.addFrameListener(m_manager.get());
        // The first frame start makes the black texture the material names.
        m_root.renderOneFrame();
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(DATA + "/video", "FileSystem",
                                                                       Ogre::RGN_DEFAULT);
    }
    ~VideoPlayback() { m_root.removeFrameListener(m_manager.get()); }

    Ogre::Root& m_root;
    std::unique_ptr<Ogre::OgreVideoManager> m_manager;
};

struct Rgb
{
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

void PrintTo(const Rgb& rgb, std::ostream* out)
{
    *out << "(" << rgb.r << ", " << rgb.g << ", " << rgb.b << ")";
}

MATCHER_P(IsGrey, level, "")
{
    return std::abs(arg.r - level) <= 12 && std::abs(arg.g - level) <= 12 && std::abs(arg.b - level) <= 12;
}

class GuiMoviePictureTest : public ::testing::Test
{
protected:
    GuiMoviePictureTest()
        : m_ogre("gui-movie-picture", Ogre::ColourValue(0, 0, 1), WIDTH, HEIGHT), m_video(*m_ogre.Root()),
          m_materials(*m_ogre.Root())
    {
        for (const char* name : {"gui/no_texture", "menu/movies/intro"})
            m_materials.Load(name);
        GuiManager::CreateInstance();
        MemoryStream sizes;
        VarnTest::FillStream(
            sizes, VarnTest::ReadFile(DATA + "/../data_startup/materials/scripts/gui_metadata.ini"));
        GuiManager::Instance()->GetMetaCache().Load(sizes);
        m_scene.reset(new GuiScene(true));
        m_scene->SetScreenSize(Math::Vector2<float>(WIDTH, HEIGHT));
        m_pass.reset(new GuiRenderPass(m_ogre.Scene()));
        MemoryStream intro;
        VarnTest::FillStream(intro, VarnTest::ReadFile(DATA + "/gui/menu/intro.gui"));
        EXPECT_EQ(GuiDatabase::Instance()->LoadFromStream(intro), "gui/menu/intro");
        GuiGroup* root = m_scene->CreateInstance(*GuiDatabase::Instance()->GetDefinition("gui/menu/intro"),
                                                 "intro", nullptr);
        m_movie = root != nullptr ? dynamic_cast<GuiMovie*>(root->GetItem("menu/movies/intro")) : nullptr;
    }
    ~GuiMoviePictureTest() override
    {
        m_pass.reset();
        m_scene.reset();
        GuiManager::DestroyInstance();
    }

    // One frame, some wall time after the last, as the game paces them.
    void Draw(const std::string& picture = std::string())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        m_rgb =
            VarnTest::DrawGuiFrame(*m_scene, m_host, *m_pass, m_ogre, WIDTH, HEIGHT,
                                   picture.empty() ? std::string() : VarnTest::TempHome() + "/" + picture);
        ASSERT_EQ(m_rgb.size(), size_t(WIDTH) * HEIGHT * 3);
    }
    // A pixel of the video: the 128 x 64 clip shows 8 times enlarged at
    // (128, 104) on the 1280 x 720 window.
    Rgb VideoPixel(float x, float y) const
    {
        const unsigned sx = static_cast<unsigned>(128.0f + x * 8.0f + 4.0f);
        const unsigned sy = static_cast<unsigned>(104.0f + y * 8.0f + 4.0f);
        const uint8_t* p = m_rgb.data() + (sy * WIDTH + sx) * 3;
        return Rgb{p[0], p[1], p[2]};
    }
    Rgb WindowPixel(unsigned x, unsigned y) const
    {
        const uint8_t* p = m_rgb.data() + (y * WIDTH + x) * 3;
        return Rgb{p[0], p[1], p[2]};
    }
    float ClipTime() const { return m_movie->GetClip()->GetTimer()->m_time; }

    VarnTest::StockGlOgre m_ogre;
    VideoPlayback m_video;
    VarnTest::GuiDataMaterials m_materials;
    std::unique_ptr<GuiScene> m_scene;
    std::unique_ptr<GuiRenderPass> m_pass;
    GuiStateHostMultithreaded m_host;
    std::vector<uint8_t> m_rgb;
    GuiMovie* m_movie = nullptr;
};

TEST_F(GuiMoviePictureTest, IntroPlaysPausesWhileHiddenAndStopsOnItsLastFrame)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display: run under xvfb-run";
    ASSERT_NE(m_movie, nullptr);
    ASSERT_TRUE(m_movie->HasClip());
    EXPECT_EQ(m_movie->GetSize().x, 128.0f);
    EXPECT_FALSE(m_movie->GetClip()->GetAutoRestart());

    // The disc starts at the left (x 16) and reaches the right (x 112) half
    // way through each two seconds of the clip.
    bool discLeft = false, discRight = false;
    for (int frame = 0; frame < 400 && !(discLeft && discRight); ++frame)
    {
        Draw(frame == 0 ? "gui_movie_first.png" : std::string());
        const Rgb left = VideoPixel(16, 32), right = VideoPixel(112, 32);
        discLeft = discLeft || (left.r > 220 && left.g > 220 && left.b > 220);
        discRight = discRight || (right.r > 220 && right.g > 220 && right.b > 220);
    }
    EXPECT_TRUE(discLeft);
    EXPECT_TRUE(discRight);
    // The black screen around the video, and the video's gradient background.
    EXPECT_THAT(WindowPixel(60, 360), IsGrey(0));
    EXPECT_THAT(WindowPixel(640, 40), IsGrey(0));

    // Hidden, the clip's clock stands still; shown again it goes on.
    m_movie->SetVisible(false);
    Draw();
    const float hiddenAt = ClipTime();
    EXPECT_TRUE(m_movie->GetClip()->IsPaused());
    for (int frame = 0; frame < 10; ++frame)
        Draw();
    EXPECT_EQ(ClipTime(), hiddenAt);
    m_movie->SetVisible(true);
    EXPECT_FALSE(m_movie->GetClip()->IsPaused());

    // Without "repeat" the clip ends and its last frame stays on screen: the
    // disc back near the left (x 17.6 in the 24th frame).
    for (int frame = 0; frame < 600 && !m_movie->GetClip()->IsDone(); ++frame)
        Draw();
    EXPECT_TRUE(m_movie->GetClip()->IsDone());
    for (int frame = 0; frame < 5; ++frame)
        Draw();
    Draw("gui_movie_last.png");
    const std::vector<uint8_t> last = m_rgb;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Draw();
    EXPECT_TRUE(m_rgb == last) << "the last frame changed after the clip's end";
    EXPECT_GT(VideoPixel(18, 32).r, 220);
    EXPECT_LT(VideoPixel(112, 32).r, 200);
}
} // namespace
