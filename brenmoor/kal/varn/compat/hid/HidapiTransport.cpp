// The system transport: hidapi over hidraw. hidapi gives no report
// descriptor in this version, so the capabilities come from the hidraw node
// itself.
#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <mutex>

#include "varn/compat/hid/HidTransport.h"

namespace Varn
{
namespace
{
bool StartHidapi()
{
    // hid_init is not safe to run twice at once; its result stays.
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] { started = hid_init() == 0; });
    return started;
}

bool ReadCaps(const std::string& path, HidCaps& caps)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int size = 0;
    hidraw_report_descriptor descriptor = {};
    bool read = ioctl(fd, HIDIOCGRDESCSIZE, &size) == 0 && size >= 0 && size <= HID_MAX_DESCRIPTOR_SIZE;
    if (read)
    {
        descriptor.size = uint32_t(size);
        read = ioctl(fd, HIDIOCGRDESC, &descriptor) == 0;
    }
    close(fd);
    return read && ParseHidReportDescriptor(descriptor.value, descriptor.size, caps);
}

class HidapiDevice : public HidDevice
{
public:
    HidapiDevice(hid_device* device, const std::string& path) : m_device(device), m_path(path) {}
    ~HidapiDevice() override { hid_close(m_device); }

    bool GetAttributes(HidAttributes& attributes) override
    {
        hid_device_info* info = hid_get_device_info(m_device);
        if (!info)
            return false;
        attributes.vendorId = info->vendor_id;
        attributes.productId = info->product_id;
        attributes.version = info->release_number;
        return true;
    }

    bool GetCaps(HidCaps& caps) override
    {
        std::lock_guard<std::mutex> lock(m_capsMutex);
        if (!m_capsRead)
            m_capsRead = ReadCaps(m_path, m_caps);
        if (m_capsRead)
            caps = m_caps;
        return m_capsRead;
    }

    int Read(uint8_t* buffer, size_t length, int timeoutMs) override
    {
        return hid_read_timeout(m_device, buffer, length, timeoutMs);
    }

    int Write(const uint8_t* report, size_t length) override { return hid_write(m_device, report, length); }

    int GetFeature(uint8_t* report, size_t length) override
    {
        return hid_get_feature_report(m_device, report, length);
    }

    int SetFeature(const uint8_t* report, size_t length) override
    {
        return hid_send_feature_report(m_device, report, length);
    }

private:
    hid_device* m_device;
    std::string m_path;
    std::mutex m_capsMutex;
    bool m_capsRead = false;
    HidCaps m_caps;
};

class HidapiTransport : public HidTransport
{
public:
    bool ListDevices(std::vector<std::string>& paths) override
    {
        if (!StartHidapi())
            return false;
        hid_device_info* list = hid_enumerate(0, 0);
        for (hid_device_info* info = list; info; info = info->next)
        {
            if (info->path)
                paths.emplace_back(info->path);
        }
        hid_free_enumeration(list);
        return true;
    }

    std::shared_ptr<HidDevice> Open(const std::string& path) override
    {
        if (!StartHidapi())
            return nullptr;
        hid_device* device = hid_open_path(path.c_str());
        if (!device)
            return nullptr;
        return std::make_shared<HidapiDevice>(device, path);
    }
};
} // namespace

std::shared_ptr<HidTransport> CreateSystemHidTransport()
{
    return std::make_shared<HidapiTransport>();
}
} // namespace Varn
