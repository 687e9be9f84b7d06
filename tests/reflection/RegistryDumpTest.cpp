// The registry dump program registers its records only through static
// initialisers in unreferenced translation units (and the engine layer's own
// start-up registrations): its output must list all of them.
#include <gtest/gtest.h>

#include "support/TestEnv.h"
#include "support/TestPaths.h"

#include <sys/wait.h>

#include <string>

namespace
{
TEST(RegistryDumpTest, StaticRegistrationsSurviveLinking)
{
    std::string output;
    const int status = VarnTest::RunCommand(VARN_REGISTRY_DUMP_EXE, &output);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    const std::string expected = VarnTest::ReadFile(VARN_TEST_DATA_DIR "/reflection/registry_dump.txt");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected, output);
}
} // namespace
