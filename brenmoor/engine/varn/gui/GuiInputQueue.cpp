#include "varn/gui/GuiInputQueue.h"

#include "varn/gui/navigation/GuiNavStack.h"
#include "varn/input/InputContext.h"

#include <cmath>

namespace Varn
{
namespace
{

struct KeyMapping
{
    KeyCode m_code;
    GuiNavInput m_input;
    bool m_repeats;
};

// Keyboard virtual keys below 256 (Escape, arrows, A, W, D, S, Enter as
// "select"), pad buttons from 256; 275 to 278 also come from the left stick.
constexpr KeyMapping KEY_MAPPINGS[] = {
    {27, GUI_NAV_INPUT_CANCEL, false},
    {261, GUI_NAV_INPUT_CANCEL, false},
    {37, 2, true},
    {65, 2, true},
    {259, 2, true},
    {276, 2, true},
    {38, 3, true},
    {87, 3, true},
    {256, 3, true},
    {277, 3, true},
    {39, 0, true},
    {68, 0, true},
    {258, 0, true},
    {275, 0, true},
    {40, 1, true},
    {83, 1, true},
    {257, 1, true},
    {278, 1, true},
    {41, GUI_NAV_INPUT_ACCEPT, false},
    {260, GUI_NAV_INPUT_ACCEPT, false},
    {263, 6, false},
    {264, 7, false},
    {279, 9, false},
    {280, 8, false},
    {281, 11, false},
    {282, 10, false},
};

const KeyMapping* FindMapping(KeyCode code)
{
    for (const KeyMapping& mapping : KEY_MAPPINGS)
        if (mapping.m_code == code)
            return &mapping;
    return nullptr;
}

constexpr GuiNavInput INPUT_TAP = 12;
constexpr GuiNavInput INPUT_LT = 10;
constexpr GuiNavInput INPUT_RT = 11;
} // namespace

GuiInputBridge::GuiInputBridge(GuiInputQueue& queue, const InputContext* context)
    : InputListener(INPUT_EVENT_QUEUE_CAPACITY), m_stickCodes{NO_CODE, NO_CODE}, m_stickTimer(0.0f),
      m_stickDelay(0.0f), m_triggerLevels(), m_queue(queue), m_context(context), m_repeatCode(NO_CODE),
      m_lastDevice(), m_repeatTimer(0.0f)
{
}

void GuiInputBridge::Update(float dt)
{
    DispatchEvents();
    m_stickTimer += dt;
    if (m_repeatCode != NO_CODE)
    {
        if (!(m_repeatTimer > REPEAT_DELAY))
        {
            m_repeatTimer += dt;
            return;
        }
        // The repeat goes through the button step, which keeps the code of
        // a direction held and starts the next interval.
        Button(m_lastDevice, KeyCode(m_repeatCode), true);
    }
    m_repeatTimer = 0.0f;
}

void GuiInputBridge::OnMouseMove(float x, float y, float dx, float dy)
{
    (void)dx;
    (void)dy;
    m_queue.PushPointer(x, y);
}

void GuiInputBridge::OnMouseWheel(int16_t delta)
{
    m_queue.PushWheel(delta);
}

void GuiInputBridge::OnButtonDown(const ControllerId& id, KeyCode code)
{
    Button(GuiInputDevice::From(id), code, true);
}

void GuiInputBridge::OnButtonUp(const ControllerId& id, KeyCode code)
{
    Button(GuiInputDevice::From(id), code, false);
    m_repeatCode = NO_CODE;
}

void GuiInputBridge::Button(const GuiInputDevice& device, KeyCode code, bool pressed)
{
    m_repeatTimer = 0.0f;
    m_repeatCode = NO_CODE;
    m_lastDevice = device;
    if (device.m_type == CONTROLLER_MOUSE)
    {
        // Only the left button taps; the mouse is one device for the GUI.
        if (code == MOUSE_LEFT)
            m_queue.PushButton(INPUT_TAP, GuiInputDevice{CONTROLLER_MOUSE, 0}, pressed);
        return;
    }
    const KeyCode translated = m_context != nullptr ? m_context->TranslateKeyCode(code, pressed) : code;
    const KeyMapping* mapping = FindMapping(translated);
    if (mapping == nullptr)
        return;
    if (mapping->m_repeats)
        m_repeatCode = int32_t(translated);
    m_queue.PushButton(mapping->m_input, device, pressed);
}

void GuiInputBridge::OnPadStick(const ControllerId& id, int32_t stick, float x, float y)
{
    if (stick < 0 || stick > 1)
        return;
    int32_t& held = m_stickCodes[stick];
    if (m_stickTimer >= m_stickDelay && held == NO_CODE)
    {
        // A direction only when the stick is pushed far along one axis and
        // stays near the middle of the other.
        int32_t direction = -1; // 0 right, 1 left, 2 up, 3 down
        if (std::fabs(y) < STICK_CROSS)
        {
            if (x > STICK_PRESS)
                direction = 0;
            else if (x < -STICK_PRESS)
                direction = 1;
        }
        else if (std::fabs(x) < STICK_CROSS)
        {
            if (y > STICK_PRESS)
                direction = 2;
            else if (y < -STICK_PRESS)
                direction = 3;
        }
        if (direction >= 0)
        {
            const int32_t code = (stick == 0 ? 275 : 270) + direction;
            OnButtonDown(id, KeyCode(code));
            m_stickDelay = STICK_DELAY;
            m_stickTimer = 0.0f;
            held = code;
        }
        return;
    }
    if (held < 270 || held > 278)
        return;
    const bool horizontal = held == 270 || held == 271 || held == 275 || held == 276;
    const float value = horizontal ? x : y;
    if (std::fabs(value) < STICK_RELEASE)
    {
        OnButtonUp(id, KeyCode(held));
        held = NO_CODE;
    }
}

void GuiInputBridge::OnPadTrigger(const ControllerId& id, int32_t trigger, float value)
{
    if (trigger < 0 || trigger > 1)
        return;
    const GuiInputDevice device = GuiInputDevice::From(id);
    auto levels = m_triggerLevels.find(device);
    if (levels == m_triggerLevels.end())
        levels = m_triggerLevels.emplace(device, std::array<float, 2>{-1.0f, -1.0f}).first;
    const float old = levels->second[size_t(trigger)];
    levels->second[size_t(trigger)] = value;
    // Triggers press once on the way up and never release.
    if (old < TRIGGER_PRESS && value >= TRIGGER_PRESS)
        m_queue.PushButton(trigger == 0 ? INPUT_LT : INPUT_RT, device, true);
}

GuiInputQueue::GuiInputQueue(InputContext* context, const GuiNavStack* stack)
    : m_bridge(), m_context(context), m_stack(stack), m_queue(), m_enabled(false), m_pointer{0.0f, 0.0f},
      m_lock()
{
    m_bridge.reset(new GuiInputBridge(*this, context));
    if (m_context != nullptr)
        m_context->AddListener(m_bridge.get());
}

GuiInputQueue::~GuiInputQueue()
{
    if (m_context != nullptr)
        m_context->RemoveListener(m_bridge.get());
    Clear();
    m_bridge.reset();
}

bool GuiInputQueue::AcceptsDevice(const GuiInputDevice& device) const
{
    return m_stack == nullptr || m_stack->IsDeviceCaptured(device);
}

bool GuiInputQueue::AcceptsPointer() const
{
    return m_stack == nullptr || m_stack->IsPointerCaptured();
}

void GuiInputQueue::PushButton(GuiNavInput input, const GuiInputDevice& device, bool pressed)
{
    if (!IsEnabled() || !AcceptsDevice(device))
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_queue.push_back(IntrusivePtr<GuiInput>(new GuiInputButton(input, device, pressed)));
}

void GuiInputQueue::PushWheel(int16_t delta)
{
    if (!IsEnabled() || !AcceptsPointer())
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_queue.push_back(IntrusivePtr<GuiInput>(new GuiInputWheel(delta)));
}

void GuiInputQueue::PushPointer(float u, float v)
{
    const float x = 2.0f * u - 1.0f;
    const float y = 1.0f - 2.0f * v;
    const bool queued = IsEnabled() && AcceptsPointer();
    std::lock_guard<std::mutex> lock(m_lock);
    m_pointer[0] = x;
    m_pointer[1] = y;
    if (queued)
        m_queue.push_back(IntrusivePtr<GuiInput>(new GuiInputPointer(x, y)));
}

bool GuiInputQueue::TakeInput(IntrusivePtr<GuiInput>& out, const GuiInputDevice& filter)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_queue.empty())
        return false;
    const bool any = filter == GuiInputDevice::Any();
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it)
    {
        const GuiInput& input = **it;
        bool matches = any;
        if (!matches && input.m_kind == GuiInput::BUTTON)
            matches = static_cast<const GuiInputButton&>(input).m_device == filter;
        if (!matches && filter.m_type == CONTROLLER_MOUSE)
            matches = input.m_kind == GuiInput::POINTER || input.m_kind == GuiInput::WHEEL;
        if (!matches)
            continue;
        out = *it;
        m_queue.erase(it);
        return true;
    }
    return false;
}

void GuiInputQueue::Clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_queue.clear();
}

void GuiInputQueue::Enable()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_queue.clear();
    m_enabled.store(true, std::memory_order_release);
}

void GuiInputQueue::Disable()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_enabled.store(false, std::memory_order_release);
    m_queue.clear();
}

void GuiInputQueue::GetPointer(float& x, float& y) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    x = m_pointer[0];
    y = m_pointer[1];
}

size_t GuiInputQueue::GetSize() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_queue.size();
}
} // namespace Varn
