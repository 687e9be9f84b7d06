// labels: display
// Video playback into Ogre textures: the "ogg_video" texture source's record
// of which material plays which file, and, on a real GL render system (run
// under xvfb-run), the frame-start work of the video manager: the black
// texture, attaching clips to their materials, uploading decoded frames and
// giving materials the black texture back when their clips are destroyed.
//
// The video textures hold TH_YUVX texels in PF_X8R8G8B8, so a texel's bytes
// Y, Cb, Cr land in the blue, green and red channels. The test material
// passes the texel through unchanged; a pixel read back as RGBA therefore
// holds R = Cr, G = Cb, B = Y.
#include <gtest/gtest.h>

#include "varn/base/Errors.h"
#include "varn/ogre/video/OgreVideoManager.h"
#include "varn/ogre/video/TheoraTimer.h"

#include "support/HeadlessOgre.h"
#include "support/StockGlOgre.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "support/TheoraTestVideo.h"

#include <Ogre.h>
#include <OgreExternalTextureSourceManager.h>

#include <boost/thread/locks.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using ClipPtr = std::shared_ptr<TheoraVideoClip>;

const char* const SCREEN = "VideoTest/Screen";
const char* const SECOND = "VideoTest/Second";
const char* const VIDEO_FILE = "flat_frames.ogv";
const char* const BLACK = "black_1x1_video_#internal";

// ---------------------------------------------------------------------------
// The texture source's bookkeeping (no render system needed).

using EnableLogs = VarnTest::ScopedEnableLogs;

void Define(Ogre::OgreVideoManager::VideoTextureSource& source, const std::string& material,
            const std::string& file)
{
    // What the material-script compiler does for a texture_source block.
    source.setParameter("filename", file);
    source.createDefinedTexture(material, "General");
}

TEST(OgreVideoTextureSourceTest, InitialiseRegistersTheStandardParametersOnce)
{
    VarnTest::HeadlessOgre ogre;
    Ogre::OgreVideoManager::VideoTextureSource source;
    EXPECT_EQ("TheoraVideoPlugin", source.getPluginStringName());
    EXPECT_EQ("TheoraVideoPlugin", source.getDictionaryStringName());

    EXPECT_TRUE(source.initialise());
    EXPECT_FALSE(source.initialise());
    std::vector<std::string> names;
    for (const Ogre::ParameterDef& def : source.getParameters())
        names.push_back(def.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"filename", "frames_per_second", "play_mode", "set_T_P_S"}), names);

    EXPECT_TRUE(source.setParameter("filename", "intro.ogv"));
    EXPECT_EQ("intro.ogv", source.getInputName());

    source.shutDown();
    EXPECT_FALSE(source.IsInitialised());
    EXPECT_TRUE(source.initialise());
}

TEST(OgreVideoTextureSourceTest, RecordsMaterialsAndFindsTheFirstInNameOrder)
{
    VarnTest::HeadlessOgre ogre;
    EnableLogs logs(true);
    Ogre::OgreVideoManager::VideoTextureSource source;
    source.initialise();
    Define(source, "Menu/Zeta", "intro.ogv");
    Define(source, "Menu/Alpha", "intro.ogv");
    Define(source, "Menu/Mid", "outro.ogv");
    Define(source, "Menu/Zeta", "credits.ogv"); // a later definition replaces the earlier one

    EXPECT_EQ("intro.ogv", source.GetFileName("Menu/Alpha"));
    EXPECT_EQ("credits.ogv", source.GetFileName("Menu/Zeta"));
    EXPECT_EQ("Menu/Alpha", source.GetMaterialName("intro.ogv"));
    EXPECT_EQ("Menu/Mid", source.GetMaterialName("outro.ogv"));
    EXPECT_EQ("Menu/Zeta", source.GetMaterialName("credits.ogv"));

    // File names compare byte for byte.
    const std::string before = VarnTest::LogText();
    EXPECT_EQ("", source.GetMaterialName("Intro.ogv"));
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find(
                                     "ERROR: Unable to find material associated with file name: Intro.ogv"));

    source.destroyAdvancedTexture("Menu/Mid", "General");
    EXPECT_NE(std::string::npos,
              VarnTest::LogSince(before).find("Destroying ogg_video texture on material: Menu/Mid"));
    EXPECT_EQ("outro.ogv", source.GetFileName("Menu/Mid")); // only logged
}

TEST(OgreVideoTextureSourceTest, AMaterialWithoutAFileGetsAnEmptyEntry)
{
    VarnTest::HeadlessOgre ogre;
    EnableLogs logs(false);
    Ogre::OgreVideoManager::VideoTextureSource source;
    source.initialise();
    Define(source, "Menu/Intro", "intro.ogv");

    // Asking whether a material plays a video records nothing.
    EXPECT_TRUE(source.HasVideo("Menu/Intro"));
    EXPECT_FALSE(source.HasVideo("Menu/NoVideo"));
    EXPECT_FALSE(source.HasVideo("error"));

    const std::string before = VarnTest::LogText();
    EXPECT_EQ("", source.GetMaterialName(""));
    EXPECT_EQ("", source.GetFileName("Menu/NoVideo"));
    EXPECT_FALSE(source.HasVideo("Menu/NoVideo")) << "an empty entry names no video either";
    // The lookup made an entry with the empty name.
    EXPECT_EQ("Menu/NoVideo", source.GetMaterialName(""));
    EXPECT_EQ("", VarnTest::LogSince(before)) << "optional lines are not written while logs are off";
}

// ---------------------------------------------------------------------------
// The manager on a GL render system.

// Exposes the manager's lists to the tests.
class VideoManagerProbe : public Ogre::OgreVideoManager
{
public:
    using OgreVideoManager::OgreVideoManager;

    std::vector<ClipPtr> Clips()
    {
        boost::shared_lock<boost::shared_mutex> lock(m_clipsMutex);
        return std::vector<ClipPtr>(m_clips.begin(), m_clips.end());
    }
    std::vector<ClipPtr> Pending()
    {
        boost::unique_lock<boost::mutex> lock(m_pendingMutex);
        return std::vector<ClipPtr>(m_pendingClips.begin(), m_pendingClips.end());
    }
    bool HasTexture(const std::string& file) { return m_textures.count(file) != 0; }
    Ogre::TexturePtr Black() const { return m_blackTexture; }
};

struct Pixel
{
    int y;
    int cb;
    int cr;
    bool operator==(const Pixel& other) const { return y == other.y && cb == other.cb && cr == other.cr; }
};

std::ostream& operator<<(std::ostream& out, const Pixel& pixel)
{
    return out << "(Y " << pixel.y << ", Cb " << pixel.cb << ", Cr " << pixel.cr << ")";
}

const Pixel BLACK_PIXEL{0, 128, 128};

Pixel FramePixel(int32_t frame)
{
    return Pixel{VarnTest::TestVideoLuma(frame), VarnTest::TestVideoCb(frame), VarnTest::TestVideoCr(frame)};
}

class OgreVideoManagerTest : public testing::Test
{
protected:
    static constexpr int32_t FRAME_COUNT = 12;

    void SetUp() override
    {
        ASSERT_NE(nullptr, std::getenv("DISPLAY")) << "needs an X display: run under xvfb-run";
        m_videoDir = VarnTest::MakeTempDir("ogre-video");
        ASSERT_TRUE(VarnTest::WriteFlatTestVideo(m_videoDir + "/" + VIDEO_FILE, FRAME_COUNT));

        // No video pixel looks like the red background.
        m_ogre.reset(new VarnTest::StockGlOgre("video", Ogre::ColourValue(1, 0, 0)));
        m_root = m_ogre->Root();
        m_window = m_ogre->Window();
        m_scene = m_ogre->Scene();

        // The texture source is registered before any material script is
        // parsed: the compiler finds "ogg_video" through Ogre's manager.
        m_manager = new VideoManagerProbe(2);
        Ogre::ExternalTextureSourceManager::getSingleton().setExternalTextureSource(
            "ogg_video", &m_manager->GetTextureSource());
        m_root->addFrameListener(m_manager);

        // The first frame start makes the black texture the material names.
        ASSERT_TRUE(m_root->renderOneFrame());

        // The video textures live in the default group; the material and the
        // file go there too, so that every name resolves in one group.
        auto& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.addResourceLocation(VARN_TEST_DATA_DIR "/video", "FileSystem", "General");
        groups.addResourceLocation(m_videoDir, "FileSystem", "General");
        groups.initialiseResourceGroup("General");

        m_quad = m_scene->createManualObject();
        m_quad->begin(SCREEN, Ogre::RenderOperation::OT_TRIANGLE_LIST, "General");
        const float corners[4][4] = {{-1, -1, 0, 1}, {1, -1, 1, 1}, {1, 1, 1, 0}, {-1, 1, 0, 0}};
        for (const auto& corner : corners)
        {
            m_quad->position(corner[0], corner[1], 0);
            m_quad->textureCoord(corner[2], corner[3]);
        }
        m_quad->quad(0, 1, 2, 3);
        m_quad->end();
        m_quad->setBoundingBox(Ogre::AxisAlignedBox::BOX_INFINITE);
        m_scene->getRootSceneNode()->attachObject(m_quad);
    }

    void TearDown() override
    {
        if (m_root != nullptr && m_manager != nullptr)
            m_root->removeFrameListener(m_manager);
        delete m_manager; // releases its textures while the root still exists
        m_ogre.reset();
    }

    void ShowMaterial(const char* material) { m_quad->setMaterialName(0, material, "General"); }

    void Render() { ASSERT_TRUE(m_root->renderOneFrame()); }

    // The centre pixel of the window.
    Pixel ReadPixel()
    {
        uint8_t rgba[4] = {};
        Ogre::PixelBox target(1, 1, 1, Ogre::PF_BYTE_RGBA, rgba);
        const uint32_t x = m_window->getWidth() / 2;
        const uint32_t y = m_window->getHeight() / 2;
        m_window->copyContentsToMemory(Ogre::Box(x, y, x + 1, y + 1), target);
        return Pixel{rgba[2], rgba[1], rgba[0]};
    }

    Ogre::TextureUnitState* Unit(const char* material)
    {
        Ogre::MaterialPtr found = Ogre::MaterialManager::getSingleton().getByName(material, "General");
        return found ? found->getTechnique(0)->getPass(0)->getTextureUnitState(0) : nullptr;
    }

    static bool TextureExists(const std::string& name)
    {
        return static_cast<bool>(Ogre::TextureManager::getSingleton().getByName(name, "General"));
    }

    // Plays the clip and renders frames until its first decoded frame was
    // uploaded, then one more so that the window shows it.
    void PlayUntilShown(const ClipPtr& clip)
    {
        clip->Play();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!clip->m_firstFrameDisplayed && std::chrono::steady_clock::now() < deadline)
        {
            Render();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(clip->m_firstFrameDisplayed) << "no frame reached the texture";
        Render();
    }

    std::string m_videoDir;
    std::unique_ptr<VarnTest::StockGlOgre> m_ogre;
    Ogre::Root* m_root = nullptr;
    Ogre::RenderWindow* m_window = nullptr;
    Ogre::SceneManager* m_scene = nullptr;
    Ogre::ManualObject* m_quad = nullptr;
    VideoManagerProbe* m_manager = nullptr;
};

TEST_F(OgreVideoManagerTest, MaterialShowsBlackThenTheVideoThenBlackAgain)
{
    // The compiler recorded the file of both materials.
    EXPECT_EQ(VIDEO_FILE, m_manager->GetTextureSource().GetFileName(SCREEN));
    EXPECT_EQ(VIDEO_FILE, m_manager->GetTextureSource().GetFileName(SECOND));

    // (1) Before any clip the material shows the black 1x1 texture, made once.
    Ogre::TexturePtr black = m_manager->Black();
    ASSERT_TRUE(black);
    EXPECT_EQ(BLACK, black->getName());
    EXPECT_EQ(1u, black->getWidth());
    EXPECT_EQ(1u, black->getHeight());
    EXPECT_EQ(Ogre::PF_X8R8G8B8, black->getBuffer(0, 0)->getFormat());
    Render();
    EXPECT_EQ(black, m_manager->Black()) << "later frame starts keep the black texture";
    EXPECT_EQ(BLACK_PIXEL, ReadPixel());

    // (2) A clip: attached at the next frame start to a texture of the
    // file's size, black until its first frame is uploaded.
    ClipPtr clip = m_manager->CreateClip(SCREEN, false);
    ASSERT_TRUE(clip);
    EXPECT_EQ(VIDEO_FILE, clip->m_name);
    EXPECT_EQ(SCREEN, clip->m_materialName);
    EXPECT_TRUE(clip->IsPaused());
    Render();
    EXPECT_EQ(std::vector<ClipPtr>{clip}, m_manager->Clips());
    EXPECT_EQ(VIDEO_FILE, Unit(SCREEN)->getTextureName());
    Ogre::TexturePtr video = Ogre::TextureManager::getSingleton().getByName(VIDEO_FILE, "General");
    ASSERT_TRUE(video);
    EXPECT_EQ(32u, video->getWidth());
    EXPECT_EQ(32u, video->getHeight());
    EXPECT_EQ(Ogre::PF_X8R8G8B8, video->getBuffer(0, 0)->getFormat());
    EXPECT_TRUE(Unit(SCREEN)->getTextureAddressingMode().u == Ogre::TextureUnitState::TAM_CLAMP);
    EXPECT_EQ(Ogre::FO_NONE, Unit(SCREEN)->getTextureFiltering(Ogre::FT_MIP));
    EXPECT_EQ(BLACK_PIXEL, ReadPixel());

    // Played: the first decoded frame is shown at once, then later ones.
    clip->Play();
    std::vector<Pixel> shown;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (shown.size() < 3 && std::chrono::steady_clock::now() < deadline)
    {
        Render();
        const Pixel pixel = ReadPixel();
        if (!(pixel == BLACK_PIXEL) && (shown.empty() || !(shown.back() == pixel)))
            shown.push_back(pixel);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(shown.empty()) << "no frame reached the texture";
    EXPECT_EQ(FramePixel(0), shown[0]);
    for (const Pixel& pixel : shown)
    {
        bool known = false;
        for (int32_t frame = 0; frame < FRAME_COUNT; ++frame)
            known = known || pixel == FramePixel(frame);
        EXPECT_TRUE(known) << pixel << " is no frame of the clip";
    }
    EXPECT_EQ(video, Ogre::TextureManager::getSingleton().getByName(VIDEO_FILE, "General"))
        << "frames are uploaded into the one texture";

    // (3) Destroyed: the material gets the black texture back and the video
    // texture goes.
    m_manager->RequestClipDestruction(clip);
    EXPECT_TRUE(clip->IsPaused());
    Render();
    EXPECT_TRUE(m_manager->Clips().empty());
    EXPECT_TRUE(clip->m_destroyed);
    EXPECT_EQ(BLACK, Unit(SCREEN)->getTextureName());
    EXPECT_FALSE(m_manager->HasTexture(VIDEO_FILE));
    EXPECT_FALSE(TextureExists(VIDEO_FILE));
    video.reset();
    EXPECT_EQ(BLACK_PIXEL, ReadPixel());
}

TEST_F(OgreVideoManagerTest, FrameTimeReachesTheClipsLimitedToPointThreeSeconds)
{
    ClipPtr clip = m_manager->CreateClip(SCREEN, false);
    Render();
    PlayUntilShown(clip);
    ASSERT_LT(clip->m_timer->GetTime(), 0.5f) << "the clip should still be near its start";

    Ogre::FrameEvent stall;
    stall.timeSinceLastEvent = 1.0f;
    stall.timeSinceLastFrame = 1.0f;
    const float before = clip->m_timer->GetTime();
    EXPECT_TRUE(m_manager->frameStarted(stall));
    EXPECT_FLOAT_EQ(before + 0.3f, clip->m_timer->GetTime());

    Ogre::FrameEvent shortFrame;
    shortFrame.timeSinceLastEvent = 0.05f;
    shortFrame.timeSinceLastFrame = 0.05f;
    const float after = clip->m_timer->GetTime();
    m_manager->frameStarted(shortFrame);
    EXPECT_FLOAT_EQ(after + 0.05f, clip->m_timer->GetTime());
}

TEST_F(OgreVideoManagerTest, ADestructionRequestOfAResumedClipIsDropped)
{
    ClipPtr clip = m_manager->CreateClip(SCREEN, false);
    Render();
    m_manager->RequestClipDestruction(clip);
    clip->Play();
    Render();
    EXPECT_EQ(std::vector<ClipPtr>{clip}, m_manager->Clips());
    EXPECT_FALSE(clip->m_destroyed);
    EXPECT_EQ(VIDEO_FILE, Unit(SCREEN)->getTextureName());

    // The request is gone: the next frame starts leave the clip alone.
    Render();
    EXPECT_EQ(std::vector<ClipPtr>{clip}, m_manager->Clips());
}

TEST_F(OgreVideoManagerTest, TheLastClipOfAMaterialGivesItTheBlackTextureBack)
{
    ClipPtr first = m_manager->CreateClip(SCREEN, false);
    ClipPtr second = m_manager->CreateClip(SCREEN, false);
    Render();
    // Attached last-created first.
    EXPECT_EQ((std::vector<ClipPtr>{second, first}), m_manager->Clips());

    m_manager->RequestClipDestruction(first);
    Render();
    EXPECT_EQ(std::vector<ClipPtr>{second}, m_manager->Clips());
    EXPECT_EQ(VIDEO_FILE, Unit(SCREEN)->getTextureName());
    EXPECT_TRUE(TextureExists(VIDEO_FILE));

    m_manager->RequestClipDestruction(second);
    Render();
    EXPECT_TRUE(m_manager->Clips().empty());
    EXPECT_EQ(BLACK, Unit(SCREEN)->getTextureName());
    EXPECT_FALSE(TextureExists(VIDEO_FILE));
}

TEST_F(OgreVideoManagerTest, ClipsOfOneFileOnTwoMaterialsEachShowOnTheirOwn)
{
    ClipPtr screen = m_manager->CreateClip(SCREEN, false);
    ClipPtr second = m_manager->CreateClip(SECOND, false);
    Render();
    EXPECT_EQ(VIDEO_FILE, Unit(SCREEN)->getTextureName());
    EXPECT_EQ(VIDEO_FILE, Unit(SECOND)->getTextureName());
    EXPECT_EQ(SECOND, Ogre::GetClipMaterialPass(second)->getParent()->getParent()->getName());

    // The texture belongs to the file and stays while the other material
    // still plays it.
    m_manager->RequestClipDestruction(screen);
    Render();
    EXPECT_EQ(BLACK, Unit(SCREEN)->getTextureName());
    EXPECT_EQ(VIDEO_FILE, Unit(SECOND)->getTextureName());
    EXPECT_TRUE(TextureExists(VIDEO_FILE));

    ShowMaterial(SECOND);
    PlayUntilShown(second);
    EXPECT_EQ(FramePixel(0), ReadPixel());

    m_manager->RequestClipDestruction(second);
    Render();
    EXPECT_EQ(BLACK, Unit(SECOND)->getTextureName());
    EXPECT_FALSE(TextureExists(VIDEO_FILE));
}

TEST_F(OgreVideoManagerTest, AClipDestroyedBeforeAnyFrameStartIsNeverAttached)
{
    // The material shows something else until the frame start.
    Ogre::TexturePtr marker = Ogre::TextureManager::getSingleton().createManual(
        "marker", "General", Ogre::TEX_TYPE_2D, 1, 1, 0, Ogre::PF_X8R8G8B8);
    Unit(SCREEN)->setTexture(marker);

    ClipPtr clip = m_manager->CreateClip(SCREEN, false);
    m_manager->RequestClipDestruction(clip);
    Render();
    EXPECT_TRUE(m_manager->Pending().empty());
    EXPECT_TRUE(m_manager->Clips().empty());
    EXPECT_TRUE(clip->m_destroyed);
    EXPECT_EQ(0, clip->GetWidth()) << "never loaded";
    EXPECT_EQ(BLACK, Unit(SCREEN)->getTextureName());
    marker.reset();
}

TEST_F(OgreVideoManagerTest, AHintedClipIsAttachedWithoutReadingItsFile)
{
    ClipPtr hinted = m_manager->CreateClip(SCREEN, false);
    hinted->SetSizeHint(64, 48);
    Render();
    Ogre::TexturePtr texture = Ogre::TextureManager::getSingleton().getByName(VIDEO_FILE, "General");
    ASSERT_TRUE(texture);
    EXPECT_EQ(64u, texture->getWidth());
    EXPECT_EQ(48u, texture->getHeight());
    m_manager->RequestClipDestruction(hinted);
    Render();
    texture.reset();
    EXPECT_FALSE(TextureExists(VIDEO_FILE));

    // Without a hint the file is read during the attachment.
    ClipPtr plain = m_manager->CreateClip(SCREEN, false);
    Render();
    EXPECT_EQ(32, plain->GetWidth());
    texture = Ogre::TextureManager::getSingleton().getByName(VIDEO_FILE, "General");
    ASSERT_TRUE(texture);
    EXPECT_EQ(32u, texture->getWidth());
    texture.reset();
}

TEST_F(OgreVideoManagerTest, AnUnreadableFileLeavesItsMaterialBlack)
{
    EnableLogs logs(true);
    Ogre::OgreVideoManager::VideoTextureSource& source = m_manager->GetTextureSource();
    source.setInputName("missing.ogv");
    source.createDefinedTexture(SECOND, "General");
    // The material shows something else before.
    Ogre::TexturePtr marker = Ogre::TextureManager::getSingleton().createManual(
        "marker", "General", Ogre::TEX_TYPE_2D, 1, 1, 0, Ogre::PF_X8R8G8B8);
    Unit(SECOND)->setTexture(marker);

    const std::string before = VarnTest::LogText();
    ClipPtr clip = m_manager->CreateClip(SECOND, false);
    ASSERT_TRUE(clip);
    EXPECT_EQ("missing.ogv", clip->m_name);
    Render();
    clip->Play();
    for (int i = 0; i < 5; ++i)
        Render();
    EXPECT_EQ(BLACK, Unit(SECOND)->getTextureName());
    EXPECT_FALSE(TextureExists("missing.ogv"));
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("missing.ogv"));

    m_manager->RequestClipDestruction(clip);
    Render();
    EXPECT_TRUE(m_manager->Clips().empty());
    marker.reset();
}

TEST_F(OgreVideoManagerTest, GetClipMaterialPassFindsPassZeroOfTheClipsMaterial)
{
    ClipPtr clip = m_manager->CreateClip(SCREEN, false);
    Ogre::Pass* pass = Ogre::GetClipMaterialPass(clip);
    ASSERT_NE(nullptr, pass);
    EXPECT_EQ(Ogre::MaterialManager::getSingleton().getByName(SCREEN, "General")->getTechnique(0)->getPass(0),
              pass);

    clip->m_materialName = "VideoTest/DoesNotExist";
    EXPECT_EQ(nullptr, Ogre::GetClipMaterialPass(clip));
    EXPECT_EQ(nullptr, Ogre::GetClipMaterialPass(nullptr));
    clip->m_materialName = SCREEN;
    m_manager->RequestClipDestruction(clip);
    Render();
}
} // namespace
