// Entry point of every test executable: HOME points into a fresh temporary
// directory, so nothing a test does reaches the developer's real home.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/TestEnv.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Death tests re-run this binary; "threadsafe" keeps forked children sane
    // when the engine has already started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    VarnTest::PrepareProcessEnvironment();
    return RUN_ALL_TESTS();
}
