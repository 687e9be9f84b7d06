// labels: unit
// The application's frame on the main thread: the smoothed frame time, the
// choice of the input device in use (and so of the GUI pointer), and the
// platform code read from the configuration.
#include <gtest/gtest.h>

#include "tarvik/app/InputDeviceActivity.h"
#include "tarvik/app/TarvikApp.h"
#include "varn/app/config/Config.h"

namespace
{
const Varn::ControllerId KEYBOARD = Varn::ControllerId::Keyboard();
const Varn::ControllerId MOUSE = Varn::ControllerId::Mouse();
const Varn::ControllerId PAD0 = Varn::ControllerId::Pad(Varn::PAD_API_XINPUT, 0);
const Varn::ControllerId PAD1 = Varn::ControllerId::Pad(Varn::PAD_API_XINPUT, 1);

// Uses the devices in the order given, one frame apart (the last is the most recent).
void UseInOrder(Tarvik::InputDeviceActivity& activity, std::initializer_list<Varn::ControllerId> devices)
{
    bool pointer = true;
    for (const Varn::ControllerId& device : devices)
    {
        activity.MarkUsed(device);
        activity.Update(0.016f, 0, pointer);
    }
}
} // namespace

TEST(AppFrame, FrameTimeIsCappedAndAveragedWithThePreviousFrame)
{
    const struct
    {
        float previous;
        float dt;
        float expected;
    } cases[] = {
        {0.016f, 0.2f, 0.0405f}, // capped at 0.065
        {0.0f, 0.03f, 0.015f},   // the first frame counts half
        {0.02f, 0.02f, 0.02f},   // a steady rate stays
        {0.065f, 10.0f, 0.065f}, // a stall never exceeds the cap
    };
    for (const auto& c : cases)
    {
        float previous = c.previous;
        EXPECT_NEAR(c.expected, Tarvik::TarvikApp::SmoothFrameTime(c.dt, previous), 1e-6f)
            << c.previous << " " << c.dt;
        EXPECT_NEAR(c.expected, previous, 1e-6f);
    }
}

TEST(AppFrame, StickMarksThePadOnlyBeyondTheThreshold)
{
    const struct
    {
        float x;
        float y;
        bool marked;
    } cases[] = {{0.4f, 0.4f, false}, {-0.4f, 0.0f, false}, {0.41f, 0.0f, true}, {0.0f, -0.41f, true}};
    for (const auto& c : cases)
    {
        Tarvik::InputDeviceActivity activity;
        activity.OnPadStick(PAD0, c.x, c.y);
        EXPECT_EQ(c.marked ? 1u : 0u, activity.GetDevices().size()) << c.x << " " << c.y;
    }
}

TEST(AppFrame, PointerFollowsTheDevicesInUse)
{
    const struct
    {
        const char* name;
        std::initializer_list<Varn::ControllerId> order;
        size_t users;
        bool pointer;
        Varn::ControllerId active;
    } cases[] = {
        {"one user, pad stick after the mouse", {MOUSE, PAD0}, 1, false, PAD0},
        {"one user, keyboard last", {PAD0, KEYBOARD}, 1, true, KEYBOARD},
        {"two pad users, keyboard third", {KEYBOARD, PAD0, PAD1}, 2, false, PAD0},
        {"two pad users, keyboard second", {PAD0, KEYBOARD, PAD1}, 2, true, KEYBOARD},
        {"nobody signed in, only a pad", {PAD1}, 0, false, PAD1},
    };
    for (const auto& c : cases)
    {
        Tarvik::InputDeviceActivity activity;
        UseInOrder(activity, c.order);
        bool pointer = !c.pointer;
        EXPECT_TRUE(activity.Update(0.016f, c.users, pointer)) << c.name;
        EXPECT_EQ(c.pointer, pointer) << c.name;
        EXPECT_EQ(c.active, activity.GetActiveDevice()) << c.name;
    }
}

TEST(AppFrame, NoDeviceLeavesThePointerAndIdleDevicesRetire)
{
    Tarvik::InputDeviceActivity activity;
    bool pointer = false;
    EXPECT_FALSE(activity.Update(0.016f, 1, pointer));
    EXPECT_FALSE(pointer);

    activity.MarkUsed(PAD0);
    activity.MarkUsed(MOUSE);
    activity.Update(9999.0f, 1, pointer);
    activity.MarkUsed(MOUSE);
    // The pad has been idle 9999 s: one more second keeps it, the next drops it.
    activity.Update(1.0f, 1, pointer);
    EXPECT_EQ(2u, activity.GetDevices().size());
    activity.Update(0.5f, 1, pointer);
    ASSERT_EQ(1u, activity.GetDevices().size());
    EXPECT_EQ(MOUSE, activity.GetDevices()[0].first);

    // Touched again, it is back with idle 0, in device order (pads before the mouse).
    activity.MarkUsed(PAD0);
    ASSERT_EQ(2u, activity.GetDevices().size());
    EXPECT_EQ(PAD0, activity.GetDevices()[0].first);
    EXPECT_EQ(0.0f, activity.GetDevices()[0].second);
}

TEST(AppFrame, UnknownPlatformIsReportedAndReadAgainNextTime)
{
    Varn::IntrusivePtr<Varn::Config> config = Varn::Config::Acquire();
    config->Set("platform", "dreamcast");
    EXPECT_EQ(Tarvik::TarvikApp::PLATFORM_UNKNOWN, Tarvik::TarvikApp::GetPlatform());
    config->Set("platform", "xbone");
    EXPECT_EQ(2, Tarvik::TarvikApp::GetPlatform());
    // Known once, the code stays for the process.
    config->Set("platform", "xbox360");
    EXPECT_EQ(2, Tarvik::TarvikApp::GetPlatform());
    config = nullptr;
    Varn::Config::Release();
}
