// labels: unit
// GUI animations on items: transformation channels with loops, reverse,
// hold, random start and time scale; texture frames stepped on an image
// whose material has an 8-frame texture animation; animations that outlive
// their item; and the animation system's start, stop and removal.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "GuiItemSupport.h"
#include "support/HeadlessOgre.h"
#include "support/InstantLoader.h"
#include "support/NullTextureManager.h"
#include "support/TestEnv.h"
#include "varn/graphics/material/Material.h"
#include "varn/gui/GuiImage.h"
#include "varn/gui/animations/GuiTextureAnimation.h"
#include "varn/gui/animations/GuiTextureAnimationDef.h"
#include "varn/gui/animations/GuiTransformationAnimation.h"
#include "varn/gui/animations/GuiTransformationAnimationDef.h"
#include "varn/math/Random.h"
#include "varn/resource/ResourceLoadWorker.h"

#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>

namespace
{
using namespace Varn;

constexpr float TOLERANCE = 1e-5f;

GuiAnimationPlayParams Params(int32_t loops, bool hold = false, bool reverse = false, float timeScale = 1.0f)
{
    GuiAnimationPlayParams params;
    params.m_loops = loops;
    params.m_hold = hold;
    params.m_reverse = reverse;
    params.m_timeScale = timeScale;
    return params;
}

// A transformation definition over [start, end] with an "offset_x" key per
// (frame, value) pair.
std::unique_ptr<GuiTransformationAnimationDef>
OffsetAnimation(std::initializer_list<std::pair<uint32_t, float>> keys)
{
    std::unique_ptr<GuiTransformationAnimationDef> def(new GuiTransformationAnimationDef("move"));
    for (const auto& key : keys)
    {
        GuiTransformationAnimFrame* frame = def->CreateFrame(key.first);
        frame->m_hasOffsetX = true;
        frame->m_offset[0] = key.second;
    }
    def->m_start = keys.begin()->first;
    return def;
}

class GuiAnimationTest : public VarnTest::GuiLiveTest
{
protected:
    GuiAnimationTest()
        : m_def(VarnTest::RectDef("item")), m_item(new VarnTest::TestRect(*m_def, "item", Scene()))
    {
        // Built, as the group that inserts an item builds it.
        m_item->RebuildGeometry();
    }
    GuiScene* Scene() { return m_scene.get(); }
    GuiAnimationsSystem& System() { return *m_scene->GetAnimationsSystem(); }

    SharedPtr<GuiImageDef> m_def;
    std::unique_ptr<VarnTest::TestRect> m_item;
};

TEST_F(GuiAnimationTest, OffsetSegmentsAndHalfWay)
{
    auto def = OffsetAnimation({{0, 0.0f}, {30, 10.0f}});
    IntrusivePtr<GuiAnimation> started = m_item->StartAnimation(*def, Params(1));
    auto* animation = dynamic_cast<GuiTransformationAnimation*>(started.get());
    ASSERT_NE(animation, nullptr);
    EXPECT_FLOAT_EQ(animation->GetDuration(), 1.0f);
    const auto& segments = animation->GetOffsetSegments();
    ASSERT_EQ(segments.size(), 2u);
    const float expected[2][6] = {{0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 10, 0}};
    for (size_t i = 0; i < 2; ++i)
    {
        const GuiVectorAnimSegment& s = segments[i];
        const float got[6] = {s.m_start, s.m_end, s.m_from[0], s.m_from[1], s.m_to[0], s.m_to[1]};
        for (int j = 0; j < 6; ++j)
            EXPECT_NEAR(got[j], expected[i][j], TOLERANCE) << "segment " << i << " value " << j;
    }
    System().Update(0.5f);
    EXPECT_NEAR(m_item->m_animOffset.x, 5.0f, TOLERANCE);
    EXPECT_NEAR(m_item->m_animOffset.y, 0.0f, TOLERANCE);
    // The transform follows the animation offset.
    EXPECT_NEAR(m_item->GetTransform().m[0][2], m_item->m_offset.x + 5.0f, TOLERANCE);
}

TEST_F(GuiAnimationTest, LastPlayRewindsOrHolds)
{
    struct Case
    {
        bool hold;
        float endOffset;
    };
    for (const Case& c : {Case{false, 0.0f}, Case{true, 10.0f}})
    {
        auto def = OffsetAnimation({{0, 0.0f}, {30, 10.0f}});
        IntrusivePtr<GuiAnimation> animation = m_item->StartAnimation(*def, Params(1, c.hold));
        System().Update(0.9f);
        EXPECT_EQ(System().GetRunningCount(), 1u);
        System().Update(0.2f);
        EXPECT_EQ(System().GetRunningCount(), 0u) << "hold " << c.hold;
        EXPECT_FLOAT_EQ(m_item->m_animOffset.x, c.endOffset) << "hold " << c.hold;
        EXPECT_EQ(animation->GetParams().m_loops, 0);
    }
}

TEST_F(GuiAnimationTest, LoopCountsAndEndlessPlays)
{
    // Loops 0: gone at the first update, nothing written, not even at construction.
    m_item->m_animOffset = Math::Vector2<float>(3.0f, 3.0f);
    auto def = OffsetAnimation({{0, 0.0f}, {30, 10.0f}});
    m_item->StartAnimation(*def, Params(0));
    EXPECT_FLOAT_EQ(m_item->m_animOffset.x, 3.0f);
    System().Update(0.5f);
    EXPECT_EQ(System().GetRunningCount(), 0u);
    EXPECT_FLOAT_EQ(m_item->m_animOffset.x, 3.0f);

    // Two loops: the first play restarts at 0 (no time carried over).
    IntrusivePtr<GuiAnimation> twice = m_item->StartAnimation(*def, Params(2));
    System().Update(1.5f);
    EXPECT_EQ(twice->GetParams().m_loops, 1);
    EXPECT_FLOAT_EQ(twice->GetElapsed(), 0.0f);
    System().Update(0.25f);
    EXPECT_NEAR(m_item->m_animOffset.x, 2.5f, TOLERANCE);
    System().Update(1.0f);
    EXPECT_EQ(System().GetRunningCount(), 0u);

    // Endless: restarts after every pass of the second, indefinitely.
    IntrusivePtr<GuiAnimation> endless = m_item->StartAnimation(*def, Params(-1));
    for (int i = 0; i < 5; ++i)
    {
        System().Update(1.01f);
        EXPECT_FLOAT_EQ(endless->GetElapsed(), 0.0f);
        EXPECT_EQ(System().GetRunningCount(), 1u);
    }
    System().Update(0.5f);
    EXPECT_NEAR(m_item->m_animOffset.x, 5.0f, TOLERANCE);
}

TEST_F(GuiAnimationTest, TimeScaleStretchesThePlay)
{
    auto def = OffsetAnimation({{0, 0.0f}, {30, 10.0f}});
    IntrusivePtr<GuiAnimation> animation = m_item->StartAnimation(*def, Params(1, true, false, 2.0f));
    EXPECT_FLOAT_EQ(animation->GetDuration(), 2.0f);
    System().Update(1.0f);
    EXPECT_NEAR(m_item->m_animOffset.x, 5.0f, TOLERANCE);
    System().Update(0.9f);
    EXPECT_EQ(System().GetRunningCount(), 1u);
    System().Update(0.2f);
    EXPECT_EQ(System().GetRunningCount(), 0u);
}

TEST_F(GuiAnimationTest, ReversedKeysRunFromTheEnd)
{
    auto def = OffsetAnimation({{0, 0.0f}, {10, 4.0f}, {30, 10.0f}});
    IntrusivePtr<GuiAnimation> started = m_item->StartAnimation(*def, Params(1, true, true));
    auto* animation = static_cast<GuiTransformationAnimation*>(started.get());
    const auto& segments = animation->GetOffsetSegments();
    ASSERT_EQ(segments.size(), 3u);
    // Frame 30 at time 0, frame 10 at two thirds, frame 0 at one second.
    EXPECT_NEAR(segments[0].m_end, 0.0f, TOLERANCE);
    EXPECT_NEAR(segments[1].m_end, 2.0f / 3.0f, TOLERANCE);
    EXPECT_NEAR(segments[2].m_end, 1.0f, TOLERANCE);
    EXPECT_FLOAT_EQ(segments[0].m_to[0], 10.0f);
    EXPECT_FLOAT_EQ(segments[2].m_to[0], 0.0f);
    EXPECT_NEAR(m_item->m_animOffset.x, 10.0f, TOLERANCE);
    System().Update(1.0f / 3.0f);
    EXPECT_NEAR(m_item->m_animOffset.x, 7.0f, 1e-4f);
    System().Update(1.0f);
    EXPECT_NEAR(m_item->m_animOffset.x, 0.0f, TOLERANCE);
}

TEST_F(GuiAnimationTest, RandomStartComesFromTheSeededEngine)
{
    auto def = OffsetAnimation({{0, 0.0f}, {30, 10.0f}});
    GuiAnimationPlayParams params = Params(1, true, false, 2.0f);
    params.m_randomStart = true;
    Random::GetEngine().seed(1234);
    const float expected = Math::RandomUnitFloat(Random::GetEngine()) * 2.0f;
    Random::GetEngine().seed(1234);
    IntrusivePtr<GuiAnimation> animation = m_item->StartAnimation(*def, params);
    EXPECT_FLOAT_EQ(animation->GetElapsed(), expected);
    EXPECT_GE(animation->GetElapsed(), 0.0f);
    EXPECT_LT(animation->GetElapsed(), 2.0f);
    // The values of that moment are on the item at once.
    EXPECT_NEAR(m_item->m_animOffset.x, expected * 5.0f, 1e-4f);
}

TEST_F(GuiAnimationTest, AlphaIsHeldWithinMinusOneAndOne)
{
    for (float target : {1.5f, -1.5f})
    {
        m_item->m_animAlpha = 0.0f;
        GuiTransformationAnimationDef def("fade");
        def.CreateFrame(0)->m_hasAlpha = true;
        GuiTransformationAnimFrame* last = def.CreateFrame(30);
        last->m_hasAlpha = true;
        last->m_alpha = target;
        m_item->StartAnimation(def, Params(1, true));
        System().Update(0.9f);
        EXPECT_NEAR(m_item->m_animAlpha, 0.9f * (target > 0 ? 1.0f : -1.0f), 1e-4f);
        System().Update(0.2f);
        EXPECT_FLOAT_EQ(m_item->m_animAlpha, target > 0 ? 1.0f : -1.0f);
        // The vertices follow the alpha.
        EXPECT_FLOAT_EQ(m_item->GetBatches()[0].m_vertices[0].a, m_item->GetAlpha());
    }
}

TEST_F(GuiAnimationTest, StopRewindsAndItemDestructionRemoves)
{
    auto def = OffsetAnimation({{0, 2.0f}, {30, 10.0f}});
    m_item->StartAnimation(*def, Params(1));
    System().Update(0.5f);
    EXPECT_NEAR(m_item->m_animOffset.x, 6.0f, TOLERANCE);
    m_item->StopAnimation("other");
    EXPECT_EQ(System().GetRunningCount(), 1u);
    // Back to the first segment's start: the offset base of (0, 0).
    m_item->StopAnimation("move");
    EXPECT_EQ(System().GetRunningCount(), 0u);
    EXPECT_NEAR(m_item->m_animOffset.x, 0.0f, TOLERANCE);

    m_item->StartAnimation(*def, Params(-1));
    System().Update(0.5f);
    m_item.reset();
    EXPECT_EQ(System().GetRunningCount(), 0u);
}

TEST_F(GuiAnimationTest, AnAnimationThatLostItsItemDoesNothing)
{
    auto def = OffsetAnimation({{0, 0.0f}, {30, 10.0f}});
    // Destroyed item: the animation a script command keeps must not reach it.
    IntrusivePtr<GuiAnimation> kept = m_item->StartAnimation(*def, Params(-1));
    IntrusivePtr<GuiAnimation> played = m_item->StartAnimation(*def, Params(1, true));
    System().Update(1.5f);
    EXPECT_EQ(System().GetRunningCount(), 1u);
    m_item.reset();
    for (GuiAnimation* animation : {kept.get(), played.get()})
    {
        EXPECT_EQ(animation->GetItem(), nullptr);
        animation->Reset();
        animation->ApplyEnd();
        animation->Finish();
        EXPECT_EQ(animation->Update(0.1f), 1);
    }
    // Stopped: the item keeps its values and later calls leave it alone.
    m_item.reset(new VarnTest::TestRect(*m_def, "item", Scene()));
    IntrusivePtr<GuiAnimation> stopped = m_item->StartAnimation(*def, Params(1));
    System().Update(0.5f);
    stopped->Stop();
    stopped->Finish();
    stopped->Reset();
    EXPECT_NEAR(m_item->m_animOffset.x, 5.0f, TOLERANCE);
    System().Update(0.1f);
    EXPECT_EQ(System().GetRunningCount(), 0u);
    // The scene goes before an animation it made.
    IntrusivePtr<GuiAnimation> outliving = m_item->StartAnimation(*def, Params(1));
    m_item.reset();
    m_scene.reset();
    outliving->Finish();
    EXPECT_EQ(outliving->GetItem(), nullptr);
}

TEST_F(GuiAnimationTest, FinishSkipsToTheEnd)
{
    auto def = OffsetAnimation({{0, 0.0f}, {30, 10.0f}});
    IntrusivePtr<GuiAnimation> animation = m_item->StartAnimation(*def, Params(-1));
    System().Update(0.25f);
    animation->Finish();
    EXPECT_FLOAT_EQ(m_item->m_animOffset.x, 10.0f);
    System().Update(0.1f);
    EXPECT_EQ(System().GetRunningCount(), 0u);
    EXPECT_FLOAT_EQ(m_item->m_animOffset.x, 10.0f);
}

TEST_F(GuiAnimationTest, DefinitionsOfOneFrameStartNothing)
{
    GuiTransformationAnimationDef def("single");
    def.CreateFrame(0)->m_hasOffsetX = true;
    EXPECT_FALSE(m_item->StartAnimation(def, Params(1)));
    EXPECT_EQ(System().GetRunningCount(), 0u);
}

// Images on materials whose first texture unit has a given number of frames.
class GuiTextureAnimationTest : public ::testing::Test
{
protected:
    GuiTextureAnimationTest() : m_worker(new ResourceLoadWorker(1))
    {
        m_textures.reset(new VarnTest::NullTextureManager());
        MaterialManager::CreateInstance(m_worker, new VarnTest::InstantLoader());
        AddMaterial("gui/test/eight", 8);
        AddMaterial("gui/test/still", 1);
        AddMaterial("gui/default", 1);
        GuiManager::CreateInstance();
        m_scene.reset(new GuiScene(false));
    }
    ~GuiTextureAnimationTest() override
    {
        m_scene.reset();
        GuiManager::DestroyInstance();
        MaterialManager::DestroyInstance();
        Ogre::MaterialManager::getSingleton().removeAll();
        m_textures.reset();
        m_worker = nullptr;
    }

    static void AddMaterial(const char* name, unsigned frames)
    {
        Ogre::MaterialPtr ogre = Ogre::MaterialManager::getSingleton().create(name, Ogre::RGN_DEFAULT);
        if (ogre->getNumTechniques() == 0)
            ogre->createTechnique();
        Ogre::Technique* technique = ogre->getTechnique(0);
        Ogre::Pass* pass = technique->getNumPasses() > 0 ? technique->getPass(0) : technique->createPass();
        // Render-target textures load without a file, so reading the snapshot
        // (which asks for the texture size) opens nothing.
        Ogre::TextureManager& textures = Ogre::TextureManager::getSingleton();
        for (unsigned i = 0; i < frames; ++i)
        {
            const std::string frame = "frame_" + std::to_string(i) + ".png";
            if (textures.getByName(frame, Ogre::RGN_DEFAULT))
                continue;
            Ogre::TexturePtr texture = textures.create(frame, Ogre::RGN_DEFAULT);
            texture->setUsage(Ogre::TU_RENDERTARGET);
            texture->load();
        }
        pass->createTextureUnitState()->setAnimatedTextureName("frame.png", frames, 1.0);
        IntrusivePtr<Material> material =
            MaterialManager::GetInstance()->CreateResourceOfKind<Material>(name, nullptr, ogre);
        material->PublishSnapshot();
    }

    std::unique_ptr<GuiImage> Image(const char* material)
    {
        GuiImageDef def("picture");
        def.m_material = material;
        def.m_materialId = IdString(material);
        return std::unique_ptr<GuiImage>(new GuiImage(def, "picture", m_scene.get()));
    }

    // A texture definition over [start, end] with (frame, index) keys.
    static GuiTextureAnimationDef Frames(std::initializer_list<std::pair<uint32_t, uint32_t>> keys)
    {
        GuiTextureAnimationDef def("flip");
        for (const auto& key : keys)
            def.CreateFrame(key.first)->m_textureIndex = key.second;
        def.m_start = keys.begin()->first;
        return def;
    }

    GuiAnimationsSystem& System() { return *m_scene->GetAnimationsSystem(); }

    VarnTest::HeadlessOgre m_ogre;
    std::unique_ptr<VarnTest::NullTextureManager> m_textures;
    IntrusivePtr<ResourceLoadWorker> m_worker;
    std::unique_ptr<GuiScene> m_scene;
};

TEST_F(GuiTextureAnimationTest, FramesTwoToSevenStepOverAThirdOfASecond)
{
    std::unique_ptr<GuiImage> image = Image("gui/test/eight");
    GuiTextureAnimationDef def = Frames({{0, 2}, {10, 7}});
    IntrusivePtr<GuiAnimation> started = image->StartAnimation(def, Params(1));
    auto* animation = dynamic_cast<GuiTextureAnimation*>(started.get());
    ASSERT_NE(animation, nullptr);
    const auto& segments = animation->GetSegments();
    ASSERT_EQ(segments.size(), 2u);
    const float expected[2][4] = {{0, 0, 2, 2}, {0, 1.0f / 3.0f, 2, 7}};
    for (size_t i = 0; i < 2; ++i)
    {
        const float got[4] = {segments[i].m_start, segments[i].m_end, segments[i].m_from, segments[i].m_to};
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(got[j], expected[i][j], TOLERANCE) << "segment " << i << " value " << j;
    }
    // Frame after frame: 1/6 s shows 4.5 rounded up.
    System().Update(1.0f / 6.0f);
    EXPECT_EQ(image->GetTextureFrame(), 5);
    System().Update(1.0f / 6.0f - 0.01f);
    EXPECT_EQ(image->GetTextureFrame(), 7);
    // Without hold the last play goes back to the first frame.
    System().Update(0.1f);
    EXPECT_EQ(System().GetRunningCount(), 0u);
    EXPECT_EQ(image->GetTextureFrame(), 2);
}

TEST_F(GuiTextureAnimationTest, FramesPastTheLastAreClamped)
{
    struct Case
    {
        uint32_t index;
        bool logged;
    };
    // Valid frames are 0 to 7: the count itself and an unloaded index are
    // past the end.
    for (const Case& c : {Case{7, false}, Case{8, true}, Case{4294967295u, true}})
    {
        std::unique_ptr<GuiImage> image = Image("gui/test/eight");
        GuiTextureAnimationDef def = Frames({{0, 0}, {10, c.index}});
        const std::string before = VarnTest::LogText();
        IntrusivePtr<GuiAnimation> started = image->StartAnimation(def, Params(1, true));
        const std::string log = VarnTest::LogSince(before);
        EXPECT_EQ(log.find("Invalid texture frame number: ") != std::string::npos, c.logged) << c.index;
        EXPECT_FLOAT_EQ(static_cast<GuiTextureAnimation*>(started.get())->GetSegments().back().m_to, 7.0f);
        System().Update(1.0f);
        EXPECT_EQ(image->GetTextureFrame(), 7) << c.index;
    }
}

TEST_F(GuiTextureAnimationTest, ItemsWithoutFramesToStepAreLogged)
{
    VarnTest::ContinueAfterFailedChecks checks;
    // An image whose material has one frame.
    std::unique_ptr<GuiImage> still = Image("gui/test/still");
    still->SetTextureFrame(3);
    GuiTextureAnimationDef def = Frames({{0, 0}, {10, 5}});
    std::string before = VarnTest::LogText();
    IntrusivePtr<GuiAnimation> animation = still->StartAnimation(def, Params(1));
    EXPECT_NE(VarnTest::LogSince(before).find(
                  "Image \"picture\" doesn't have animated material, but have texture animation \"flip\""),
              std::string::npos);
    System().Update(0.2f);
    EXPECT_EQ(still->GetTextureFrame(), 3);

    // An item that is not an image, as a GUI file can ask for.
    GuiQuadDef quadDef("box");
    VarnTest::TestRect box(quadDef, "box", m_scene.get());
    before = VarnTest::LogText();
    IntrusivePtr<GuiAnimation> onBox = box.StartAnimation(def, Params(1));
    EXPECT_NE(VarnTest::LogSince(before).find("Texture animation allowed only for GuiImage!!"),
              std::string::npos);
    ASSERT_TRUE(onBox);
    EXPECT_TRUE(static_cast<GuiTextureAnimation*>(onBox.get())->GetSegments().empty());
    System().Update(1.0f);
    EXPECT_EQ(System().GetRunningCount(), 0u);
    EXPECT_EQ(VarnTest::ContinueAfterFailedChecks::Count(), 0);
}

TEST_F(GuiTextureAnimationTest, ANameStartsBothKindsAndReturnsTheTexture)
{
    GuiImageDef def("picture");
    def.m_material = "gui/test/eight";
    def.m_materialId = IdString("gui/test/eight");
    auto move = MakeShared<GuiTransformationAnimationDef>("flip");
    move->CreateFrame(0)->m_hasOffsetX = true;
    GuiTransformationAnimFrame* moved = move->CreateFrame(10);
    moved->m_hasOffsetX = true;
    moved->m_offset[0] = 30.0f;
    auto flip = MakeShared<GuiTextureAnimationDef>(Frames({{0, 1}, {10, 6}}));
    def.m_animations->m_anims.push_back(move);
    def.m_animations->m_anims.push_back(flip);
    GuiImage image(def, "picture", m_scene.get());

    IntrusivePtr<GuiAnimation> played = image.PlayAnimation("flip", Params(1));
    ASSERT_TRUE(played);
    EXPECT_EQ(played->GetKind(), IdString("texture"));
    EXPECT_EQ(System().GetRunningCount(), 2u);
    System().Update(1.0f / 6.0f);
    EXPECT_NEAR(image.m_animOffset.x, 15.0f, 1e-4f);
    EXPECT_EQ(image.GetTextureFrame(), 4);
    // Stopping by name rewinds both.
    image.StopAnimation("flip");
    EXPECT_EQ(System().GetRunningCount(), 0u);
    EXPECT_EQ(image.GetTextureFrame(), 1);
    EXPECT_FLOAT_EQ(image.m_animOffset.x, 0.0f);
}
} // namespace
