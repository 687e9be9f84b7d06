// The desktop application: start-up, the main loop and what ends it, frame
// timing, audio and services start-up, the platform update and the shut-down.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/TestEnv.h"
#include "varn/application/ApplicationMain.h"
#include "varn/application/win32/ApplicationWin32.h"
#include "varn/base/Errors.h"
#include "varn/compat/store/StoreClient.h"
#include "varn/compat/window/EventPump.h"
#include "varn/input/InputListener.h"
#include "varn/input/win32/InputContextWin32.h"
#include "varn/sound/AudioNull.h"
#include "varn/sound/xaudio2/AudioXAudio2.h"
#include "varn/user/UserServices.h"

namespace
{
// What a test application saw; outlives the application.
struct Record
{
    bool onInitResult = true;
    int onInits = 0;
    int shutdowns = 0;
    std::atomic<int> frames{0};
    std::vector<float> dts;
    std::vector<std::string> calls;
    std::function<void(int frame)> onFrame;
};

class FrameApp : public Varn::ApplicationWin32
{
public:
    explicit FrameApp(Record& record) : m_record(record) {}

    bool OnInit() override
    {
        ++m_record.onInits;
        m_record.calls.push_back("OnInit");
        return m_record.onInitResult;
    }
    void OnShutdown() override
    {
        ++m_record.shutdowns;
        m_record.calls.push_back("OnShutdown");
    }
    void Update(float dt) override
    {
        m_record.dts.push_back(dt);
        const int frame = ++m_record.frames;
        if (m_record.onFrame)
            m_record.onFrame(frame);
    }
    void SetAudio(const Varn::IntrusivePtr<Varn::AudioBase>& audio) { m_audio = audio; }

private:
    Record& m_record;
};

// Counts what the application asks of its audio back end.
class CountingAudio : public Varn::AudioNull
{
public:
    explicit CountingAudio(std::vector<std::string>& calls) : AudioNull(nullptr), m_calls(calls) {}
    void Update(float dt) override { m_calls.push_back("audio Update " + std::to_string(dt)); }
    void Shutdown() override { m_calls.push_back("audio Shutdown"); }

private:
    std::vector<std::string>& m_calls;
};

class ApplicationWin32Test : public testing::Test
{
protected:
    void TearDown() override
    {
        m_app = nullptr;
        Varn::InputContextWin32::Destroy();
    }

    FrameApp& Start()
    {
        m_app = new FrameApp(m_record);
        EXPECT_TRUE(m_app->Init(Varn::Vector<Varn::UtfString>()));
        return *m_app;
    }

    Record m_record;
    Varn::IntrusivePtr<FrameApp> m_app;
};

TEST_F(ApplicationWin32Test, ConstructionAndInitStartThePlatformAndDestructionUndoesIt)
{
    struct sigaction before;
    ASSERT_EQ(0, sigaction(SIGTERM, nullptr, &before));
    Varn::Vector<Varn::UtfString> words;
    words.push_back("map=one");
    m_app = new FrameApp(m_record);
    // Signals are quit requests from construction on.
    struct sigaction during;
    ASSERT_EQ(0, sigaction(SIGTERM, nullptr, &during));
    EXPECT_NE(before.sa_handler, during.sa_handler);
    EXPECT_EQ(nullptr, Varn::ApplicationWin32::GetCurrentWin32());
    EXPECT_FALSE(Varn::EventPump::IsStarted());
    ASSERT_TRUE(m_app->Init(words));
    EXPECT_EQ(1, m_record.onInits);
    ASSERT_EQ(1u, m_app->GetArgs().size());
    EXPECT_EQ("map=one", m_app->GetArgs()[0]);
    EXPECT_EQ(m_app.get(), Varn::ApplicationWin32::GetCurrentWin32());
    EXPECT_TRUE(Varn::EventPump::IsStarted());
    ASSERT_NE(nullptr, m_app->GetInputContext());
    EXPECT_EQ(Varn::InputContextWin32::Instance(), m_app->GetInputContext());

    // Listeners are the input context's.
    Varn::InputListener listener;
    m_app->AddInputListener(&listener);
    EXPECT_TRUE(listener.IsEnabled());
    m_app->RemoveInputListener(&listener);
    EXPECT_FALSE(listener.IsEnabled());

    m_app = nullptr;
    EXPECT_EQ(nullptr, Varn::ApplicationWin32::GetCurrentWin32());
    EXPECT_FALSE(Varn::EventPump::IsStarted());
    struct sigaction after;
    ASSERT_EQ(0, sigaction(SIGTERM, nullptr, &after));
    EXPECT_EQ(before.sa_handler, after.sa_handler);
}

Record* g_factoryRecord = nullptr;
Varn::ApplicationAbstract* CreateFrameApp()
{
    return new FrameApp(*g_factoryRecord);
}

// A game that cannot start makes the whole start-up fail: the program ends
// with -1 and the loop never runs.
TEST_F(ApplicationWin32Test, FailingGameStartFailsInitAndTheProgram)
{
    m_record.onInitResult = false;
    m_app = new FrameApp(m_record);
    EXPECT_FALSE(m_app->Init(Varn::Vector<Varn::UtfString>()));
    m_app = nullptr;

    Record record;
    record.onInitResult = false;
    g_factoryRecord = &record;
    EXPECT_EQ(-1, Varn::ApplicationMain(Varn::Vector<Varn::UtfString>(), &CreateFrameApp));
    EXPECT_EQ(1, record.onInits);
    EXPECT_EQ(0, record.frames.load());
    EXPECT_EQ(0, record.shutdowns);
    EXPECT_EQ(nullptr, Varn::InputContextWin32::Instance());

    // The same application that starts and is asked to quit ends with 0.
    Record good;
    good.onFrame = [](int) { Varn::ApplicationAbstract::GetCurrent()->RequestQuit(); };
    g_factoryRecord = &good;
    EXPECT_EQ(0, Varn::ApplicationMain(Varn::Vector<Varn::UtfString>(), &CreateFrameApp));
    EXPECT_EQ(1, good.frames.load());
    EXPECT_EQ(1, good.shutdowns);
}

TEST_F(ApplicationWin32Test, QuitRequestFromAnotherThreadEndsTheLoopAndShutdownRunsOnce)
{
    FrameApp& app = Start();
    std::atomic<int> framesAtRequest{-1};
    std::thread requester(
        [&]
        {
            while (m_record.frames.load() < 3)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            app.RequestQuit();
            framesAtRequest = m_record.frames.load();
        });
    EXPECT_TRUE(app.Run());
    requester.join();
    EXPECT_EQ(1, m_record.shutdowns);
    ASSERT_GE(framesAtRequest.load(), 3);
    // At most the frame under way when the flag was set follows it.
    EXPECT_LE(m_record.frames.load(), framesAtRequest.load() + 1);
}

int64_t WindowProcedure(void* window, uint32_t message, uint64_t wparam, int64_t lparam);
std::vector<std::string> g_dispatched;
int64_t WindowProcedure(void*, uint32_t message, uint64_t wparam, int64_t lparam)
{
    g_dispatched.push_back(std::to_string(message) + ":" + std::to_string(wparam) + ":" +
                           std::to_string(lparam));
    return 1;
}

// Without a window the system's quit request ends the loop; messages queued
// before it are dispatched first.
TEST_F(ApplicationWin32Test, QuitEventEndsTheLoopWithoutAWindow)
{
    FrameApp& app = Start();
    int window = 0;
    Varn::EventPump::RegisterWindow(&window, &WindowProcedure);
    g_dispatched.clear();
    m_record.onFrame = [&](int)
    {
        Varn::EventPump::PostMessage(&window, 0x0401, 5, -6);
        SDL_Event quit = {};
        quit.type = SDL_QUIT;
        ASSERT_EQ(1, SDL_PushEvent(&quit));
    };
    EXPECT_TRUE(app.Run());
    Varn::EventPump::UnregisterWindow(&window);
    EXPECT_EQ(1, m_record.frames.load());
    EXPECT_EQ(std::vector<std::string>{"1025:5:-6"}, g_dispatched);
    EXPECT_FALSE(app.IsQuitRequested());
    EXPECT_EQ(1, m_record.shutdowns);
}

// SIGTERM and SIGINT ask to quit the way closing the window does: the loop
// ends, the shut-down runs, the process lives on.
TEST_F(ApplicationWin32Test, TerminationSignalsAskToQuit)
{
    for (int signalNumber : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE(signalNumber);
        Record record;
        record.onFrame = [signalNumber](int frame)
        {
            if (frame == 2)
                raise(signalNumber);
        };
        Varn::IntrusivePtr<FrameApp> app(new FrameApp(record));
        ASSERT_TRUE(app->Init(Varn::Vector<Varn::UtfString>()));
        EXPECT_TRUE(app->Run());
        EXPECT_TRUE(app->IsQuitRequested());
        EXPECT_EQ(2, record.frames.load());
        EXPECT_EQ(1, record.shutdowns);
    }
}

// A signal during start-up is kept: the loop ends before its first frame,
// and a message posted during start-up stays queued for its window.
TEST_F(ApplicationWin32Test, SignalBeforeTheLoopEndsItAtOnce)
{
    m_app = new FrameApp(m_record);
    raise(SIGTERM);
    ASSERT_TRUE(m_app->Init(Varn::Vector<Varn::UtfString>()));
    int window = 0;
    Varn::EventPump::PostMessage(&window, 0x0401, 5, -6);
    EXPECT_TRUE(m_app->Run());
    EXPECT_EQ(0, m_record.frames.load());
    EXPECT_EQ(1, m_record.shutdowns);
    Varn::WindowMessage left;
    ASSERT_TRUE(Varn::EventPump::PeekMessage(left, &window));
    EXPECT_EQ(0x0401u, left.message);
    EXPECT_EQ(-6, left.lparam);
}

TEST_F(ApplicationWin32Test, FrameTimeIsTheTimeSinceThePreviousFrame)
{
    FrameApp& app = Start();
    m_record.onFrame = [&](int frame)
    {
        if (frame == 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (frame == 3)
            app.RequestQuit();
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(app.Run());
    const float elapsed = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(3u, m_record.dts.size());
    EXPECT_GE(m_record.dts[0], 0.0f);
    EXPECT_LT(m_record.dts[0], 0.03f);
    EXPECT_GE(m_record.dts[2], 0.03f);
    EXPECT_LE(m_record.dts[0] + m_record.dts[1] + m_record.dts[2], elapsed);
}

TEST_F(ApplicationWin32Test, AppDirectoryIsTheParentOfTheWorkingDirectory)
{
    char saved[4096];
    ASSERT_NE(nullptr, getcwd(saved, sizeof(saved)));
    const std::string bin = VarnTest::MakeTempDir("game") + "/bin";
    ASSERT_EQ(0, system(("mkdir -p '" + bin + "'").c_str()));
    for (const std::string& directory : {bin, std::string("/")})
    {
        SCOPED_TRACE(directory);
        ASSERT_EQ(0, chdir(directory.c_str()));
        Varn::IntrusivePtr<FrameApp> app(new FrameApp(m_record));
        ASSERT_EQ(0, chdir(saved));
        // Fixed at construction.
        const std::string expected = directory == "/" ? "/../" : directory + "/../";
        EXPECT_EQ(expected, std::string(app->GetAppDirectory().c_str()));
    }
}

TEST_F(ApplicationWin32Test, AudioStartsOnTheDeviceOrSilentWithTheReasonLogged)
{
    struct Case
    {
        bool enabled;
        // The sound driver SDL is told to use.
        const char* driver;
        std::vector<std::string> lines;
        bool device;
    };
    // A driver that does not exist fails like a machine without sound; no
    // other driver is tried in its place.
    const Case cases[] = {
        {true,
         "no-such-driver",
         {" - Sound is enabled\n", "Failed to init XAudio2 engine: -4\n", " - Error - Sound is disabled\n"},
         false},
        {true,
         "dummy",
         {" - Sound is enabled\n", "Initializing XAudio2. Channels: 2.0; Sample rate: 48000Hz\n"},
         true},
        {false, "dummy", {" - Sound is disabled\n"}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.driver);
        SCOPED_TRACE(c.enabled);
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        Varn::IntrusivePtr<FrameApp> app(new FrameApp(m_record));
        Varn::SoundSettings settings;
        EXPECT_TRUE(settings.m_enabled);
        EXPECT_EQ("invalid_name", settings.m_deviceName);
        settings.m_enabled = c.enabled;
        const std::string before = VarnTest::LogText();
        app->InitAudio(settings);
        const std::string log = VarnTest::LogSince(before);
        size_t at = 0;
        for (const std::string& line : c.lines)
        {
            at = log.find(line, at);
            EXPECT_NE(std::string::npos, at) << line << log;
        }
        EXPECT_EQ(c.enabled && !c.device, log.find("Error - Sound is disabled") != std::string::npos) << log;

        Varn::IntrusivePtr<Varn::AudioBase> audio = app->GetAudio();
        EXPECT_TRUE(audio->GetFileSystem());
        if (c.device)
        {
            ASSERT_NE(nullptr, dynamic_cast<Varn::AudioXAudio2*>(audio.get()));
            EXPECT_EQ(250, audio->GetVoiceLimit());
            EXPECT_EQ(2u, audio->GetOutputChannelCount());
        }
        else
        {
            ASSERT_NE(nullptr, dynamic_cast<Varn::AudioNull*>(audio.get()));
            EXPECT_EQ(0, audio->GetVoiceLimit());
        }
        audio->Shutdown();
    }
    unsetenv("SDL_AUDIODRIVER");
}

TEST_F(ApplicationWin32Test, ServicesStartWithOrWithoutASteamId)
{
    for (uint32_t steamId : {0u, 480u})
    {
        SCOPED_TRACE(steamId);
        {
            Varn::IntrusivePtr<FrameApp> app(new FrameApp(m_record));
            app->SetDescription(Varn::ApplicationDesc("Zentaph", "", steamId, 1, 0));
            const std::string before = VarnTest::LogText();
            app->InitServices();
            ASSERT_TRUE(app->GetUserServices());
            const std::string log = VarnTest::LogSince(before);
            // With an id the local store starts, with the user signed in, and the services stand on it.
            EXPECT_EQ(steamId != 0,
                      log.find("Local store for application id 480: user \"") != std::string::npos)
                << log;
            EXPECT_EQ(steamId != 0, Varn::StoreClient::Get() != nullptr);
            EXPECT_EQ(steamId != 0, Varn::UserServices::GetLeaderboards() != nullptr);
            app->Shutdown();
            // The services go first, then the store.
            EXPECT_FALSE(app->GetUserServices());
            EXPECT_EQ(nullptr, Varn::StoreClient::Get());
            EXPECT_EQ(nullptr, Varn::UserServices::GetWorkshop());
        }
        EXPECT_EQ(nullptr, Varn::StoreClient::Get());
    }
}

TEST_F(ApplicationWin32Test, PlatformUpdateAndShutdownDriveAudioInOrder)
{
    {
        // Without a context there is nothing to update.
        Varn::IntrusivePtr<FrameApp> bare(new FrameApp(m_record));
        EXPECT_FALSE(bare->UpdatePlatform(0.5f, true));
    }
    FrameApp& app = Start();
    app.InitServices();
    Varn::IntrusivePtr<CountingAudio> audio(new CountingAudio(m_record.calls));
    app.SetAudio(audio);
    m_record.calls.clear();
    EXPECT_TRUE(app.UpdatePlatform(0.25f, false));
    EXPECT_TRUE(app.UpdatePlatform(0.5f, true));
    app.Shutdown();
    EXPECT_EQ((std::vector<std::string>{"audio Update 0.500000", "OnShutdown", "audio Shutdown"}),
              m_record.calls);
    EXPECT_FALSE(app.GetAudio());
    EXPECT_EQ(1, audio->GetRefCount());
    // A second shut-down finds no back end.
    app.Shutdown();
    EXPECT_EQ(2, m_record.shutdowns);
}
} // namespace
