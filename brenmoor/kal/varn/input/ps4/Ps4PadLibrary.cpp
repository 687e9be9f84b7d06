#include "varn/input/ps4/Ps4PadLibrary.h"

#include <chrono>
#include <cstring>
#include <system_error>

#include "varn/base/Errors.h"
#include "varn/compat/hid/HidTransport.h"

namespace Varn
{
namespace
{
constexpr uint8_t FLAG_MOTORS = 0x01;
constexpr uint8_t FLAG_LIGHT = 0x02;
constexpr uint8_t DARKEST_LIGHT = 13;
const int LIGHT_POSITIONS[3] = {6, 7, 8};
// The second motor value goes to byte 4, the first to byte 5.
const int MOTOR_POSITIONS[2] = {5, 4};

bool IsLibraryError(uint32_t result)
{
    return (result & 0x80000000u) != 0;
}
} // namespace

uint32_t Ps4DecimalVersion(uint16_t version)
{
    uint32_t decimal = 0;
    for (int shift = 12; shift >= 0; shift -= 4)
    {
        const uint32_t digit = (version >> shift) & 0xF;
        decimal = decimal * 10 + (digit > 9 ? 9 : digit);
    }
    return decimal;
}

uint64_t Ps4SpreadTimestamp(uint64_t prev, uint64_t now, uint32_t k, uint32_t n, uint64_t spacing)
{
    if (n == 0)
        return now;
    if (prev == 0)
    {
        const uint64_t back = uint64_t(n - k) * spacing;
        return now > back ? now - back : 0;
    }
    const uint64_t elapsed = now > prev ? now - prev : 0;
    return prev + elapsed * k / n;
}

Ps4PadLibrary::Ps4PadLibrary(std::shared_ptr<HidTransport> transport)
    : Ps4PadLibrary(std::move(transport), Settings())
{
}

Ps4PadLibrary::Ps4PadLibrary(std::shared_ptr<HidTransport> transport, Settings settings)
    : m_transport(std::move(transport)), m_settings(std::move(settings))
{
    // The writer's queue exists before any request can reach it.
    for (int32_t i = 0; i < JOBS; ++i)
        m_jobs[i].next = i + 1 < JOBS ? &m_jobs[i + 1] : nullptr;
    m_freeHead = &m_jobs[0];
    m_freeTail = &m_jobs[JOBS - 1];
    for (int32_t slot = 0; slot < SLOTS; ++slot)
        m_contexts[slot].deviceId = 0;
}

Ps4PadLibrary::~Ps4PadLibrary()
{
    m_run.store(false, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_wake.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_queueSignal.notify_all();
    }
    if (m_hotPlugThread.joinable())
        m_hotPlugThread.join();
    if (m_writerThread.joinable())
        m_writerThread.join();
    std::unique_lock<std::mutex> lock(m_readerMutex);
    m_readersDone.wait(lock, [this] { return m_readerCount == 0; });
}

Ps4PadLibrary& Ps4PadLibrary::Global()
{
    static Ps4PadLibrary library(CreateSystemHidTransport());
    return library;
}

uint64_t Ps4PadLibrary::Now() const
{
    if (m_settings.clock)
        return m_settings.clock();
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

uint32_t Ps4PadLibrary::Init()
{
    std::lock_guard<std::mutex> initLock(m_initMutex);
    if (IsInitialized())
        return 0;
    if (!m_transport)
        return PS4PAD_E_FAILED;
    {
        std::lock_guard<std::mutex> lock(m_padLock);
        for (PadRecord& record : m_pads)
        {
            record.motion.options = 9;
            SetDefaultLightColor(record);
        }
    }
    m_run.store(true, std::memory_order_release);
    try
    {
        if (!m_hotPlugThread.joinable())
            m_hotPlugThread = std::thread([this] { HotPlugLoop(); });
        if (!m_writerThread.joinable())
            m_writerThread = std::thread([this] { WriterLoop(); });
    }
    catch (const std::system_error&)
    {
        // The threads that did start stay: a later Init starts the others.
        return PS4PAD_E_FAILED;
    }
    m_initialized.store(true, std::memory_order_release);
    return 0;
}

Ps4PadLibrary::PadRecord* Ps4PadLibrary::FindByHandle(int32_t handle)
{
    if (handle <= 0)
        return nullptr;
    for (PadRecord& record : m_pads)
    {
        if (record.handle == handle)
            return &record;
    }
    return nullptr;
}

Ps4PadLibrary::PadRecord* Ps4PadLibrary::FindConnected(int32_t deviceId)
{
    for (PadRecord& record : m_pads)
    {
        if (record.connected && record.deviceId == deviceId)
            return &record;
    }
    return nullptr;
}

void Ps4PadLibrary::SetDefaultLightColor(PadRecord& record)
{
    static const uint8_t COLORS[PS4PAD_USER_COUNT][3] = {{0, 0, 64}, {64, 0, 0}, {0, 64, 0}, {32, 0, 32}};
    if (record.userIndex >= 1 && record.userIndex <= PS4PAD_USER_COUNT)
        std::memcpy(record.lightColor, COLORS[record.userIndex - 1], 3);
}

uint32_t Ps4PadLibrary::Open(int32_t userIndex, int32_t type, int32_t index)
{
    if (!IsInitialized())
        return PS4PAD_E_NOT_INITIALIZED;
    if (type != 0 || index != 0 || userIndex < 1 || userIndex > PS4PAD_USER_COUNT)
        return PS4PAD_E_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> lock(m_padLock);
    for (const PadRecord& record : m_pads)
    {
        if (record.userIndex == userIndex)
            return PS4PAD_E_ALREADY_OPEN;
    }
    PadRecord* chosen = nullptr;
    for (PadRecord& record : m_pads)
    {
        if (record.deviceId != 0 && record.handle == 0)
        {
            chosen = &record;
            break;
        }
    }
    for (PadRecord& record : m_pads)
    {
        if (!chosen && record.handle == 0)
            chosen = &record;
    }
    if (!chosen)
        return PS4PAD_E_FAILED;
    m_handleSequence = m_handleSequence == 255 ? 1 : uint8_t(m_handleSequence + 1);
    chosen->handle = (int32_t(m_handleSequence) << 8) + userIndex;
    chosen->userIndex = userIndex;
    chosen->motion.options = 9;
    SetDefaultLightColor(*chosen);
    ApplyOutputState(*chosen);
    return uint32_t(chosen->handle);
}

uint32_t Ps4PadLibrary::ReadState(int32_t handle, Ps4PadState* state)
{
    if (!IsInitialized())
        return PS4PAD_E_NOT_INITIALIZED;
    if (!state)
        return PS4PAD_E_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> lock(m_padLock);
    PadRecord* record = FindByHandle(handle);
    if (!record)
        return PS4PAD_E_INVALID_HANDLE;
    *state = Ps4PadState();
    if (!record->connected || record->latest < 0)
        return 0;
    const Sample& sample = record->ring[record->latest];
    state->buttons = sample.buttons & ~PS4PAD_HIDDEN_BUTTONS;
    state->leftX = sample.leftX;
    state->leftY = sample.leftY;
    state->rightX = sample.rightX;
    state->rightY = sample.rightY;
    state->leftTrigger = sample.leftTrigger;
    state->rightTrigger = sample.rightTrigger;
    if (record->motion.calibrated && (record->motion.options & 8))
    {
        std::memcpy(state->orientation, sample.motion.orientation, sizeof(state->orientation));
        std::memcpy(state->acceleration, sample.motion.acceleration, sizeof(state->acceleration));
        std::memcpy(state->angularVelocity, sample.motion.angularVelocity, sizeof(state->angularVelocity));
    }
    state->connected = 1;
    state->connectCount = record->connectCount;
    state->timestamp = sample.timestamp;
    state->touchCount = sample.touchCount > 2 ? 2 : sample.touchCount;
    for (uint8_t i = 0; i < state->touchCount; ++i)
    {
        state->touches[i].x = sample.touches[i].x;
        state->touches[i].y = sample.touches[i].y;
        state->touches[i].id = sample.touches[i].id;
    }
    return 0;
}

uint32_t Ps4PadLibrary::GetControllerInfo(int32_t handle, Ps4PadControllerInfo* info)
{
    if (!IsInitialized())
        return PS4PAD_E_NOT_INITIALIZED;
    if (!info)
        return PS4PAD_E_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> lock(m_padLock);
    PadRecord* record = FindByHandle(handle);
    if (!record)
        return PS4PAD_E_INVALID_HANDLE;
    *info = Ps4PadControllerInfo();
    info->connectCount = record->connectCount;
    if (record->connected && record->latest >= 0)
    {
        info->touchPadScale = float(record->touchPadScale) / 100.0f;
        info->touchPadWidth = record->touchPadWidth;
        info->touchPadHeight = record->touchPadHeight;
        info->stickParamLeft = record->stickParamLeft;
        info->stickParamRight = record->stickParamRight;
        info->connectionType = 0;
        info->connected = 1;
    }
    return 0;
}

uint32_t Ps4PadLibrary::SetLightBar(int32_t handle, const uint8_t* rgb)
{
    if (!IsInitialized())
        return PS4PAD_E_NOT_INITIALIZED;
    if (!rgb)
        return PS4PAD_E_INVALID_ARGUMENT;
    if (rgb[0] < DARKEST_LIGHT && rgb[1] < DARKEST_LIGHT && rgb[2] < DARKEST_LIGHT)
        return PS4PAD_E_LIGHT_BAR_TOO_DARK;
    std::lock_guard<std::mutex> lock(m_padLock);
    PadRecord* record = FindByHandle(handle);
    if (!record)
        return PS4PAD_E_INVALID_HANDLE;
    std::memcpy(record->lightColor, rgb, 3);
    if (RequestOutput(*record, FLAG_LIGHT, rgb, LIGHT_POSITIONS, 3) != 0)
        return PS4PAD_E_FAILED;
    return 0;
}

uint32_t Ps4PadLibrary::SetVibration(int32_t handle, const uint8_t* motors)
{
    if (!IsInitialized())
        return PS4PAD_E_NOT_INITIALIZED;
    if (!motors)
        return PS4PAD_E_INVALID_ARGUMENT;
    std::lock_guard<std::mutex> lock(m_padLock);
    PadRecord* record = FindByHandle(handle);
    if (!record)
        return PS4PAD_E_INVALID_HANDLE;
    if (RequestOutput(*record, FLAG_MOTORS, motors, MOTOR_POSITIONS, 2) != 0)
        return PS4PAD_E_FAILED;
    return 0;
}

uint32_t Ps4PadLibrary::RequestOutput(PadRecord& record, uint8_t flag, const uint8_t* bytes,
                                      const int* positions, int count)
{
    if (!record.connected)
        return 0;
    if (!record.pendingOutput)
    {
        uint8_t* buffer = record.outputA;
        std::memset(buffer, 0, PS4_OUTPUT_LENGTH);
        buffer[0] = 0x05;
        buffer[1] = flag;
        for (int i = 0; i < count; ++i)
            buffer[positions[i]] = bytes[i];
        record.pendingOutput = buffer;
        const uint32_t result = SendOutput(record, buffer);
        // Nothing is in flight when the queueing failed: the next request
        // starts afresh instead of waiting for a completion that never comes.
        if (result != 0)
            record.pendingOutput = nullptr;
        return result;
    }
    if (!record.queuedOutput)
    {
        record.queuedOutput = record.pendingOutput == record.outputA ? record.outputB : record.outputA;
        std::memset(record.queuedOutput, 0, PS4_OUTPUT_LENGTH);
    }
    uint8_t* buffer = record.queuedOutput;
    buffer[0] = 0x05;
    buffer[1] |= flag;
    for (int i = 0; i < count; ++i)
        buffer[positions[i]] = bytes[i];
    return 0;
}

uint32_t Ps4PadLibrary::SendOutput(PadRecord& record, const uint8_t* report)
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    WriteJob* job = m_freeHead;
    if (!job)
        return PS4_INTERNAL_NO_MEMORY;
    m_freeHead = job->next;
    if (!m_freeHead)
        m_freeTail = nullptr;
    job->deviceId = record.deviceId;
    job->attachSerial = record.attachSerial;
    std::memcpy(job->data, report, PS4_OUTPUT_LENGTH);
    job->length = PS4_OUTPUT_LENGTH;
    job->next = nullptr;
    if (m_pendingTail)
        m_pendingTail->next = job;
    else
        m_pendingHead = job;
    m_pendingTail = job;
    m_queueSignal.notify_one();
    return 0;
}

void Ps4PadLibrary::WriterLoop()
{
    for (;;)
    {
        WriteJob* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_queueLock);
            m_queueSignal.wait(lock, [this] { return m_pendingHead != nullptr || !Running(); });
            if (!Running())
                return;
            job = m_pendingHead;
            m_pendingHead = job->next;
            if (!m_pendingHead)
                m_pendingTail = nullptr;
        }
        const uint32_t result = WriteOutputReport(job->deviceId, job->data, job->length);
        CompleteWrite(result, job->deviceId, job->attachSerial);
        std::lock_guard<std::mutex> lock(m_queueLock);
        job->deviceId = -1;
        job->length = 0;
        job->next = nullptr;
        if (m_freeTail)
            m_freeTail->next = job;
        else
            m_freeHead = job;
        m_freeTail = job;
    }
}

void Ps4PadLibrary::CompleteWrite(uint32_t result, int32_t deviceId, uint32_t attachSerial)
{
    std::lock_guard<std::mutex> lock(m_padLock);
    PadRecord* record = FindConnected(deviceId);
    // A write queued before the device attached again belongs to no request
    // of the current attach.
    if (!record || record->attachSerial != attachSerial)
        return;
    NoteWriteResult(*record, result);
    if (record->pendingOutput)
        std::memset(record->pendingOutput, 0, PS4_OUTPUT_LENGTH);
    record->pendingOutput = nullptr;
    if (record->queuedOutput)
    {
        record->pendingOutput = record->queuedOutput;
        record->queuedOutput = nullptr;
        if (SendOutput(*record, record->pendingOutput) != 0)
            record->pendingOutput = nullptr;
    }
}

void Ps4PadLibrary::NoteWriteResult(PadRecord& record, uint32_t result)
{
    // Reported once per attach: a pad that went away fails every write until
    // its reader notices.
    if (!IsLibraryError(result) || record.writeFailureLogged)
        return;
    record.writeFailureLogged = true;
    if (enable_logs)
        Log("A light bar or vibration report could not be written to the PS4 pad", VARN_SOURCE, __LINE__);
}

void Ps4PadLibrary::ApplyOutputState(PadRecord& record)
{
    if (!record.connected)
        return;
    uint8_t report[PS4_OUTPUT_LENGTH] = {};
    report[0] = 0x05;
    report[1] = FLAG_MOTORS;
    NoteWriteResult(record, WriteOutputReport(record.deviceId, report, sizeof(report)));
    if (record.userIndex == 0)
        return;
    std::memset(report, 0, sizeof(report));
    report[0] = 0x05;
    report[1] = FLAG_LIGHT;
    for (int i = 0; i < 3; ++i)
        report[LIGHT_POSITIONS[i]] = record.lightColor[i];
    NoteWriteResult(record, WriteOutputReport(record.deviceId, report, sizeof(report)));
}

uint32_t Ps4PadLibrary::AttachDevice(int32_t deviceId, const uint8_t* firmwareInfo,
                                     const Ps4CalibrationRecord& calibration, bool computeCalibration)
{
    std::lock_guard<std::mutex> lock(m_padLock);
    if (PadRecord* moved = FindConnected(deviceId))
    {
        // The same pad, now on a cable: it keeps its record as it is.
        ApplyOutputState(*moved);
        return 0;
    }
    PadRecord* record = nullptr;
    for (PadRecord& candidate : m_pads)
    {
        if (!candidate.connected)
        {
            record = &candidate;
            break;
        }
    }
    if (!record)
        return PS4_INTERNAL_NOT_FOUND;
    const int32_t handle = record->handle;
    const int32_t userIndex = record->userIndex;
    const uint32_t options = record->motion.options;
    uint8_t lightColor[3];
    std::memcpy(lightColor, record->lightColor, 3);
    const uint8_t connectCount = record->connectCount;
    const uint32_t attachSerial = record->attachSerial;

    *record = PadRecord();
    record->deviceId = deviceId;
    std::memcpy(record->firmwareInfo, firmwareInfo, PS4_FIRMWARE_INFO_LENGTH);
    if (computeCalibration)
    {
        record->motion.samplesSinceAttach = 0;
        record->motion.calibrated = Ps4ComputeCalibration(calibration, record->motion.calibration) == 0;
        Ps4SetUpBiasTracker(record->motion.tracker, calibration);
    }
    const bool newTouchPad = Ps4FirmwareVersion(record->firmwareInfo) >= 0x2250;
    record->touchPadScale = newTouchPad ? 4486 : 4220;
    record->touchPadWidth = 1920;
    record->touchPadHeight = newTouchPad ? 942 : 754;
    record->stickParamLeft = 13;
    record->stickParamRight = 13;

    record->handle = handle;
    record->userIndex = userIndex;
    record->motion.options = options;
    std::memcpy(record->lightColor, lightColor, 3);
    record->connectCount = uint8_t(connectCount + 1);
    record->attachSerial = attachSerial + 1;
    record->connected = 1;
    m_connectionChanges.fetch_add(1);
    ApplyOutputState(*record);
    return 0;
}

void Ps4PadLibrary::DetachDevice(int32_t deviceId)
{
    std::lock_guard<std::mutex> lock(m_padLock);
    PadRecord* record = FindConnected(deviceId);
    if (!record)
        return;
    record->deviceId = 0;
    record->connected = 0;
    m_connectionChanges.fetch_add(1);
}

void Ps4PadLibrary::PushSample(int32_t deviceId, const Ps4ParsedReport& parsed)
{
    std::lock_guard<std::mutex> lock(m_padLock);
    PadRecord* record = FindConnected(deviceId);
    if (!record)
        return;
    Sample& sample = record->ring[record->ringIndex];
    sample = Sample();
    sample.timestamp = parsed.timestamp;
    sample.buttons = parsed.buttons;
    sample.leftX = parsed.leftX;
    sample.leftY = parsed.leftY;
    sample.rightX = parsed.rightX;
    sample.rightY = parsed.rightY;
    sample.leftTrigger = parsed.leftTrigger;
    sample.rightTrigger = parsed.rightTrigger;
    for (int finger = 0; finger < 2; ++finger)
    {
        if (parsed.fingerStatus[finger] & 0x80)
            continue;
        auto& touch = sample.touches[sample.touchCount++];
        touch.id = parsed.fingerStatus[finger] & 0x7F;
        touch.x = parsed.fingerX[finger];
        touch.y = parsed.fingerY[finger];
    }
    Ps4MotionStep(record->motion, parsed, sample.motion);
    record->latest = record->ringIndex;
    record->ringIndex = (record->ringIndex + 1) % RING;
}

uint32_t Ps4PadLibrary::WriteOutputReport(int32_t deviceId, const uint8_t* report, size_t length)
{
    std::shared_ptr<HidDevice> device;
    {
        std::lock_guard<std::mutex> lock(m_deviceHandleLock);
        for (const DeviceContext& context : m_contexts)
        {
            if (!context.path.empty() && context.deviceId == deviceId)
            {
                device = context.device;
                break;
            }
        }
    }
    if (!device)
        return PS4_INTERNAL_NOT_FOUND;
    HidCaps caps;
    if (!device->GetCaps(caps))
        return PS4_INTERNAL_HID_FAILED;
    if (caps.outputReportLength < length)
        return PS4_INTERNAL_TOO_SHORT;
    std::vector<uint8_t> buffer(caps.outputReportLength, 0);
    if (Ps4BuildOutputReport(report, length, buffer.data(), buffer.size()) == 0)
        return PS4_INTERNAL_HID_FAILED;
    const int written = device->Write(buffer.data(), buffer.size());
    if (written < 0)
        return PS4_INTERNAL_HID_FAILED;
    return uint32_t(length);
}

uint32_t Ps4PadInit()
{
    return Ps4PadLibrary::Global().Init();
}

uint32_t Ps4PadOpen(int32_t userIndex, int32_t type, int32_t index)
{
    return Ps4PadLibrary::Global().Open(userIndex, type, index);
}

uint32_t Ps4PadReadState(int32_t handle, Ps4PadState* state)
{
    return Ps4PadLibrary::Global().ReadState(handle, state);
}

uint32_t Ps4PadGetControllerInfo(int32_t handle, Ps4PadControllerInfo* info)
{
    return Ps4PadLibrary::Global().GetControllerInfo(handle, info);
}

uint32_t Ps4PadSetLightBar(int32_t handle, const uint8_t* rgb)
{
    return Ps4PadLibrary::Global().SetLightBar(handle, rgb);
}

uint32_t Ps4PadSetVibration(int32_t handle, const uint8_t* motors)
{
    return Ps4PadLibrary::Global().SetVibration(handle, motors);
}
} // namespace Varn
