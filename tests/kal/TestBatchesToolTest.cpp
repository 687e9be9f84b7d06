// labels: unit
// The test batch tool (tools/test_batches.py) on a small tests folder of its
// own: sources that reach the same headers share a batch, names that would
// meet twice in one unit keep their sources apart (a helper header's name
// called unqualified among them), an alias repeated word for word does not,
// and sources that include Xlib are left to compile alone.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <map>
#include <sstream>
#include <string>

#include "support/TestEnv.h"
#include "support/TestPaths.h"

namespace
{
const std::string TOOL_ROOT = std::string(VARN_TEST_DATA_DIR) + "/../..";

// Runs the tool on the folder; the batch of each source it lists.
std::map<std::string, std::string> PackBatches(const std::string& tests, const std::string& size)
{
    std::string output;
    const int status = VarnTest::RunCommand(
        "python3 " + TOOL_ROOT + "/tools/test_batches.py --size " + size + " --tests " + tests + " 2>&1", &output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    std::map<std::string, std::string> batchOf;
    std::istringstream lines(VarnTest::ReadFile(tests + "/TestBatches.cmake"));
    std::string line;
    const std::string prefix = "set(VARN_TEST_BATCH_";
    while (std::getline(lines, line))
    {
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        const size_t space = line.find(' ');
        batchOf[line.substr(prefix.size(), space - prefix.size())] =
            line.substr(space + 1, line.size() - space - 2);
    }
    return batchOf;
}

TEST(TestBatchesTool, SourcesReachingTheSameHeadersShareABatch)
{
    const std::string tests = VarnTest::MakeTempDir("batches_headers");
    // In path order a heavy and a light source alternate; batches of two
    // made first fit would pair each heavy source with a light one.
    ASSERT_TRUE(VarnTest::WriteFile(tests + "/x/World.h", "#pragma once\n#include \"x/Deep.h\"\n#include <map>\n"
                                                          "#include <thread>\n#include <future>\n"));
    ASSERT_TRUE(VarnTest::WriteFile(tests + "/x/Deep.h", "#pragma once\n#include <regex>\n#include <random>\n"));
    const char* heavy = "#include <gtest/gtest.h>\n#include \"x/World.h\"\n";
    const char* light = "#include <gtest/gtest.h>\n#include <string>\n";
    ASSERT_TRUE(VarnTest::WriteFile(tests + "/x/AWorldTest.cpp", std::string(heavy) + "int AHelper();\n"));
    ASSERT_TRUE(VarnTest::WriteFile(tests + "/x/BPlainTest.cpp", std::string(light) + "int BHelper();\n"));
    ASSERT_TRUE(VarnTest::WriteFile(tests + "/x/CWorldTest.cpp", std::string(heavy) + "int CHelper();\n"));
    ASSERT_TRUE(VarnTest::WriteFile(tests + "/x/DPlainTest.cpp", std::string(light) + "int DHelper();\n"));
    // Another label set is another program.
    ASSERT_TRUE(VarnTest::WriteFile(tests + "/x/ESlowTest.cpp", "// labels: unit slow\n" + std::string(heavy)));
    // Xlib's macros break the headers after it: compiled alone.
    ASSERT_TRUE(
        VarnTest::WriteFile(tests + "/x/FWindowTest.cpp", std::string(heavy) + "#include <X11/Xlib.h>\n"));

    std::map<std::string, std::string> batchOf = PackBatches(tests, "2");
    ASSERT_EQ(batchOf.size(), 5u);
    EXPECT_EQ(batchOf["x/AWorldTest.cpp"], batchOf["x/CWorldTest.cpp"]);
    EXPECT_EQ(batchOf["x/BPlainTest.cpp"], batchOf["x/DPlainTest.cpp"]);
    EXPECT_NE(batchOf["x/AWorldTest.cpp"], batchOf["x/BPlainTest.cpp"]);
    EXPECT_EQ(batchOf["x/ESlowTest.cpp"], "x_unit_slow_0");
    EXPECT_EQ(batchOf.count("x/FWindowTest.cpp"), 0u);
    // The batches are numbered in path order.
    EXPECT_EQ(batchOf["x/AWorldTest.cpp"], "x_unit_0");
    EXPECT_EQ(batchOf["x/BPlainTest.cpp"], "x_unit_1");
}

TEST(TestBatchesTool, OnlyAnAliasRepeatedWordForWordSharesABatch)
{
    const std::string tests = VarnTest::MakeTempDir("batches_names");
    const std::string alias = "namespace\n{\nusing Vec3 = Varn::Math::Vector3<float>;\n}\n";
    const std::string nav = "#include \"y/NavSupport.h\"\nnamespace\n{\nusing namespace VarnTest;\n}\n";
    struct Source
    {
        const char* name;
        std::string text;
    };
    const Source sources[] = {
        {"AAliasTest.cpp", alias},
        {"BAliasTest.cpp", alias + "// the same alias, another source\n"},
        {"CHelperTest.cpp", "namespace\n{\nint Helper() { return 1; }\n}\n"},
        {"DHelperTest.cpp", "namespace\n{\nint Helper() { return 2; }\n}\n"},
        // The same type spelt otherwise is another declaration to the tool.
        {"EOtherAliasTest.cpp", "namespace\n{\nusing Vec3 = Math::Vector3<float>;\n}\n"},
        // The same words in another namespace: kept apart as well.
        {"FNamedAliasTest.cpp", "namespace Named\n{\nusing Vec3 = Varn::Math::Vector3<float>;\n}\n"},
        // A macro is never declared twice.
        {"GMacroTest.cpp", "#define Helper 3\n"},
        // Sources that call a helper header's Button unqualified share a
        // batch, but not with a source whose own Button would hide it.
        {"HNavTest.cpp", nav},
        {"INavTest.cpp", nav},
        {"JButtonTest.cpp", "namespace\n{\nint Button() { return 0; }\n}\n"},
    };
    ASSERT_TRUE(VarnTest::WriteFile(tests + "/y/NavSupport.h",
                                    "#pragma once\nnamespace VarnTest\n{\ninline int Button(int x) { return x; }\n}\n"));
    for (const Source& source : sources)
        ASSERT_TRUE(VarnTest::WriteFile(tests + "/y/" + source.name, source.text));

    std::map<std::string, std::string> batchOf = PackBatches(tests, "8");
    ASSERT_EQ(batchOf.size(), 10u);
    EXPECT_EQ(batchOf["y/AAliasTest.cpp"], batchOf["y/BAliasTest.cpp"]);
    EXPECT_NE(batchOf["y/CHelperTest.cpp"], batchOf["y/DHelperTest.cpp"]);
    EXPECT_NE(batchOf["y/AAliasTest.cpp"], batchOf["y/EOtherAliasTest.cpp"]);
    EXPECT_NE(batchOf["y/AAliasTest.cpp"], batchOf["y/FNamedAliasTest.cpp"]);
    EXPECT_NE(batchOf["y/CHelperTest.cpp"], batchOf["y/GMacroTest.cpp"]);
    EXPECT_NE(batchOf["y/DHelperTest.cpp"], batchOf["y/GMacroTest.cpp"]);
    EXPECT_EQ(batchOf["y/HNavTest.cpp"], batchOf["y/INavTest.cpp"]);
    EXPECT_NE(batchOf["y/HNavTest.cpp"], batchOf["y/JButtonTest.cpp"]);
}

TEST(TestBatchesTool, TypesOfTwoHelperHeadersDoNotKeepTheirSourcesApart)
{
    // Each source calls the types of a helper header of its own; the two
    // headers' types have different names, so nothing meets twice.
    const std::string tests = VarnTest::MakeTempDir("batches_types");
    const char* shared = "#include <gtest/gtest.h>\n#include <map>\n#include <thread>\n";
    ASSERT_TRUE(VarnTest::WriteFile(tests + "/z/PadRig.h", "#pragma once\nnamespace VarnTest\n{\nstruct PadRig\n{\n"
                                                         "    int buttons = 0;\n};\n}\n"));
    ASSERT_TRUE(VarnTest::WriteFile(tests + "/z/MenuRig.h",
                                    "#pragma once\nnamespace VarnTest\n{\nclass MenuRig\n{\n};\n}\n"));
    ASSERT_TRUE(VarnTest::WriteFile(tests + "/z/APadTest.cpp", std::string(shared) + "#include \"z/PadRig.h\"\n"
                                                              "using namespace VarnTest;\n"));
    ASSERT_TRUE(VarnTest::WriteFile(tests + "/z/BMenuTest.cpp", std::string(shared) + "#include \"z/MenuRig.h\"\n"
                                                               "using namespace VarnTest;\n"));

    std::map<std::string, std::string> batchOf = PackBatches(tests, "2");
    ASSERT_EQ(batchOf.size(), 2u);
    EXPECT_EQ(batchOf["z/APadTest.cpp"], batchOf["z/BMenuTest.cpp"]);
}
} // namespace
