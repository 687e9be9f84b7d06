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

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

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
        Varn::IntrusivePtr<Varn::Resource> marker = Tarvik::LoadingManager::RequestMarker("#precacheStart");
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

// Holds the worker inside Load until the gate opens, and records whether the
// manager deleted it before the load returned.
struct GatedLoad
{
    std::atomic<bool> entered{false};
    std::atomic<bool> open{false};
    std::atomic<bool> returned{false};
    std::atomic<bool> deletedFirst{false};
};

class GatedLoader : public Varn::ResourceLoader
{
public:
    explicit GatedLoader(GatedLoad& state) : m_state(state) {}
    ~GatedLoader() override { m_state.deletedFirst = !m_state.returned; }
    void Load(Varn::IntrusivePtr<Varn::Resource> resource) override
    {
        m_state.entered = true;
        while (!m_state.open)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        resource->CompleteStep(Varn::ResourceState::Loading, Varn::ResourceState::Loaded);
        m_state.returned = true;
    }

private:
    GatedLoad& m_state;
};

TEST(LoadingMarkersTest, DestroyingTheManagerWaitsForAMarkerInFlight)
{
    Varn::IntrusivePtr<Varn::ResourceLoadWorker> worker(new Varn::ResourceLoadWorker(1));
    Varn::ResourceManager* manager = Tarvik::LoadingManager::CreateInstance(worker);
    ASSERT_NE(nullptr, manager);
    GatedLoad state;
    manager->SetLoader(new GatedLoader(state));
    // Only the worker holds the marker once the caller lets go, as when the
    // level's precache ends while its marker is still queued.
    Tarvik::LoadingManager::RequestMarker("#precacheEnd");
    ASSERT_TRUE(VarnTest::Eventually([&state] { return state.entered.load(); }));
    std::thread opener(
        [&state]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            state.open = true;
        });
    Tarvik::LoadingManager::DestroyInstance();
    opener.join();
    EXPECT_TRUE(state.returned);
    EXPECT_FALSE(state.deletedFirst);
    EXPECT_EQ(nullptr, Tarvik::LoadingManager::Instance());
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
