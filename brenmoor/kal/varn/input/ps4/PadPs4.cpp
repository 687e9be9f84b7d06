#include "varn/input/ps4/PadPs4.h"

#include <string>

#include "varn/Allocator.h"
#include "varn/base/Errors.h"

namespace Varn
{
namespace
{
// In the order in which events are posted.
const struct
{
    KeyCode code;
    uint32_t bit;
} BUTTONS[] = {
    {256, 0x10},   {257, 0x40}, {258, 0x20}, {259, 0x80},  {260, 0x4000}, {261, 0x2000}, {263, 0x8000},
    {264, 0x1000}, {274, 0x2},  {269, 0x4},  {280, 0x400}, {279, 0x800},  {266, 0x8},    {267, 0x100000},
};

float StickX(uint8_t value)
{
    return float(value) / 255.0f * 2.0f - 1.0f;
}

float StickY(uint8_t value)
{
    return -(float(value) / 255.0f * 2.0f - 1.0f);
}

// 0 to 1 onto a byte; values outside are held at the limits, not wrapped.
uint8_t ToByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    return uint8_t(value * 255.0f);
}
} // namespace

PadPs4::PadPs4(InputContextWin32* context, const ControllerId& id, int32_t handle)
    : PadPs4(context, id, handle, Ps4PadLibrary::Global())
{
}

PadPs4::PadPs4(InputContextWin32* context, const ControllerId& id, int32_t handle, Ps4PadLibrary& library)
    : m_context(context), m_id(id), m_handle(handle), m_library(library)
{
    // All zero, not the library's neutral state: the first update reports a
    // pad at rest as moved sticks.
    m_state.leftX = m_state.leftY = m_state.rightX = m_state.rightY = 0;
    m_state.orientation[3] = 0.0f;
    m_state.acceleration[1] = 0.0f;
}

void PadPs4::GetStick(int32_t stick, float& x, float& y) const
{
    x = StickX(stick == 0 ? m_state.leftX : m_state.rightX);
    y = StickY(stick == 0 ? m_state.leftY : m_state.rightY);
}

bool PadPs4::IsButtonDown(KeyCode code) const
{
    for (const auto& button : BUTTONS)
    {
        if (button.code == code)
            return (m_state.buttons & button.bit) != 0;
    }
    return false;
}

float PadPs4::GetTrigger(int32_t trigger) const
{
    return float(trigger == 0 ? m_state.leftTrigger : m_state.rightTrigger) / 255.0f;
}

void PadPs4::SetVibration(float low, float high)
{
    const uint8_t motors[2] = {ToByte(low), ToByte(high)};
    m_lastRequestResult = m_library.SetVibration(m_handle, motors);
}

void PadPs4::SetLightColor(float r, float g, float b)
{
    const uint8_t rgb[3] = {ToByte(r), ToByte(g), ToByte(b)};
    m_lastRequestResult = m_library.SetLightBar(m_handle, rgb);
}

void PadPs4::Update(float)
{
    Ps4PadState state;
    if (m_library.ReadState(m_handle, &state) != 0)
        return;
    const uint32_t pressed = state.buttons & ~m_state.buttons;
    const uint32_t released = m_state.buttons & ~state.buttons;
    if (m_context)
    {
        for (const auto& button : BUTTONS)
        {
            if (pressed & button.bit)
                m_context->PostButtonDown(m_id, button.code);
        }
        for (const auto& button : BUTTONS)
        {
            if (released & button.bit)
                m_context->PostButtonUp(m_id, button.code);
        }
        if (state.leftX != m_state.leftX || state.leftY != m_state.leftY)
            m_context->PostPadStick(m_id, 0, StickX(state.leftX), StickY(state.leftY));
        if (state.rightX != m_state.rightX || state.rightY != m_state.rightY)
            m_context->PostPadStick(m_id, 1, StickX(state.rightX), StickY(state.rightY));
        if (state.leftTrigger != m_state.leftTrigger)
            m_context->PostPadTrigger(m_id, 0, float(state.leftTrigger) / 255.0f);
        if (state.rightTrigger != m_state.rightTrigger)
            m_context->PostPadTrigger(m_id, 1, float(state.rightTrigger) / 255.0f);
    }
    m_state = state;
}

PadPs4Source::PadPs4Source(Ps4PadLibrary& library) : m_library(library)
{
    const uint32_t result = m_library.Init();
    if (result != 0)
    {
        if (enable_logs)
        {
            const std::string message =
                "Failed to initialize ps4 pad library " + std::to_string(int32_t(result));
            Log(message.c_str(), VARN_SOURCE, __LINE__);
        }
        return;
    }
    m_seenChanges = m_library.GetConnectionChanges();
    for (int32_t user = 1; user <= PS4PAD_USER_COUNT; ++user)
    {
        // An error code reads as negative: no pad in that slot.
        const int32_t handle = int32_t(m_library.Open(user, 0, 0));
        m_handles[user - 1] = handle > 0 ? handle : 0;
    }
}

void PadPs4Source::EnumeratePads(Vector<ControllerId>& ids)
{
    for (int32_t handle : m_handles)
    {
        if (handle <= 0)
            continue;
        Ps4PadControllerInfo info;
        if (m_library.GetControllerInfo(handle, &info) == 0 && info.connected)
            ids.push_back(ControllerId::Pad(PAD_API_PS4, uint32_t(handle)));
    }
}

UniquePtr<PadExt> PadPs4Source::CreatePad(InputContextWin32& context, const ControllerId& id)
{
    const int32_t handle = int32_t(id.GetPadIndex());
    return MakeUnique<PadPs4>(AllocatorCore::Instance(), &context, id, handle, m_library);
}

bool PadPs4Source::TakeRefreshRequest()
{
    const uint32_t changes = m_library.GetConnectionChanges();
    if (changes == m_seenChanges)
        return false;
    m_seenChanges = changes;
    return true;
}
} // namespace Varn
