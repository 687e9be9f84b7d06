// labels: unit
// The PS4 pad device: the events each update posts from the difference of two
// library states, its queries, and its light and vibration requests.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/FakeHid.h"
#include "support/TestEnv.h"
#include "varn/input/InputListener.h"
#include "varn/input/ps4/PadPs4.h"
#include "varn/input/win32/InputContextWin32.h"

namespace
{
using Varn::ControllerId;
using Varn::KeyCode;
using VarnTest::Bytes;
using VarnTest::Eventually;
using VarnTest::Ps4Rig;
namespace Ps4Bytes = VarnTest::Ps4Bytes;

std::string F(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.4f", double(value));
    return text;
}

class Recorder : public Varn::InputListener
{
public:
    void OnButtonDown(const ControllerId&, KeyCode code) override
    {
        lines.push_back("down " + std::to_string(code));
    }
    void OnButtonUp(const ControllerId&, KeyCode code) override
    {
        lines.push_back("up " + std::to_string(code));
    }
    void OnPadStick(const ControllerId& id, int32_t stick, float x, float y) override
    {
        ids.push_back(id);
        lines.push_back("stick " + std::to_string(stick) + " " + F(x) + " " + F(y));
    }
    void OnPadTrigger(const ControllerId&, int32_t trigger, float value) override
    {
        lines.push_back("trigger " + std::to_string(trigger) + " " + F(value));
    }
    std::vector<std::string> Take()
    {
        DispatchEvents();
        std::vector<std::string> taken;
        taken.swap(lines);
        return taken;
    }
    std::vector<std::string> lines;
    std::vector<ControllerId> ids;
};

using Lines = std::vector<std::string>;

class PadPs4Test : public testing::Test
{
protected:
    void SetUp() override
    {
        context.AddListener(&recorder);
        device = rig.transport->Plug("/dev/hidraw0", VarnTest::MakeCablePad());
        handle = rig.Start()[0];
        id = ControllerId::Pad(Varn::PAD_API_PS4, uint32_t(handle));
        pad = std::make_unique<Varn::PadPs4>(&context, id, handle, *rig.library);
    }
    void TearDown() override { context.RemoveListener(&recorder); }

    // Streams the report until the library has it, then updates the pad.
    Lines Update(const Bytes& report)
    {
        rig.Stream(device, report);
        Varn::Ps4PadState wanted;
        Varn::Ps4ParsedReport parsed;
        Varn::Ps4ParseInputReport(report.data() + 1, report.size() - 1, parsed);
        EXPECT_TRUE(Eventually(
            [&]
            {
                const Varn::Ps4PadState state = rig.State(handle);
                return state.connected && state.buttons == (parsed.buttons & ~Varn::PS4PAD_HIDDEN_BUTTONS) &&
                       state.leftX == parsed.leftX && state.leftY == parsed.leftY &&
                       state.rightX == parsed.rightX && state.rightY == parsed.rightY &&
                       state.leftTrigger == parsed.leftTrigger && state.rightTrigger == parsed.rightTrigger;
            }));
        pad->Update(0.016f);
        return recorder.Take();
    }

    Ps4Rig rig;
    Varn::InputContextWin32 context;
    Recorder recorder;
    std::shared_ptr<VarnTest::FakeHidBackend> device;
    int32_t handle = 0;
    ControllerId id;
    std::unique_ptr<Varn::PadPs4> pad;
};

TEST_F(PadPs4Test, FirstUpdateAtRestReportsBothSticksOnly)
{
    EXPECT_EQ((Lines{"stick 0 0.0039 -0.0039", "stick 1 0.0039 -0.0039"}), Update(Ps4Bytes::Input()));
    ASSERT_FALSE(recorder.ids.empty());
    EXPECT_EQ(id, recorder.ids[0]);
    EXPECT_EQ(uint64_t(handle) | (uint64_t(Varn::PAD_API_PS4) << 32), recorder.ids[0].value);
    EXPECT_EQ(Lines{}, Update(Ps4Bytes::Input()));
}

TEST_F(PadPs4Test, PressesComeBeforeReleasesInTableOrder)
{
    Update(Ps4Bytes::Input());
    // D-pad up-right, cross, square; L1, R3, share, the PS button.
    EXPECT_EQ((Lines{"down 256", "down 258", "down 260", "down 263", "down 269", "down 280", "down 266",
                     "down 267"}),
              Update(Ps4Bytes::Input(0x80, 0x80, 0x80, 0x80, 0x01 | 0x10 | 0x20, 0x01 | 0x80 | 0x20, 0x02)));
    // Up-right becomes down-left; cross goes, circle and triangle come; the
    // touch-pad click and the hidden bits post nothing.
    EXPECT_EQ((Lines{"down 257", "down 259", "down 261", "down 264", "up 256", "up 258", "up 260", "up 263",
                     "up 269", "up 280", "up 266", "up 267"}),
              Update(Ps4Bytes::Input(0x80, 0x80, 0x80, 0x80, 0x05 | 0x40 | 0x80, 0x10 | 0x04 | 0x08, 0x01)));
    EXPECT_TRUE(pad->IsButtonDown(257));
    EXPECT_TRUE(pad->IsButtonDown(264));
    EXPECT_FALSE(pad->IsButtonDown(256));
    EXPECT_FALSE(pad->IsButtonDown(262));
    EXPECT_FALSE(pad->IsButtonDown(768));
}

TEST_F(PadPs4Test, SticksAndTriggersReportTheirNewValues)
{
    Update(Ps4Bytes::Input());
    // Only the left stick's y moved: both of its components are reported.
    EXPECT_EQ((Lines{"stick 0 0.0039 1.0000"}), Update(Ps4Bytes::Input(0x80, 0x00)));
    EXPECT_EQ((Lines{"stick 1 1.0000 -1.0000", "trigger 0 1.0000", "trigger 1 0.2000"}),
              Update(Ps4Bytes::Input(0x80, 0x00, 0xFF, 0xFF, 0x08, 0, 0, 0xFF, 51)));
    float x = 0;
    float y = 0;
    pad->GetStick(0, x, y);
    EXPECT_EQ("0.0039 1.0000", F(x) + " " + F(y));
    pad->GetStick(7, x, y);
    EXPECT_EQ("1.0000 -1.0000", F(x) + " " + F(y));
    EXPECT_EQ(1.0f, pad->GetTrigger(0));
    EXPECT_FLOAT_EQ(0.2f, pad->GetTrigger(1));
}

TEST_F(PadPs4Test, UnpluggedPadReleasesEverythingItHeld)
{
    Update(Ps4Bytes::Input(0x00, 0xFF, 0x80, 0x80, 0x20, 0, 0, 0x80, 0));
    rig.StopStream(device);
    rig.transport->Unplug("/dev/hidraw0");
    ASSERT_TRUE(rig.WaitConnected(handle, false));
    pad->Update(0.016f);
    EXPECT_EQ((Lines{"up 256", "up 260", "stick 0 0.0039 -0.0039", "trigger 0 0.0000"}), recorder.Take());
}

TEST_F(PadPs4Test, LightAndVibrationRequestsReachThePad)
{
    Update(Ps4Bytes::Input());
    const size_t before = device->OutputCount();
    pad->SetVibration(1.0f, 0.5f);
    EXPECT_EQ(0u, pad->GetLastRequestResult());
    ASSERT_TRUE(Eventually([&] { return device->OutputCount() == before + 1; }));
    Bytes report = device->OutputAt(before);
    EXPECT_EQ((Bytes{0x05, 0x01, 0, 0, 127, 255}), Bytes(report.begin(), report.begin() + 6));

    // Outside 0 to 1: held at the limits (1.5 would otherwise wrap to 126).
    pad->SetVibration(1.5f, -0.5f);
    ASSERT_TRUE(Eventually([&] { return device->OutputCount() == before + 2; }));
    report = device->OutputAt(before + 1);
    EXPECT_EQ((Bytes{0x05, 0x01, 0, 0, 0, 255}), Bytes(report.begin(), report.begin() + 6));

    pad->SetLightColor(0.04f, 0.04f, 0.04f);
    EXPECT_EQ(Varn::PS4PAD_E_LIGHT_BAR_TOO_DARK, pad->GetLastRequestResult());
    pad->SetLightColor(0.0f, 0.0f, 0.06f);
    EXPECT_EQ(0u, pad->GetLastRequestResult());
    ASSERT_TRUE(Eventually([&] { return device->OutputCount() == before + 3; }));
    report = device->OutputAt(before + 2);
    EXPECT_EQ((Bytes{0x05, 0x02, 0, 0, 0, 0, 0, 0, 15}), Bytes(report.begin(), report.begin() + 9));
}

TEST(PadPs4, UninitialisedLibraryPostsNothing)
{
    Ps4Rig rig;
    Varn::InputContextWin32 context;
    Recorder recorder;
    context.AddListener(&recorder);
    Varn::PadPs4 pad(&context, ControllerId::Pad(Varn::PAD_API_PS4, 0x101), 0x101, *rig.library);
    pad.Update(0.016f);
    EXPECT_EQ(Lines{}, recorder.Take());
    float x = 1;
    float y = 1;
    pad.GetStick(0, x, y);
    EXPECT_EQ(-1.0f, x);
    EXPECT_EQ(1.0f, y);
    context.RemoveListener(&recorder);
}

TEST(PadPs4, SourceListsConnectedPadsAndAsksForARefreshWhenTheyChange)
{
    Ps4Rig rig;
    Varn::PadPs4Source source(*rig.library);
    EXPECT_TRUE(rig.library->IsInitialized());
    Varn::Vector<ControllerId> ids;
    source.EnumeratePads(ids);
    EXPECT_TRUE(ids.empty());
    EXPECT_FALSE(source.TakeRefreshRequest());

    auto device = rig.transport->Plug("/dev/hidraw0", VarnTest::MakeCablePad());
    rig.Stream(device, Ps4Bytes::Input());
    ASSERT_TRUE(Eventually([&] { return source.TakeRefreshRequest(); }));
    ASSERT_TRUE(rig.WaitConnected(0x101));
    source.EnumeratePads(ids);
    ASSERT_EQ(1u, ids.size());
    EXPECT_EQ(ControllerId::Pad(Varn::PAD_API_PS4, 0x101), ids[0]);
    Varn::InputContextWin32 context;
    EXPECT_NE(nullptr, source.CreatePad(context, ids[0]));
}
} // namespace
