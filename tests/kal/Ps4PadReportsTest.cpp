// labels: unit
// The PS4 pad's report formats: parse, checksum, calibration, bias tracker,
// motion, and the HID report descriptor read behind the system transport.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "varn/compat/hid/HidTransport.h"
#include "varn/input/ps4/Ps4PadLibrary.h"
#include "varn/input/ps4/Ps4PadReports.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// A 63-byte short-form payload at rest.
Bytes Payload()
{
    Bytes payload(63, 0);
    payload[0] = payload[1] = payload[2] = payload[3] = 0x80;
    payload[4] = 0x08;
    return payload;
}

Varn::Ps4ParsedReport Parse(const Bytes& payload)
{
    Varn::Ps4ParsedReport parsed;
    EXPECT_TRUE(Varn::Ps4ParseInputReport(payload.data(), payload.size(), parsed));
    return parsed;
}

TEST(Ps4PadReports, ButtonBitsFollowTheirSources)
{
    const struct
    {
        int byte;
        uint8_t value;
        uint32_t buttons;
    } cases[] = {
        {4, 0x00, 0x10},   {4, 0x01, 0x30},   {4, 0x02, 0x20},   {4, 0x03, 0x60},    {4, 0x04, 0x40},
        {4, 0x05, 0xC0},   {4, 0x06, 0x80},   {4, 0x07, 0x90},   {4, 0x08, 0},       {4, 0x0F, 0},
        {4, 0x18, 0x8000}, {4, 0x28, 0x4000}, {4, 0x48, 0x2000}, {4, 0x88, 0x1000},  {4, 0x15, 0x80C0},
        {5, 0x01, 0x400},  {5, 0x02, 0x800},  {5, 0x04, 0x100},  {5, 0x08, 0x200},   {5, 0x10, 0x1},
        {5, 0x20, 0x8},    {5, 0x40, 0x2},    {5, 0x80, 0x4},    {6, 0x01, 0x10000}, {6, 0x02, 0x100000},
        {6, 0xFC, 0},
    };
    for (const auto& c : cases)
    {
        Bytes payload = Payload();
        payload[size_t(c.byte)] = c.value;
        EXPECT_EQ(c.buttons, Parse(payload).buttons) << "byte " << c.byte << " value " << int(c.value);
    }
}

TEST(Ps4PadReports, SticksTriggersAndMotionAreCopied)
{
    Bytes payload = Payload();
    const uint8_t fields[] = {0x01, 0xFE, 0x40, 0xC0};
    std::memcpy(payload.data(), fields, 4);
    payload[7] = 0x11;
    payload[8] = 0xFF;
    const int16_t motion[6] = {-1, 2, -300, 8192, -8192, 32767};
    std::memcpy(&payload[12], motion, sizeof(motion));
    const Varn::Ps4ParsedReport parsed = Parse(payload);
    EXPECT_EQ(0x01, parsed.leftX);
    EXPECT_EQ(0xFE, parsed.leftY);
    EXPECT_EQ(0x40, parsed.rightX);
    EXPECT_EQ(0xC0, parsed.rightY);
    EXPECT_EQ(0x11, parsed.leftTrigger);
    EXPECT_EQ(0xFF, parsed.rightTrigger);
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_EQ(motion[axis], parsed.gyro[axis]);
        EXPECT_EQ(motion[3 + axis], parsed.accel[axis]);
    }
}

TEST(Ps4PadReports, TouchPacketIsChosenByTheCountAndDecoded)
{
    const struct
    {
        uint8_t count;
        size_t packet;
    } cases[] = {{0, 33}, {1, 33}, {2, 42}, {3, 51}, {4, 33}};
    for (const auto& c : cases)
    {
        Bytes payload = Payload();
        payload[32] = c.count;
        // Finger 0 touching with id 5 at (0x123, 0x456); finger 1 lifted.
        const uint8_t packet[9] = {0x00, 0x05, 0x23, 0x61, 0x45, 0x85, 0xFF, 0xFF, 0xFF};
        std::memcpy(&payload[c.packet], packet, sizeof(packet));
        const Varn::Ps4ParsedReport parsed = Parse(payload);
        EXPECT_EQ(0x05, parsed.fingerStatus[0]) << int(c.count);
        EXPECT_EQ(0x123, parsed.fingerX[0]);
        EXPECT_EQ(0x456, parsed.fingerY[0]);
        EXPECT_EQ(0x85, parsed.fingerStatus[1]);
        EXPECT_EQ(0xFFF, parsed.fingerX[1]);
        EXPECT_EQ(0xFFF, parsed.fingerY[1]);
    }
}

TEST(Ps4PadReports, ShortPayloadsAreRefused)
{
    Varn::Ps4ParsedReport parsed;
    parsed.buttons = 0xABCD;
    const Bytes payload(Varn::PS4_MIN_PAYLOAD - 1, 0xFF);
    EXPECT_FALSE(Varn::Ps4ParseInputReport(payload.data(), payload.size(), parsed));
    EXPECT_FALSE(Varn::Ps4ParseInputReport(nullptr, 63, parsed));
    EXPECT_EQ(0xABCDu, parsed.buttons);
}

TEST(Ps4PadReports, ChecksumIsCrc32OverThePrefixAndTheReport)
{
    // The standard check value: CRC-32 of "123456789" is 0xCBF43926.
    Bytes report = {'2', '3', '4', '5', '6', '7', '8', '9', 0, 0, 0, 0};
    EXPECT_EQ(0xCBF43926u, Varn::Ps4Crc32('1', report.data(), report.size()));
    Varn::Ps4StoreCrc('1', report.data(), report.size());
    EXPECT_EQ((Bytes{0x26, 0x39, 0xF4, 0xCB}), Bytes(report.end() - 4, report.end()));
    EXPECT_FALSE(Varn::Ps4CrcDiffers('1', report.data(), report.size()));
    EXPECT_TRUE(Varn::Ps4CrcDiffers('2', report.data(), report.size()));
    report[0] ^= 1;
    EXPECT_TRUE(Varn::Ps4CrcDiffers('1', report.data(), report.size()));
    EXPECT_TRUE(Varn::Ps4CrcDiffers('1', report.data(), 3));
}

TEST(Ps4PadReports, BluetoothInputIsParsedOnlyWithItsChecksum)
{
    Bytes report(Varn::PS4_BLUETOOTH_INPUT_LENGTH, 0);
    report[0] = 0x11;
    report[3] = 0x22;
    report[3 + 4] = 0x05;
    Varn::Ps4StoreCrc(Varn::PS4_CRC_INPUT, report.data(), report.size());
    Varn::Ps4ParsedReport parsed;
    ASSERT_TRUE(Varn::Ps4ParseBluetoothInputReport(report.data(), report.size(), parsed));
    EXPECT_EQ(0x22, parsed.leftX);
    EXPECT_EQ(0xC0u, parsed.buttons);
    report[10] ^= 0x40;
    EXPECT_FALSE(Varn::Ps4ParseBluetoothInputReport(report.data(), report.size(), parsed));
}

TEST(Ps4PadReports, OutputReportsTakeTheDevicesForm)
{
    Bytes request(32, 0);
    request[0] = 0x05;
    request[1] = 0x03;
    request[4] = 0x7F;
    request[5] = 0xFF;
    request[6] = 1;
    request[7] = 2;
    request[8] = 3;
    Bytes out(32, 0xEE);
    ASSERT_EQ(32u, Varn::Ps4BuildOutputReport(request.data(), request.size(), out.data(), out.size()));
    EXPECT_EQ(request, out);

    out.assign(78, 0xEE);
    ASSERT_EQ(78u, Varn::Ps4BuildOutputReport(request.data(), request.size(), out.data(), out.size()));
    EXPECT_EQ((Bytes{0x11, 0xC0, 0x00, 0x03, 0x00, 0x00, 0x7F, 0xFF, 1, 2, 3}),
              Bytes(out.begin(), out.begin() + 11));
    EXPECT_TRUE(std::all_of(out.begin() + 34, out.begin() + 74, [](uint8_t b) { return b == 0; }));
    // The checksum covers the prefix 0xA2 and bytes 0 to 73.
    const uint32_t crc = Varn::Ps4Crc32(Varn::PS4_CRC_OUTPUT, out.data(), 78);
    EXPECT_EQ((Bytes{uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16), uint8_t(crc >> 24)}),
              Bytes(out.begin() + 74, out.end()));

    out.assign(50, 0);
    EXPECT_EQ(0u, Varn::Ps4BuildOutputReport(request.data(), request.size(), out.data(), out.size()));
}

Varn::Ps4CalibrationRecord Record(std::initializer_list<int16_t> values)
{
    Varn::Ps4CalibrationRecord record;
    int i = 0;
    for (int16_t value : values)
        record.c[i++] = value;
    return record;
}

TEST(Ps4PadReports, CalibrationRecordOrders)
{
    Bytes report(37, 0);
    for (int i = 0; i < 18; ++i)
        report[size_t(1 + 2 * i)] = uint8_t(i + 1);
    Varn::Ps4CalibrationRecord cable;
    Varn::Ps4CalibrationRecord bluetooth;
    ASSERT_TRUE(Varn::Ps4ReadCalibrationRecord(report.data(), report.size(), Varn::Ps4CalibrationOrder::Cable,
                                               cable));
    ASSERT_TRUE(Varn::Ps4ReadCalibrationRecord(report.data(), report.size(),
                                               Varn::Ps4CalibrationOrder::Bluetooth, bluetooth));
    const int16_t cableOrder[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    const int16_t bluetoothOrder[18] = {1, 2, 3, 4, 7, 5, 8, 6, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    for (int i = 0; i < 18; ++i)
    {
        EXPECT_EQ(cableOrder[i], cable.c[i]) << i;
        EXPECT_EQ(bluetoothOrder[i], bluetooth.c[i]) << i;
    }
    EXPECT_FALSE(Varn::Ps4ReadCalibrationRecord(report.data(), 36, Varn::Ps4CalibrationOrder::Cable, cable));
}

TEST(Ps4PadReports, CalibrationScalesAndZeroRanges)
{
    Varn::Ps4MotionCalibration calibration;
    const Varn::Ps4CalibrationRecord good = Record(
        {10, -20, 0, 1010, -990, 980, -1020, 500, -500, 100, 100, 8000, -8200, 8192, -8192, 100, -300, 0});
    ASSERT_EQ(0u, Varn::Ps4ComputeCalibration(good, calibration));
    const float speed = 100.0f * 0.017453292f;
    EXPECT_FLOAT_EQ(10.0f, calibration.gyroBias[0]);
    EXPECT_FLOAT_EQ(-20.0f, calibration.gyroBias[1]);
    EXPECT_FLOAT_EQ(speed / 1000.0f, calibration.gyroScale[0]);
    EXPECT_FLOAT_EQ(speed / 1000.0f, calibration.gyroScale[1]);
    EXPECT_FLOAT_EQ(speed / 500.0f, calibration.gyroScale[2]);
    EXPECT_FLOAT_EQ(8000.0f - 8100.0f, calibration.accelOffset[0]);
    EXPECT_FLOAT_EQ(2.0f / 16200.0f, calibration.accelScale[0]);
    EXPECT_FLOAT_EQ(0.0f, calibration.accelOffset[1]);
    EXPECT_FLOAT_EQ(100.0f - 200.0f, calibration.accelOffset[2]);

    // A zero range on any gyro or accelerometer axis leaves the calibration
    // untouched instead of dividing by zero.
    const Varn::Ps4CalibrationRecord zeroRanges[] = {
        Record({10, -20, 0, 10, 10, 980, -1020, 500, -500, 100, 100, 1, 1, 1, 1, 1, 1, 0}),
        Record({10, -20, 0, 1010, -990, 980, -1020, 0, 0, 100, 100, 1, 1, 1, 1, 1, 1, 0}),
        Record({10, -20, 0, 1010, -990, 980, -1020, 500, -500, 100, 100, 0, 0, 1, 1, 1, 1, 0}),
        Record({10, -20, 0, 1010, -990, 980, -1020, 500, -500, 100, 100, 1, 1, 1, 1, 0, 0, 0}),
    };
    for (const Varn::Ps4CalibrationRecord& record : zeroRanges)
    {
        Varn::Ps4MotionCalibration untouched;
        untouched.gyroScale[0] = 7.0f;
        EXPECT_EQ(Varn::PS4_INTERNAL_UNAVAILABLE, Varn::Ps4ComputeCalibration(record, untouched));
        EXPECT_EQ(7.0f, untouched.gyroScale[0]);
    }
}

// A tracker with sensitivity 16 on every axis (reading 16 per degree per second).
Varn::Ps4BiasTracker Tracker16()
{
    Varn::Ps4BiasTracker tracker;
    Varn::Ps4SetUpBiasTracker(tracker, Record({0, 0, 0, 1600, -1600, 1600, -1600, 1600, -1600, 100, 100}));
    return tracker;
}

// Feeds one window whose x values alternate around a centre; y and z stay 0.
bool FeedWindow(Varn::Ps4BiasTracker& tracker, int16_t centre, int16_t halfSpread)
{
    bool updated = false;
    for (uint32_t i = 0; i < Varn::Ps4BiasTracker::WINDOW; ++i)
    {
        const int16_t gyro[3] = {int16_t(i % 2 ? centre + halfSpread : centre - halfSpread), 0, 0};
        const bool reported = Varn::Ps4FeedBiasTracker(tracker, gyro);
        EXPECT_TRUE(!reported || i + 1 == Varn::Ps4BiasTracker::WINDOW) << "reported early at " << i;
        updated = updated || reported;
    }
    return updated;
}

TEST(Ps4PadReports, BiasTrackerMovesOnlyAtRestAndAtMostOneStep)
{
    Varn::Ps4BiasTracker tracker = Tracker16();
    ASSERT_TRUE(tracker.enabled);
    EXPECT_FLOAT_EQ(16.0f, tracker.sensitivity[0]);
    EXPECT_FLOAT_EQ(96.0f, tracker.maxStep[0]);
    EXPECT_FLOAT_EQ(512.0f, tracker.restLimit[0]);

    // A spread of 16 above and below the mean is 512: not below the limit.
    EXPECT_FALSE(FeedWindow(tracker, 50, 16));
    EXPECT_FLOAT_EQ(0.0f, tracker.bias[0]);
    // At rest near 50: the bias follows the mean.
    EXPECT_TRUE(FeedWindow(tracker, 50, 15));
    EXPECT_FLOAT_EQ(50.0f, tracker.bias[0]);
    // At rest far away: one step of 96 per window.
    EXPECT_TRUE(FeedWindow(tracker, 1000, 1));
    EXPECT_FLOAT_EQ(146.0f, tracker.bias[0]);
    EXPECT_TRUE(FeedWindow(tracker, -1000, 0));
    EXPECT_FLOAT_EQ(50.0f, tracker.bias[0]);

    Varn::Ps4BiasTracker disabled;
    Varn::Ps4SetUpBiasTracker(disabled, Record({0, 0, 0, 1600, -1600, 1600, -1600, 1600, -1600, 100, 0}));
    EXPECT_FALSE(disabled.enabled);
    EXPECT_FALSE(FeedWindow(disabled, 0, 0));
}

TEST(Ps4PadReports, MotionIsNeutralForTenSamplesThenCalibrated)
{
    Varn::Ps4MotionState state;
    const Varn::Ps4CalibrationRecord record = Record(
        {0, 0, 0, 1000, -1000, 1000, -1000, 1000, -1000, 100, 100, 8192, -8192, 8192, -8192, 8192, -8192});
    ASSERT_EQ(0u, Varn::Ps4ComputeCalibration(record, state.calibration));
    state.calibrated = true;
    Varn::Ps4SetUpBiasTracker(state.tracker, record);
    Varn::Ps4ParsedReport parsed;
    parsed.gyro[0] = 1000;
    parsed.accel[0] = 8192;
    parsed.accel[1] = -8192;
    for (int sample = 0; sample < 12; ++sample)
    {
        Varn::Ps4Motion motion;
        motion.orientation[3] = 0.0f;
        Varn::Ps4MotionStep(state, parsed, motion);
        // The orientation is never the zero quaternion.
        EXPECT_EQ(1.0f, motion.orientation[3]) << sample;
        if (sample < 10)
        {
            EXPECT_EQ(0.0f, motion.angularVelocity[0]) << sample;
            EXPECT_EQ(0.0f, motion.acceleration[0]);
            EXPECT_EQ(1.0f, motion.acceleration[1]);
        }
        else
        {
            EXPECT_NEAR(100.0f * 0.017453292f, motion.angularVelocity[0], 1e-5f) << sample;
            EXPECT_FLOAT_EQ(1.0f, motion.acceleration[0]);
            EXPECT_FLOAT_EQ(-1.0f, motion.acceleration[1]);
        }
    }
    EXPECT_EQ(10u, state.samplesSinceAttach);
}

TEST(Ps4PadReports, DecimalVersionsAndTimestampSpread)
{
    const struct
    {
        uint16_t version;
        uint32_t decimal;
    } versions[] = {{0x0123, 123}, {0x00FF, 99}, {0x0100, 100}, {0x1A2F, 1929}, {0x0022, 22}, {0xFFFF, 9999}};
    for (const auto& v : versions)
        EXPECT_EQ(v.decimal, Varn::Ps4DecimalVersion(v.version)) << std::hex << v.version;

    // Three reports read 10000 us after the previous read.
    EXPECT_EQ(13333u, Varn::Ps4SpreadTimestamp(10000, 20000, 1, 3, 4000));
    EXPECT_EQ(16666u, Varn::Ps4SpreadTimestamp(10000, 20000, 2, 3, 4000));
    EXPECT_EQ(20000u, Varn::Ps4SpreadTimestamp(10000, 20000, 3, 3, 4000));
    // No earlier read: spaced back from now.
    EXPECT_EQ(12000u, Varn::Ps4SpreadTimestamp(0, 20000, 1, 3, 4000));
    EXPECT_EQ(20000u, Varn::Ps4SpreadTimestamp(0, 20000, 3, 3, 4000));
    EXPECT_EQ(0u, Varn::Ps4SpreadTimestamp(0, 100, 1, 32, 4000));
}

// The USB descriptor of a pad in short: input 0x01 (63 bytes), output 0x05
// (31 bytes), features 0x02 (36), 0xA3 (48) and a padding field.
const uint8_t PAD_DESCRIPTOR[] = {
    0x05, 0x01, 0x09, 0x05, 0xA1, 0x01,                         // Generic desktop, game pad, application
    0x85, 0x01, 0x09, 0x30, 0x09, 0x31, 0x09, 0x32, 0x09, 0x35, // report 1, X Y Z Rz
    0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x04, 0x81, 0x02, // 4 x 8 bits
    0x06, 0x00, 0xFF, 0x09, 0x20, 0x95, 0x3B, 0x81, 0x02,             // vendor, 59 bytes
    0x85, 0x05, 0x09, 0x22, 0x95, 0x1F, 0x91, 0x02,                   // output 0x05, 31 bytes
    0x85, 0x02, 0x09, 0x24, 0x95, 0x24, 0xB1, 0x02,                   // feature 0x02, 36 bytes
    0x06, 0x80, 0xFF, 0x85, 0xA3, 0x09, 0x43, 0x95, 0x30, 0xB1, 0x02, // feature 0xA3, 48 bytes
    0x95, 0x02, 0xB1, 0x03,                                           // constant padding: no value field
    0xC0,
};

TEST(Ps4PadReports, ReportDescriptorGivesLengthsAndFeatureValues)
{
    Varn::HidCaps caps;
    ASSERT_TRUE(Varn::ParseHidReportDescriptor(PAD_DESCRIPTOR, sizeof(PAD_DESCRIPTOR), caps));
    EXPECT_EQ(64, caps.inputReportLength);
    EXPECT_EQ(32, caps.outputReportLength);
    EXPECT_EQ(51, caps.featureReportLength);
    ASSERT_EQ(2u, caps.featureValueCaps.size());
    EXPECT_EQ(0xFF00, caps.featureValueCaps[0].usagePage);
    EXPECT_EQ(0x24, caps.featureValueCaps[0].usage);
    EXPECT_EQ(36, caps.featureValueCaps[0].reportCount);
    EXPECT_EQ(0x02, caps.featureValueCaps[0].reportId);
    EXPECT_EQ(0xFF80, caps.featureValueCaps[1].usagePage);
    EXPECT_EQ(0x43, caps.featureValueCaps[1].usage);
    EXPECT_EQ(48, caps.featureValueCaps[1].reportCount);
    EXPECT_EQ(0xA3, caps.featureValueCaps[1].reportId);

    // Cut items, a report id of 0, a pop without a push.
    const std::vector<Bytes> malformed = {
        {0x05}, {0x27, 0x01, 0x02}, {0x85, 0x00}, {0xB4}, {0xFE, 0x05, 0x00, 1}};
    for (const Bytes& descriptor : malformed)
        EXPECT_FALSE(Varn::ParseHidReportDescriptor(descriptor.data(), descriptor.size(), caps))
            << int(descriptor[0]);
}
} // namespace
