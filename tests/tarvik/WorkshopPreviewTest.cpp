// Workshop preview pictures: the fixture's 4x4 PNG decodes; everything the
// header check refuses never reaches a codec.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "tarvik/menu/WorkshopPreview.h"

#include <OgreImage.h>

#include <string>
#include <vector>

namespace
{
using namespace Tarvik::WorkshopPreview;

std::string Fixture()
{
    return VarnTest::ReadFile(std::string(VARN_TEST_DATA_DIR) + "/workshop/workshop/7001/preview.png");
}

// The fixture's bytes with the IHDR width and height replaced.
std::string Resized(uint32_t width, uint32_t height)
{
    std::string bytes = Fixture();
    for (int i = 0; i < 4; ++i)
    {
        bytes[16 + i] = static_cast<char>((width >> (24 - 8 * i)) & 0xFF);
        bytes[20 + i] = static_cast<char>((height >> (24 - 8 * i)) & 0xFF);
    }
    return bytes;
}

TEST(WorkshopPreviewTest, TheFixturePictureDecodesAndRefusedBytesNeverReachACodec)
{
    VarnTest::HeadlessOgre ogre;
    ogre.GetRoot().loadPlugin(VARN_OGRE_PLUGIN_DIR "/Codec_STBI");
    const std::string png = Fixture();
    ASSERT_GT(png.size(), 24u);
    {
        Ogre::Image image;
        Varn::UtfString reason;
        ASSERT_TRUE(Decode(reinterpret_cast<const uint8_t*>(png.data()), png.size(), image, reason))
            << reason.c_str();
        EXPECT_EQ(4u, image.getWidth());
        EXPECT_EQ(4u, image.getHeight());
    }
    // A JPEG's size comes from its first frame header, after other segments.
    const std::string jpeg(
        "\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC0\x00\x0B\x08\x00\x20\x00\x30\x01\x01\x11\x00", 21);
    Header header;
    ASSERT_TRUE(ReadHeader(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size(), header));
    EXPECT_EQ(std::string("jpg"), header.type);
    EXPECT_EQ(48u, header.width);
    EXPECT_EQ(32u, header.height);

    const struct
    {
        const char* what;
        std::string bytes;
        const char* reason;
    } refused[] = {
        {"empty", "", "no picture"},
        {"too large", std::string(MAX_BYTES + 1, '\0'), "the picture is too large"},
        {"a GIF", "GIF89a\x04\x00\x04\x00", "neither a PNG nor a JPEG picture"},
        {"a cut PNG header", png.substr(0, 20), "neither a PNG nor a JPEG picture"},
        {"a JPEG without a frame", std::string("\xFF\xD8\xFF\xDA\x00\x04\x00\x00", 8),
         "neither a PNG nor a JPEG picture"},
        {"too wide", Resized(MAX_SIDE + 1, 4), "a picture of 1025x4 pixels"},
        {"no rows", Resized(4, 0), "a picture of 4x0 pixels"},
        {"huge", Resized(0xFFFFFFFFu, 0xFFFFFFFFu), "a picture of 4294967295x4294967295 pixels"},
    };
    for (const auto& c : refused)
    {
        Ogre::Image image;
        Varn::UtfString reason;
        EXPECT_FALSE(Decode(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), image, reason))
            << c.what;
        EXPECT_EQ(c.reason, std::string(reason.c_str())) << c.what;
    }
    // A header that promises another size than the data holds is refused
    // after decoding, or by the codec itself.
    const std::string lying = Resized(8, 8);
    Ogre::Image image;
    Varn::UtfString reason;
    EXPECT_FALSE(Decode(reinterpret_cast<const uint8_t*>(lying.data()), lying.size(), image, reason));
    EXPECT_FALSE(reason.empty());
}
} // namespace
