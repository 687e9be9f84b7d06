// The application base: the current application, its description, its quit
// request, what it creates and destroys, and the base bodies of its hooks.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "support/TestEnv.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"
#include "varn/base/FileSystemNative.h"
#include "varn/net/win32/NetworkWin32.h"
#include "varn/perf/Profiler.h"
#include "varn/user/UserServices.h"

namespace
{
using Varn::ApplicationAbstract;
using Varn::ApplicationDesc;

TEST(ApplicationAbstractTest, PublishedFromConstructionToDestructionWithDefaultDescription)
{
    EXPECT_EQ(nullptr, ApplicationAbstract::GetCurrent());
    EXPECT_EQ(nullptr, Varn::Profiler::Get());
    std::string before;
    {
        ApplicationAbstract application;
        EXPECT_EQ(&application, ApplicationAbstract::GetCurrent());
        // The profiler lives as long as the application.
        EXPECT_NE(nullptr, Varn::Profiler::Get());

        const ApplicationDesc& desc = application.GetDescription();
        EXPECT_EQ("__VarnUnnamedApp", desc.m_name);
        EXPECT_EQ("", desc.m_revision);
        EXPECT_EQ(0, desc.m_extraId0);
        EXPECT_EQ(0u, desc.m_steamAppId);
        EXPECT_EQ(0, desc.m_extraId1);
        EXPECT_FALSE(desc.HasSteamAppId());
        before = VarnTest::LogText();
    }
    EXPECT_EQ(nullptr, ApplicationAbstract::GetCurrent());
    EXPECT_EQ(nullptr, Varn::Profiler::Get());
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos, log.find("kal/varn/application/ApplicationAbstract:")) << log;
    EXPECT_NE(std::string::npos, log.find(" - Destroying application\n")) << log;
}

TEST(ApplicationAbstractTest, SetDescriptionCopiesEveryFieldAndLogsNameAndRevision)
{
    ApplicationAbstract application;
    // Argument order: name, revision, Steam id, second extra id, first extra id.
    const ApplicationDesc desc("Zentaph", "SVN_12.TC_34", 480u, 7, -3);
    EXPECT_TRUE(desc.HasSteamAppId());
    const std::string before = VarnTest::LogText();
    application.SetDescription(desc);
    EXPECT_EQ("Zentaph", application.GetDescription().m_name);
    EXPECT_EQ("SVN_12.TC_34", application.GetDescription().m_revision);
    EXPECT_EQ(480u, application.GetDescription().m_steamAppId);
    EXPECT_EQ(7, application.GetDescription().m_extraId1);
    EXPECT_EQ(-3, application.GetDescription().m_extraId0);
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find(" - Zentaph: SVN_12.TC_34\n")) << VarnTest::LogSince(before);

    // Its own record: nothing changes, the line is logged again.
    const std::string again = VarnTest::LogText();
    application.SetDescription(application.GetDescription());
    EXPECT_EQ("Zentaph", application.GetDescription().m_name);
    EXPECT_NE(std::string::npos, VarnTest::LogSince(again).find(" - Zentaph: SVN_12.TC_34\n"));

    // With logs off nothing is written.
    Varn::enable_logs = false;
    const std::string silent = VarnTest::LogText();
    application.SetDescription(ApplicationDesc("Other", "", 0, 0, 0));
    Varn::enable_logs = true;
    EXPECT_EQ("", VarnTest::LogSince(silent));
    EXPECT_EQ("Other", application.GetDescription().m_name);
}

TEST(ApplicationAbstractTest, QuitRequestsFromManyThreadsReportThePreviousState)
{
    ApplicationAbstract application;
    EXPECT_FALSE(application.IsQuitRequested());
    std::atomic<int> firsts{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(
            [&application, &firsts]
            {
                for (int n = 0; n < 100; ++n)
                {
                    if (!application.RequestQuit())
                        ++firsts;
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(application.IsQuitRequested());
    // Exactly one request found the flag clear.
    EXPECT_EQ(1, firsts.load());
}

// The base class cannot start or run; its services and hooks are the plain ones.
TEST(ApplicationAbstractTest, BaseBodies)
{
    ApplicationAbstract application;
    EXPECT_FALSE(application.Init(Varn::Vector<Varn::UtfString>()));
    EXPECT_FALSE(application.Run());
    EXPECT_TRUE(application.IsReady());
    EXPECT_TRUE(application.InitEngine());
    EXPECT_FALSE(application.UpdatePlatform(0.1f, true));
    EXPECT_EQ(".", application.GetAppDirectory());
    EXPECT_EQ(&application.GetAppDirectory(), &application.GetAppDirectory());
    // Nothing to forward to before a context exists.
    application.AddInputListener(nullptr);
    application.RemoveInputListener(nullptr);

    // The services container exists once started; it holds no service.
    EXPECT_FALSE(application.GetUserServices());
    application.InitServices();
    Varn::IntrusivePtr<Varn::UserServices> services = application.GetUserServices();
    ASSERT_TRUE(services);
    services->Update();
    // Starting again replaces the container.
    application.InitServices();
    EXPECT_NE(services.get(), application.GetUserServices().get());
    EXPECT_EQ(1, services->GetRefCount());

    // The base's audio start-up makes no back end.
    application.InitAudio(Varn::SoundSettings());
    EXPECT_FALSE(application.GetAudio());

    Varn::IntrusivePtr<Varn::FileSystemAbstract> files = application.CreateFileSystem();
    EXPECT_NE(nullptr, dynamic_cast<Varn::FileSystemNative*>(files.get()));
}

// The native file system opens loose files with either separator.
TEST(FileSystemNativeTest, OpensExistingFilesOnly)
{
    const std::string dir = VarnTest::MakeTempDir("files");
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(0, system(("mkdir '" + dir + "/sub' && printf abc > '" + dir + "/sub/a.txt'").c_str()));
    Varn::IntrusivePtr<Varn::FileSystemNative> files(new Varn::FileSystemNative());
    for (const std::string& path : {dir + "/sub/a.txt", dir + "\\sub\\a.txt"})
    {
        SCOPED_TRACE(path);
        Varn::IntrusivePtr<Varn::SeekableStream> stream = files->Open(path.c_str());
        ASSERT_TRUE(stream);
        EXPECT_EQ(1, stream->GetRefCount());
        EXPECT_EQ(3, stream->GetSize());
        char text[4] = {};
        EXPECT_EQ(3, stream->Read(text, 3));
        EXPECT_STREQ("abc", text);
    }
    // Read-only: nothing written through the file system reaches the disk.
    {
        Varn::IntrusivePtr<Varn::SeekableStream> stream = files->Open((dir + "/sub/a.txt").c_str());
        ASSERT_TRUE(stream);
        EXPECT_EQ(0, stream->Write("xyz!", 4));
    }
    EXPECT_EQ(3, static_cast<int>(VarnTest::ReadFile(dir + "/sub/a.txt").size()));
    EXPECT_FALSE(files->Open((dir + "/sub/missing.txt").c_str()));
    EXPECT_FALSE(files->Open((dir + "/sub").c_str()));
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
