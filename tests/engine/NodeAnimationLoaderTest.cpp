// Node animations: reading "*.node" files into the library, full names from
// the resource name, duplicate times, missing keys, and sampling (between
// key frames, at and past the end, before the first, without key frames).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "support/HeadlessOgre.h"
#include "support/TestPaths.h"
#include "varn/data/PTreeChildOrEmpty.h"
#include "varn/graphics/NodeAnimation.h"
#include "varn/graphics/node/NodeAnimationLoader.h"
#include "varn/graphics/node/NodeAnimationMap.h"

#include <OgreDataStream.h>

using namespace Varn;
using Vec3 = Math::Vector3<float>;

namespace
{
void ExpectNear(const Vec3& expected, const Vec3& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
}

class NodeAnimationLoaderTest : public testing::Test
{
protected:
    void SetUp() override { NodeAnimationLibrary::CreateInstance(); }
    void TearDown() override { NodeAnimationLibrary::DestroyInstance(); }

    // Parses the fixture as the resource groups would, under resourceName.
    void Parse(const std::string& resourceName)
    {
        std::ifstream file(VARN_TEST_DATA_DIR "/node/flight.node");
        std::stringstream text;
        text << file.rdbuf();
        const std::string content = text.str();
        Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(resourceName, const_cast<char*>(content.data()),
                                                              content.size(), false, true));
        NodeAnimationLoader loader(90.0f);
        loader.parseScript(stream, "General");
    }

    VarnTest::HeadlessOgre m_ogre;
};

TEST_F(NodeAnimationLoaderTest, FilesFillTheLibraryUnderFullNames)
{
    Parse("levels\\sample\\flight.node");
    NodeAnimationLibrary& library = *NodeAnimationLibrary::GetInstance();
    EXPECT_EQ(2u, library.GetCount());
    IntrusivePtr<NodeAnimation> intro = library.Find(IdString("levels/sample/flight/intro").GetValue());
    ASSERT_NE(nullptr, intro.get());
    EXPECT_FLOAT_EQ(4.0f, intro->GetLength());

    // Attributes and child elements read alike; a second key frame at 2.5 is
    // dropped; a key frame without "Scale" reads as scale 0.
    ASSERT_EQ(3u, intro->GetKeyFrameCount());
    const NodeAnimation::KeyFrame& second = intro->GetKeyFrame(1);
    EXPECT_FLOAT_EQ(2.5f, second.time);
    ExpectNear(Vec3(10, 0, 0), second.translation, "first 2.5 kept");
    ExpectNear(Vec3(2, 2, 2), second.scale, "first 2.5 kept");
    ExpectNear(Vec3(0, 0, 0), intro->GetKeyFrame(2).scale, "no Scale");

    // No "KeyFrames": an animation that samples as the identity.
    IntrusivePtr<NodeAnimation> hold = library.Find(IdString("levels/sample/flight/hold").GetValue());
    ASSERT_NE(nullptr, hold.get());
    EXPECT_EQ(0u, hold->GetKeyFrameCount());
    NodeAnimation::KeyFrame out;
    out.translation = Vec3(7, 7, 7);
    hold->Sample(0.5f, out);
    ExpectNear(Vec3(0, 0, 0), out.translation, "identity");
    ExpectNear(Vec3(1, 1, 1), out.scale, "identity");
    EXPECT_FLOAT_EQ(1.0f, out.rotation.w);

    // Parsing again replaces the animations of the same names.
    Parse("levels/sample/flight.node");
    EXPECT_EQ(2u, library.GetCount());
    EXPECT_NE(intro.get(), library.Find(IdString("levels/sample/flight/intro").GetValue()).get());
    EXPECT_EQ(nullptr, library.Find(IdString("intro").GetValue()).get());
}

TEST_F(NodeAnimationLoaderTest, SamplingInterpolatesAndClampsToTheNearestKeyFrame)
{
    IntrusivePtr<NodeAnimation> animation(new NodeAnimation(IdString("path"), 5.0f));
    NodeAnimation::KeyFrame frame;
    frame.time = 1.0f;
    animation->AddKeyFrame(frame);
    frame.time = 3.0f;
    frame.translation = Vec3(4, 0, 0);
    frame.scale = Vec3(3, 3, 3);
    // 90 degrees about Z, stored as the quaternion that points away from
    // the identity: along the shorter arc the middle is 45 degrees.
    frame.rotation = Math::Quaternion<float>(-0.70710677f, 0, 0, -0.70710677f);
    animation->AddKeyFrame(frame);
    EXPECT_FALSE(animation->AddKeyFrame(frame)) << "same time";
    for (float bad : {NAN, INFINITY, -INFINITY})
    {
        NodeAnimation::KeyFrame unordered = frame;
        unordered.time = bad;
        EXPECT_FALSE(animation->AddKeyFrame(unordered)) << bad;
    }
    EXPECT_EQ(2u, animation->GetKeyFrameCount());

    struct Case
    {
        float t;
        Vec3 translation;
        float scale;
    } cases[] = {{2.0f, Vec3(2, 0, 0), 2.0f},  {1.5f, Vec3(1, 0, 0), 1.5f}, {0.0f, Vec3(0, 0, 0), 1.0f},
                 {-3.0f, Vec3(0, 0, 0), 1.0f}, {4.0f, Vec3(4, 0, 0), 3.0f}, {5.0f, Vec3(4, 0, 0), 3.0f},
                 {NAN, Vec3(0, 0, 0), 1.0f}};
    for (const Case& c : cases)
    {
        NodeAnimation::KeyFrame out;
        animation->Sample(c.t, out);
        ExpectNear(c.translation, out.translation, std::to_string(c.t).c_str());
        EXPECT_NEAR(c.scale, out.scale.x, 1e-5f) << c.t;
    }
    NodeAnimation::KeyFrame half;
    animation->Sample(2.0f, half);
    EXPECT_NEAR(0.9238795f, half.rotation.w, 1e-4f) << "shorter arc";
    EXPECT_NEAR(0.3826834f, half.rotation.z, 1e-4f) << "shorter arc";
    NodeAnimation::KeyFrame end;
    end.time = -1.0f;
    animation->Sample(6.0f, end);
    EXPECT_FLOAT_EQ(3.0f, end.time) << "the last key frame, copied whole";
}

TEST(PTreeChildOrEmptyTest, MissingPathsGiveTheSharedEmptyTree)
{
    PTree tree;
    tree.GetOrAddChild("a.b").SetValue("x");
    EXPECT_EQ(UtfString("x"), GetChildOrEmpty(tree, "a.b").Value());
    const PTree& missing = GetChildOrEmpty(tree, "a.c");
    EXPECT_EQ(UtfString("PTree::GetChild error - incorrect path"), missing.Value());
    EXPECT_TRUE(missing.Empty());
    EXPECT_EQ(&missing, &GetChildOrEmpty(tree, "z"));
}
} // namespace
