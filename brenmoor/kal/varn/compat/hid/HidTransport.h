#pragma once
// The system's HID devices as the PS4 pad library uses them: list the present
// device interfaces, open one by path, read its attributes and report
// capabilities, read input reports, write output reports and get or set
// feature reports. Report byte 0 is always the report id.
//
// The system transport stands on hidapi's hidraw backend; tests use a fake.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Varn
{
struct HidAttributes
{
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    // The device's release number (binary-coded decimal, 0x0100 for 1.00).
    uint16_t version = 0;
};

// One value field of a report: usage page, usage, number of values, report id.
struct HidValueCaps
{
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    uint16_t reportCount = 0;
    uint8_t reportId = 0;
};

// Report lengths in bytes, the id byte included (0 when the device has no
// report of that kind), and the value fields of the feature reports in the
// order the device describes them.
struct HidCaps
{
    uint16_t inputReportLength = 0;
    uint16_t outputReportLength = 0;
    uint16_t featureReportLength = 0;
    std::vector<HidValueCaps> featureValueCaps;
};

// One open device. Every operation may run on any thread; a read and a write
// may run at the same time. Closed when the last holder lets it go.
class HidDevice
{
public:
    virtual ~HidDevice() = default;
    virtual bool GetAttributes(HidAttributes& attributes) = 0;
    virtual bool GetCaps(HidCaps& caps) = 0;
    // Waits at most timeoutMs for one input report: its length, 0 when none
    // came, -1 when the device failed or is gone.
    virtual int Read(uint8_t* buffer, size_t length, int timeoutMs) = 0;
    // The bytes written, or -1.
    virtual int Write(const uint8_t* report, size_t length) = 0;
    // Reads the feature report whose id is in report[0]: the bytes read, or -1.
    virtual int GetFeature(uint8_t* report, size_t length) = 0;
    // The bytes written, or -1.
    virtual int SetFeature(const uint8_t* report, size_t length) = 0;
};

class HidTransport
{
public:
    virtual ~HidTransport() = default;
    // The paths of the device interfaces present now; false when the system
    // could not list them.
    virtual bool ListDevices(std::vector<std::string>& paths) = 0;
    // Opens a device for reading and writing; null when it cannot be opened.
    virtual std::shared_ptr<HidDevice> Open(const std::string& path) = 0;
};

// The system's devices (hidraw nodes). Usable with no device present and
// without permission to open any: it then lists or opens nothing.
std::shared_ptr<HidTransport> CreateSystemHidTransport();

// Report lengths and feature value fields from a report descriptor; false
// when the descriptor is malformed (caps are then unspecified).
bool ParseHidReportDescriptor(const uint8_t* descriptor, size_t size, HidCaps& caps);
} // namespace Varn
