// labels: unit
// The menu state's device tracking (which device the player uses, by the
// platform's rules) and its entry's waits, which end when the state is
// stopped even if what they wait for never loads.
#include <gtest/gtest.h>

#include "tarvik/app/MenuState.h"
#include "tarvik/core/PlayerInfo.h"
#include "varn/resource/Resource.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Varn::ControllerId;

class TrackingMenuState : public Tarvik::MenuState
{
public:
    TrackingMenuState(Tarvik::PlayerInfoCollection& players, int32_t platform)
        : Tarvik::MenuState(players, "gui/menu/main_menu"), m_platform(platform)
    {
    }
    ~TrackingMenuState() override { LeaveAndJoin(); }

protected:
    int32_t GetPlatform() const override { return m_platform; }

private:
    int32_t m_platform;
};

TEST(MenuStateTest, TheLastDeviceFollowsTheKindsOfDeviceThePlayerUses)
{
    using Step = std::function<void(Tarvik::MenuState&)>;
    const Step pad = [](Tarvik::MenuState& s) { s.OnButtonDown(ControllerId::Pad(0, 0), 7); };
    const Step key = [](Tarvik::MenuState& s) { s.OnButtonDown(ControllerId::Keyboard(), 0x20); };
    const Step click = [](Tarvik::MenuState& s) { s.OnButtonDown(ControllerId::Mouse(), 1); };
    const auto move = [](float dx, float dy)
    { return Step([dx, dy](Tarvik::MenuState& s) { s.OnMouseMove(0.5f, 0.5f, dx, dy); }); };
    struct Case
    {
        const char* label;
        int32_t platform;
        std::vector<Step> steps;
        uint8_t kind;
    };
    const Case cases[] = {
        {"a pad takes over from the keyboard", 0, {key, pad}, Varn::CONTROLLER_PAD},
        {"the keyboard takes over from a pad", 0, {pad, key}, Varn::CONTROLLER_KEYBOARD},
        {"a click after the keyboard changes nothing", 0, {key, click}, Varn::CONTROLLER_KEYBOARD},
        {"the keyboard after a click changes nothing", 0, {pad, click, key}, Varn::CONTROLLER_MOUSE},
        {"moving the mouse right takes over from a pad",
         0,
         {pad, move(0.2f, 0.0f)},
         Varn::CONTROLLER_KEYBOARD},
        {"moving the mouse down takes over from a pad",
         0,
         {pad, move(0.0f, 0.2f)},
         Varn::CONTROLLER_KEYBOARD},
        {"moving the mouse left takes over from a pad",
         0,
         {pad, move(-0.2f, 0.0f)},
         Varn::CONTROLLER_KEYBOARD},
        {"moving the mouse up takes over from a pad", 0, {pad, move(0.0f, -0.2f)}, Varn::CONTROLLER_KEYBOARD},
        {"a jitter of the mouse leaves the pad", 0, {pad, move(0.005f, -0.005f)}, Varn::CONTROLLER_PAD},
        {"platform 2 tracks too", 2, {key, pad}, Varn::CONTROLLER_PAD},
        {"platform 3 tracks nothing", 3, {key, pad}, Varn::CONTROLLER_INVALID},
        {"platform 5 tracks nothing", 5, {pad, move(0.2f, 0.2f)}, Varn::CONTROLLER_INVALID},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        Tarvik::PlayerInfoCollection players;
        TrackingMenuState state(players, c.platform);
        EXPECT_EQ(Varn::CONTROLLER_INVALID, state.GetLastInputDevice().type);
        for (const Step& step : c.steps)
            step(state);
        EXPECT_EQ(c.kind, state.GetLastInputDevice().type);
    }
}

// A menu whose entry waits for resources that never load.
class WaitingMenuState : public Tarvik::MenuState
{
public:
    explicit WaitingMenuState(Tarvik::PlayerInfoCollection& players)
        : Tarvik::MenuState(players, "gui/menu/main_menu")
    {
    }
    ~WaitingMenuState() override { LeaveAndJoin(); }

    void OnEnter() override
    {
        m_waiting.store(true);
        // Never loaded: no manager and no loader ever completes it.
        Varn::Vector<Varn::IntrusivePtr<Varn::Resource>> never;
        never.push_back(
            Varn::IntrusivePtr<Varn::Resource>(new Varn::Resource(nullptr, "never", 1u, nullptr)));
        m_result.store(WaitForResources(never, 52) ? 1 : 0);
    }

    std::atomic<bool> m_waiting{false};
    std::atomic<int32_t> m_result{-1};
};

TEST(MenuStateTest, StoppingTheStateEndsTheEntrysWaitForResourcesThatNeverLoad)
{
    Tarvik::PlayerInfoCollection players;
    WaitingMenuState state(players);
    state.Start(nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!state.m_waiting.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(state.m_waiting.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(-1, state.m_result.load());

    const auto stopping = std::chrono::steady_clock::now();
    state.LeaveAndJoin();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(1));
    EXPECT_EQ(0, state.m_result.load());
}
} // namespace
