// PS4 pad reports on arbitrary bytes, as a device (or something posing as
// one) may send them: the input starts with a calibration feature report
// (37 bytes), then input reports follow, 64-byte short forms, or 78-byte
// Bluetooth forms when the first of them starts with 0x11. Each report is
// parsed and run through the motion step long enough to fill bias-tracker
// windows; the whole input is also read as a HID report descriptor. Nothing
// may crash, and the motion values stay finite with a valid orientation.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "FuzzSupport.h"
#include "varn/compat/hid/HidTransport.h"
#include "varn/input/ps4/Ps4PadReports.h"

namespace
{
constexpr size_t CALIBRATION_LENGTH = 37;

void CheckMotion(const Varn::Ps4Motion& motion)
{
    for (float value : motion.angularVelocity)
    {
        if (!std::isfinite(value))
            std::abort();
    }
    for (float value : motion.acceleration)
    {
        if (!std::isfinite(value))
            std::abort();
    }
    if (motion.orientation[0] != 0.0f || motion.orientation[1] != 0.0f || motion.orientation[2] != 0.0f ||
        motion.orientation[3] != 1.0f)
        std::abort();
}

void RunReports(const uint8_t* calibration, const uint8_t* reports, size_t size)
{
    const bool bluetooth = size > 0 && reports[0] == 0x11;
    const size_t length = bluetooth ? Varn::PS4_BLUETOOTH_INPUT_LENGTH : Varn::PS4_SHORT_INPUT_LENGTH;
    for (Varn::Ps4CalibrationOrder order :
         {Varn::Ps4CalibrationOrder::Cable, Varn::Ps4CalibrationOrder::Bluetooth})
    {
        Varn::Ps4CalibrationRecord record;
        if (!Varn::Ps4ReadCalibrationRecord(calibration, CALIBRATION_LENGTH, order, record))
            std::abort();
        Varn::Ps4MotionState state;
        state.calibrated = Varn::Ps4ComputeCalibration(record, state.calibration) == 0;
        Varn::Ps4SetUpBiasTracker(state.tracker, record);
        const size_t count = size / length + (size % length ? 1 : 0);
        if (count == 0)
            continue;
        // Enough samples for the neutral start and two tracker windows.
        for (size_t step = 0; step < 520; ++step)
        {
            const size_t at = (step % count) * length;
            const size_t available = std::min(length, size - at);
            Varn::Ps4ParsedReport parsed;
            const bool read = bluetooth ? Varn::Ps4ParseBluetoothInputReport(reports + at, available, parsed)
                                        : available > 1 && Varn::Ps4ParseInputReport(reports + at + 1,
                                                                                     available - 1, parsed);
            (void)read;
            Varn::Ps4Motion motion;
            Varn::Ps4MotionStep(state, parsed, motion);
            if (state.calibrated)
                CheckMotion(motion);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VarnFuzz::Quiet();
    Varn::HidCaps caps;
    Varn::ParseHidReportDescriptor(data, size, caps);
    if (size >= Varn::PS4_FIRMWARE_INFO_LENGTH)
        (void)Varn::Ps4FirmwareVersion(data);
    (void)Varn::Ps4CrcDiffers(Varn::PS4_CRC_FEATURE_IN, data, size);
    if (size < CALIBRATION_LENGTH)
        return 0;
    RunReports(data, data + CALIBRATION_LENGTH, size - CALIBRATION_LENGTH);
    return 0;
}
