#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <vector>

#include "varn/application/ApplicationAbstract.h"
#include "varn/net/win32/NetworkWin32.h"

namespace
{
using Varn::ApplicationAbstract;
using Varn::ApplicationDescription;

TEST(ApplicationAbstractTest, CurrentApplicationAndItsDescription)
{
    EXPECT_EQ(nullptr, ApplicationAbstract::GetCurrent());
    {
        ApplicationAbstract application(ApplicationDescription{"Zentaph", "1.0-abc"});
        ApplicationAbstract::SetCurrent(&application);
        ASSERT_EQ(&application, ApplicationAbstract::GetCurrent());
        EXPECT_EQ("Zentaph", ApplicationAbstract::GetCurrent()->GetDescription().name);
        EXPECT_EQ("1.0-abc", ApplicationAbstract::GetCurrent()->GetDescription().revision);

        // Another application's end leaves the current one registered.
        {
            ApplicationAbstract other(ApplicationDescription{"Other", ""});
        }
        EXPECT_EQ(&application, ApplicationAbstract::GetCurrent());
    }
    // A destroyed application is not the current one any more.
    EXPECT_EQ(nullptr, ApplicationAbstract::GetCurrent());
}

TEST(ApplicationAbstractTest, QuitRequestsFromManyThreads)
{
    ApplicationAbstract application(ApplicationDescription{"Zentaph", ""});
    EXPECT_FALSE(application.IsQuitRequested());
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(
            [&application, i]
            {
                for (int n = 0; n < 100; ++n)
                    application.RequestQuit(i % 2 == 0);
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(application.IsQuitRequested());
}

// A write to a peer that has gone answers an error instead of ending the process.
TEST(NetworkWin32Test, StartupIgnoresBrokenPipes)
{
    Varn::NetworkWin32::Startup();
    struct sigaction action;
    ASSERT_EQ(0, sigaction(SIGPIPE, nullptr, &action));
    EXPECT_EQ(SIG_IGN, action.sa_handler);
    Varn::NetworkWin32::Shutdown();
}
} // namespace
