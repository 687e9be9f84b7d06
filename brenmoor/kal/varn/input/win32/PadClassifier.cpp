#include "varn/input/win32/PadClassifier.h"

#include <algorithm>
#include <cstring>

namespace Varn
{
namespace
{
constexpr uint32_t FNV_OFFSET = 2166136261u;
constexpr uint32_t FNV_PRIME = 16777619u;

uint32_t HashBytes(uint32_t hash, const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
    {
        hash ^= bytes[i];
        hash *= FNV_PRIME;
    }
    return hash;
}

bool SamePlace(const PadDeviceInfo& a, const PadDeviceInfo& b)
{
    return std::memcmp(a.guid, b.guid, sizeof(a.guid)) == 0 && a.path == b.path;
}
} // namespace

void QueryXInputDeviceIds(const Vector<PadDeviceInfo>& devices, Vector<uint32_t>& codes)
{
    for (const PadDeviceInfo& device : devices)
    {
        const uint32_t code = PadProductCode(device.vendor, device.product);
        if (device.gameController)
            codes.push_back(code);
        if (device.vendor == SONY_VENDOR_ID)
            codes.push_back(code);
    }
}

PadRole ClassifyPad(const PadDeviceInfo& device, const Vector<uint32_t>& xinputCodes)
{
    if (device.vendor == SONY_VENDOR_ID)
        return PadRole::Ps4;
    if (device.gameController)
        return PadRole::XInput;
    const uint32_t code = PadProductCode(device.vendor, device.product);
    if (std::find(xinputCodes.begin(), xinputCodes.end(), code) != xinputCodes.end())
        return PadRole::None;
    return PadRole::DInput;
}

void EnumerateDInputPadDevices(const Vector<PadDeviceInfo>& devices, Vector<DInputPadDevice>& pads)
{
    Vector<uint32_t> codes;
    QueryXInputDeviceIds(devices, codes);
    for (size_t i = 0; i < devices.size(); ++i)
    {
        const PadDeviceInfo& device = devices[i];
        if (ClassifyPad(device, codes) != PadRole::DInput)
            continue;
        uint32_t ordinal = 0;
        for (size_t j = 0; j < i; ++j)
        {
            if (SamePlace(devices[j], device))
                ++ordinal;
        }
        uint32_t hash = HashBytes(FNV_OFFSET, device.guid, sizeof(device.guid));
        hash = HashBytes(hash, device.path.data(), device.path.size());
        if (ordinal != 0)
            hash = HashBytes(hash, &ordinal, sizeof(ordinal));
        pads.push_back(DInputPadDevice{hash, i});
    }
}
} // namespace Varn
