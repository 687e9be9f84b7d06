#pragma once
// A fake of the system's HID devices for the PS4 pad library's tests.
//
// Each fake device has a path, attributes, capabilities and feature reports.
// Its input reports travel through a SOCK_SEQPACKET socket pair, which keeps
// one report per read as hidraw does; unplugging shuts the test's end, so a
// blocked read fails as it does on a removed device. Output and feature
// reports the library sends are recorded.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/TestEnv.h"
#include "varn/compat/hid/HidTransport.h"
#include "varn/input/ps4/Ps4PadLibrary.h"

namespace VarnTest
{
using Bytes = std::vector<uint8_t>;

class FakeHidBackend
{
public:
    FakeHidBackend()
    {
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, m_fds) != 0)
            m_fds[0] = m_fds[1] = -1;
    }
    ~FakeHidBackend()
    {
        for (int fd : m_fds)
        {
            if (fd >= 0)
                close(fd);
        }
    }
    FakeHidBackend(const FakeHidBackend&) = delete;
    FakeHidBackend& operator=(const FakeHidBackend&) = delete;

    // Set up before the device is plugged in.
    Varn::HidAttributes attributes;
    Varn::HidCaps caps;
    bool attributesFail = false;
    std::map<uint8_t, Bytes> features;
    std::atomic<bool> writesFail{false};

    void SetFeature(const Bytes& report)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        features[report[0]] = report;
    }
    void RemoveFeature(uint8_t id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        features.erase(id);
    }

    // One read's worth of input (one or more reports).
    bool SendInput(const Bytes& bytes)
    {
        // A device whose reports nobody reads drops them, as hardware does.
        return send(m_fds[1], bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
               ssize_t(bytes.size());
    }
    void Unplug() { shutdown(m_fds[1], SHUT_RDWR); }

    Bytes OutputAt(size_t index) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return index < m_outputs.size() ? m_outputs[index] : Bytes();
    }
    size_t OutputCount() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_outputs.size();
    }
    std::vector<Bytes> FeaturesSet() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_featuresSet;
    }
    int Opens() const { return m_opens.load(); }
    int OpenHandles() const { return m_openHandles.load(); }

    // The device side, used by the handles.
    int Read(uint8_t* buffer, size_t length, int timeoutMs)
    {
        pollfd fd = {m_fds[0], POLLIN, 0};
        const int ready = poll(&fd, 1, timeoutMs);
        if (ready < 0)
            return -1;
        if (ready == 0)
            return 0;
        const ssize_t got = recv(m_fds[0], buffer, length, 0);
        return got > 0 ? int(got) : -1;
    }
    int Write(const uint8_t* report, size_t length)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_writeGate.wait(lock, [this] { return !m_holdWrites; });
        if (writesFail.load())
            return -1;
        m_outputs.emplace_back(report, report + length);
        return int(length);
    }
    // While held, writes wait (a slow device).
    void HoldWrites(bool hold)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holdWrites = hold;
        m_writeGate.notify_all();
    }
    int GetFeature(uint8_t* report, size_t length)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = features.find(report[0]);
        if (found == features.end())
            return -1;
        const size_t copied = std::min(length, found->second.size());
        std::memcpy(report, found->second.data(), copied);
        return int(copied);
    }
    int SetFeatureReport(const uint8_t* report, size_t length)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_featuresSet.emplace_back(report, report + length);
        return int(length);
    }
    void Opened()
    {
        ++m_opens;
        ++m_openHandles;
    }
    void Closed() { --m_openHandles; }

private:
    int m_fds[2] = {-1, -1};
    mutable std::mutex m_mutex;
    std::condition_variable m_writeGate;
    bool m_holdWrites = false;
    std::vector<Bytes> m_outputs;
    std::vector<Bytes> m_featuresSet;
    std::atomic<int> m_opens{0};
    std::atomic<int> m_openHandles{0};
};

class FakeHidHandle : public Varn::HidDevice
{
public:
    explicit FakeHidHandle(std::shared_ptr<FakeHidBackend> backend) : m_backend(std::move(backend))
    {
        m_backend->Opened();
    }
    ~FakeHidHandle() override { m_backend->Closed(); }

    bool GetAttributes(Varn::HidAttributes& attributes) override
    {
        attributes = m_backend->attributes;
        return !m_backend->attributesFail;
    }
    bool GetCaps(Varn::HidCaps& caps) override
    {
        caps = m_backend->caps;
        return true;
    }
    int Read(uint8_t* buffer, size_t length, int timeoutMs) override
    {
        return m_backend->Read(buffer, length, timeoutMs);
    }
    int Write(const uint8_t* report, size_t length) override { return m_backend->Write(report, length); }
    int GetFeature(uint8_t* report, size_t length) override { return m_backend->GetFeature(report, length); }
    int SetFeature(const uint8_t* report, size_t length) override
    {
        return m_backend->SetFeatureReport(report, length);
    }

private:
    std::shared_ptr<FakeHidBackend> m_backend;
};

class FakeHidTransport : public Varn::HidTransport
{
public:
    std::shared_ptr<FakeHidBackend> Plug(const std::string& path, std::shared_ptr<FakeHidBackend> backend)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_devices.emplace_back(path, backend);
        return backend;
    }
    void Unplug(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_devices.begin(); it != m_devices.end(); ++it)
        {
            if (it->first == path)
            {
                it->second->Unplug();
                m_devices.erase(it);
                return;
            }
        }
    }

    // Scans so far.
    int Lists() const { return m_lists.load(); }
    // Waits until the library scanned twice more: once to start, once whole.
    void WaitForScans()
    {
        const int start = Lists();
        EXPECT_TRUE(Eventually([&] { return Lists() >= start + 2; }));
    }

    bool ListDevices(std::vector<std::string>& paths) override
    {
        ++m_lists;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& device : m_devices)
            paths.push_back(device.first);
        return true;
    }
    std::shared_ptr<Varn::HidDevice> Open(const std::string& path) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& device : m_devices)
        {
            if (device.first == path)
                return std::make_shared<FakeHidHandle>(device.second);
        }
        return nullptr;
    }

private:
    std::mutex m_mutex;
    std::atomic<int> m_lists{0};
    std::vector<std::pair<std::string, std::shared_ptr<FakeHidBackend>>> m_devices;
};

// Report bytes of a pad on a USB cable and of the pad adaptor, laid out as
// the devices send them.
namespace Ps4Bytes
{
inline Bytes Firmware(uint8_t id, uint16_t version)
{
    Bytes report(49, 0);
    report[0] = id;
    // Build date and time as text, as the pads report them.
    std::memcpy(&report[1], "Sep 21 2018", 11);
    std::memcpy(&report[17], "04:50:51", 8);
    report[33] = 0x00;
    report[34] = 0x01;
    report[35] = uint8_t(version);
    report[36] = uint8_t(version >> 8);
    return report;
}

// Gyro bias near zero, +-8800 at +-540 degrees per second, accelerometer
// +-8192 per g.
inline Bytes Calibration(bool bluetoothOrder = false)
{
    const int16_t c[18] = {-2,  3,   1,    8803,  -8799, 8806,  -8801, 8798,  -8803,
                           540, 540, 8192, -8192, 8192,  -8192, 8192,  -8192, 0};
    Bytes report(37, 0);
    report[0] = 0x02;
    auto put = [&](int at, int16_t value)
    {
        report[size_t(at)] = uint8_t(uint16_t(value));
        report[size_t(at) + 1] = uint8_t(uint16_t(value) >> 8);
    };
    for (int i = 0; i < 4; ++i)
        put(1 + 2 * i, c[i]);
    const int cable[4] = {4, 5, 6, 7};
    const int bluetooth[4] = {5, 7, 4, 6};
    for (int i = 0; i < 4; ++i)
        put(9 + 2 * i, c[bluetoothOrder ? bluetooth[i] : cable[i]]);
    for (int i = 8; i < 18; ++i)
        put(17 + 2 * (i - 8), c[i]);
    return report;
}

inline Bytes Address(const uint8_t pad[6], const uint8_t own[6] = nullptr)
{
    Bytes report(16, 0);
    report[0] = 0x12;
    for (int i = 0; i < 6; ++i)
        report[size_t(6 - i)] = pad[i];
    if (own)
    {
        for (int i = 0; i < 6; ++i)
            report[size_t(15 - i)] = own[i];
    }
    return report;
}

// One 64-byte input report (id 0x01): sticks, d-pad and buttons, triggers.
inline Bytes Input(uint8_t lx = 0x80, uint8_t ly = 0x80, uint8_t rx = 0x80, uint8_t ry = 0x80,
                   uint8_t byte5 = 0x08, uint8_t byte6 = 0, uint8_t byte7 = 0, uint8_t l2 = 0, uint8_t r2 = 0)
{
    Bytes report(64, 0);
    report[0] = 0x01;
    report[1] = lx;
    report[2] = ly;
    report[3] = rx;
    report[4] = ry;
    report[5] = byte5;
    report[6] = byte6;
    report[7] = byte7;
    report[8] = l2;
    report[9] = r2;
    // A pad lying still: accelerometer about 1 g along y.
    report[21] = 0x00;
    report[22] = 0x20;
    // Touch: one packet, both fingers lifted.
    report[33] = 1;
    report[35] = 0x80;
    report[39] = 0x80;
    return report;
}
} // namespace Ps4Bytes

// Fake devices with the capabilities of the real ones.
inline std::shared_ptr<FakeHidBackend> MakeCablePad(uint16_t version = 0x0100, uint16_t firmware = 0x3105,
                                                    const uint8_t* address = nullptr,
                                                    uint16_t product = 0x09CC)
{
    static const uint8_t DEFAULT_ADDRESS[6] = {0x1C, 0x66, 0x6D, 0x12, 0x34, 0x56};
    auto pad = std::make_shared<FakeHidBackend>();
    pad->attributes = {0x054C, product, version};
    pad->caps.inputReportLength = 64;
    pad->caps.outputReportLength = 32;
    pad->caps.featureReportLength = 64;
    pad->caps.featureValueCaps = {{0xFF00, 0x24, 36, 0x02},
                                  {0xFF02, 0x21, 15, 0x12},
                                  {0xFF80, 0x43, 48, 0xA3},
                                  {0xFF00, 0x21, 16, 0x14}};
    pad->features[0xA3] = Ps4Bytes::Firmware(0xA3, firmware);
    pad->features[0x02] = Ps4Bytes::Calibration();
    pad->features[0x12] = Ps4Bytes::Address(address ? address : DEFAULT_ADDRESS);
    return pad;
}

inline std::shared_ptr<FakeHidBackend> MakeAdaptor(const uint8_t* linkedAddress,
                                                   uint16_t linkedProduct = 0x09CC)
{
    static const uint8_t OWN[6] = {0xAA, 0x00, 0x11, 0x22, 0x33, 0x44};
    auto adaptor = std::make_shared<FakeHidBackend>();
    adaptor->attributes = {0x054C, 0x0BA0, 0x0100};
    adaptor->caps.inputReportLength = 64;
    adaptor->caps.outputReportLength = 32;
    adaptor->caps.featureReportLength = 64;
    adaptor->caps.featureValueCaps = {{0xFF80, 0x43, 48, 0xA3}, {0xFF00, 0x24, 36, 0x02},
                                      {0xFF80, 0x57, 48, 0xE1}, {0xFF02, 0x21, 15, 0x12},
                                      {0xFF80, 0x57, 4, 0xE3},  {0xFF80, 0x57, 16, 0xE2}};
    adaptor->features[0xE1] = Ps4Bytes::Firmware(0xE1, 0x0105);
    adaptor->features[0xA3] = Ps4Bytes::Firmware(0xA3, 0x3105);
    adaptor->features[0x02] = Ps4Bytes::Calibration(true);
    adaptor->features[0x12] = Ps4Bytes::Address(linkedAddress, OWN);
    adaptor->features[0xE3] = {0xE3, 0x4C, 0x05, uint8_t(linkedProduct), uint8_t(linkedProduct >> 8)};
    return adaptor;
}

// An adaptor's input report: byte 31 bit 2 set while no pad is linked.
inline Bytes AdaptorInput(bool padPresent, uint8_t byte5 = 0x08)
{
    Bytes report = Ps4Bytes::Input(0x80, 0x80, 0x80, 0x80, byte5);
    report[31] = padPresent ? 0x00 : 0x04;
    return report;
}

// A library over fake devices, scanning every 5 ms, with a clock that
// advances 1000 us at every reading. Devices in `streaming` send their
// current report every 2 ms, as real ones do.
class Ps4Rig
{
public:
    Ps4Rig()
    {
        Varn::Ps4PadLibrary::Settings settings;
        settings.scanIntervalMs = 5;
        settings.readerPauseMs = 1;
        settings.readTimeoutMs = 10;
        settings.clock = [this] { return m_clock.fetch_add(1000) + 1000; };
        library = std::make_unique<Varn::Ps4PadLibrary>(transport, settings);
        m_feeder = std::thread(
            [this]
            {
                while (!m_stop.load())
                {
                    {
                        std::lock_guard<std::mutex> lock(m_streamMutex);
                        for (auto& stream : m_streams)
                            stream.first->SendInput(stream.second);
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            });
    }
    ~Ps4Rig()
    {
        library.reset();
        m_stop.store(true);
        m_feeder.join();
    }

    // Sends report every 2 ms from now on (replacing what the device sent).
    void Stream(const std::shared_ptr<FakeHidBackend>& device, const Bytes& report)
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        for (auto& stream : m_streams)
        {
            if (stream.first == device)
            {
                stream.second = report;
                return;
            }
        }
        m_streams.emplace_back(device, report);
    }
    void StopStream(const std::shared_ptr<FakeHidBackend>& device)
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        m_streams.erase(std::remove_if(m_streams.begin(), m_streams.end(),
                                       [&](const auto& stream) { return stream.first == device; }),
                        m_streams.end());
    }

    // Init and open the four user slots, as the input context does.
    std::vector<int32_t> Start()
    {
        EXPECT_EQ(0u, library->Init());
        std::vector<int32_t> handles;
        for (int32_t user = 1; user <= 4; ++user)
            handles.push_back(int32_t(library->Open(user, 0, 0)));
        return handles;
    }

    Varn::Ps4PadState State(int32_t handle)
    {
        Varn::Ps4PadState state;
        EXPECT_EQ(0u, library->ReadState(handle, &state));
        return state;
    }
    Varn::Ps4PadControllerInfo Info(int32_t handle)
    {
        Varn::Ps4PadControllerInfo info;
        EXPECT_EQ(0u, library->GetControllerInfo(handle, &info));
        return info;
    }
    bool WaitConnected(int32_t handle, bool connected = true)
    {
        return Eventually([&] { return (Info(handle).connected != 0) == connected; });
    }
    // Waits until the handle's pad reports these buttons.
    bool WaitButtons(int32_t handle, uint32_t buttons)
    {
        return Eventually([&] { return State(handle).connected && State(handle).buttons == buttons; });
    }

    std::shared_ptr<FakeHidTransport> transport = std::make_shared<FakeHidTransport>();
    std::unique_ptr<Varn::Ps4PadLibrary> library;

private:
    std::atomic<uint64_t> m_clock{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_streamMutex;
    std::vector<std::pair<std::shared_ptr<FakeHidBackend>, Bytes>> m_streams;
    std::thread m_feeder;
};
} // namespace VarnTest
