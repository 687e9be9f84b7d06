// Workshop preview pictures: the fixture's 4x4 PNG decodes; everything the
// header and image data checks refuse never reaches a codec.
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

// The fixture's bytes with `count` of them from `at` replaced by the value,
// most significant first (PNG's order).
std::string Patched(size_t at, uint32_t value, int count, std::string bytes = Fixture())
{
    for (int i = 0; i < count; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * (count - 1 - i))) & 0xFF);
    return bytes;
}

// The IHDR width and height replaced.
std::string Resized(uint32_t width, uint32_t height)
{
    return Patched(20, height, 4, Patched(16, width, 4));
}

// The IHDR bit depth and colour type replaced.
std::string Reformatted(uint8_t colour, uint8_t depth)
{
    return Patched(24, (uint32_t(depth) << 8) | colour, 2);
}

// The length of the chunk after IHDR (its image data) replaced.
std::string Relength(uint32_t length)
{
    return Patched(33, length, 4);
}

TEST(WorkshopPreviewTest, TheFixturePictureDecodesAndRefusedBytesNeverReachACodec)
{
    VarnTest::HeadlessOgre ogre;
    ogre.LoadPlugin(VARN_OGRE_PLUGIN_DIR "/Codec_STBI");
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

    // A 4x4 PNG whose image data stop inside their stream: the codec's
    // inflater never came back from it.
    const std::string cut(
        "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00\x00\x04"
        "\x08\x06\x00\x00\x00\xA9\xF1\x9E\x7E\x00\x00\x00\x32\x49\x44\x41\x54\x78\x9C\x15\xC8\x31\x01\x00"
        "\x30\x08\x04\x31\xE4\x20\xA7\x33\x4A\x10\xF1\x22\x50\xF2\x73\x5D\xB5\xC7\x90\x25\x91\xB7\x5E\x41"
        "\x30\x22\x87\x80\xE0\xD9\x68\x02\x82\x7B\xE3\x10\x10\x8C\x0D\x15\x7F\x25\x81\x90\xEE\x8B\x78\x00"
        "\x00\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82",
        107);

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
        {"cut image data", cut, "the picture's image data are damaged"},
        // Pairs the PNG form does not have; the codec ended the process on the first.
        {"RGBA at 4 bits", Reformatted(6, 4), "a PNG picture of colour type 6 at 4 bits"},
        {"a palette at 16 bits", Reformatted(3, 16), "a PNG picture of colour type 3 at 16 bits"},
        {"grey at 3 bits", Reformatted(0, 3), "a PNG picture of colour type 0 at 3 bits"},
        {"colour type 5", Reformatted(5, 8), "a PNG picture of colour type 5 at 8 bits"},
        // The codec asked for the room a chunk claims (here 2 GB) before reading it.
        {"a chunk longer than the picture", Relength(0x7FFFFFFFu), "the picture's image data are damaged"},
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
