// labels: unit
// The mission music choice: which playlist starts for the enemies alive, when
// the controller switches, and that the music player's thread may ask it
// while the local server updates and finally removes it.
#include <gtest/gtest.h>

#include "tarvik/app/MissionPlaylistController.h"
#include "tarvik/gameplay/mission/flow/BaseWave.h"
#include "tarvik/gameplay/mission/flow/FlowBlocks.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "varn/app/config/Config.h"
#include "varn/sound/PlatformMusicPlayerEmulator.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
using Tarvik::MissionPlaylistController;

const char* const NORMAL = "music/mission";
const char* const INTENSE = "music/mission_intense";

// A ground wave as far as the flow counts its units.
class CountedWave : public Tarvik::BaseWave
{
public:
    CountedWave() { m_type = Tarvik::WAVE_GROUND; }
    void SetAlive(int32_t alive) { m_aliveUnits = alive; }
};

// A started flow whose waves "wave_1" and "wave_2" run.
class RunningWaves
{
public:
    RunningWaves() : m_flow(new Tarvik::MissionFlow())
    {
        auto* start = new Tarvik::MissionStart("default");
        start->m_childIds = {"wave_1", "wave_2"};
        m_flow->AddChunk(start);
        for (const char* id : {"wave_1", "wave_2"})
        {
            auto* wave = new CountedWave();
            wave->m_selfId = id;
            wave->m_parentIds = {"default"};
            m_flow->AddChunk(wave);
        }
        m_flow->Start(nullptr);
        m_flow->Update(0.0f);
        m_flow->Update(0.0f);
    }
    void SetAlive(const char* wave, int32_t alive)
    {
        static_cast<CountedWave*>(m_flow->FindChunk(wave))->SetAlive(alive);
    }
    // The wave finishes and leaves the flow.
    void End(const char* wave)
    {
        m_flow->FindChunk(wave)->SetState(Tarvik::FINISHED);
        m_flow->Update(0.0f);
    }
    Tarvik::MissionFlow* Get() const { return m_flow.get(); }

private:
    Varn::IntrusivePtr<Tarvik::MissionFlow> m_flow;
};

// A mission whose running waves hold `alive` units between them.
struct Mission
{
    explicit Mission(uint32_t alive) { SetAlive(alive); }
    void SetAlive(uint32_t alive) { m_waves.SetAlive("wave_1", static_cast<int32_t>(alive)); }
    RunningWaves m_waves;
    Tarvik::MissionFlow& m_flow = *m_waves.Get();
    Varn::PlatformMusicPlayerEmulator m_player;
};

TEST(PlaylistController, PlaylistPassingThroughPlayer)
{
    const struct
    {
        const char* what;
        uint32_t alive;
        // Selected before the request under test ("" for none).
        const char* before;
        const char* requested;
        const char* started;
        bool active;
    } cases[] = {
        {"few enemies turn an intense request into the normal one", 3, "", INTENSE, NORMAL, true},
        {"many enemies start the intense one", 31, "", NORMAL, INTENSE, true},
        {"exactly the threshold is not many", 30, "", NORMAL, NORMAL, true},
        {"while active a mission request passes unchanged", 50, NORMAL, NORMAL, NORMAL, true},
        {"other music passes and deactivates", 50, NORMAL, "music/main_menu", "music/main_menu", false},
        {"mission music after other music is chosen again", 0, "music/main_menu", INTENSE, NORMAL, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Mission mission(c.alive);
        MissionPlaylistController controller(&mission.m_flow, &mission.m_player);
        mission.m_player.AddListener(&controller);
        if (*c.before)
            mission.m_player.SelectPlaylist(c.before, 2.0f);
        mission.m_player.SelectPlaylist(c.requested, 2.0f);
        EXPECT_EQ(mission.m_player.GetPlaylist(), c.started);
        EXPECT_EQ(controller.IsActive(), c.active);
        mission.m_player.RemoveListener(&controller);
    }
}

TEST(PlaylistController, SwitchesOnlyAfterLifetimeAtAFollowingCheck)
{
    // Each step: seconds of one Update, the units alive during it, the
    // playlist afterwards. Checks come after more than 3 s since the last
    // one; a switch needs more than 10 s of the playlist's age.
    const struct
    {
        float dt;
        uint32_t alive;
        const char* playing;
    } steps[] = {
        {3.0f, 40, NORMAL},  // timer 3: not above the interval, no check
        {0.5f, 40, NORMAL},  // check at 3.5, age 3.5: too young
        {3.5f, 40, NORMAL},  // check at 7.0
        {3.5f, 40, INTENSE}, // check at 10.5: switch; the player resets the age
        {3.5f, 0, INTENSE},  // age 3.5
        {3.5f, 0, INTENSE},  // age 7.0
        {3.5f, 30, INTENSE}, // age 10.5 but 30 is not fewer than 30
        {3.5f, 29, NORMAL},  // fewer: back to normal
        {20.0f, 30, NORMAL}, // 30 is not more than 30
    };
    Mission mission(0);
    MissionPlaylistController controller(&mission.m_flow, &mission.m_player);
    mission.m_player.AddListener(&controller);
    mission.m_player.SelectPlaylist(NORMAL, 2.0f);
    int index = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE(index++);
        mission.SetAlive(step.alive);
        controller.Update(step.dt);
        EXPECT_EQ(mission.m_player.GetPlaylist(), step.playing);
    }
    mission.m_player.RemoveListener(&controller);
}

TEST(PlaylistController, InactiveControllerNeverSwitches)
{
    Mission mission(100);
    MissionPlaylistController controller(&mission.m_flow, &mission.m_player);
    mission.m_player.AddListener(&controller);
    mission.m_player.SelectPlaylist("music/cutscene", 2.0f);
    for (int i = 0; i < 10; ++i)
        controller.Update(5.0f);
    EXPECT_EQ(mission.m_player.GetPlaylist(), "music/cutscene");
    mission.m_player.RemoveListener(&controller);
}

TEST(PlaylistController, ThresholdsComeFromTheConfiguration)
{
    Varn::IntrusivePtr<Varn::Config> config = Varn::Config::Acquire();
    config->Set("intence_mission_enable_units_count", "5");
    config->Set("intence_mission_disable_units_count", "2");
    config->Set("intence_mission_minimum_interval", "0");
    config->Set("intence_mission_minimum_playlist_lifetime", "1");
    {
        Mission mission(6);
        MissionPlaylistController controller(&mission.m_flow, &mission.m_player);
        mission.m_player.AddListener(&controller);
        mission.m_player.SelectPlaylist(NORMAL, 2.0f);
        EXPECT_EQ(mission.m_player.GetPlaylist(), INTENSE);
        mission.SetAlive(2);
        controller.Update(1.5f);
        EXPECT_EQ(mission.m_player.GetPlaylist(), INTENSE);
        mission.SetAlive(1);
        controller.Update(1.5f);
        EXPECT_EQ(mission.m_player.GetPlaylist(), NORMAL);
        mission.m_player.RemoveListener(&controller);
    }
    config = nullptr;
    Varn::Config::Release();
}

TEST(PlaylistController, StatusTextCountsLiveEnemies)
{
    Mission mission(0);
    MissionPlaylistController controller(&mission.m_flow, &mission.m_player);
    EXPECT_EQ(controller.GetDebugText(), "");
    mission.SetAlive(12);
    mission.m_waves.SetAlive("wave_2", 5);
    controller.Update(0.1f);
    EXPECT_EQ(controller.GetDebugText(), "Enemy units: 17\n");
    mission.m_waves.End("wave_1");
    mission.m_waves.End("wave_2");
    controller.Update(0.1f);
    EXPECT_EQ(controller.GetDebugText(), "");
}

// A listener that holds the music thread inside the callback until released.
class GatedListener : public Varn::PlatformMusicPlayerPlaylistChangeCallback
{
public:
    Varn::UtfString ResolvePlaylist(const Varn::UtfString& requested) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_inside = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
        m_inside = false;
        return requested;
    }
    void WaitUntilInside()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_inside; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    bool IsInside()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_inside;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_inside = false;
    bool m_released = false;
};

TEST(PlaylistController, RemovalWaitsForTheRunningCallback)
{
    Varn::PlatformMusicPlayerEmulator player;
    GatedListener listener;
    player.AddListener(&listener);
    std::thread music([&] { player.SelectPlaylist(NORMAL, 2.0f); });
    listener.WaitUntilInside();

    std::atomic<bool> removed{false};
    std::thread server(
        [&]
        {
            player.RemoveListener(&listener);
            removed = true;
            // Once removal has returned, the listener may go: it must be idle.
            EXPECT_FALSE(listener.IsInside());
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(removed.load());
    listener.Release();
    music.join();
    server.join();
    EXPECT_TRUE(removed.load());
    EXPECT_EQ(player.GetPlaylist(), NORMAL);
}

TEST(PlaylistController, MusicThreadAndServerThreadShareTheController)
{
    // The server thread updates the controller and finally removes and
    // deletes it while the music thread keeps starting playlists through it
    // and the overlay reads its status.
    Varn::PlatformMusicPlayerEmulator player;
    RunningWaves waves;
    std::atomic<bool> stop{false};
    auto controller = std::make_unique<MissionPlaylistController>(waves.Get(), &player);
    player.AddListener(controller.get());

    std::thread music(
        [&]
        {
            const char* const names[] = {NORMAL, INTENSE, "music/main_menu"};
            for (uint32_t i = 0; !stop.load(); ++i)
            {
                player.SelectPlaylist(names[i % 3], 2.0f);
                player.GetDebugText();
            }
        });
    for (uint32_t tick = 0; tick < 2000; ++tick)
    {
        waves.SetAlive("wave_1", static_cast<int32_t>(tick % 61));
        controller->Update(1.0f);
    }
    player.RemoveListener(controller.get());
    controller.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    music.join();
    // After removal the player passes names unchanged.
    player.SelectPlaylist(INTENSE, 2.0f);
    EXPECT_EQ(player.GetPlaylist(), INTENSE);
}
} // namespace
