// Entry point of every test executable: HOME points into a fresh temporary
// directory, so nothing a test does reaches the developer's real home.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>

#include "support/TestEnv.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Death tests re-run this binary; "threadsafe" keeps forked children sane
    // when the engine has already started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const bool ownHome = std::getenv("VARN_TEST_HOME") == nullptr;
    VarnTest::PrepareProcessEnvironment();
    const int result = RUN_ALL_TESTS();
    // The process that made the temporary home removes it; death-test
    // children share their parent's.
    if (ownHome)
    {
        std::error_code ignored;
        std::filesystem::remove_all(VarnTest::TempHome(), ignored);
    }
    return result;
}
