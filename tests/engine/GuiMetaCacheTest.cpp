// labels: unit
// The GUI metadata cache: reading the size table, lookups, and lookups
// racing with stores from other threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/TestEnv.h"
#include "varn/base/MemoryStream.h"
#include "varn/gui/GuiMetaCache.h"

namespace
{
using namespace Varn;

void LoadText(GuiMetaCache& cache, const std::string& text)
{
    MemoryStream stream;
    stream.Write(text.data(), static_cast<int32_t>(text.size()));
    stream.Seek(0, 0);
    cache.Load(stream);
}

TEST(GuiMetaCache, FileEntries)
{
    GuiMetaCache cache;
    LoadText(cache, "gui/default=64x32\n"
                    "doubled=64xx32\n"
                    "three=1x2x3\n"
                    "words=foo x bar\n"
                    "none=512\n"
                    "empty=\n"
                    "twice=1x1\n"
                    "twice=8x4\n"
                    "nested.key=16x16\n"
                    "huge=1e39x4\n"
                    "negative=-4x4\n"
                    "fraction=12.5x3\n");
    struct Case
    {
        const char* name;
        bool found;
        float width, height;
    } const cases[] = {
        {"gui/default", true, 64, 32}, {"doubled", true, 64, 32},   {"three", false, 0, 0},
        {"words", true, 0, 0},         {"none", false, 0, 0},       {"empty", false, 0, 0},
        {"twice", true, 8, 4},         {"nested.key", false, 0, 0}, {"nested", false, 0, 0},
        {"huge", false, 0, 0},         {"negative", false, 0, 0},   {"fraction", true, 12.5f, 3},
    };
    for (const Case& c : cases)
    {
        Math::Vector2<float> size(-7, -7);
        EXPECT_EQ(cache.Find(IdString(c.name), size), c.found) << c.name;
        EXPECT_EQ(size.x, c.found ? c.width : -7.0f) << c.name;
        EXPECT_EQ(size.y, c.found ? c.height : -7.0f) << c.name;
    }
}

TEST(GuiMetaCache, SizeLookups)
{
    GuiMetaCache cache;
    cache.Set(IdString("gui/a"), Math::Vector2<float>(3, 4));
    Math::Vector2<float> size;
    EXPECT_TRUE(cache.GetSize(UtfString("gui/a"), size));
    EXPECT_EQ(size.y, 4.0f);

    // An empty name: false at once, nothing logged.
    std::string before = VarnTest::LogText();
    EXPECT_FALSE(cache.GetSize(UtfString(), size));
    EXPECT_EQ(VarnTest::LogSince(before), "");
    // No material manager or no such material: logged, false.
    before = VarnTest::LogText();
    EXPECT_FALSE(cache.GetSize(UtfString("gui/missing"), size));
    EXPECT_NE(VarnTest::LogSince(before).find("ERROR while loading material: gui/missing"),
              std::string::npos);
}

// Scenes on several threads ask while others store: every answer is a size
// that was stored whole.
TEST(GuiMetaCache, LookupsDuringStoresSeeWholeEntries)
{
    GuiMetaCache cache;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&cache, t]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    const IdString id(static_cast<uint32_t>(1000 + (i * 7 + t) % 512));
                    cache.Set(id, Math::Vector2<float>(static_cast<float>(i), static_cast<float>(i)));
                    Math::Vector2<float> size;
                    if (cache.Find(IdString(static_cast<uint32_t>(1000 + i % 512)), size))
                    {
                        ASSERT_EQ(size.x, size.y);
                    }
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    Math::Vector2<float> size;
    EXPECT_TRUE(cache.Find(IdString(static_cast<uint32_t>(1000)), size));
}
} // namespace
