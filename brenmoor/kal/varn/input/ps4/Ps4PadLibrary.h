#pragma once
// The PS4 pad library: up to four PS4 pads on a USB cable or linked through
// the PS4 pad adaptor, served over the system's HID devices with threads of
// its own (a hot-plug scan, one reader per device, one writer).
//
// The engine sees it through six operations keyed by integer handles:
// initialise, open a handle for a user index (1 to 4), read the pad's latest
// state, read its controller information, set the light bar and set the
// vibration. Handles are never closed. A library object stops and joins its
// threads when it is destroyed; the process-wide one lives until exit.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "varn/input/ps4/Ps4PadReports.h"

namespace Varn
{
class HidDevice;
class HidTransport;
struct HidCaps;

// Results of the public operations (0 is success).
constexpr uint32_t PS4PAD_E_INVALID_ARGUMENT = 0x80920001u;
constexpr uint32_t PS4PAD_E_INVALID_HANDLE = 0x80920003u;
constexpr uint32_t PS4PAD_E_ALREADY_OPEN = 0x80920004u;
constexpr uint32_t PS4PAD_E_NOT_INITIALIZED = 0x80920005u;
constexpr uint32_t PS4PAD_E_LIGHT_BAR_TOO_DARK = 0x80920006u;
constexpr uint32_t PS4PAD_E_FAILED = 0x809200ffu;

constexpr int32_t PS4PAD_USER_COUNT = 4;

// State bits of Ps4PadState::buttons that never leave the library.
constexpr uint32_t PS4PAD_HIDDEN_BUTTONS = 0x1 | 0x10000;

struct Ps4PadTouch
{
    uint16_t x = 0;
    uint16_t y = 0;
    uint8_t id = 0;
};

struct Ps4PadState
{
    uint32_t buttons = 0;
    uint8_t leftX = 0x80;
    uint8_t leftY = 0x80;
    uint8_t rightX = 0x80;
    uint8_t rightY = 0x80;
    uint8_t leftTrigger = 0;
    uint8_t rightTrigger = 0;
    float orientation[4] = {0, 0, 0, 1};
    float acceleration[3] = {0, 1, 0};
    float angularVelocity[3] = {};
    uint8_t touchCount = 0;
    Ps4PadTouch touches[2];
    uint8_t connected = 0;
    uint64_t timestamp = 0;
    uint8_t connectCount = 0;
};

struct Ps4PadControllerInfo
{
    float touchPadScale = 0;
    uint16_t touchPadWidth = 0;
    uint16_t touchPadHeight = 0;
    uint8_t stickParamLeft = 0;
    uint8_t stickParamRight = 0;
    uint8_t connectionType = 0;
    uint8_t connectCount = 0;
    uint8_t connected = 0;
};

// The decimal version of a HID version number: four hexadecimal digits read
// as decimal ones, each above 9 taken as 9 (0x0123 gives 123, 0x00FF 99).
uint32_t Ps4DecimalVersion(uint16_t version);
// The reader's timestamp of report k (1 to n) of one read: spread over the
// time since the previous read, or spacing apart up to now when prev is 0.
uint64_t Ps4SpreadTimestamp(uint64_t prev, uint64_t now, uint32_t k, uint32_t n, uint64_t spacing);

class Ps4PadLibrary
{
public:
    struct Settings
    {
        // Between two scans of the system's devices.
        uint32_t scanIntervalMs = 500;
        // A reader's pause between two reads.
        uint32_t readerPauseMs = 2;
        // How long a read waits before the reader checks whether to stop.
        int32_t readTimeoutMs = 100;
        // Monotonic microseconds; a steady clock when empty.
        std::function<uint64_t()> clock;
    };

    explicit Ps4PadLibrary(std::shared_ptr<HidTransport> transport);
    Ps4PadLibrary(std::shared_ptr<HidTransport> transport, Settings settings);
    // Stops the threads and waits for them; open devices are closed.
    ~Ps4PadLibrary();
    Ps4PadLibrary(const Ps4PadLibrary&) = delete;
    Ps4PadLibrary& operator=(const Ps4PadLibrary&) = delete;

    // The process-wide library over the system's devices.
    static Ps4PadLibrary& Global();

    // 0, or PS4PAD_E_FAILED when a thread could not be started. Once
    // initialised, later calls succeed at once.
    uint32_t Init();
    // The new handle (positive), or an error code. type and index must be 0.
    uint32_t Open(int32_t userIndex, int32_t type, int32_t index);
    uint32_t ReadState(int32_t handle, Ps4PadState* state);
    uint32_t GetControllerInfo(int32_t handle, Ps4PadControllerInfo* info);
    // rgb: red, green, blue; refused when all three are below 13.
    uint32_t SetLightBar(int32_t handle, const uint8_t* rgb);
    // motors: first and second motor value.
    uint32_t SetVibration(int32_t handle, const uint8_t* motors);

    bool IsInitialized() const { return m_initialized.load(std::memory_order_acquire); }
    // Counts every attach of a new device to a pad record and every detach.
    uint32_t GetConnectionChanges() const { return m_connectionChanges.load(); }

    // The readers' side (they take the pad lock themselves).
    uint32_t AttachDevice(int32_t deviceId, const uint8_t* firmwareInfo,
                          const Ps4CalibrationRecord& calibration, bool computeCalibration);
    void DetachDevice(int32_t deviceId);
    void PushSample(int32_t deviceId, const Ps4ParsedReport& parsed);
    // Writes one short-form output report to the device now: the length
    // written, or an internal code.
    uint32_t WriteOutputReport(int32_t deviceId, const uint8_t* report, size_t length);

private:
    static constexpr int32_t RING = 64;
    static constexpr int32_t JOBS = 32;
    static constexpr int32_t SLOTS = 8;
    static constexpr int32_t KIND_LIMIT = 4;

    struct Sample
    {
        uint64_t timestamp = 0;
        uint32_t buttons = 0;
        uint8_t leftX = 0, leftY = 0, rightX = 0, rightY = 0, leftTrigger = 0, rightTrigger = 0;
        uint8_t touchCount = 0;
        struct
        {
            uint8_t id = 0;
            uint16_t x = 0, y = 0;
        } touches[2];
        Ps4Motion motion;
    };

    struct PadRecord
    {
        uint8_t connected = 0;
        uint8_t connectCount = 0;
        int32_t handle = 0;
        int32_t deviceId = 0;
        int32_t userIndex = 0;
        uint8_t firmwareInfo[PS4_FIRMWARE_INFO_LENGTH] = {};
        Ps4MotionState motion;
        uint32_t touchPadScale = 0;
        uint16_t touchPadWidth = 0;
        uint16_t touchPadHeight = 0;
        uint8_t stickParamLeft = 0;
        uint8_t stickParamRight = 0;
        Sample ring[RING];
        int32_t ringIndex = 0;
        // Index into ring of the newest sample; -1 until the first one.
        int32_t latest = -1;
        uint8_t outputA[PS4_OUTPUT_LENGTH] = {};
        uint8_t outputB[PS4_OUTPUT_LENGTH] = {};
        uint8_t* pendingOutput = nullptr;
        uint8_t* queuedOutput = nullptr;
        uint8_t lightColor[3] = {};
        // Tells a write queued before the device last attached from the
        // current ones.
        uint32_t attachSerial = 0;
        bool writeFailureLogged = false;
    };

    struct WriteJob
    {
        int32_t deviceId = -1;
        uint32_t attachSerial = 0;
        uint8_t data[PS4_OUTPUT_LENGTH] = {};
        uint16_t length = 0;
        WriteJob* next = nullptr;
    };

    struct DeviceContext
    {
        // Empty marks a free slot.
        std::string path;
        int32_t deviceId = 0;
        // Shared with the writer while it writes, so a reader releasing the
        // context never closes the device under a write.
        std::shared_ptr<HidDevice> device;
        uint16_t vendorId = 0;
        uint16_t productId = 0;
        uint32_t version = 0;
        bool borrowedHandle = false;
        uint8_t address[6] = {};
        bool switchPending = false;
        uint8_t firmwareInfo[PS4_FIRMWARE_INFO_LENGTH] = {};
    };

    enum class DeviceKind
    {
        Pad,
        Adaptor
    };

    struct SwitchEntry
    {
        bool seen = false;
        uint8_t address[6] = {};
        std::string path;
    };

    struct StartupEntry
    {
        bool used = false;
        int32_t deviceId = 0;
    };

    // Pad records and the output path (light bar, rumble, writes), all
    // under the pad lock.
    PadRecord* FindByHandle(int32_t handle);
    PadRecord* FindConnected(int32_t deviceId);
    void SetDefaultLightColor(PadRecord& record);
    void ApplyOutputState(PadRecord& record);
    uint32_t RequestOutput(PadRecord& record, uint8_t flag, const uint8_t* bytes, const int* positions,
                           int count);
    uint32_t SendOutput(PadRecord& record, const uint8_t* report);
    void CompleteWrite(uint32_t result, int32_t deviceId, uint32_t attachSerial);
    void NoteWriteResult(PadRecord& record, uint32_t result);
    void WriterLoop();

    // Device discovery (hot plug) and the reader threads.
    void HotPlugLoop();
    void ScanOnce(bool& firstScan, std::set<std::string>& ignored);
    void HandlePath(const std::string& path, bool firstScan, std::set<std::string>& ignored);
    DeviceContext* RegisterContext(const DeviceContext& image, const std::string& path, DeviceKind kind);
    void ReleaseContext(DeviceContext& context);
    DeviceContext* RebuildContext(DeviceContext& context, const std::string& path,
                                  std::shared_ptr<HidDevice> device);
    DeviceContext* FindOwnedContext(const std::string& path);
    DeviceContext* FindPadByAddress(const uint8_t address[6]);
    void SwitchToCable(DeviceContext& pad);
    bool StartReader(DeviceContext& context, bool adaptor);
    void DirectReader(DeviceContext* context);
    void AdaptorReader(DeviceContext* context);
    void ReadLoop(DeviceContext& context, const std::shared_ptr<HidDevice>& device,
                  std::vector<uint8_t>& buffer);
    bool PushReports(int32_t deviceId, const uint8_t* buffer, int32_t bytes, uint64_t spacing,
                     uint64_t& prev);
    void ReleaseUnderLock(DeviceContext& context);
    void ClearStartupEntry(int32_t deviceId);
    void Pause(uint32_t milliseconds);
    bool Running() const { return m_run.load(std::memory_order_acquire); }
    uint64_t Now() const;
    void ReaderExited();

    std::shared_ptr<HidTransport> m_transport;
    Settings m_settings;

    std::atomic<bool> m_initialized{false};
    std::atomic<bool> m_run{false};
    std::atomic<uint32_t> m_connectionChanges{0};
    std::mutex m_initMutex;

    // Guards the pad records. Taken after the device lock, never before it.
    std::mutex m_padLock;
    uint8_t m_handleSequence = 0;
    PadRecord m_pads[PS4PAD_USER_COUNT];

    // The writer's queue; the lock is taken last of all.
    std::mutex m_queueLock;
    std::condition_variable m_queueSignal;
    WriteJob m_jobs[JOBS];
    WriteJob* m_pendingHead = nullptr;
    WriteJob* m_pendingTail = nullptr;
    WriteJob* m_freeHead = nullptr;
    WriteJob* m_freeTail = nullptr;

    // Guards the device contexts, the switch list and the startup list.
    std::mutex m_deviceLock;
    // Guards only each context's device pointer and id, so that a write can
    // find its device while the pad lock is held. Taken last.
    std::mutex m_deviceHandleLock;
    DeviceContext m_contexts[SLOTS];
    SwitchEntry m_switchList[4];
    StartupEntry m_startupList[4];
    bool m_startupPhase = true;

    std::thread m_hotPlugThread;
    std::thread m_writerThread;
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    // Reader threads still running (they are detached).
    std::mutex m_readerMutex;
    std::condition_variable m_readersDone;
    int32_t m_readerCount = 0;
};

// The process-wide library's operations.
uint32_t Ps4PadInit();
uint32_t Ps4PadOpen(int32_t userIndex, int32_t type, int32_t index);
uint32_t Ps4PadReadState(int32_t handle, Ps4PadState* state);
uint32_t Ps4PadGetControllerInfo(int32_t handle, Ps4PadControllerInfo* info);
uint32_t Ps4PadSetLightBar(int32_t handle, const uint8_t* rgb);
uint32_t Ps4PadSetVibration(int32_t handle, const uint8_t* motors);
} // namespace Varn
