#include <gtest/gtest.h>

#include <cstring>

#include "varn/input/win32/PadClassifier.h"

namespace
{
using Varn::PadDeviceInfo;
using Varn::PadRole;

PadDeviceInfo Device(uint16_t vendor, uint16_t product, bool gameController, uint8_t model = 1,
                     const char* path = "")
{
    PadDeviceInfo info;
    info.vendor = vendor;
    info.product = product;
    info.gameController = gameController;
    info.guid[0] = model;
    info.path = path;
    return info;
}

TEST(PadClassifierTest, EachDeviceGoesToOnePadClass)
{
    // Present together: a standard-layout pad, a Sony pad that the platform
    // knows as one, a Sony pad it does not, a generic wheel, and a generic
    // device sharing the standard pad's product code (the second interface
    // of one pad).
    Varn::Vector<PadDeviceInfo> devices;
    devices.push_back(Device(0x045E, 0x028E, true));
    devices.push_back(Device(0x054C, 0x09CC, true));
    devices.push_back(Device(0x054C, 0x05C4, false));
    devices.push_back(Device(0x046D, 0xC29B, false));
    devices.push_back(Device(0x045E, 0x028E, false, 2));

    Varn::Vector<uint32_t> codes;
    Varn::QueryXInputDeviceIds(devices, codes);
    ASSERT_EQ(4u, codes.size());
    EXPECT_EQ(0x028E045Eu, codes[0]);

    const PadRole expected[] = {PadRole::XInput, PadRole::Ps4, PadRole::Ps4, PadRole::DInput, PadRole::None};
    for (size_t i = 0; i < devices.size(); ++i)
        EXPECT_EQ(expected[i], Varn::ClassifyPad(devices[i], codes)) << "device " << i;

    Varn::Vector<Varn::DInputPadDevice> pads;
    Varn::EnumerateDInputPadDevices(devices, pads);
    ASSERT_EQ(1u, pads.size());
    EXPECT_EQ(3u, pads[0].device);
}

TEST(PadClassifierTest, GenericPadIndexesAreStableAndTellLikeDevicesApart)
{
    auto indexes = [](const Varn::Vector<PadDeviceInfo>& devices)
    {
        Varn::Vector<Varn::DInputPadDevice> pads;
        Varn::EnumerateDInputPadDevices(devices, pads);
        std::vector<uint32_t> result;
        for (const Varn::DInputPadDevice& pad : pads)
            result.push_back(pad.index);
        return result;
    };

    const PadDeviceInfo stick = Device(0x1234, 0x5678, false, 7, "/dev/input/event3");
    Varn::Vector<PadDeviceInfo> alone;
    alone.push_back(stick);
    const std::vector<uint32_t> first = indexes(alone);
    ASSERT_EQ(1u, first.size());

    // Other devices before it change nothing.
    Varn::Vector<PadDeviceInfo> crowded;
    crowded.push_back(Device(0x045E, 0x028E, true));
    crowded.push_back(Device(0x1111, 0x2222, false, 9, "/dev/input/event1"));
    crowded.push_back(stick);
    EXPECT_EQ(first[0], indexes(crowded).back());

    // The same model elsewhere, or twice at no place, gives distinct indexes.
    Varn::Vector<PadDeviceInfo> twins;
    twins.push_back(stick);
    twins.push_back(Device(0x1234, 0x5678, false, 7, "/dev/input/event4"));
    twins.push_back(Device(0x1234, 0x5678, false, 7));
    twins.push_back(Device(0x1234, 0x5678, false, 7));
    const std::vector<uint32_t> all = indexes(twins);
    ASSERT_EQ(4u, all.size());
    EXPECT_EQ(first[0], all[0]);
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j)
            EXPECT_NE(all[i], all[j]) << i << " " << j;
}
} // namespace
