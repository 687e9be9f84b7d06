#include "varn/input/win32/PadXInputWin32.h"

#include <algorithm>

#include "varn/base/Errors.h"
#include "varn/compat/pad/VirtualPad.h"
#include "varn/compat/window/WindowMessages.h"

namespace Varn
{
namespace
{
// In the order in which events are posted.
const struct
{
    KeyCode code;
    uint16_t bit;
} XINPUT_BUTTONS[] = {
    {256, GAMEPAD_DPAD_UP},
    {257, GAMEPAD_DPAD_DOWN},
    {258, GAMEPAD_DPAD_RIGHT},
    {259, GAMEPAD_DPAD_LEFT},
    {260, GAMEPAD_A},
    {261, GAMEPAD_B},
    {263, GAMEPAD_X},
    {264, GAMEPAD_Y},
    {274, GAMEPAD_LEFT_THUMB},
    {269, GAMEPAD_RIGHT_THUMB},
    {280, GAMEPAD_LEFT_SHOULDER},
    {279, GAMEPAD_RIGHT_SHOULDER},
    {266, GAMEPAD_START},
    {267, GAMEPAD_BACK},
};

float StickValue(int16_t value)
{
    return float(value) / 32768.0f;
}

float TriggerValue(uint8_t value)
{
    return float(value) / 256.0f;
}

uint16_t MotorSpeed(float factor)
{
    // Factors outside 0 to 1 stop at the motor's limits.
    const float speed = factor * 65535.0f;
    if (!(speed > 0.0f))
        return 0;
    return speed >= 65535.0f ? uint16_t(65535) : uint16_t(speed);
}
} // namespace

PadXInputWin32::PadXInputWin32(InputContextWin32& context, uint32_t userIndex)
    : m_context(context), m_id(ControllerId::Pad(PAD_API_XINPUT, userIndex))
{
}

PadXInputWin32::~PadXInputWin32()
{
    if (m_source != nullptr)
    {
        Vector<PadXInputWin32*>& pads = m_source->m_pads;
        pads.erase(std::remove(pads.begin(), pads.end(), this), pads.end());
    }
}

void PadXInputWin32::GetStick(int32_t stick, float& x, float& y) const
{
    if (stick == 0)
    {
        x = StickValue(m_lastState.thumbLX);
        y = StickValue(m_lastState.thumbLY);
    }
    else
    {
        x = StickValue(m_lastState.thumbRX);
        y = StickValue(m_lastState.thumbRY);
    }
}

bool PadXInputWin32::IsButtonDown(KeyCode code) const
{
    for (const auto& button : XINPUT_BUTTONS)
    {
        if (button.code == code)
            return (m_lastState.buttons & button.bit) != 0;
    }
    return false;
}

float PadXInputWin32::GetTrigger(int32_t trigger) const
{
    return TriggerValue(trigger == 0 ? m_lastState.leftTrigger : m_lastState.rightTrigger);
}

void PadXInputWin32::SetVibration(float low, float high)
{
    if (!m_connected)
        return;
    const uint32_t result = GamepadSlots::SetVibration(m_id.GetPadIndex(), MotorSpeed(low), MotorSpeed(high));
    if (result == PAD_RESULT_BUSY && enable_logs)
    {
        const UtfString line = UtfString("Pad ") + m_id.ToString() + " busy";
        Log(line.c_str(), VARN_SOURCE, __LINE__);
    }
}

void PadXInputWin32::Update(float)
{
    GamepadState state;
    if (GamepadSlots::GetState(m_id.GetPadIndex(), state) != PAD_RESULT_SUCCESS)
        return;
    // Read: a developer's pad may change again (its changes wait for this).
    VirtualPadPipe::StateTaken();
    // A pad that answers is connected, whatever an earlier check saw: the
    // presses reported now must be released when it goes away.
    m_connected = true;

    const uint16_t changed = uint16_t(m_lastState.buttons ^ state.buttons);
    const uint16_t pressed = uint16_t(changed & state.buttons);
    const uint16_t released = uint16_t(changed & ~state.buttons);
    for (const auto& button : XINPUT_BUTTONS)
    {
        if ((pressed & button.bit) != 0)
            m_context.PostButtonDown(m_id, button.code);
    }
    for (const auto& button : XINPUT_BUTTONS)
    {
        if ((released & button.bit) != 0)
            m_context.PostButtonUp(m_id, button.code);
    }
    if (state.thumbLX != m_lastState.thumbLX || state.thumbLY != m_lastState.thumbLY)
        m_context.PostPadStick(m_id, 0, StickValue(state.thumbLX), StickValue(state.thumbLY));
    if (state.thumbRX != m_lastState.thumbRX || state.thumbRY != m_lastState.thumbRY)
        m_context.PostPadStick(m_id, 1, StickValue(state.thumbRX), StickValue(state.thumbRY));
    if (state.leftTrigger != m_lastState.leftTrigger)
        m_context.PostPadTrigger(m_id, 0, TriggerValue(state.leftTrigger));
    if (state.rightTrigger != m_lastState.rightTrigger)
        m_context.PostPadTrigger(m_id, 1, TriggerValue(state.rightTrigger));
    m_lastState = state;
}

int64_t PadXInputWin32::OnWindowMessage(void*, uint32_t message, uint64_t, int64_t)
{
    if (message == WM_DEVICECHANGE)
        CheckConnection();
    return 0;
}

bool PadXInputWin32::RefreshConnection()
{
    CheckConnection();
    return true;
}

void PadXInputWin32::CheckConnection()
{
    GamepadState discarded;
    const uint32_t result = GamepadSlots::GetState(m_id.GetPadIndex(), discarded);
    if (result == PAD_RESULT_SUCCESS)
    {
        m_connected = true;
    }
    else if (result == PAD_RESULT_DEVICE_NOT_CONNECTED)
    {
        MarkDisconnected();
    }
    else if (enable_logs)
    {
        const UtfString line = m_id.ToString() + " returned error " + UtfString::FromInt(int32_t(result));
        Log(line.c_str(), VARN_SOURCE, __LINE__);
    }
}

void PadXInputWin32::MarkDisconnected()
{
    if (!m_connected)
        return;
    m_connected = false;
    for (const auto& button : XINPUT_BUTTONS)
    {
        if ((m_lastState.buttons & button.bit) != 0)
            m_context.PostButtonUp(m_id, button.code);
    }
    m_lastState.buttons = 0;
    // The last sticks and triggers stay: a pad plugged in again reports
    // only what differs from them.
    m_context.PostPadStick(m_id, 1, 0.0f, 0.0f);
    m_context.PostPadStick(m_id, 0, 0.0f, 0.0f);
    m_context.PostPadTrigger(m_id, 1, 0.0f);
    m_context.PostPadTrigger(m_id, 0, 0.0f);
}

void EnumerateXInputPads(Vector<ControllerId>& ids)
{
    for (uint32_t userIndex = 0; userIndex < PAD_USER_COUNT; ++userIndex)
    {
        GamepadState state;
        if (GamepadSlots::GetState(userIndex, state) == PAD_RESULT_SUCCESS)
            ids.push_back(ControllerId::Pad(PAD_API_XINPUT, userIndex));
    }
}

PadXInputSource::~PadXInputSource()
{
    for (PadXInputWin32* pad : m_pads)
        pad->m_source = nullptr;
}

void PadXInputSource::EnumeratePads(Vector<ControllerId>& ids)
{
    // One reading of the slots decides both which pads the refresh keeps and
    // which ones release their buttons first: reading them twice would let a
    // pad vanish between the two and go without its releases.
    const size_t first = ids.size();
    EnumerateXInputPads(ids);
    for (PadXInputWin32* pad : m_pads)
    {
        if (std::find(ids.begin() + first, ids.end(), pad->GetId()) == ids.end())
            pad->MarkDisconnected();
    }
}

UniquePtr<PadExt> PadXInputSource::CreatePad(InputContextWin32& context, const ControllerId& id)
{
    if (id.type != CONTROLLER_PAD || id.GetPadApi() != PAD_API_XINPUT)
        return UniquePtr<PadExt>();
    UniquePtr<PadXInputWin32> pad = MakeUnique<PadXInputWin32>(context, id.GetPadIndex());
    if (!pad)
        return UniquePtr<PadExt>();
    pad->m_source = this;
    m_pads.push_back(pad.get());
    pad->CheckConnection();
    return UniquePtr<PadExt>(std::move(pad));
}
} // namespace Varn
