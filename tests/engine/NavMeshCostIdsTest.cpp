// Navigation cost types: ids in first-use order, their descriptions, the
// 32-type limit and the culling hierarchy read from a file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "EntityCoreTestSupport.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "varn/base/FileSystemNative.h"
#include "varn/graph/NavMeshCostIds.h"

using namespace Varn;

namespace
{
// The registry is process-wide and only grows: the suite registers its types
// once, in this order, before any test runs.
class NavMeshCostIdsTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(0u, NavMeshCostIds::GetTypeCount());
        for (const char* name : {"path_blocked", "chunk", "tower", "laser_fence"})
            NavMeshCostIds::GetTypeId(name);
    }
};

std::vector<std::string> Describe()
{
    Vector<UtfString> texts;
    texts.push_back("kept");
    NavMeshCostIds::DescribeTypes(texts);
    std::vector<std::string> out;
    for (const UtfString& text : texts)
        out.push_back(text.c_str());
    return out;
}
} // namespace

TEST_F(NavMeshCostIdsTest, IdsFollowFirstUseAndAreRegisteredOnce)
{
    EXPECT_EQ(2u, NavMeshCostIds::GetTypeId("tower"));
    EXPECT_EQ(2u, NavMeshCostIds::FindTypeId("tower"));
    EXPECT_EQ(4u, NavMeshCostIds::GetTypeCount());
    EXPECT_EQ("laser_fence", std::string(NavMeshCostIds::GetTypeName(3).c_str()));
    // An unknown name finds 0, as the first type does, and registers nothing.
    EXPECT_EQ(0u, NavMeshCostIds::FindTypeId("never_named"));
    EXPECT_EQ(0u, NavMeshCostIds::FindTypeId("path_blocked"));
    EXPECT_FALSE(NavMeshCostIds::IsRegistered("never_named"));
    EXPECT_EQ(4u, NavMeshCostIds::GetTypeCount());
}

TEST_F(NavMeshCostIdsTest, DescriptionsAppendNameAndBitInIdOrder)
{
    EXPECT_EQ(
        (std::vector<std::string>{"kept", "path_blocked : 1", "chunk : 2", "tower : 4", "laser_fence : 8"}),
        Describe());
}

TEST_F(NavMeshCostIdsTest, EachTypeRanksAtTheFirstLineThatNamesIt)
{
    FileSystemNative files;
    const std::string before = VarnTest::LogText();
    EXPECT_TRUE(
        NavMeshCostIds::LoadCullingHierarchy(files, VARN_TEST_DATA_DIR "/graph/culling_hierarchy.dat"));
    EXPECT_EQ(2u, NavMeshCostIds::GetCullingRank(1u << 2));
    EXPECT_EQ(3u, NavMeshCostIds::GetCullingRank(1u << 3));
    // The type of id 0 is ranked like any other.
    EXPECT_EQ(6u, NavMeshCostIds::GetCullingRank(1u << 0));
    EXPECT_EQ(0u, NavMeshCostIds::GetCullingRank(1u << 1));
    EXPECT_EQ(0u, NavMeshCostIds::GetCullingRank(1u << 9));

    // A later file adds ranks; ranked types keep theirs.
    const std::string path = VarnTest::MakeTempDir("culling") + "/more.dat";
    std::ofstream(path) << "laser_fence\nchunk";
    EXPECT_TRUE(NavMeshCostIds::LoadCullingHierarchy(files, path.c_str()));
    EXPECT_EQ(3u, NavMeshCostIds::GetCullingRank(1u << 3));
    EXPECT_EQ(2u, NavMeshCostIds::GetCullingRank(1u << 1));
    EXPECT_EQ(before, VarnTest::LogText());

    EXPECT_FALSE(NavMeshCostIds::LoadCullingHierarchy(files, "no/such/culling_hierarchy.dat"));
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find(
                                     "Cannot open the culling hierarchy no/such/culling_hierarchy.dat"));
}

// Runs last: it fills the registry.
TEST_F(NavMeshCostIdsTest, TheThirtySecondTypeShowsANegativeBitAndAThirtyThirdIsAFailedCheck)
{
    for (uint32_t id = NavMeshCostIds::GetTypeCount(); id < NavMeshCostIds::MAX_TYPES; ++id)
        EXPECT_EQ(id, NavMeshCostIds::GetTypeId(UtfString::Format("filler_%u", id)));
    EXPECT_EQ("filler_31 : -2147483648", Describe().back());

    EntityCoreTest::CheckRecorder checks;
    NavMeshCostIds::GetTypeId("one_too_many");
    NavMeshCostIds::GetTypeName(40);
    ASSERT_EQ(2u, checks.Count());
    EXPECT_NE(std::string::npos, checks.Get()[0].message.find("ms_typeCount < 32"));
    EXPECT_NE(std::string::npos, checks.Get()[1].message.find("it != ms_typeNames.end()"));
    EXPECT_EQ("engine/varn/graph/NavMeshCostIds", checks.Get()[0].file);
    EXPECT_FALSE(NavMeshCostIds::IsRegistered("one_too_many"));
    EXPECT_EQ(NavMeshCostIds::MAX_TYPES, NavMeshCostIds::GetTypeCount());
}
