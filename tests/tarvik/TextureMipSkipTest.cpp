// labels: unit
// The texture quality's mip skip: a texture's decoded image loses its finest
// levels, each face alike, keeping at least the coarsest; images that are
// not a texture's decode untouched, and Ogre gets its codecs and loading
// listener back.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "tarvik/app/GraphicsOptions.h"
#include "tarvik/app/TextureMipSkip.h"

#include <OgreDataStream.h>
#include <OgreImage.h>
#include <OgreImageCodec.h>
#include <OgrePixelFormat.h>

#include <cstring>
#include <vector>

namespace
{
using Tarvik::TextureMipSkip;

// An RGBA image whose every byte of a level is face * 10 + level.
Ogre::Image MakeImage(uint32_t width, uint32_t height, size_t faces, uint32_t levels)
{
    Ogre::Image image;
    image.create(Ogre::PF_A8R8G8B8, width, height, 1, faces, levels);
    for (size_t face = 0; face < faces; ++face)
        for (uint32_t level = 0; level <= levels; ++level)
        {
            const Ogre::PixelBox box = image.getPixelBox(face, level);
            std::memset(box.data, static_cast<int>(face * 10 + level),
                        Ogre::PixelUtil::getMemorySize(box.getWidth(), box.getHeight(), 1, box.format));
        }
    return image;
}

// The first and the last byte of a level.
std::vector<int> Bytes(const Ogre::Image& image, size_t face, uint32_t level)
{
    const Ogre::PixelBox box = image.getPixelBox(face, level);
    const size_t size = Ogre::PixelUtil::getMemorySize(box.getWidth(), box.getHeight(), 1, box.format);
    return {box.data[0], box.data[size - 1]};
}

TEST(TextureMipSkip, DropsTheFinestLevelsOfEveryFaceAndKeepsTheCoarsest)
{
    struct Case
    {
        uint32_t levels;
        uint64_t skip;
        uint32_t width;
        uint32_t height;
        uint32_t keptLevels;
    };
    // 16 x 8 with up to 4 levels below it (8x4, 4x2, 2x1, 1x1).
    const Case cases[] = {
        {4, 0, 16, 8, 4},
        {4, 1, 8, 4, 3},
        {4, 2, 4, 2, 2},
        // More than there are: the coarsest level stays.
        {4, 9, 1, 1, 0},
        // No levels to drop.
        {0, 2, 16, 8, 0},
    };
    for (const Case& test : cases)
    {
        Ogre::Image image = MakeImage(16, 8, 1, test.levels);
        TextureMipSkip::DropFinestLevels(image, test.skip);
        EXPECT_EQ(image.getWidth(), test.width) << test.skip;
        EXPECT_EQ(image.getHeight(), test.height) << test.skip;
        EXPECT_EQ(image.getNumMipmaps(), test.keptLevels) << test.skip;
        EXPECT_EQ(image.getFormat(), Ogre::PF_A8R8G8B8);
        const int first = static_cast<int>(test.levels - test.keptLevels);
        for (uint32_t level = 0; level <= test.keptLevels; ++level)
            EXPECT_EQ(Bytes(image, 0, level), (std::vector<int>{first + int(level), first + int(level)}))
                << "skip " << test.skip << " level " << level;
    }

    // A cube map: each face keeps its own coarser levels.
    Ogre::Image cube = MakeImage(4, 4, 6, 2);
    TextureMipSkip::DropFinestLevels(cube, 1);
    ASSERT_EQ(cube.getNumFaces(), 6u);
    EXPECT_EQ(cube.getWidth(), 2u);
    EXPECT_EQ(cube.getNumMipmaps(), 1u);
    for (size_t face = 0; face < 6; ++face)
    {
        EXPECT_EQ(Bytes(cube, face, 0), (std::vector<int>{int(face * 10 + 1), int(face * 10 + 1)}));
        EXPECT_EQ(Bytes(cube, face, 1), (std::vector<int>{int(face * 10 + 2), int(face * 10 + 2)}));
    }
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, sizeof(value));
}

// A DDS file of a 4 x 4 RGBA texture with its two smaller levels; each
// level's bytes are its level number.
Ogre::DataStreamPtr MakeDds()
{
    std::vector<uint8_t> bytes(128, 0);
    std::memcpy(bytes.data(), "DDS ", 4);
    Put32(bytes, 4, 124);
    Put32(bytes, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000); // caps, height, width, pixel format, mip count
    Put32(bytes, 12, 4);
    Put32(bytes, 16, 4);
    Put32(bytes, 20, 16);
    Put32(bytes, 28, 3);
    Put32(bytes, 76, 32);
    Put32(bytes, 80, 0x40 | 0x1); // RGB with alpha
    Put32(bytes, 88, 32);
    Put32(bytes, 92, 0x00ff0000);
    Put32(bytes, 96, 0x0000ff00);
    Put32(bytes, 100, 0x000000ff);
    Put32(bytes, 104, 0xff000000);
    Put32(bytes, 108, 0x1000 | 0x400000 | 0x8); // texture, mip map, complex
    for (uint8_t level = 0; level < 3; ++level)
    {
        const size_t side = size_t(4) >> level;
        bytes.insert(bytes.end(), side * side * 4, level);
    }
    auto* stream = new Ogre::MemoryDataStream(bytes.size());
    std::memcpy(stream->getPtr(), bytes.data(), bytes.size());
    return Ogre::DataStreamPtr(stream);
}

TEST(TextureMipSkip, OnlyATexturesImageLosesItsLevelsAndOgreGetsItsCodecsBack)
{
    VarnTest::HeadlessOgre ogre;
    ASSERT_TRUE(Ogre::Codec::isCodecRegistered("dds"));
    Ogre::Codec* original = Ogre::Codec::getCodec("dds");
    Tarvik::g_textureMipSkip = 1;
    {
        TextureMipSkip skip;
        EXPECT_EQ(Ogre::ResourceGroupManager::getSingleton().getLoadingListener(), &skip);

        Ogre::Image plain;
        Ogre::DataStreamPtr stream = MakeDds();
        // A stream that is no texture's (no resource) is not marked.
        skip.resourceStreamOpened("plain.dds", "General", nullptr, stream);
        plain.load(stream, "dds");
        EXPECT_EQ(plain.getWidth(), 4u);
        EXPECT_EQ(plain.getNumMipmaps(), 2u);

        Ogre::Image texture;
        stream = MakeDds();
        TextureMipSkip::MarkTextureStream(stream.get());
        texture.load(stream, "dds");
        EXPECT_EQ(texture.getWidth(), 2u);
        EXPECT_EQ(texture.getNumMipmaps(), 1u);
        EXPECT_EQ(Bytes(texture, 0, 0), (std::vector<int>{1, 1}));
        EXPECT_EQ(Bytes(texture, 0, 1), (std::vector<int>{2, 2}));
    }
    EXPECT_EQ(Ogre::Codec::getCodec("dds"), original);
    EXPECT_EQ(Ogre::ResourceGroupManager::getSingleton().getLoadingListener(), nullptr);
    Ogre::Image after;
    Ogre::DataStreamPtr stream = MakeDds();
    TextureMipSkip::MarkTextureStream(stream.get());
    after.load(stream, "dds");
    EXPECT_EQ(after.getWidth(), 4u);
    Tarvik::TextureMipSkip::MarkTextureStream(nullptr);
    Tarvik::g_textureMipSkip = 0;
}
} // namespace
