// The main thread's message queue over the system's events, and the
// termination signals turned into quit requests.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "varn/compat/window/EventPump.h"
#include "varn/compat/window/QuitSignals.h"
#include "varn/compat/window/WindowMessages.h"

namespace
{
using Varn::EventPump;
using Varn::WindowMessage;

class EventPumpTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(EventPump::Start()); }
    void TearDown() override { EventPump::Stop(); }

    // Every message still queued, oldest first.
    static std::vector<std::string> Drain(void* filter)
    {
        std::vector<std::string> out;
        WindowMessage message;
        while (EventPump::PeekMessage(message, filter))
            out.push_back(Describe(message));
        return out;
    }
    static std::string Describe(const WindowMessage& m)
    {
        const std::string who = m.window == nullptr ? "thread" : std::to_string(*static_cast<int*>(m.window));
        return who + "/" + std::to_string(m.message) + "/" + std::to_string(m.wparam) + "/" +
               std::to_string(m.lparam);
    }
};

TEST_F(EventPumpTest, FilterTakesOnlyTheWindowsMessagesAndLeavesTheRestInOrder)
{
    int windowA = 1;
    int windowB = 2;
    EventPump::PostMessage(&windowA, 0x0100, 1, 0);
    EventPump::PostMessage(nullptr, Varn::WM_QUIT, 0, 0);
    EventPump::PostMessage(&windowB, 0x0101, 2, -1);
    EventPump::PostMessage(&windowA, 0x0102, 3, 0);

    EXPECT_EQ((std::vector<std::string>{"2/257/2/-1"}), Drain(&windowB));
    // The quit thread message is never taken by a window filter.
    EXPECT_EQ((std::vector<std::string>{"1/256/1/0", "1/258/3/0"}), Drain(&windowA));
    EXPECT_EQ((std::vector<std::string>{"thread/18/0/0"}), Drain(nullptr));

    // An empty queue leaves the message as it was.
    WindowMessage message;
    message.message = 77;
    EXPECT_FALSE(EventPump::PeekMessage(message, nullptr));
    EXPECT_EQ(77u, message.message);
}

TEST_F(EventPumpTest, SystemQuitBecomesAQuitThreadMessageAfterEarlierPosts)
{
    int window = 1;
    EventPump::PostMessage(&window, 0x0100, 9, 0);
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    ASSERT_EQ(1, SDL_PushEvent(&quit));
    // Other system events have no window to go to.
    SDL_Event user = {};
    user.type = SDL_USEREVENT;
    ASSERT_EQ(1, SDL_PushEvent(&user));
    EXPECT_EQ((std::vector<std::string>{"1/256/9/0", "thread/18/0/0"}), Drain(nullptr));
}

TEST_F(EventPumpTest, StopDropsQueuedMessages)
{
    EventPump::PostMessage(nullptr, Varn::WM_QUIT, 0, 0);
    EventPump::Stop();
    EXPECT_FALSE(EventPump::IsStarted());
    ASSERT_TRUE(EventPump::Start());
    EXPECT_TRUE(Drain(nullptr).empty());
}

std::vector<std::string> g_handled;
int64_t Procedure(void* window, uint32_t message, uint64_t wparam, int64_t lparam)
{
    g_handled.push_back(std::to_string(*static_cast<int*>(window)) + "/" + std::to_string(message) + "/" +
                        std::to_string(wparam) + "/" + std::to_string(lparam));
    return 42;
}

TEST_F(EventPumpTest, DispatchReachesTheRegisteredProcedureOnly)
{
    g_handled.clear();
    int window = 3;
    int unknown = 4;
    EventPump::RegisterWindow(&window, &Procedure);
    EXPECT_EQ(42, EventPump::DispatchMessage(WindowMessage{&window, 0x0010, 1, 2}));
    EXPECT_EQ(0, EventPump::DispatchMessage(WindowMessage{&unknown, 0x0010, 1, 2}));
    EXPECT_EQ(0, EventPump::DispatchMessage(WindowMessage{nullptr, Varn::WM_QUIT, 0, 0}));
    EventPump::UnregisterWindow(&window);
    EXPECT_EQ(0, EventPump::DispatchMessage(WindowMessage{&window, 0x0010, 1, 2}));
    EXPECT_EQ((std::vector<std::string>{"3/16/1/2"}), g_handled);
}

TEST_F(EventPumpTest, PostsFromManyThreadsArriveAllInTheirThreadsOrder)
{
    constexpr int THREADS = 4;
    constexpr int POSTS = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back(
            [t]
            {
                for (int n = 0; n < POSTS; ++n)
                    EventPump::PostMessage(nullptr, 0x0400, static_cast<uint64_t>(t), n);
            });
    std::vector<int64_t> next(THREADS, 0);
    int taken = 0;
    auto takeAll = [&]
    {
        WindowMessage message;
        while (EventPump::PeekMessage(message, nullptr))
        {
            EXPECT_EQ(next[message.wparam], message.lparam);
            next[message.wparam] = message.lparam + 1;
            ++taken;
        }
    };
    // Taken while the posts go on, then the rest.
    for (int i = 0; i < 50; ++i)
        takeAll();
    for (std::thread& thread : threads)
        thread.join();
    takeAll();
    EXPECT_EQ(THREADS * POSTS, taken);
}

std::atomic<int> g_quitCalls{0};
bool TakeQuit()
{
    ++g_quitCalls;
    return true;
}
bool RefuseQuit()
{
    return false;
}

TEST(QuitSignalsTest, SignalsCallTheHandlerUntilRestored)
{
    struct sigaction before;
    ASSERT_EQ(0, sigaction(SIGINT, nullptr, &before));
    g_quitCalls = 0;
    ASSERT_TRUE(Varn::QuitSignals::Install(&TakeQuit));
    raise(SIGTERM);
    raise(SIGINT);
    EXPECT_EQ(2, g_quitCalls.load());
    Varn::QuitSignals::Restore();
    struct sigaction after;
    ASSERT_EQ(0, sigaction(SIGINT, nullptr, &after));
    EXPECT_EQ(before.sa_handler, after.sa_handler);
    // Restoring twice changes nothing.
    Varn::QuitSignals::Restore();
}

// When nobody takes the request, the signal ends the process as usual.
TEST(QuitSignalsDeathTest, UntakenRequestEndsTheProcess)
{
    EXPECT_EXIT(
        {
            Varn::QuitSignals::Install(&RefuseQuit);
            raise(SIGTERM);
            std::exit(0);
        },
        testing::KilledBySignal(SIGTERM), "");
}
} // namespace
