// labels: unit
// The PS4 pad library's device side over fake HID devices: which devices are
// served, the start-up order, the move of a pad from the adaptor to a cable,
// the slot limits and unplugging.
#include <gtest/gtest.h>

#include "support/FakeHid.h"
#include "support/TestEnv.h"
#include "varn/input/ps4/Ps4PadLibrary.h"

namespace
{
using VarnTest::Bytes;
using VarnTest::Eventually;
using VarnTest::FakeHidBackend;
using VarnTest::Ps4Rig;
namespace Ps4Bytes = VarnTest::Ps4Bytes;

const uint8_t PAD_A[6] = {0x1C, 0x66, 0x6D, 0x00, 0x00, 0x0A};
const uint8_t PAD_B[6] = {0x1C, 0x66, 0x6D, 0x00, 0x00, 0x0B};

// Distinct buttons tell the pads' samples apart: cross, circle, square, triangle.
constexpr uint8_t CROSS = 0x28;
constexpr uint8_t CIRCLE = 0x48;
constexpr uint8_t SQUARE = 0x18;
constexpr uint8_t TRIANGLE = 0x88;
constexpr uint32_t CROSS_BITS = 0x4000;
constexpr uint32_t CIRCLE_BITS = 0x2000;
constexpr uint32_t SQUARE_BITS = 0x8000;
constexpr uint32_t TRIANGLE_BITS = 0x1000;

Bytes Pressing(uint8_t byte5)
{
    return Ps4Bytes::Input(0x80, 0x80, 0x80, 0x80, byte5);
}

TEST(Ps4PadDiscovery, AdaptorsFoundAtStartUpAreServedBeforeCablePads)
{
    Ps4Rig rig;
    auto cable = rig.transport->Plug("/dev/hidraw0", VarnTest::MakeCablePad(0x0100, 0x3105, PAD_B));
    auto adaptor = rig.transport->Plug("/dev/hidraw1", VarnTest::MakeAdaptor(PAD_A));
    rig.Stream(cable, Pressing(CIRCLE));
    rig.Stream(adaptor, VarnTest::AdaptorInput(true, CROSS));
    const std::vector<int32_t> handles = rig.Start();
    // Although listed first, the cable pad takes the second user slot.
    ASSERT_TRUE(rig.WaitButtons(handles[0], CROSS_BITS));
    ASSERT_TRUE(rig.WaitButtons(handles[1], CIRCLE_BITS));
    // Nothing told the adaptor to stop relaying its pad.
    EXPECT_TRUE(adaptor->FeaturesSet().empty());
    // The linked pad's light goes to the adaptor.
    EXPECT_EQ(2u, adaptor->OutputCount());
}

TEST(Ps4PadDiscovery, PadMovesFromTheAdaptorToItsCableWithoutLosingItsSlot)
{
    Ps4Rig rig;
    auto adaptor = rig.transport->Plug("/dev/hidraw1", VarnTest::MakeAdaptor(PAD_A));
    rig.Stream(adaptor, VarnTest::AdaptorInput(true, CROSS));
    const std::vector<int32_t> handles = rig.Start();
    ASSERT_TRUE(rig.WaitButtons(handles[0], CROSS_BITS));
    const uint32_t changes = rig.library->GetConnectionChanges();

    // Plugged in by cable: not served while the adaptor still has it.
    auto cable = rig.transport->Plug("/dev/hidraw0", VarnTest::MakeCablePad(0x0100, 0x3105, PAD_A));
    rig.Stream(cable, Pressing(CIRCLE));
    rig.transport->WaitForScans();
    rig.transport->WaitForScans();
    EXPECT_EQ(CROSS_BITS, rig.State(handles[0]).buttons);
    EXPECT_EQ(0u, cable->OutputCount());

    // The adaptor loses the pad: its samples now come from the cable.
    rig.Stream(adaptor, VarnTest::AdaptorInput(false));
    ASSERT_TRUE(rig.WaitButtons(handles[0], CIRCLE_BITS));
    EXPECT_EQ(1, rig.Info(handles[0]).connectCount);
    EXPECT_EQ(changes, rig.library->GetConnectionChanges());
    EXPECT_EQ(0, rig.Info(handles[1]).connected);
    // The cable got the pad's output state.
    EXPECT_TRUE(Eventually([&] { return cable->OutputCount() == 2; }));
}

TEST(Ps4PadDiscovery, PadOnACableIsNotServedAgainThroughAnAdaptor)
{
    Ps4Rig rig;
    auto cable = rig.transport->Plug("/dev/hidraw0", VarnTest::MakeCablePad(0x0100, 0x3105, PAD_A));
    rig.Stream(cable, Pressing(CIRCLE));
    const std::vector<int32_t> handles = rig.Start();
    ASSERT_TRUE(rig.WaitButtons(handles[0], CIRCLE_BITS));

    auto adaptor = rig.transport->Plug("/dev/hidraw1", VarnTest::MakeAdaptor(PAD_A));
    rig.Stream(adaptor, VarnTest::AdaptorInput(true, CROSS));
    // The adaptor is told to stop relaying the pad, and waits.
    ASSERT_TRUE(Eventually([&] { return !adaptor->FeaturesSet().empty(); }));
    EXPECT_EQ(0xE2, adaptor->FeaturesSet()[0][0]);
    rig.transport->WaitForScans();
    EXPECT_EQ(CIRCLE_BITS, rig.State(handles[0]).buttons);
    EXPECT_EQ(0, rig.Info(handles[1]).connected);

    // Once the cable is gone and the adaptor has the pad again, it serves it.
    rig.StopStream(cable);
    rig.transport->Unplug("/dev/hidraw0");
    ASSERT_TRUE(rig.WaitConnected(handles[0], false));
    rig.Stream(adaptor, VarnTest::AdaptorInput(false));
    rig.transport->WaitForScans();
    rig.Stream(adaptor, VarnTest::AdaptorInput(true, CROSS));
    ASSERT_TRUE(rig.WaitButtons(handles[0], CROSS_BITS));
    EXPECT_EQ(2, rig.Info(handles[0]).connectCount);
}

TEST(Ps4PadDiscovery, AFifthPadIsServedWhenItComesBackAfterASlotFreed)
{
    Ps4Rig rig;
    const std::vector<int32_t> handles = rig.Start();
    const uint8_t buttons[5] = {CROSS, CIRCLE, SQUARE, TRIANGLE, 0x08 | 0x80 | 0x40};
    std::vector<std::shared_ptr<FakeHidBackend>> pads;
    for (uint8_t i = 0; i < 5; ++i)
    {
        const uint8_t address[6] = {1, 2, 3, 4, 5, uint8_t(i + 1)};
        const std::string path = "/dev/hidraw" + std::to_string(i);
        pads.push_back(rig.transport->Plug(path, VarnTest::MakeCablePad(0x0100, 0x3105, address)));
        rig.Stream(pads.back(), Pressing(buttons[i]));
        // One at a time, so that the fifth is the one left over.
        if (i < 4)
        {
            ASSERT_TRUE(rig.WaitConnected(handles[i]));
        }
    }
    rig.transport->WaitForScans();
    rig.transport->WaitForScans();
    const int opens = pads[4]->Opens();
    EXPECT_EQ(1, opens);
    EXPECT_EQ(0, pads[4]->OpenHandles());

    // A slot frees: the refused pad stays refused while it stays plugged in.
    rig.StopStream(pads[1]);
    rig.transport->Unplug("/dev/hidraw1");
    ASSERT_TRUE(rig.WaitConnected(handles[1], false));
    rig.transport->WaitForScans();
    EXPECT_EQ(opens, pads[4]->Opens());

    // Unplugged and plugged in again, it is served.
    rig.transport->Unplug("/dev/hidraw4");
    rig.transport->WaitForScans();
    auto back = rig.transport->Plug("/dev/hidraw4", VarnTest::MakeCablePad(0x0100, 0x3105, PAD_B));
    rig.Stream(back, Pressing(buttons[4]));
    ASSERT_TRUE(rig.WaitButtons(handles[1], TRIANGLE_BITS | CIRCLE_BITS));
}

TEST(Ps4PadDiscovery, DevicesThatAreNoPadsAreNeverOpenedAgain)
{
    Ps4Rig rig;
    // Version 0x0022 reads as 22; a product that is neither pad nor adaptor;
    // a pad whose attributes cannot be read.
    auto oldVersion = rig.transport->Plug("/dev/hidraw0", VarnTest::MakeCablePad(0x0022));
    auto otherProduct =
        rig.transport->Plug("/dev/hidraw1", VarnTest::MakeCablePad(0x0100, 0x3105, PAD_A, 0x05C5));
    auto unreadable = VarnTest::MakeCablePad(0x0100, 0x3105, PAD_B);
    unreadable->attributesFail = true;
    rig.transport->Plug("/dev/hidraw2", unreadable);
    rig.Start();
    for (int scan = 0; scan < 3; ++scan)
        rig.transport->WaitForScans();
    for (const auto& device : {oldVersion, otherProduct, unreadable})
    {
        EXPECT_EQ(1, device->Opens());
        EXPECT_EQ(0, device->OpenHandles());
    }
}

TEST(Ps4PadDiscovery, PadsThatCannotBeServedAreTriedAgainAtEveryScan)
{
    Ps4Rig rig;
    // Firmware older than 0x3100; the Bluetooth form's marker; no cable marker.
    auto oldFirmware = rig.transport->Plug("/dev/hidraw0", VarnTest::MakeCablePad(0x0100, 0x30FF, PAD_A));
    auto bluetooth = VarnTest::MakeCablePad(0x0100, 0x3105, PAD_B);
    bluetooth->caps.featureValueCaps.push_back({0xFF04, 0x27, 52, 0x06});
    rig.transport->Plug("/dev/hidraw1", bluetooth);
    const uint8_t third[6] = {9, 9, 9, 9, 9, 9};
    auto unmarked = VarnTest::MakeCablePad(0x0100, 0x3105, third);
    unmarked->caps.featureValueCaps.clear();
    rig.transport->Plug("/dev/hidraw2", unmarked);
    const std::vector<int32_t> handles = rig.Start();
    for (const auto& device : {oldFirmware, bluetooth, unmarked})
    {
        rig.Stream(device, Ps4Bytes::Input());
        EXPECT_TRUE(Eventually([&] { return device->Opens() >= 3; }));
    }
    for (int32_t handle : handles)
        EXPECT_EQ(0, rig.Info(handle).connected);
    EXPECT_TRUE(Eventually([&] { return oldFirmware->OpenHandles() == 0; }));
}

TEST(Ps4PadDiscovery, AdaptorLosingItsPadDetachesIt)
{
    Ps4Rig rig;
    auto adaptor = rig.transport->Plug("/dev/hidraw1", VarnTest::MakeAdaptor(PAD_A));
    rig.Stream(adaptor, VarnTest::AdaptorInput(true, SQUARE));
    const std::vector<int32_t> handles = rig.Start();
    ASSERT_TRUE(rig.WaitButtons(handles[0], SQUARE_BITS));
    rig.Stream(adaptor, VarnTest::AdaptorInput(false));
    ASSERT_TRUE(rig.WaitConnected(handles[0], false));
    EXPECT_EQ(1, adaptor->OpenHandles());
    // A linked pad that is no pad ends the adaptor's reader; it is served
    // again from the next scan on.
    adaptor->SetFeature({0xE3, 0x4C, 0x05, 0x00, 0x00});
    rig.Stream(adaptor, VarnTest::AdaptorInput(true, SQUARE));
    EXPECT_TRUE(Eventually([&] { return adaptor->Opens() >= 3; }));
    EXPECT_EQ(0, rig.Info(handles[0]).connected);
}
} // namespace
