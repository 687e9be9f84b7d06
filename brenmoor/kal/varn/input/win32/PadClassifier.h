#pragma once
// Which pad class serves a game controller.
//
// One physical pad must reach the game through one pad class only, or every
// press would arrive twice. A device that the platform knows as a pad with the
// standard layout (face buttons, d-pad, two sticks, two triggers) is served as
// an XInput-class pad; a Sony pad is left to the PS4 pad library; every other
// joystick is a generic (DirectInput-class) pad, unless it shares its product
// code with a device of the first two kinds.
#include <cstddef>
#include <cstdint>

#include "varn/UtfString.h"
#include "varn/container/Vector.h"

namespace Varn
{
// One joystick as the platform reports it.
struct PadDeviceInfo
{
    // The platform's id of this plug-in; a re-plugged device gets a new one.
    int32_t instanceId = -1;
    // The platform's id of the device model (bus, vendor, product, version, name).
    uint8_t guid[16] = {};
    // The device node; empty for devices that have none (virtual ones).
    UtfString path;
    uint16_t vendor = 0;
    uint16_t product = 0;
    // Known to the platform as a pad with the standard layout.
    bool gameController = false;
};

enum class PadRole
{
    XInput,
    DInput,
    // Left to the PS4 pad library.
    Ps4,
    // Served by nobody: it shares its product code with an XInput-class or Sony device.
    None
};

constexpr uint16_t SONY_VENDOR_ID = 0x054C;

// (product << 16) | vendor: the first 32 bits of a product GUID.
constexpr uint32_t PadProductCode(uint16_t vendor, uint16_t product)
{
    return (uint32_t(product) << 16) | vendor;
}

// The product codes that no generic pad may have: every standard-layout pad
// and every Sony device present, in device order (duplicates kept).
void QueryXInputDeviceIds(const Vector<PadDeviceInfo>& devices, Vector<uint32_t>& codes);

// The role of one device, given the codes QueryXInputDeviceIds found.
PadRole ClassifyPad(const PadDeviceInfo& device, const Vector<uint32_t>& xinputCodes);

// A generic pad found by EnumerateDInputPadDevices.
struct DInputPadDevice
{
    // Stands for the first 32 bits of the device's instance GUID.
    uint32_t index = 0;
    // Position of the device in the list that was classified.
    size_t device = 0;
};

// The generic pads among the devices, in device order. A pad's index is a
// hash of its model id and device node, so a pad unplugged and plugged in
// again at the same place keeps it; two devices alike in both are told apart
// by their order among their like.
void EnumerateDInputPadDevices(const Vector<PadDeviceInfo>& devices, Vector<DInputPadDevice>& pads);
} // namespace Varn
