#include "varn/input/win32/PadDInputWin32.h"

#include <algorithm>

#include "varn/base/Errors.h"

namespace Varn
{
namespace
{
KeyCode DpadCode(uint32_t pointOfView)
{
    switch (pointOfView)
    {
    case 0:
        return PAD_DPAD_UP;
    case 9000:
        return PAD_DPAD_RIGHT;
    case 18000:
        return PAD_DPAD_DOWN;
    case 27000:
        return PAD_DPAD_LEFT;
    default:
        // Diagonals and the centre hold no d-pad code.
        return KEY_UNKNOWN;
    }
}

float AxisValue(int16_t value)
{
    return float(value) / 1000.0f;
}
} // namespace

PadDInputWin32::PadDInputWin32(InputContextWin32& context, const ControllerId& id,
                               UniquePtr<JoystickDevice> device)
    : m_context(context), m_id(id), m_device(std::move(device)), m_present(m_device != nullptr)
{
    if (m_device)
        m_buttons.assign(m_device->GetButtonCount(), uint8_t(0));
}

PadDInputWin32::~PadDInputWin32()
{
    if (m_source != nullptr)
    {
        Vector<PadDInputWin32*>& pads = m_source->m_pads;
        pads.erase(std::remove(pads.begin(), pads.end(), this), pads.end());
    }
}

void PadDInputWin32::GetStick(int32_t stick, float& x, float& y) const
{
    if (stick != 0 && stick != 1)
    {
        x = 0.0f;
        y = 0.0f;
        return;
    }
    x = AxisValue(m_stickX[stick]);
    y = AxisValue(m_stickY[stick]);
}

bool PadDInputWin32::IsButtonDown(KeyCode code) const
{
    switch (code)
    {
    case PAD_DPAD_UP:
        return m_pointOfView == 0;
    case PAD_DPAD_DOWN:
        return m_pointOfView == 18000;
    case PAD_DPAD_RIGHT:
        return m_pointOfView == 9000;
    case PAD_DPAD_LEFT:
        return m_pointOfView == 27000;
    default:
        break;
    }
    if (code >= RAW_PAD_BUTTON_BASE && code - RAW_PAD_BUTTON_BASE < m_buttons.size())
        return m_buttons[code - RAW_PAD_BUTTON_BASE] == 1;
    return false;
}

bool PadDInputWin32::CheckDevice()
{
    if (!m_device)
        return false;
    if (m_device->Poll())
    {
        m_present = true;
        return true;
    }
    if (m_device->Acquire() && m_device->Poll())
    {
        m_present = true;
        return true;
    }
    if (m_present)
    {
        m_present = false;
        ReleaseInput();
    }
    return false;
}

void PadDInputWin32::MarkGone()
{
    if (!m_present)
        return;
    m_present = false;
    ReleaseInput();
}

void PadDInputWin32::ReleaseInput()
{
    for (size_t n = 0; n < m_buttons.size(); ++n)
    {
        if (m_buttons[n] == 1)
        {
            m_context.PostButtonUp(m_id, RAW_PAD_BUTTON_BASE + KeyCode(n));
            m_buttons[n] = 0;
        }
    }
    if (m_dpadCode != KEY_UNKNOWN)
        m_context.PostButtonUp(m_id, m_dpadCode);
    m_dpadCode = KEY_UNKNOWN;
    m_pointOfView = 0xFFFF;
    m_context.PostPadStick(m_id, 1, 0.0f, 0.0f);
    m_context.PostPadStick(m_id, 0, 0.0f, 0.0f);
    m_stickX[0] = m_stickX[1] = 0;
    m_stickY[0] = m_stickY[1] = 0;
}

void PadDInputWin32::Update(float)
{
    if (!CheckDevice())
        return;
    JoystickState state;
    if (!m_device->GetDeviceState(state))
        return;

    for (size_t n = 0; n < m_buttons.size(); ++n)
    {
        const bool down = (state.buttons[n] & 0x80) != 0;
        if (down && m_buttons[n] != 1)
        {
            m_context.PostButtonDown(m_id, RAW_PAD_BUTTON_BASE + KeyCode(n));
            m_buttons[n] = 1;
        }
        else if (!down && m_buttons[n] != 0)
        {
            m_context.PostButtonUp(m_id, RAW_PAD_BUTTON_BASE + KeyCode(n));
            m_buttons[n] = 0;
        }
    }

    // Values are hundredths of degrees and fit the stored 16 bits; the
    // centre (all bits set) compares equal to the start value.
    if (uint16_t(state.pov) != m_pointOfView)
    {
        const KeyCode code = DpadCode(state.pov);
        if (m_dpadCode != KEY_UNKNOWN)
            m_context.PostButtonUp(m_id, m_dpadCode);
        if (code != KEY_UNKNOWN)
            m_context.PostButtonDown(m_id, code);
        m_dpadCode = code;
        m_pointOfView = uint16_t(state.pov);
    }

    const int16_t x[2] = {int16_t(state.lX), int16_t(state.lZ)};
    const int16_t y[2] = {int16_t(-state.lY), int16_t(-state.lRz)};
    for (int32_t stick = 0; stick < 2; ++stick)
    {
        if (x[stick] != m_stickX[stick] || y[stick] != m_stickY[stick])
        {
            m_context.PostPadStick(m_id, stick, AxisValue(x[stick]), AxisValue(y[stick]));
            m_stickX[stick] = x[stick];
            m_stickY[stick] = y[stick];
        }
    }
}

int64_t PadDInputWin32::OnWindowMessage(void*, uint32_t, uint64_t, int64_t)
{
    // The device was made ready when the pad was created; no window is needed.
    return 0;
}

void EnumerateDInputPads(Vector<ControllerId>& ids)
{
    Vector<PadDeviceInfo> devices;
    ListPadDevices(devices);
    Vector<DInputPadDevice> pads;
    EnumerateDInputPadDevices(devices, pads);
    for (const DInputPadDevice& pad : pads)
        ids.push_back(ControllerId::Pad(PAD_API_DINPUT, pad.index));
}

UniquePtr<JoystickDevice> CreateDInputDevice(uint32_t index)
{
    UniquePtr<JoystickDevice> device = JoystickDevice::Open(index);
    if (!device && enable_logs)
        Log("PadDInputWin32 - Could not initialize gamepad device!", "kal/varn/input/win32/InputContextWin32",
            __LINE__);
    return device;
}

PadDInputSource::~PadDInputSource()
{
    for (PadDInputWin32* pad : m_pads)
        pad->m_source = nullptr;
}

void PadDInputSource::EnumeratePads(Vector<ControllerId>& ids)
{
    // One listing decides both which pads the refresh keeps and which ones
    // release their input first: checking the devices separately would let a
    // pad vanish between the check and the listing and go without releases.
    const size_t first = ids.size();
    EnumerateDInputPads(ids);
    m_found.assign(ids.begin() + first, ids.end());
    for (PadDInputWin32* pad : m_pads)
    {
        if (std::find(m_found.begin(), m_found.end(), pad->GetId()) == m_found.end())
            pad->MarkGone();
        else
            pad->CheckDevice();
    }
}

UniquePtr<PadExt> PadDInputSource::CreatePad(InputContextWin32& context, const ControllerId& id)
{
    // An id without a device found in the last enumeration is skipped.
    if (std::find(m_found.begin(), m_found.end(), id) == m_found.end())
        return UniquePtr<PadExt>();
    UniquePtr<PadDInputWin32> pad =
        MakeUnique<PadDInputWin32>(context, id, CreateDInputDevice(id.GetPadIndex()));
    if (!pad)
        return UniquePtr<PadExt>();
    pad->m_source = this;
    m_pads.push_back(pad.get());
    return UniquePtr<PadExt>(std::move(pad));
}
} // namespace Varn
