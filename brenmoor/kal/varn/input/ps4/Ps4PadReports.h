#pragma once
// The PS4 pad's report formats: the checksum of the Bluetooth forms, the
// parse of an input report, the motion calibration with its gyro-bias
// tracker, and the output, mode and address reports.
#include <cstddef>
#include <cstdint>

namespace Varn
{
class HidDevice;

// Internal results shared by the library's parts; none leaves a public
// operation of the library.
constexpr uint32_t PS4_INTERNAL_BUSY = 0x80010001u;
constexpr uint32_t PS4_INTERNAL_UNAVAILABLE = 0x80010002u;
constexpr uint32_t PS4_INTERNAL_NO_MEMORY = 0x80010004u;
constexpr uint32_t PS4_INTERNAL_TOO_SHORT = 0x80010028u;
constexpr uint32_t PS4_INTERNAL_HID_FAILED = 0x8001002bu;
constexpr uint32_t PS4_INTERNAL_NOT_FOUND = 0x8001002du;

// Checksum prefixes.
constexpr uint8_t PS4_CRC_INPUT = 0xA1;
constexpr uint8_t PS4_CRC_OUTPUT = 0xA2;
constexpr uint8_t PS4_CRC_FEATURE_IN = 0xA3;
constexpr uint8_t PS4_CRC_FEATURE_OUT = 0x53;

// Input report sizes: the short form (cable, adaptor) and the Bluetooth form.
constexpr size_t PS4_SHORT_INPUT_LENGTH = 64;
constexpr size_t PS4_BLUETOOTH_INPUT_LENGTH = 78;
// The parse reads payload bytes 0 to 59.
constexpr size_t PS4_MIN_PAYLOAD = 60;
constexpr size_t PS4_OUTPUT_LENGTH = 32;
constexpr size_t PS4_BLUETOOTH_OUTPUT_LENGTH = 78;
constexpr size_t PS4_FIRMWARE_INFO_LENGTH = 48;

// One parsed input report.
struct Ps4ParsedReport
{
    uint64_t timestamp = 0;
    uint32_t buttons = 0;
    uint8_t leftX = 0;
    uint8_t leftY = 0;
    uint8_t rightX = 0;
    uint8_t rightY = 0;
    uint8_t leftTrigger = 0;
    uint8_t rightTrigger = 0;
    // Raw gyro x, y, z and accelerometer x, y, z.
    int16_t gyro[3] = {};
    int16_t accel[3] = {};
    // Bit 7 clear: the finger touches; low 7 bits: its touch id.
    uint8_t fingerStatus[2] = {};
    uint16_t fingerX[2] = {};
    uint16_t fingerY[2] = {};
};

// CRC-32 (IEEE 802.3) over the prefix byte and the report but its last four
// bytes; reportLength must be at least 4.
uint32_t Ps4Crc32(uint8_t prefix, const uint8_t* report, size_t reportLength);
// Stores the checksum in the report's last four bytes.
void Ps4StoreCrc(uint8_t prefix, uint8_t* report, size_t reportLength);
// True when the stored checksum differs (or the report is too short to hold one).
bool Ps4CrcDiffers(uint8_t prefix, const uint8_t* report, size_t reportLength);

// Parses one input report from its payload; false, leaving parsed as it was,
// when fewer than PS4_MIN_PAYLOAD bytes are given.
bool Ps4ParseInputReport(const uint8_t* payload, size_t length, Ps4ParsedReport& parsed);
// A whole Bluetooth-form input report: checksum checked, payload at byte 3.
bool Ps4ParseBluetoothInputReport(const uint8_t* report, size_t length, Ps4ParsedReport& parsed);

// The calibration record of report 0x02 (or 0x05) c0 to c17.
struct Ps4CalibrationRecord
{
    int16_t c[18] = {};
};

enum class Ps4CalibrationOrder
{
    Cable,
    // Also used for a pad linked through the adaptor.
    Bluetooth
};

// Reads c0 to c17 from report bytes 1 to 36; false when the report is shorter.
bool Ps4ReadCalibrationRecord(const uint8_t* report, size_t length, Ps4CalibrationOrder order,
                              Ps4CalibrationRecord& record);

struct Ps4MotionCalibration
{
    float gyroBias[3] = {};
    float gyroScale[3] = {};
    float accelOffset[3] = {};
    float accelScale[3] = {};
};

struct Ps4BiasTracker
{
    static constexpr uint32_t WINDOW = 250;
    bool enabled = false;
    float sensitivity[3] = {};
    float bias[3] = {};
    float maxStep[3] = {};
    float restLimit[3] = {};
    uint32_t windowLength = 0;
    int64_t sum[3] = {};
    int32_t minimum[3] = {};
    int32_t maximum[3] = {};
    uint32_t count = 0;
};

// The motion part of a pad record.
struct Ps4MotionState
{
    // Bit 0: track the gyro bias; bit 3: report motion.
    uint32_t options = 9;
    bool calibrated = false;
    Ps4MotionCalibration calibration;
    Ps4BiasTracker tracker;
    uint32_t samplesSinceAttach = 0;
};

struct Ps4Motion
{
    float angularVelocity[3] = {};
    float acceleration[3] = {};
    // x, y, z, w.
    float orientation[4] = {0, 0, 0, 1};
};

// 0, or PS4_INTERNAL_UNAVAILABLE (calibration untouched) when a gyro or an
// accelerometer axis has a range of 0.
uint32_t Ps4ComputeCalibration(const Ps4CalibrationRecord& record, Ps4MotionCalibration& calibration);
void Ps4SetUpBiasTracker(Ps4BiasTracker& tracker, const Ps4CalibrationRecord& record);
// Takes one raw gyro sample; true, with the new bias in tracker.bias, when a
// window at rest moved the bias.
bool Ps4FeedBiasTracker(Ps4BiasTracker& tracker, const int16_t gyro[3]);
// The motion of one sample; counts the samples since the attach.
void Ps4MotionStep(Ps4MotionState& state, const Ps4ParsedReport& parsed, Ps4Motion& motion);

// The firmware version of a stored firmware-information block (48 bytes).
uint16_t Ps4FirmwareVersion(const uint8_t* firmwareInfo);

// Builds the report the device takes from a short-form output report:
// deviceLength at most 32 gives the short form, else the Bluetooth form.
// The length to write, or 0 when the device's length fits neither.
size_t Ps4BuildOutputReport(const uint8_t* shortReport, size_t shortLength, uint8_t* out,
                            size_t deviceLength);

// Writes the mode report that starts full input reports; 0 or an internal code.
uint32_t Ps4WriteModeReport(HidDevice* device, bool toAdaptor);
// Reads the pad address of a pad on cable (six bytes, reversed); 0 or an
// internal code. A Bluetooth-form device reads as FF 00 00 00 00 00.
uint32_t Ps4ReadPadAddress(HidDevice* device, uint8_t address[6]);
// Reads feature report id into report (zero-filled first); false unless the
// device gave all length bytes.
bool Ps4GetFeature(HidDevice& device, uint8_t id, uint8_t* report, size_t length);
} // namespace Varn
