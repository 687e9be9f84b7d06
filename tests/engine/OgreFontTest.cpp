// labels: display
// Fonts loaded through Ogre's font manager: an image font's glyph rectangles
// and a TrueType font that FreeType rasterises end up in the glyph snapshot,
// with the Ogre font's material; a font Ogre does not know is logged and
// never becomes Loaded.
#include <gtest/gtest.h>

#include <Overlay/OgreOverlaySystem.h>

#include <memory>
#include <string>

#include "support/StockGlOgre.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "varn/IdString.h"
#include "varn/graphics/font/Font.h"
#include "varn/resource/ResourceLoadWorker.h"

namespace
{
using namespace Varn;

class OgreFontTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_ogre.reset(new VarnTest::StockGlOgre("ogre-font", Ogre::ColourValue::Black));
        m_ogre->Root()->loadPlugin(VARN_OGRE_PLUGIN_DIR "/Codec_STBI");
        // The overlay system owns Ogre's font manager, which reads ".fontdef".
        m_overlays.reset(new Ogre::OverlaySystem());
        auto& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.addResourceLocation(std::string(VARN_TEST_DATA_DIR) + "/fonts", "FileSystem", "FontTest");
        groups.addResourceLocation("/usr/share/fonts/truetype/dejavu", "FileSystem", "FontTest");
        groups.addResourceLocation("/usr/share/fonts/truetype/droid", "FileSystem", "FontTest");
        groups.addResourceLocation(std::string(VARN_TEST_DATA_DIR) + "/../../data/data/materials",
                                   "FileSystem", "FontTest");
        groups.initialiseResourceGroup("FontTest");
        m_worker = IntrusivePtr<ResourceLoadWorker>(new ResourceLoadWorker(1));
        m_worker->SetGpuThreadId(ResourceLoadWorker::CurrentThreadId());
        FontManager::CreateInstance(m_worker, new FontLoader());
    }
    void TearDown() override
    {
        m_worker->ProcessGpuTasks();
        FontManager::DestroyInstance();
        m_worker = nullptr;
        m_overlays.reset();
        m_ogre.reset();
    }

    std::unique_ptr<VarnTest::StockGlOgre> m_ogre;
    std::unique_ptr<Ogre::OverlaySystem> m_overlays;
    IntrusivePtr<ResourceLoadWorker> m_worker;
};

TEST_F(OgreFontTest, FontsOfTheDataPublishTheirGlyphs)
{
    Vector<IntrusivePtr<Varn::Font>> fonts = FontManager::GetInstance()->CreateFromOgre();
    // The fixtures' two and the data's "arial", "title_df", "DejaVuSans" and
    // the leaderboards' fallback "droid_sans_fallback_varn_0".
    ASSERT_EQ(fonts.size(), 6u);
    IntrusivePtr<Varn::Font> image = FontManager::GetInstance()->FindFont(IdString("image_font").GetValue());
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->IsLoaded());
    auto glyphs = image->GetGlyphSnapshot();
    ASSERT_TRUE(glyphs);
    EXPECT_EQ(glyphs->GetGlyphCount(), 11u);
    EXPECT_EQ(glyphs->GetMaterialName(), image->GetMaterialName());
    EXPECT_TRUE(
        Ogre::MaterialManager::getSingleton().resourceExists(glyphs->GetMaterialName().c_str(), "FontTest"));
    const FontGlyph* a = glyphs->Find('A');
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->aspect, 0.5f); // 8 x 16 texels
    EXPECT_FLOAT_EQ(a->left, 0.125f);
    EXPECT_FLOAT_EQ(a->top, 0.0f);
    EXPECT_FLOAT_EQ(a->right, 0.25f);
    EXPECT_FLOAT_EQ(a->bottom, 0.25f);
    ASSERT_NE(glyphs->Find('z'), nullptr);
    EXPECT_FLOAT_EQ(glyphs->Find('z')->aspect, 0.5f);
    EXPECT_FLOAT_EQ(glyphs->Find('z')->top, 0.25f);
    ASSERT_NE(glyphs->Find(0x416), nullptr);
    EXPECT_FLOAT_EQ(glyphs->Find(0x416)->left, 0.25f);
    EXPECT_EQ(glyphs->Find('@'), nullptr);
    EXPECT_EQ(glyphs->First()->codePoint, uint32_t('!'));

    IntrusivePtr<Varn::Font> dejavu =
        FontManager::GetInstance()->FindFont(IdString("dejavu_test").GetValue());
    ASSERT_TRUE(dejavu && dejavu->IsLoaded());
    auto ttf = dejavu->GetGlyphSnapshot();
    ASSERT_TRUE(ttf);
    for (uint32_t code :
         {uint32_t('!'), uint32_t('A'), uint32_t('W'), uint32_t('i'), uint32_t('@'), uint32_t('~')})
    {
        const FontGlyph* glyph = ttf->Find(code);
        ASSERT_NE(glyph, nullptr) << code;
        EXPECT_GT(glyph->aspect, 0.0f) << code;
        EXPECT_LT(glyph->left, glyph->right) << code;
        EXPECT_LT(glyph->top, glyph->bottom) << code;
        EXPECT_GE(glyph->left, 0.0f);
        EXPECT_LE(glyph->bottom, 1.0f);
    }
    EXPECT_GT(ttf->Find('W')->aspect, ttf->Find('i')->aspect);
    EXPECT_EQ(ttf->Find(0x4E2D), nullptr); // CJK: not among the code points
    // The fallback has the kana DejaVu lacks, and none of the Latin letters.
    IntrusivePtr<Varn::Font> fallback =
        FontManager::GetInstance()->FindFont(IdString("droid_sans_fallback_varn_0").GetValue());
    ASSERT_TRUE(fallback && fallback->IsLoaded());
    ASSERT_TRUE(fallback->GetGlyphSnapshot());
    EXPECT_EQ(ttf->Find(0x3042), nullptr);
    EXPECT_NE(fallback->GetGlyphSnapshot()->Find(0x3042), nullptr);
    EXPECT_EQ(fallback->GetGlyphSnapshot()->Find('A'), nullptr);

    // The distance-field font of the data: an image font whose cells are one
    // line high, so its glyphs are narrower than tall.
    IntrusivePtr<Varn::Font> df = FontManager::GetInstance()->FindFont(IdString("title_df").GetValue());
    ASSERT_TRUE(df && df->IsLoaded());
    auto field = df->GetGlyphSnapshot();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->GetGlyphCount(), 102u);
    for (uint32_t code : {uint32_t('A'), uint32_t(0xDF), uint32_t(0xFC)})
    {
        ASSERT_NE(field->Find(code), nullptr) << code;
        EXPECT_GT(field->Find(code)->aspect, 0.2f) << code;
        EXPECT_LT(field->Find(code)->aspect, 1.0f) << code;
    }
}

TEST_F(OgreFontTest, MakingFontsTwiceGivesTheRegisteredResources)
{
    Vector<IntrusivePtr<Varn::Font>> first = FontManager::GetInstance()->CreateFromOgre();
    Vector<IntrusivePtr<Varn::Font>> second = FontManager::GetInstance()->CreateFromOgre();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i].get(), second[i].get()) << first[i]->GetName().c_str();
    // The data's default font is DejaVu Sans, rasterised by FreeType.
    IntrusivePtr<Varn::Font> arial = FontManager::GetInstance()->Create("arial");
    EXPECT_EQ(arial.get(), FontManager::GetInstance()->FindFont(IdString("arial").GetValue()).get());
    EXPECT_EQ(arial.get(), FontManager::GetInstance()->Create("arial").get());
    ASSERT_TRUE(arial->IsLoaded());
    ASSERT_TRUE(arial->GetGlyphSnapshot());
    EXPECT_NE(arial->GetGlyphSnapshot()->Find(0x416), nullptr); // Cyrillic is among its code points
}

TEST_F(OgreFontTest, AFontOgreDoesNotKnowIsLoggedAndStaysUnloaded)
{
    IntrusivePtr<Varn::Font> font = FontManager::GetInstance()->Create("no_such_font");
    const std::string before = VarnTest::LogText();
    FontManager::GetInstance()->LoadAsync(IntrusivePtr<Resource>(font.get()));
    for (int i = 0; i < 200 && VarnTest::LogSince(before).empty(); ++i)
    {
        m_worker->ProcessGpuTasks();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NE(VarnTest::LogSince(before).find("Font no_such_font is not defined"), std::string::npos);
    EXPECT_FALSE(font->IsLoaded());
    EXPECT_EQ(font->GetGlyphSnapshot(), nullptr);
}
} // namespace
