#include "varn/input/InputEvent.h"

namespace Varn
{
UtfString ControllerId::ToString() const
{
    return UtfString::Format("ControllerId( %u, %llu )", unsigned(type), (unsigned long long)value);
}

InputEvent InputEvent::MakeMouseMove(float x, float y, float dx, float dy)
{
    InputEvent event(MouseMove);
    event.m_floats[0] = x;
    event.m_floats[1] = y;
    event.m_floats[2] = dx;
    event.m_floats[3] = dy;
    return event;
}

InputEvent InputEvent::MakeMouseWheel(int16_t delta)
{
    InputEvent event(MouseWheel);
    event.m_wheel = delta;
    return event;
}

InputEvent InputEvent::MakeButtonDown(const ControllerId& id, KeyCode code)
{
    InputEvent event(ButtonDown);
    event.m_id = id;
    event.m_ints[0] = int32_t(code);
    return event;
}

InputEvent InputEvent::MakeButtonUp(const ControllerId& id, KeyCode code)
{
    InputEvent event(ButtonUp);
    event.m_id = id;
    event.m_ints[0] = int32_t(code);
    return event;
}

InputEvent InputEvent::MakeTextBegin()
{
    return InputEvent(TextBegin);
}

InputEvent InputEvent::MakeReservedText(const UtfString& first, const UtfString& second)
{
    InputEvent event(ReservedText);
    event.m_first = first;
    event.m_second = second;
    return event;
}

InputEvent InputEvent::MakeText(const UtfString& text, const UtfString& second)
{
    InputEvent event(Text);
    event.m_first = text;
    event.m_second = second;
    return event;
}

InputEvent InputEvent::MakeReservedPad(Kind kind, const ControllerId& id, int32_t a, int32_t b, int32_t c)
{
    InputEvent event(kind == ReservedPad2 || kind == ReservedPad3 ? kind : ReservedPad1);
    event.m_id = id;
    event.m_ints[0] = a;
    event.m_ints[1] = b;
    event.m_ints[2] = c;
    return event;
}

InputEvent InputEvent::MakePadStick(const ControllerId& id, int32_t stick, float x, float y)
{
    InputEvent event(PadStick);
    event.m_id = id;
    event.m_ints[0] = stick;
    event.m_floats[0] = x;
    event.m_floats[1] = y;
    return event;
}

InputEvent InputEvent::MakePadTrigger(const ControllerId& id, int32_t trigger, float value)
{
    InputEvent event(PadTrigger);
    event.m_id = id;
    event.m_ints[0] = trigger;
    event.m_floats[0] = value;
    return event;
}

InputEvent InputEvent::MakeControllerConnection(const ControllerId& id, int32_t state)
{
    InputEvent event(ControllerConnection);
    event.m_id = id;
    event.m_ints[0] = state;
    return event;
}
} // namespace Varn
