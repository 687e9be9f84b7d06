// labels: unit
// A font's glyph snapshot: sorted lookups, duplicates, the first glyph, and
// publishing to readers on other threads without Ogre.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "varn/IdString.h"
#include "varn/graphics/font/Font.h"
#include "varn/resource/ResourceLoadWorker.h"

namespace
{
using namespace Varn;

FontGlyph Glyph(uint32_t code, float aspect)
{
    FontGlyph glyph;
    glyph.codePoint = code;
    glyph.aspect = aspect;
    glyph.right = aspect;
    glyph.bottom = 1.0f;
    return glyph;
}

TEST(FontGlyphSnapshotTest, FindsGlyphsByCodePointInAnyOrder)
{
    const FontGlyphSnapshot snapshot(
        {Glyph(0x41, 0.5f), Glyph(0x20, 0.25f), Glyph(0x416, 0.75f), Glyph(0x41, 0.6f)}, "Fonts/test");
    EXPECT_EQ(snapshot.GetGlyphCount(), 3u);
    EXPECT_EQ(snapshot.GetMaterialName(), "Fonts/test");
    ASSERT_NE(snapshot.Find(0x41), nullptr);
    EXPECT_FLOAT_EQ(snapshot.Find(0x41)->aspect, 0.6f); // the later duplicate wins
    ASSERT_NE(snapshot.Find(0x416), nullptr);
    EXPECT_FLOAT_EQ(snapshot.Find(0x416)->aspect, 0.75f);
    for (uint32_t missing : {0x0u, 0x21u, 0x40u, 0x42u, 0x4E2Du, 0xFFFFFFFFu})
        EXPECT_EQ(snapshot.Find(missing), nullptr) << missing;
    ASSERT_NE(snapshot.First(), nullptr);
    EXPECT_EQ(snapshot.First()->codePoint, 0x20u); // the lowest, as Ogre's map orders them

    const FontGlyphSnapshot empty({}, "");
    EXPECT_EQ(empty.First(), nullptr);
    EXPECT_EQ(empty.Find(0x41), nullptr);
}

TEST(FontGlyphSnapshotTest, ReadersSeeWholeSnapshotsWhileTheLoaderPublishes)
{
    IntrusivePtr<ResourceLoadWorker> worker(new ResourceLoadWorker(1));
    FontManager::CreateInstance(worker);
    {
        IntrusivePtr<Font> font = FontManager::GetInstance()->Create("menu");
        EXPECT_EQ(FontManager::GetInstance()->FindFont(IdString("menu").GetValue()), font);
        EXPECT_EQ(font->GetGlyphSnapshot(), nullptr);
        std::atomic<bool> done{false};
        std::thread reader(
            [&]
            {
                while (!done.load())
                {
                    // A snapshot is either absent or whole: both glyphs agree.
                    if (auto snapshot = font->GetGlyphSnapshot())
                    {
                        EXPECT_EQ(snapshot->Find(0x41)->aspect, snapshot->Find(0x42)->aspect);
                    }
                }
            });
        for (int i = 0; i < 2000; ++i)
        {
            const float aspect = 0.1f + 0.001f * static_cast<float>(i);
            font->PublishGlyphSnapshot(std::make_shared<const FontGlyphSnapshot>(
                std::vector<FontGlyph>{Glyph(0x41, aspect), Glyph(0x42, aspect)}, "Fonts/menu"));
        }
        done = true;
        reader.join();
        EXPECT_EQ(font->GetGlyphSnapshot()->GetMaterialName(), "Fonts/menu");
    }
    FontManager::DestroyInstance();
}
} // namespace
