// The whole frame with application states: the entry's main runs an
// application whose start-up starts a state; the state asks to quit after a
// number of ticks on its own thread, and the application shuts down in order.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "varn/app/AppMsm.h"
#include "varn/app/AppState.h"
#include "varn/application/ApplicationMain.h"
#include "varn/application/OgredApplication.h"

namespace
{
std::mutex g_eventsMutex;
std::vector<std::string> g_events;
std::thread::id g_mainThread;

void Record(const std::string& event)
{
    std::lock_guard<std::mutex> lock(g_eventsMutex);
    g_events.push_back(event);
}

// Asks the application to quit after its third tick.
class QuitAfterTicksState : public Varn::AppState
{
public:
    QuitAfterTicksState() { SetTickRate(200.0f); }

    void OnEnter() override { Record(std::this_thread::get_id() == g_mainThread ? "enter on main" : "enter"); }
    void OnUpdate(float seconds) override
    {
        // The state goes on ticking until the shutdown stops it; the ticks
        // after the request depend on the machine's load and are not recorded.
        if (++m_ticks > 3)
            return;
        Record(seconds > 0.0f ? "tick" : "tick without time");
        if (m_ticks == 3)
            Varn::ApplicationAbstract::GetCurrent()->RequestQuit();
    }
    void OnLeave() override { Record(std::this_thread::get_id() == g_mainThread ? "leave on main" : "leave"); }

private:
    int m_ticks = 0;
};

class StatesApp : public Varn::OgredApplication
{
public:
    bool OnInit() override
    {
        Record("init");
        m_states = Varn::IntrusivePtr<Varn::AppMsm>(new Varn::AppMsm());
        m_states->Start(Varn::IntrusivePtr<Varn::AppState>(new QuitAfterTicksState()));
        return true;
    }
    void Update(float seconds) override
    {
        m_states->Update(seconds);
        // The frame loop would spin: a test frame is a millisecond.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void OnShutdown() override
    {
        Record("shutdown");
        // Every state leaves before the application goes on with its shutdown.
        m_states = nullptr;
        Record("states released");
    }

private:
    Varn::IntrusivePtr<Varn::AppMsm> m_states;
};

Varn::ApplicationAbstract* CreateStatesApp()
{
    return new StatesApp();
}

TEST(ApplicationStatesTest, StateThatRequestsQuitEndsTheRunAndLeavesBeforeShutdownEnds)
{
    g_mainThread = std::this_thread::get_id();
    g_events.clear();
    EXPECT_EQ(0, Varn::ApplicationMain(Varn::Vector<Varn::UtfString>(), &CreateStatesApp));

    const std::vector<std::string> expected = {"init",     "enter", "tick",  "tick",
                                               "tick",     "shutdown", "leave", "states released"};
    std::lock_guard<std::mutex> lock(g_eventsMutex);
    EXPECT_EQ(expected, g_events);
}
} // namespace
