// labels: unit
// Loading markers and the loading profile: a marker reached by the resource
// worker is logged as finished, a second load of it as a second call; timing
// marks pair into sections that the profile file holds in milliseconds, as
// statistic entries whatever the map or section is called.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "support/ScopedWorkingDirectory.h"
#include "support/TestEnv.h"

#include "tarvik/core/LoadingProfiler.h"
#include "tarvik/gameplay/LoadingManager.h"
#include "varn/resource/ResourceLoadWorker.h"

#include <string>

namespace
{
const char* const INIT_STATE = "InitState";
const char* const SCREEN = "init_screen";

TEST(LoadingMarkersTest, MarkerIsLoggedWhenReachedAndASecondLoadIsNamed)
{
    Varn::IntrusivePtr<Varn::ResourceLoadWorker> worker(new Varn::ResourceLoadWorker(1));
    Varn::ResourceManager* manager = Tarvik::LoadingManager::CreateInstance(worker);
    ASSERT_NE(nullptr, manager);
    {
        LogCapture logs;
        Varn::IntrusivePtr<Varn::Resource> marker = Tarvik::LoadingManager::AddMarker("#precacheStart");
        ASSERT_NE(nullptr, marker);
        ASSERT_TRUE(VarnTest::Eventually([&marker] { return marker->IsLoaded(); }));
        EXPECT_FALSE(Tarvik::LoadingManager::IsPending("#precacheStart"));
        // The loader is asked to load the marker again: only logged, it stays Loaded.
        manager->GetLoader()->Load(marker);
        EXPECT_TRUE(marker->IsLoaded());
        const std::string text = logs.Take();
        EXPECT_NE(std::string::npos, text.find("#loading finished: #precacheStart"));
        EXPECT_NE(std::string::npos, text.find("Second load call: #precacheStart"));
    }
    Tarvik::LoadingManager::DestroyInstance();
    worker = nullptr;
}

TEST(LoadingMarkersTest, ProfileHoldsTheSectionsInMilliseconds)
{
    const std::string dir = VarnTest::MakeTempDir("profile");
    VarnTest::ScopedWorkingDirectory here(dir);
    Tarvik::LoadingProfiler::CmdQueue& queue = Tarvik::LoadingProfiler::Instance();
    queue.MarkAt(INIT_STATE, 1.0f);
    queue.MarkAt(SCREEN, 2.0f);
    queue.MarkAt(INIT_STATE, 3.5f);
    // Unpaired: no section.
    queue.MarkAt(SCREEN, 2.25f);
    queue.MarkAt("lonely", 4.0f);
    Tarvik::LoadingProfilerWriter::Write("loading_sample");

    const std::string text = VarnTest::ReadFile(dir + "/loading_sample.zds");
    EXPECT_NE(std::string::npos, text.find("key=\"loading_sample_InitState_ft_sum\" value=\"2500.000000\""))
        << text;
    EXPECT_NE(std::string::npos, text.find("key=\"loading_sample_init_screen_ft_sum\" value=\"250.000000\""));
    EXPECT_NE(std::string::npos, text.find("key=\"loading_sample_LoadingTime\""));
    EXPECT_EQ(std::string::npos, text.find("lonely"));
    // The queue was emptied.
    Tarvik::LoadingProfiler::Mark left{};
    EXPECT_FALSE(queue.TryPop(left));
}

TEST(LoadingMarkersTest, MapNamesNeverBecomeElementNames)
{
    const std::string dir = VarnTest::MakeTempDir("profile_names");
    VarnTest::ScopedWorkingDirectory here(dir);
    Tarvik::LoadingProfiler::Instance().MarkAt(INIT_STATE, 1.0f);
    Tarvik::LoadingProfiler::Instance().MarkAt(INIT_STATE, 2.0f);
    Tarvik::LoadingProfilerWriter::Write("loading_2 maps<&>");
    const std::string text = VarnTest::ReadFile(dir + "/loading_2 maps<&>.zds");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(std::string::npos, text.find("<loading_"));
    EXPECT_NE(std::string::npos,
              text.find("<statisticValue key=\"loading_2 maps&lt;&amp;>_InitState_ft_sum\""))
        << text;
}
} // namespace
