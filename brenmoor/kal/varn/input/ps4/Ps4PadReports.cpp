#include "varn/input/ps4/Ps4PadReports.h"

#include "varn/base/LittleEndian.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "varn/compat/hid/HidTransport.h"

namespace Varn
{
namespace
{
const uint32_t DPAD_BITS[8] = {0x10, 0x30, 0x20, 0x60, 0x40, 0xC0, 0x80, 0x90};

struct ByteBit
{
    uint8_t byte;
    uint8_t mask;
    uint32_t bit;
};

const ByteBit BUTTON_BITS[] = {
    {4, 0x10, 0x8000}, {4, 0x20, 0x4000}, {4, 0x40, 0x2000},   {4, 0x80, 0x1000},  {5, 0x01, 0x400},
    {5, 0x02, 0x800},  {5, 0x04, 0x100},  {5, 0x08, 0x200},    {5, 0x10, 0x1},     {5, 0x20, 0x8},
    {5, 0x40, 0x2},    {5, 0x80, 0x4},    {6, 0x02, 0x100000}, {6, 0x01, 0x10000},
};

int16_t ReadS16(const uint8_t* bytes)
{
    return int16_t(LoadLe16(bytes));
}

const uint32_t* CrcTable()
{
    static const struct Table
    {
        uint32_t entries[256];
        Table()
        {
            for (uint32_t i = 0; i < 256; ++i)
            {
                uint32_t crc = i;
                for (int k = 0; k < 8; ++k)
                    crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
                entries[i] = crc;
            }
        }
    } table;
    return table.entries;
}

uint32_t CrcUpdate(uint32_t crc, uint8_t byte)
{
    return CrcTable()[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}
} // namespace

uint32_t Ps4Crc32(uint8_t prefix, const uint8_t* report, size_t reportLength)
{
    uint32_t crc = CrcUpdate(0xFFFFFFFFu, prefix);
    for (size_t i = 0; i + 4 < reportLength; ++i)
        crc = CrcUpdate(crc, report[i]);
    return crc ^ 0xFFFFFFFFu;
}

void Ps4StoreCrc(uint8_t prefix, uint8_t* report, size_t reportLength)
{
    const uint32_t crc = Ps4Crc32(prefix, report, reportLength);
    for (int i = 0; i < 4; ++i)
        report[reportLength - 4 + i] = uint8_t(crc >> (8 * i));
}

bool Ps4CrcDiffers(uint8_t prefix, const uint8_t* report, size_t reportLength)
{
    if (reportLength < 4)
        return true;
    const uint8_t* stored = report + reportLength - 4;
    const uint32_t value = uint32_t(stored[0]) | uint32_t(stored[1]) << 8 | uint32_t(stored[2]) << 16 |
                           uint32_t(stored[3]) << 24;
    return value != Ps4Crc32(prefix, report, reportLength);
}

bool Ps4ParseInputReport(const uint8_t* payload, size_t length, Ps4ParsedReport& parsed)
{
    if (!payload || length < PS4_MIN_PAYLOAD)
        return false;
    Ps4ParsedReport result;
    result.timestamp = parsed.timestamp;
    const uint8_t dpad = payload[4] & 0x0F;
    if (dpad < 8)
        result.buttons = DPAD_BITS[dpad];
    for (const ByteBit& entry : BUTTON_BITS)
    {
        if (payload[entry.byte] & entry.mask)
            result.buttons |= entry.bit;
    }
    result.leftX = payload[0];
    result.leftY = payload[1];
    result.rightX = payload[2];
    result.rightY = payload[3];
    result.leftTrigger = payload[7];
    result.rightTrigger = payload[8];
    for (int axis = 0; axis < 3; ++axis)
    {
        result.gyro[axis] = ReadS16(payload + 12 + 2 * axis);
        result.accel[axis] = ReadS16(payload + 18 + 2 * axis);
    }
    const uint8_t packets = payload[32];
    const uint8_t* packet = payload + (packets == 2 ? 42 : packets == 3 ? 51 : 33);
    for (int finger = 0; finger < 2; ++finger)
    {
        const uint8_t* at = packet + 1 + 4 * finger;
        result.fingerStatus[finger] = at[0];
        result.fingerX[finger] = uint16_t(at[1] | ((at[2] & 0x0F) << 8));
        result.fingerY[finger] = uint16_t((at[2] >> 4) | (at[3] << 4));
    }
    parsed = result;
    return true;
}

bool Ps4ParseBluetoothInputReport(const uint8_t* report, size_t length, Ps4ParsedReport& parsed)
{
    if (!report || length < 3 + PS4_MIN_PAYLOAD + 4 || Ps4CrcDiffers(PS4_CRC_INPUT, report, length))
        return false;
    return Ps4ParseInputReport(report + 3, length - 3 - 4, parsed);
}

bool Ps4ReadCalibrationRecord(const uint8_t* report, size_t length, Ps4CalibrationOrder order,
                              Ps4CalibrationRecord& record)
{
    if (!report || length < 37)
        return false;
    static const int CABLE[4] = {4, 5, 6, 7};
    static const int BLUETOOTH[4] = {5, 7, 4, 6};
    const int* middle = order == Ps4CalibrationOrder::Cable ? CABLE : BLUETOOTH;
    for (int i = 0; i < 4; ++i)
        record.c[i] = ReadS16(report + 1 + 2 * i);
    for (int i = 0; i < 4; ++i)
        record.c[middle[i]] = ReadS16(report + 9 + 2 * i);
    for (int i = 8; i < 18; ++i)
        record.c[i] = ReadS16(report + 17 + 2 * (i - 8));
    return true;
}

uint32_t Ps4ComputeCalibration(const Ps4CalibrationRecord& record, Ps4MotionCalibration& calibration)
{
    const int32_t c[18] = {record.c[0],  record.c[1],  record.c[2],  record.c[3],  record.c[4],
                           record.c[5],  record.c[6],  record.c[7],  record.c[8],  record.c[9],
                           record.c[10], record.c[11], record.c[12], record.c[13], record.c[14],
                           record.c[15], record.c[16], record.c[17]};
    const int32_t gyroRange[3] = {std::abs(c[3] - c[0]) + std::abs(c[4] - c[0]),
                                  std::abs(c[5] - c[1]) + std::abs(c[6] - c[1]),
                                  std::abs(c[7] - c[2]) + std::abs(c[8] - c[2])};
    int32_t accelRange[3];
    for (int axis = 0; axis < 3; ++axis)
        accelRange[axis] = std::abs(c[11 + 2 * axis]) + std::abs(c[12 + 2 * axis]);
    // A device reporting a zero range would make every scale divide by zero.
    for (int axis = 0; axis < 3; ++axis)
    {
        if (gyroRange[axis] == 0 || accelRange[axis] == 0)
            return PS4_INTERNAL_UNAVAILABLE;
    }
    const float speed = float(c[9] + c[10]) * 0.5f * 0.017453292f;
    for (int axis = 0; axis < 3; ++axis)
    {
        calibration.gyroBias[axis] = float(c[axis]);
        calibration.gyroScale[axis] = speed / (float(gyroRange[axis]) * 0.5f);
        const float range = float(accelRange[axis]);
        calibration.accelOffset[axis] = float(c[11 + 2 * axis]) - range * 0.5f;
        calibration.accelScale[axis] = 2.0f / range;
    }
    return 0;
}

void Ps4SetUpBiasTracker(Ps4BiasTracker& tracker, const Ps4CalibrationRecord& record)
{
    tracker = Ps4BiasTracker();
    const int32_t speed = record.c[9];
    if (record.c[9] == 0 || record.c[10] == 0)
        return;
    const int32_t readings[3] = {record.c[3], record.c[5], record.c[7]};
    for (int axis = 0; axis < 3; ++axis)
    {
        tracker.bias[axis] = float(record.c[axis]);
        tracker.sensitivity[axis] = float(std::abs(readings[axis] - int32_t(record.c[axis]))) / float(speed);
        tracker.maxStep[axis] = 6.0f * tracker.sensitivity[axis];
        tracker.restLimit[axis] = 2.0f * tracker.sensitivity[axis] * tracker.sensitivity[axis];
    }
    tracker.windowLength = Ps4BiasTracker::WINDOW;
    tracker.enabled = true;
}

bool Ps4FeedBiasTracker(Ps4BiasTracker& tracker, const int16_t gyro[3])
{
    if (!tracker.enabled)
        return false;
    for (int axis = 0; axis < 3; ++axis)
    {
        tracker.sum[axis] += gyro[axis];
        if (tracker.count == 0 || gyro[axis] < tracker.minimum[axis])
            tracker.minimum[axis] = gyro[axis];
        if (tracker.count == 0 || gyro[axis] > tracker.maximum[axis])
            tracker.maximum[axis] = gyro[axis];
    }
    ++tracker.count;
    if (tracker.count < tracker.windowLength)
        return false;
    float mean[3];
    bool atRest = true;
    for (int axis = 0; axis < 3; ++axis)
    {
        mean[axis] = float(tracker.sum[axis]) / float(tracker.windowLength);
        const float above = float(tracker.maximum[axis]) - mean[axis];
        const float below = mean[axis] - float(tracker.minimum[axis]);
        atRest = atRest && above * above + below * below < tracker.restLimit[axis];
    }
    if (atRest)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            const float step =
                std::clamp(tracker.bias[axis] - mean[axis], -tracker.maxStep[axis], tracker.maxStep[axis]);
            tracker.bias[axis] -= step;
        }
    }
    tracker.count = 0;
    for (int axis = 0; axis < 3; ++axis)
    {
        tracker.sum[axis] = 0;
        tracker.minimum[axis] = 0;
        tracker.maximum[axis] = 0;
    }
    return atRest;
}

void Ps4MotionStep(Ps4MotionState& state, const Ps4ParsedReport& parsed, Ps4Motion& motion)
{
    // No orientation is integrated here: it always reads as the identity, a
    // valid rotation, never the zero quaternion.
    motion.orientation[0] = motion.orientation[1] = motion.orientation[2] = 0.0f;
    motion.orientation[3] = 1.0f;
    if (state.samplesSinceAttach < 10)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            motion.angularVelocity[axis] = 0.0f;
            motion.acceleration[axis] = axis == 1 ? 1.0f : 0.0f;
        }
        ++state.samplesSinceAttach;
        return;
    }
    if ((state.options & 1) && Ps4FeedBiasTracker(state.tracker, parsed.gyro))
    {
        for (int axis = 0; axis < 3; ++axis)
            state.calibration.gyroBias[axis] = state.tracker.bias[axis];
    }
    const Ps4MotionCalibration& calibration = state.calibration;
    for (int axis = 0; axis < 3; ++axis)
    {
        motion.angularVelocity[axis] =
            (float(parsed.gyro[axis]) - calibration.gyroBias[axis]) * calibration.gyroScale[axis];
        motion.acceleration[axis] =
            (float(parsed.accel[axis]) - calibration.accelOffset[axis]) * calibration.accelScale[axis];
    }
}

uint16_t Ps4FirmwareVersion(const uint8_t* firmwareInfo)
{
    return uint16_t(firmwareInfo[34] | (firmwareInfo[35] << 8));
}

size_t Ps4BuildOutputReport(const uint8_t* shortReport, size_t shortLength, uint8_t* out, size_t deviceLength)
{
    if (deviceLength == 0)
        return 0;
    std::memset(out, 0, deviceLength);
    if (deviceLength <= PS4_OUTPUT_LENGTH)
    {
        std::memcpy(out, shortReport, std::min(shortLength, deviceLength));
        out[0] = 0x05;
        return deviceLength;
    }
    if (deviceLength < PS4_BLUETOOTH_OUTPUT_LENGTH)
        return 0;
    out[0] = 0x11;
    out[1] = 0xC0;
    out[2] = 0x00;
    for (size_t i = 1; i < 32 && i < shortLength; ++i)
        out[2 + i] = shortReport[i];
    Ps4StoreCrc(PS4_CRC_OUTPUT, out, PS4_BLUETOOTH_OUTPUT_LENGTH);
    return deviceLength;
}

uint32_t Ps4WriteModeReport(HidDevice* device, bool toAdaptor)
{
    if (!device)
        return PS4_INTERNAL_NOT_FOUND;
    HidCaps caps;
    if (!device->GetCaps(caps))
        return PS4_INTERNAL_HID_FAILED;
    const bool bluetooth = caps.inputReportLength > PS4_SHORT_INPUT_LENGTH;
    const size_t length = bluetooth ? 48 : 17;
    if (caps.featureReportLength < length)
        return PS4_INTERNAL_TOO_SHORT;
    std::vector<uint8_t> report(caps.featureReportLength, 0);
    report[0] = bluetooth ? 0x08 : toAdaptor ? 0xE2 : 0x14;
    report[1] = 2;
    if (bluetooth)
        Ps4StoreCrc(PS4_CRC_FEATURE_OUT, report.data(), length);
    if (device->SetFeature(report.data(), length) < 0)
        return PS4_INTERNAL_HID_FAILED;
    return 0;
}

uint32_t Ps4ReadPadAddress(HidDevice* device, uint8_t address[6])
{
    std::memset(address, 0, 6);
    if (!device)
        return 0;
    HidCaps caps;
    if (!device->GetCaps(caps))
        return PS4_INTERNAL_HID_FAILED;
    if (caps.featureReportLength < 16)
        return PS4_INTERNAL_TOO_SHORT;
    if (caps.inputReportLength > PS4_SHORT_INPUT_LENGTH)
    {
        address[0] = 0xFF;
        return 0;
    }
    uint8_t report[16];
    if (!Ps4GetFeature(*device, 0x12, report, sizeof(report)))
        return PS4_INTERNAL_HID_FAILED;
    for (int i = 0; i < 6; ++i)
        address[i] = report[6 - i];
    return 0;
}

bool Ps4GetFeature(HidDevice& device, uint8_t id, uint8_t* report, size_t length)
{
    std::memset(report, 0, length);
    report[0] = id;
    const int read = device.GetFeature(report, length);
    return read >= 0 && size_t(read) >= length;
}
} // namespace Varn
