// labels: unit
// The PS4 pad library's operations over fake HID devices: result codes and
// handles, states read from the reports, the light bar and vibration path.
#include <gtest/gtest.h>

#include "support/FakeHid.h"
#include "support/TestEnv.h"
#include "varn/input/ps4/Ps4PadLibrary.h"

namespace
{
using VarnTest::Bytes;
using VarnTest::Eventually;
using VarnTest::Ps4Rig;
namespace Ps4Bytes = VarnTest::Ps4Bytes;

constexpr uint32_t NOT_INITIALIZED = Varn::PS4PAD_E_NOT_INITIALIZED;
constexpr uint32_t INVALID_ARGUMENT = Varn::PS4PAD_E_INVALID_ARGUMENT;
constexpr uint32_t INVALID_HANDLE = Varn::PS4PAD_E_INVALID_HANDLE;

// The output reports written to a device from index `from` on.
std::vector<Bytes> Outputs(const VarnTest::FakeHidBackend& device, size_t from = 0)
{
    std::vector<Bytes> outputs;
    for (size_t i = from; i < device.OutputCount(); ++i)
        outputs.push_back(device.OutputAt(i));
    return outputs;
}

// A 32-byte output report with these flags and bytes 4 to 8.
Bytes Output(uint8_t flags, uint8_t second, uint8_t first, uint8_t r, uint8_t g, uint8_t b)
{
    Bytes report(32, 0);
    report[0] = 0x05;
    report[1] = flags;
    report[4] = second;
    report[5] = first;
    report[6] = r;
    report[7] = g;
    report[8] = b;
    return report;
}

TEST(Ps4PadLibrary, EveryOperationWaitsForInit)
{
    Ps4Rig rig;
    Varn::Ps4PadState state;
    Varn::Ps4PadControllerInfo info;
    const uint8_t bytes[3] = {255, 255, 255};
    EXPECT_EQ(NOT_INITIALIZED, rig.library->Open(1, 0, 0));
    EXPECT_EQ(NOT_INITIALIZED, rig.library->ReadState(0x101, &state));
    EXPECT_EQ(NOT_INITIALIZED, rig.library->ReadState(0x101, nullptr));
    EXPECT_EQ(NOT_INITIALIZED, rig.library->GetControllerInfo(0x101, &info));
    EXPECT_EQ(NOT_INITIALIZED, rig.library->SetLightBar(0x101, bytes));
    EXPECT_EQ(NOT_INITIALIZED, rig.library->SetVibration(0x101, bytes));
    EXPECT_EQ(0u, rig.library->Init());
    EXPECT_EQ(0u, rig.library->Init());
}

TEST(Ps4PadLibrary, HandlesAndResultCodes)
{
    Ps4Rig rig;
    ASSERT_EQ(0u, rig.library->Init());
    EXPECT_EQ(INVALID_ARGUMENT, rig.library->Open(5, 0, 0));
    EXPECT_EQ(INVALID_ARGUMENT, rig.library->Open(0, 0, 0));
    EXPECT_EQ(INVALID_ARGUMENT, rig.library->Open(1, 1, 0));
    EXPECT_EQ(INVALID_ARGUMENT, rig.library->Open(1, 0, 1));
    EXPECT_EQ(0x101u, rig.library->Open(1, 0, 0));
    EXPECT_EQ(Varn::PS4PAD_E_ALREADY_OPEN, rig.library->Open(1, 0, 0));
    EXPECT_EQ(0x202u, rig.library->Open(2, 0, 0));
    EXPECT_EQ(0x303u, rig.library->Open(3, 0, 0));
    EXPECT_EQ(0x404u, rig.library->Open(4, 0, 0));

    Varn::Ps4PadState state;
    Varn::Ps4PadControllerInfo info;
    const uint8_t dark[3] = {12, 12, 12};
    const uint8_t red[3] = {13, 0, 0};
    for (int32_t handle : {0, -1, 0x102, 0x505})
    {
        EXPECT_EQ(INVALID_HANDLE, rig.library->ReadState(handle, &state)) << handle;
        EXPECT_EQ(INVALID_HANDLE, rig.library->GetControllerInfo(handle, &info));
        EXPECT_EQ(INVALID_HANDLE, rig.library->SetLightBar(handle, red));
        EXPECT_EQ(INVALID_HANDLE, rig.library->SetVibration(handle, red));
    }
    EXPECT_EQ(INVALID_ARGUMENT, rig.library->ReadState(0x101, nullptr));
    EXPECT_EQ(INVALID_ARGUMENT, rig.library->GetControllerInfo(0x101, nullptr));
    EXPECT_EQ(INVALID_ARGUMENT, rig.library->SetLightBar(0x101, nullptr));
    EXPECT_EQ(INVALID_ARGUMENT, rig.library->SetVibration(0x101, nullptr));
    // Too dark is refused before the handle is looked at.
    EXPECT_EQ(Varn::PS4PAD_E_LIGHT_BAR_TOO_DARK, rig.library->SetLightBar(0x999, dark));
    EXPECT_EQ(0u, rig.library->SetLightBar(0x101, red));
    EXPECT_EQ(0u, rig.library->SetVibration(0x101, red));

    // No pad: the neutral state.
    state.buttons = 7;
    ASSERT_EQ(0u, rig.library->ReadState(0x101, &state));
    EXPECT_EQ(0, state.connected);
    EXPECT_EQ(0u, state.buttons);
    EXPECT_EQ(0x80, state.leftX);
    EXPECT_EQ(0x80, state.rightY);
    EXPECT_EQ(1.0f, state.orientation[3]);
    EXPECT_EQ(1.0f, state.acceleration[1]);
    ASSERT_EQ(0u, rig.library->GetControllerInfo(0x101, &info));
    EXPECT_EQ(0, info.connected);
    EXPECT_EQ(0, info.connectCount);
}

TEST(Ps4PadLibrary, StateComesFromTheLatestReport)
{
    Ps4Rig rig;
    auto pad = rig.transport->Plug("/dev/hidraw0", VarnTest::MakeCablePad());
    const std::vector<int32_t> handles = rig.Start();
    // Cross and triangle, options and the hidden bits 0x1 and 0x10000, the
    // touch-pad click, triggers; finger 1 touching with id 9.
    Bytes report =
        Ps4Bytes::Input(0x00, 0xFF, 0x10, 0xF0, 0x08 | 0x20 | 0x80, 0x10 | 0x20, 0x01 | 0x02, 0x40, 0xC0);
    report[35] = 0x80;
    report[39] = 0x09;
    report[40] = 0x34;
    report[41] = 0x12;
    report[42] = 0x40;
    // Accelerometer x at half a g.
    report[19] = 0x00;
    report[20] = 0x10;
    rig.Stream(pad, report);
    ASSERT_TRUE(rig.WaitButtons(handles[0], 0x4000 | 0x1000 | 0x8 | 0x100000));
    // Motion is neutral for the first 10 samples, then calibrated.
    ASSERT_TRUE(Eventually([&] { return rig.State(handles[0]).acceleration[0] != 0.0f; }));
    const Varn::Ps4PadState state = rig.State(handles[0]);
    EXPECT_EQ(1, state.connected);
    EXPECT_EQ(1, state.connectCount);
    EXPECT_EQ(0x00, state.leftX);
    EXPECT_EQ(0xFF, state.leftY);
    EXPECT_EQ(0x10, state.rightX);
    EXPECT_EQ(0xF0, state.rightY);
    EXPECT_EQ(0x40, state.leftTrigger);
    EXPECT_EQ(0xC0, state.rightTrigger);
    EXPECT_NEAR(0.5f, state.acceleration[0], 1e-4f);
    EXPECT_NEAR(1.0f, state.acceleration[1], 1e-4f);
    EXPECT_EQ(0.0f, state.orientation[0]);
    EXPECT_EQ(1.0f, state.orientation[3]);
    EXPECT_GT(state.timestamp, 0u);
    ASSERT_EQ(1, state.touchCount);
    EXPECT_EQ(9, state.touches[0].id);
    EXPECT_EQ(0x234, state.touches[0].x);
    EXPECT_EQ(0x401, state.touches[0].y);

    const Varn::Ps4PadControllerInfo info = rig.Info(handles[0]);
    EXPECT_EQ(1, info.connected);
    EXPECT_FLOAT_EQ(44.86f, info.touchPadScale);
    EXPECT_EQ(1920, info.touchPadWidth);
    EXPECT_EQ(942, info.touchPadHeight);
    EXPECT_EQ(13, info.stickParamLeft);
    // The first pad goes to the first user slot.
    EXPECT_EQ(0, rig.Info(handles[1]).connected);
}

TEST(Ps4PadLibrary, OutputStateIsAppliedAtAttach)
{
    Ps4Rig rig;
    const std::vector<int32_t> handles = rig.Start();
    const uint8_t color[3] = {200, 100, 50};
    const uint8_t motors[2] = {9, 9};
    EXPECT_EQ(0u, rig.library->SetLightBar(handles[0], color));
    EXPECT_EQ(0u, rig.library->SetVibration(handles[0], motors));
    auto pad = rig.transport->Plug("/dev/hidraw0", VarnTest::MakeCablePad());
    rig.Stream(pad, Ps4Bytes::Input());
    ASSERT_TRUE(rig.WaitConnected(handles[0]));
    // The mode report went first, then motors off and the stored colour.
    ASSERT_FALSE(pad->FeaturesSet().empty());
    EXPECT_EQ((Bytes{0x14, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), pad->FeaturesSet()[0]);
    EXPECT_EQ((std::vector<Bytes>{Output(0x01, 0, 0, 0, 0, 0), Output(0x02, 0, 0, 200, 100, 50)}),
              Outputs(*pad));
}

TEST(Ps4PadLibrary, RequestsDuringAWriteMergeIntoOneReport)
{
    Ps4Rig rig;
    auto pad = rig.transport->Plug("/dev/hidraw0", VarnTest::MakeCablePad());
    const std::vector<int32_t> handles = rig.Start();
    rig.Stream(pad, Ps4Bytes::Input());
    ASSERT_TRUE(rig.WaitConnected(handles[0]));
    const size_t before = pad->OutputCount();

    pad->HoldWrites(true);
    const uint8_t first[3] = {255, 0, 0};
    const uint8_t second[3] = {0, 255, 0};
    const uint8_t third[3] = {0, 0, 255};
    const uint8_t motors[2] = {0x11, 0x22};
    ASSERT_EQ(0u, rig.library->SetLightBar(handles[0], first));
    // However fast requests come, they wait in one report.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(0u, rig.library->SetLightBar(handles[0], i % 2 ? second : third));
    ASSERT_EQ(0u, rig.library->SetVibration(handles[0], motors));
    ASSERT_EQ(0u, rig.library->SetLightBar(handles[0], second));
    pad->HoldWrites(false);

    ASSERT_TRUE(Eventually([&] { return pad->OutputCount() >= before + 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ((std::vector<Bytes>{Output(0x02, 0, 0, 255, 0, 0), Output(0x03, 0x22, 0x11, 0, 255, 0)}),
              Outputs(*pad, before));
}

TEST(Ps4PadLibrary, AFailedWriteIsReportedAndTheNextRequestStillGoesOut)
{
    Ps4Rig rig;
    auto pad = rig.transport->Plug("/dev/hidraw0", VarnTest::MakeCablePad());
    const std::vector<int32_t> handles = rig.Start();
    rig.Stream(pad, Ps4Bytes::Input());
    ASSERT_TRUE(rig.WaitConnected(handles[0]));

    const std::string logBefore = VarnTest::LogText();
    pad->writesFail.store(true);
    const uint8_t motors[2] = {1, 2};
    ASSERT_EQ(0u, rig.library->SetVibration(handles[0], motors));
    ASSERT_TRUE(Eventually(
        [&] { return VarnTest::LogSince(logBefore).find("could not be written") != std::string::npos; }));
    pad->writesFail.store(false);
    const size_t before = pad->OutputCount();
    const uint8_t color[3] = {20, 30, 40};
    ASSERT_EQ(0u, rig.library->SetLightBar(handles[0], color));
    ASSERT_TRUE(Eventually([&] { return pad->OutputCount() > before; }));
    EXPECT_EQ(Output(0x02, 0, 0, 20, 30, 40), pad->OutputAt(before));
}

TEST(Ps4PadLibrary, ReattachedPadKeepsItsHandleAndCountsTheConnection)
{
    Ps4Rig rig;
    auto pad = rig.transport->Plug("/dev/hidraw0", VarnTest::MakeCablePad());
    const std::vector<int32_t> handles = rig.Start();
    rig.Stream(pad, Ps4Bytes::Input(0x80, 0x80, 0x80, 0x80, 0x20));
    ASSERT_TRUE(rig.WaitButtons(handles[0], 0x4010));
    EXPECT_EQ(1, rig.Info(handles[0]).connectCount);

    const uint32_t changes = rig.library->GetConnectionChanges();
    rig.StopStream(pad);
    rig.transport->Unplug("/dev/hidraw0");
    ASSERT_TRUE(rig.WaitConnected(handles[0], false));
    EXPECT_GT(rig.library->GetConnectionChanges(), changes);
    // The device is closed; the handle reads the neutral state.
    EXPECT_TRUE(Eventually([&] { return pad->OpenHandles() == 0; }));
    Varn::Ps4PadState state = rig.State(handles[0]);
    EXPECT_EQ(0, state.connected);
    EXPECT_EQ(0u, state.buttons);
    const uint8_t motors[2] = {5, 5};
    EXPECT_EQ(0u, rig.library->SetVibration(handles[0], motors));

    auto again = rig.transport->Plug("/dev/hidraw3", VarnTest::MakeCablePad());
    rig.Stream(again, Ps4Bytes::Input(0x80, 0x80, 0x80, 0x80, 0x40));
    ASSERT_TRUE(rig.WaitButtons(handles[0], 0x2010));
    EXPECT_EQ(2, rig.Info(handles[0]).connectCount);
    EXPECT_EQ(2, rig.State(handles[0]).connectCount);
    // The vibration asked for while detached did not follow the pad.
    for (const Bytes& output : Outputs(*again))
        EXPECT_NE(5, output[4]);
}

TEST(Ps4PadLibrary, RequestsWhileThePadComesAndGoesNeverOutliveItsDevice)
{
    Ps4Rig rig;
    const std::vector<int32_t> handles = rig.Start();
    std::atomic<bool> stop{false};
    std::thread requests(
        [&]
        {
            uint8_t value = 13;
            while (!stop.load())
            {
                const uint8_t bytes[3] = {value, value, value};
                EXPECT_EQ(0u, rig.library->SetLightBar(handles[0], bytes));
                EXPECT_EQ(0u, rig.library->SetVibration(handles[0], bytes));
                value = value == 255 ? 13 : uint8_t(value + 1);
            }
        });
    std::vector<std::shared_ptr<VarnTest::FakeHidBackend>> pads;
    for (int round = 0; round < 5; ++round)
    {
        pads.push_back(rig.transport->Plug("/dev/hidraw0", VarnTest::MakeCablePad()));
        rig.Stream(pads.back(), Ps4Bytes::Input());
        ASSERT_TRUE(rig.WaitConnected(handles[0]));
        ASSERT_TRUE(Eventually([&] { return pads.back()->OutputCount() > 2; }));
        rig.StopStream(pads.back());
        rig.transport->Unplug("/dev/hidraw0");
        ASSERT_TRUE(rig.WaitConnected(handles[0], false));
    }
    stop.store(true);
    requests.join();
    for (const auto& pad : pads)
        EXPECT_TRUE(Eventually([&] { return pad->OpenHandles() == 0; }));
    EXPECT_EQ(5, rig.Info(handles[0]).connectCount);
}

TEST(Ps4PadLibrary, DestroyingTheLibraryClosesItsDevices)
{
    auto pad = VarnTest::MakeCablePad();
    {
        Ps4Rig rig;
        rig.transport->Plug("/dev/hidraw0", pad);
        const std::vector<int32_t> handles = rig.Start();
        rig.Stream(pad, Ps4Bytes::Input());
        ASSERT_TRUE(rig.WaitConnected(handles[0]));
        EXPECT_EQ(1, pad->OpenHandles());
    }
    EXPECT_EQ(0, pad->OpenHandles());
}
} // namespace
