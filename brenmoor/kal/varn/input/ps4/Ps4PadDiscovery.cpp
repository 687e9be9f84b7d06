// The device side of the PS4 pad library: the hot-plug scan, the device
// contexts and the readers of pads on a cable and of pad adaptors.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

#include "varn/compat/hid/HidTransport.h"
#include "varn/input/ps4/Ps4PadLibrary.h"

namespace Varn
{
namespace
{
constexpr uint16_t SONY = 0x054C;
constexpr uint16_t PAD_PRODUCT_1 = 0x05C4;
constexpr uint16_t PAD_PRODUCT_2 = 0x09CC;
constexpr uint16_t ADAPTOR_PRODUCT = 0x0BA0;
constexpr uint16_t MIN_FIRMWARE = 0x3100;
// A reader reads up to 32 reports of 64 bytes at once.
constexpr size_t BATCH_BYTES = 32 * PS4_SHORT_INPUT_LENGTH;
constexpr uint64_t CABLE_SPACING_US = 4000;
constexpr uint64_t ADAPTOR_SPACING_US = 8000;
constexpr int32_t ANY_REPORT = -1;

struct Marker
{
    uint16_t usagePage;
    uint16_t usage;
    uint16_t reportCount;
    int32_t reportId;
};

const Marker CABLE_FIRMWARE = {0xFF80, 0x43, 48, 0xA3};
const Marker BLUETOOTH_FIRMWARE = {0xFF04, 0x27, 52, 0x06};
const Marker ADAPTOR_MARKERS[] = {
    {0xFF80, 0x43, 48, 0xA3}, {0xFF00, 0x24, 36, 0x02}, {0xFF80, 0x57, 48, 0xE1},
    {0xFF02, 0x21, 15, 0x12}, {0xFF80, 0x57, 4, 0xE3},  {0xFF80, 0x57, 16, ANY_REPORT},
};

bool HasMarker(const HidCaps& caps, const Marker& marker)
{
    return std::any_of(caps.featureValueCaps.begin(), caps.featureValueCaps.end(),
                       [&](const HidValueCaps& cap)
                       {
                           return cap.usagePage == marker.usagePage && cap.usage == marker.usage &&
                                  cap.reportCount == marker.reportCount &&
                                  (marker.reportId == ANY_REPORT || cap.reportId == marker.reportId);
                       });
}

bool IsPad(uint16_t vendor, uint16_t product, uint32_t decimalVersion)
{
    return vendor == SONY && (product == PAD_PRODUCT_1 || product == PAD_PRODUCT_2) && decimalVersion > 22;
}

bool IsAdaptor(uint16_t vendor, uint16_t product)
{
    return vendor == SONY && product == ADAPTOR_PRODUCT;
}

bool IsZeroAddress(const uint8_t address[6])
{
    return std::all_of(address, address + 6, [](uint8_t byte) { return byte == 0; });
}

bool IsError(uint32_t result)
{
    return (result & 0x80000000u) != 0;
}
} // namespace

void Ps4PadLibrary::Pause(uint32_t milliseconds)
{
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return !Running(); });
}

void Ps4PadLibrary::HotPlugLoop()
{
    bool firstScan = true;
    // Paths not to open again while they stay listed.
    std::set<std::string> ignored;
    while (Running())
    {
        ScanOnce(firstScan, ignored);
        Pause(m_settings.scanIntervalMs);
    }
}

void Ps4PadLibrary::ScanOnce(bool& firstScan, std::set<std::string>& ignored)
{
    if (!IsInitialized())
        return;
    if (!firstScan)
    {
        // Adaptors found at start-up are served before any cable pad.
        std::lock_guard<std::mutex> lock(m_deviceLock);
        for (const StartupEntry& entry : m_startupList)
        {
            if (entry.used)
                return;
        }
        m_startupPhase = false;
    }
    std::vector<std::string> paths;
    if (!m_transport->ListDevices(paths))
        return;
    if (!firstScan)
    {
        std::lock_guard<std::mutex> lock(m_deviceLock);
        for (SwitchEntry& entry : m_switchList)
        {
            if (entry.path.empty() || entry.seen)
                continue;
            if (!IsZeroAddress(entry.address))
            {
                if (DeviceContext* pad = FindPadByAddress(entry.address))
                    pad->switchPending = false;
            }
            entry = SwitchEntry();
        }
        for (SwitchEntry& entry : m_switchList)
            entry.seen = false;
    }
    // A refused device is tried again once it went away and came back.
    std::set<std::string> listed(paths.begin(), paths.end());
    for (auto it = ignored.begin(); it != ignored.end();)
        it = listed.count(*it) ? std::next(it) : ignored.erase(it);

    for (const std::string& path : paths)
    {
        if (!Running())
            return;
        HandlePath(path, firstScan, ignored);
    }
    firstScan = false;
}

void Ps4PadLibrary::HandlePath(const std::string& path, bool firstScan, std::set<std::string>& ignored)
{
    {
        std::lock_guard<std::mutex> lock(m_deviceLock);
        for (SwitchEntry& entry : m_switchList)
        {
            if (!entry.path.empty() && entry.path == path)
            {
                if (!FindOwnedContext(path))
                    entry.seen = true;
                return;
            }
        }
        if (FindOwnedContext(path))
            return;
    }
    if (ignored.count(path))
        return;
    std::shared_ptr<HidDevice> device = m_transport->Open(path);
    if (!device)
        return;
    HidAttributes attributes;
    if (!device->GetAttributes(attributes))
    {
        ignored.insert(path);
        return;
    }
    const uint32_t decimalVersion = Ps4DecimalVersion(attributes.version);
    DeviceContext image;
    image.device = device;
    image.vendorId = attributes.vendorId;
    image.productId = attributes.productId;
    image.version = decimalVersion;

    DeviceContext* registered = nullptr;
    bool adaptor = false;
    if (IsPad(attributes.vendorId, attributes.productId, decimalVersion))
    {
        if (firstScan)
            return;
        if (Ps4ReadPadAddress(device.get(), image.address) != 0)
            return;
        if (!IsZeroAddress(image.address))
        {
            std::lock_guard<std::mutex> lock(m_deviceLock);
            if (DeviceContext* linked = FindPadByAddress(image.address))
            {
                // The pad is served through an adaptor: it moves to this
                // cable once the adaptor reports it gone.
                for (SwitchEntry& entry : m_switchList)
                {
                    if (entry.path.empty())
                    {
                        entry.seen = true;
                        std::memcpy(entry.address, image.address, 6);
                        entry.path = path;
                        break;
                    }
                }
                linked->switchPending = true;
                return;
            }
        }
        registered = RegisterContext(image, path, DeviceKind::Pad);
    }
    else if (IsAdaptor(attributes.vendorId, attributes.productId))
    {
        adaptor = true;
        registered = RegisterContext(image, path, DeviceKind::Adaptor);
        if (firstScan && registered)
        {
            std::lock_guard<std::mutex> lock(m_deviceLock);
            for (StartupEntry& entry : m_startupList)
            {
                if (!entry.used)
                {
                    entry.used = true;
                    entry.deviceId = registered->deviceId;
                    break;
                }
            }
        }
    }
    if (!registered)
    {
        // Neither pad nor adaptor, or no slot left for it.
        ignored.insert(path);
        return;
    }
    if (!StartReader(*registered, adaptor))
    {
        // Released, so the next scan tries the device again.
        std::lock_guard<std::mutex> lock(m_deviceLock);
        ClearStartupEntry(registered->deviceId);
        ReleaseContext(*registered);
    }
}

Ps4PadLibrary::DeviceContext* Ps4PadLibrary::RegisterContext(const DeviceContext& image,
                                                             const std::string& path, DeviceKind kind)
{
    std::lock_guard<std::mutex> lock(m_deviceLock);
    int32_t pads = 0;
    int32_t adaptors = 0;
    for (const DeviceContext& context : m_contexts)
    {
        if (context.path.empty())
            continue;
        if (IsPad(context.vendorId, context.productId, context.version))
            ++pads;
        else if (IsAdaptor(context.vendorId, context.productId))
            ++adaptors;
    }
    if ((kind == DeviceKind::Pad && pads >= KIND_LIMIT) ||
        (kind == DeviceKind::Adaptor && adaptors >= KIND_LIMIT))
        return nullptr;
    for (int32_t slot = 0; slot < SLOTS; ++slot)
    {
        DeviceContext& context = m_contexts[slot];
        if (!context.path.empty())
            continue;
        std::lock_guard<std::mutex> handleLock(m_deviceHandleLock);
        context = DeviceContext();
        context.path = path;
        context.deviceId = slot + 1;
        context.device = image.device;
        context.vendorId = image.vendorId;
        context.productId = image.productId;
        context.version = image.version;
        context.borrowedHandle = image.borrowedHandle;
        context.switchPending = image.switchPending;
        std::memcpy(context.address, image.address, 6);
        return &context;
    }
    return nullptr;
}

void Ps4PadLibrary::ReleaseContext(DeviceContext& context)
{
    std::shared_ptr<HidDevice> device;
    {
        std::lock_guard<std::mutex> handleLock(m_deviceHandleLock);
        device = std::move(context.device);
        context = DeviceContext();
    }
    // The device closes here unless a write or another context still holds it.
    device.reset();
}

Ps4PadLibrary::DeviceContext* Ps4PadLibrary::RebuildContext(DeviceContext& context, const std::string& path,
                                                            std::shared_ptr<HidDevice> device)
{
    std::lock_guard<std::mutex> lock(m_deviceLock);
    DeviceContext kept = context;
    kept.device.reset();
    ReleaseContext(context);
    std::lock_guard<std::mutex> handleLock(m_deviceHandleLock);
    context.path = path;
    context.deviceId = kept.deviceId;
    context.device = std::move(device);
    context.vendorId = kept.vendorId;
    context.productId = kept.productId;
    context.version = kept.version;
    std::memcpy(context.address, kept.address, 6);
    return &context;
}

Ps4PadLibrary::DeviceContext* Ps4PadLibrary::FindOwnedContext(const std::string& path)
{
    for (DeviceContext& context : m_contexts)
    {
        if (!context.path.empty() && context.path == path && !context.borrowedHandle)
            return &context;
    }
    return nullptr;
}

Ps4PadLibrary::DeviceContext* Ps4PadLibrary::FindPadByAddress(const uint8_t address[6])
{
    for (DeviceContext& context : m_contexts)
    {
        if (!context.path.empty() && IsPad(context.vendorId, context.productId, context.version) &&
            std::memcmp(context.address, address, 6) == 0)
            return &context;
    }
    return nullptr;
}

void Ps4PadLibrary::ClearStartupEntry(int32_t deviceId)
{
    for (StartupEntry& entry : m_startupList)
    {
        if (entry.used && entry.deviceId == deviceId)
            entry = StartupEntry();
    }
}

bool Ps4PadLibrary::StartReader(DeviceContext& context, bool adaptor)
{
    {
        std::lock_guard<std::mutex> lock(m_readerMutex);
        ++m_readerCount;
    }
    try
    {
        DeviceContext* served = &context;
        std::thread(
            [this, served, adaptor]
            {
                if (adaptor)
                    AdaptorReader(served);
                else
                    DirectReader(served);
                ReaderExited();
            })
            .detach();
        return true;
    }
    catch (const std::system_error&)
    {
        ReaderExited();
        return false;
    }
}

void Ps4PadLibrary::ReaderExited()
{
    std::lock_guard<std::mutex> lock(m_readerMutex);
    --m_readerCount;
    // Notified under the lock: the library may be destroyed once it is released.
    m_readersDone.notify_all();
}

void Ps4PadLibrary::SwitchToCable(DeviceContext& pad)
{
    std::string path;
    {
        std::lock_guard<std::mutex> lock(m_deviceLock);
        if (!IsZeroAddress(pad.address))
        {
            for (const SwitchEntry& entry : m_switchList)
            {
                if (!entry.path.empty() && std::memcmp(entry.address, pad.address, 6) == 0)
                {
                    path = entry.path;
                    break;
                }
            }
        }
    }
    if (!path.empty())
    {
        if (std::shared_ptr<HidDevice> device = m_transport->Open(path))
        {
            DeviceContext* rebuilt = RebuildContext(pad, path, std::move(device));
            if (Running() && StartReader(*rebuilt, false))
                return;
            // Nothing serves the pad any longer.
            DetachDevice(rebuilt->deviceId);
            std::lock_guard<std::mutex> lock(m_deviceLock);
            ReleaseContext(*rebuilt);
            return;
        }
    }
    std::lock_guard<std::mutex> lock(m_deviceLock);
    if (pad.borrowedHandle)
        DetachDevice(pad.deviceId);
    ReleaseContext(pad);
}

bool Ps4PadLibrary::PushReports(int32_t deviceId, const uint8_t* buffer, int32_t bytes, uint64_t spacing,
                                uint64_t& prev)
{
    const uint32_t n =
        bytes % int32_t(PS4_SHORT_INPUT_LENGTH) == 0 ? uint32_t(bytes) / PS4_SHORT_INPUT_LENGTH : 1;
    const size_t reportLength = n == 1 ? size_t(bytes) : PS4_SHORT_INPUT_LENGTH;
    const uint64_t now = Now();
    for (uint32_t k = 1; k <= n; ++k)
    {
        const uint8_t* report = buffer + (k - 1) * PS4_SHORT_INPUT_LENGTH;
        Ps4ParsedReport parsed;
        parsed.timestamp = Ps4SpreadTimestamp(prev, now, k, n, spacing);
        if (Ps4ParseInputReport(report + 1, reportLength - 1, parsed))
            PushSample(deviceId, parsed);
    }
    prev = now;
    return true;
}

void Ps4PadLibrary::DirectReader(DeviceContext* context)
{
    std::shared_ptr<HidDevice> device;
    int32_t deviceId = 0;
    {
        std::lock_guard<std::mutex> lock(m_deviceLock);
        device = context->device;
        deviceId = context->deviceId;
    }
    HidCaps caps;
    const bool served = device && device->GetCaps(caps) && caps.inputReportLength >= PS4_SHORT_INPUT_LENGTH &&
                        caps.featureReportLength >= 53 && HasMarker(caps, CABLE_FIRMWARE) &&
                        !HasMarker(caps, BLUETOOTH_FIRMWARE);
    if (served)
    {
        std::vector<uint8_t> buffer(
            caps.inputReportLength == PS4_SHORT_INPUT_LENGTH ? BATCH_BYTES : caps.inputReportLength);
        uint8_t firmware[PS4_FIRMWARE_INFO_LENGTH + 1];
        uint8_t calibration[37];
        Ps4CalibrationRecord record;
        if (Ps4GetFeature(*device, 0xA3, firmware, sizeof(firmware)) &&
            Ps4FirmwareVersion(firmware + 1) >= MIN_FIRMWARE &&
            Ps4WriteModeReport(device.get(), false) == 0 &&
            Ps4GetFeature(*device, 0x02, calibration, sizeof(calibration)) &&
            Ps4ReadCalibrationRecord(calibration, sizeof(calibration), Ps4CalibrationOrder::Cable, record))
        {
            {
                std::lock_guard<std::mutex> lock(m_deviceLock);
                std::memcpy(context->firmwareInfo, firmware + 1, PS4_FIRMWARE_INFO_LENGTH);
            }
            if (!IsError(AttachDevice(deviceId, firmware + 1, record, true)) && IsInitialized())
            {
                uint64_t prev = 0;
                while (Running())
                {
                    const int32_t bytes =
                        device->Read(buffer.data(), buffer.size(), m_settings.readTimeoutMs);
                    if (bytes < 0)
                        break;
                    if (bytes < int32_t(PS4_SHORT_INPUT_LENGTH))
                        continue;
                    PushReports(deviceId, buffer.data(), bytes, CABLE_SPACING_US, prev);
                    Pause(m_settings.readerPauseMs);
                }
            }
        }
    }
    DetachDevice(deviceId);
    device.reset();
    std::lock_guard<std::mutex> lock(m_deviceLock);
    ReleaseContext(*context);
}

void Ps4PadLibrary::AdaptorReader(DeviceContext* adaptor)
{
    std::shared_ptr<HidDevice> device;
    int32_t adaptorId = 0;
    uint32_t adaptorVersion = 0;
    std::string adaptorPath;
    bool startupMark = false;
    {
        std::lock_guard<std::mutex> lock(m_deviceLock);
        device = adaptor->device;
        adaptorId = adaptor->deviceId;
        adaptorVersion = adaptor->version;
        adaptorPath = adaptor->path;
        startupMark = m_startupPhase;
    }
    auto endStartupPass = [&]
    {
        std::lock_guard<std::mutex> lock(m_deviceLock);
        if (m_startupPhase && startupMark)
            ClearStartupEntry(adaptorId);
        startupMark = false;
    };

    DeviceContext* pad = nullptr;
    bool registered = false;
    bool waiting = false;
    uint64_t prev = 0;
    HidCaps caps;
    bool served = device && device->GetCaps(caps) && caps.inputReportLength >= PS4_SHORT_INPUT_LENGTH &&
                  caps.featureReportLength >= 49 &&
                  std::all_of(std::begin(ADAPTOR_MARKERS), std::end(ADAPTOR_MARKERS),
                              [&](const Marker& marker) { return HasMarker(caps, marker); });
    uint8_t firmware[PS4_FIRMWARE_INFO_LENGTH + 1];
    if (served && Ps4GetFeature(*device, 0xE1, firmware, sizeof(firmware)))
    {
        {
            std::lock_guard<std::mutex> lock(m_deviceLock);
            std::memcpy(adaptor->firmwareInfo, firmware + 1, PS4_FIRMWARE_INFO_LENGTH);
        }
        std::vector<uint8_t> buffer(
            caps.inputReportLength == PS4_SHORT_INPUT_LENGTH ? BATCH_BYTES : caps.inputReportLength);
        while (Running() && IsInitialized())
        {
            const int32_t bytes = device->Read(buffer.data(), buffer.size(), m_settings.readTimeoutMs);
            if (bytes < 0)
                break;
            if (bytes < int32_t(PS4_SHORT_INPUT_LENGTH))
                continue;
            const int32_t n = bytes % int32_t(PS4_SHORT_INPUT_LENGTH) == 0 ? bytes / 64 : 1;
            const bool absent = (buffer[size_t(n - 1) * PS4_SHORT_INPUT_LENGTH + 31] & 0x04) != 0;
            if (waiting)
            {
                if (absent)
                    waiting = false;
                Pause(m_settings.readerPauseMs);
                continue;
            }
            if (registered)
            {
                if (!absent)
                {
                    PushReports(pad->deviceId, buffer.data(), bytes, ADAPTOR_SPACING_US, prev);
                }
                else
                {
                    bool switching = false;
                    {
                        std::lock_guard<std::mutex> lock(m_deviceLock);
                        switching = pad->switchPending;
                        if (!switching)
                        {
                            DetachDevice(pad->deviceId);
                            ReleaseContext(*pad);
                        }
                    }
                    if (switching)
                        SwitchToCable(*pad);
                    registered = false;
                    pad = nullptr;
                }
            }
            else if (!absent)
            {
                // Probe the linked pad.
                uint8_t linked[5];
                uint8_t addresses[16];
                if (!Ps4GetFeature(*device, 0xE3, linked, sizeof(linked)))
                    break;
                const uint16_t vendor = uint16_t(linked[1] | linked[2] << 8);
                const uint16_t product = uint16_t(linked[3] | linked[4] << 8);
                if (!IsPad(vendor, product, adaptorVersion) ||
                    !Ps4GetFeature(*device, 0x12, addresses, sizeof(addresses)))
                    break;
                DeviceContext image;
                image.device = device;
                image.vendorId = vendor;
                image.productId = product;
                image.version = adaptorVersion;
                image.borrowedHandle = true;
                bool onCable = false;
                {
                    std::lock_guard<std::mutex> lock(m_deviceLock);
                    for (int i = 0; i < 6; ++i)
                    {
                        image.address[i] = addresses[6 - i];
                        adaptor->address[i] = addresses[15 - i];
                    }
                    onCable = !IsZeroAddress(image.address) && FindPadByAddress(image.address);
                }
                pad = onCable ? nullptr : RegisterContext(image, adaptorPath, DeviceKind::Pad);
                if (!pad)
                {
                    // Served on its cable (or no slot): wait until it leaves.
                    if (Ps4WriteModeReport(device.get(), true) != 0)
                        break;
                    waiting = true;
                    prev = 0;
                }
                else
                {
                    registered = true;
                    if (!Ps4GetFeature(*device, 0xA3, firmware, sizeof(firmware)))
                        break;
                    {
                        std::lock_guard<std::mutex> lock(m_deviceLock);
                        std::memcpy(pad->firmwareInfo, firmware + 1, PS4_FIRMWARE_INFO_LENGTH);
                    }
                    if (Ps4FirmwareVersion(firmware + 1) < MIN_FIRMWARE)
                    {
                        Ps4WriteModeReport(device.get(), true);
                        waiting = true;
                        Pause(m_settings.readerPauseMs);
                        continue;
                    }
                    uint8_t calibration[37];
                    Ps4CalibrationRecord record;
                    if (!Ps4GetFeature(*device, 0x02, calibration, sizeof(calibration)) ||
                        !Ps4ReadCalibrationRecord(calibration, sizeof(calibration),
                                                  Ps4CalibrationOrder::Bluetooth, record) ||
                        IsError(AttachDevice(pad->deviceId, firmware + 1, record, true)))
                        break;
                    prev = 0;
                }
            }
            endStartupPass();
            Pause(m_settings.readerPauseMs);
        }
    }
    // Every exit ends the adaptor's start-up pass, so the scan never waits
    // for a reader that is gone.
    endStartupPass();
    if (registered)
    {
        bool switching = false;
        {
            std::lock_guard<std::mutex> lock(m_deviceLock);
            switching = pad->switchPending;
        }
        if (switching)
        {
            SwitchToCable(*pad);
        }
        else
        {
            DetachDevice(pad->deviceId);
            std::lock_guard<std::mutex> lock(m_deviceLock);
            ReleaseContext(*pad);
        }
    }
    device.reset();
    std::lock_guard<std::mutex> lock(m_deviceLock);
    ReleaseContext(*adaptor);
}
} // namespace Varn
