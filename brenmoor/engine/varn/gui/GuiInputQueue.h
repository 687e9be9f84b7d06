#pragma once
// The GUI's input: a listener of the input system (the bridge) turns raw
// keys, mouse buttons, sticks and triggers into GUI navigation inputs with
// key repeat, and a locked queue keeps them until the navigation stack takes
// them, per device. The bridge handles its events only inside Update, on the
// thread that calls it; the queue may be filled and drained from different
// threads.
#include "varn/RefCounter.h"
#include "varn/container/Vector.h"
#include "varn/gui/GuiUtils.h"
#include "varn/input/InputEvent.h"
#include "varn/input/InputListener.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace Varn
{
class GuiNavStack;
class InputContext;

// The device of a GUI input: its kind and its id within the kind.
struct GuiInputDevice
{
    uint8_t m_type = 0;
    uint64_t m_id = 0;

    bool operator==(const GuiInputDevice& other) const
    {
        return m_type == other.m_type && m_id == other.m_id;
    }
    bool operator!=(const GuiInputDevice& other) const { return !(*this == other); }
    bool operator<(const GuiInputDevice& other) const
    {
        return m_type != other.m_type ? m_type < other.m_type : m_id < other.m_id;
    }

    static GuiInputDevice From(const ControllerId& id) { return GuiInputDevice{id.type, id.value}; }
    // The filter that takes the input of every device.
    static GuiInputDevice Any() { return From(ControllerId::Invalid()); }
};

class GuiInput : public RefCounter
{
public:
    enum Kind : int32_t
    {
        BUTTON = 0,
        POINTER = 1,
        WHEEL = 2
    };

    explicit GuiInput(int32_t kind) : m_kind(kind) {}
    ~GuiInput() override = default;

    int32_t m_kind;
};

class GuiInputButton : public GuiInput
{
public:
    GuiInputButton(GuiNavInput input, const GuiInputDevice& device, bool pressed)
        : GuiInput(BUTTON), m_input(input), m_device(device), m_pressed(pressed)
    {
    }

    GuiNavInput m_input;
    GuiInputDevice m_device;
    bool m_pressed;
};

class GuiInputPointer : public GuiInput
{
public:
    // Normalised device coordinates: x -1 left to 1 right, y 1 top to -1 bottom.
    GuiInputPointer(float x, float y) : GuiInput(POINTER), m_position{x, y} {}

    float m_position[2];
};

class GuiInputWheel : public GuiInput
{
public:
    explicit GuiInputWheel(int16_t delta) : GuiInput(WHEEL), m_delta(delta) {}

    int16_t m_delta;
};

class GuiInputQueue;

class GuiInputBridge : public InputListener
{
public:
    // Codes of no key: nothing held, no stick direction.
    static constexpr int32_t NO_CODE = 1024;
    static constexpr float REPEAT_DELAY = 0.3f;
    static constexpr float STICK_DELAY = 0.08f;
    static constexpr float STICK_PRESS = 0.9f;
    static constexpr float STICK_CROSS = 0.4f;
    static constexpr float STICK_RELEASE = 0.35f;
    static constexpr float TRIGGER_PRESS = 0.15f;

    GuiInputBridge(GuiInputQueue& queue, const InputContext* context);

    // Handles the events queued since the last call, then repeats a held
    // direction once more than REPEAT_DELAY seconds have gathered.
    void Update(float dt);

    void OnMouseMove(float x, float y, float dx, float dy) override;
    void OnMouseWheel(int16_t delta) override;
    void OnButtonDown(const ControllerId& id, KeyCode code) override;
    void OnButtonUp(const ControllerId& id, KeyCode code) override;
    void OnPadStick(const ControllerId& id, int32_t stick, float x, float y) override;
    void OnPadTrigger(const ControllerId& id, int32_t trigger, float value) override;

private:
    void Button(const GuiInputDevice& device, KeyCode code, bool pressed);

    int32_t m_stickCodes[2];
    float m_stickTimer;
    float m_stickDelay;
    std::map<GuiInputDevice, std::array<float, 2>> m_triggerLevels;
    GuiInputQueue& m_queue;
    const InputContext* m_context;
    int32_t m_repeatCode;
    GuiInputDevice m_lastDevice;
    float m_repeatTimer;
};

class GuiInputQueue
{
public:
    // Registers its bridge with the input context (none: the queue is fed
    // only through its Push operations). Inputs the navigation stack does
    // not take are refused at the door; without a stack every device is
    // taken. Starts empty and disabled.
    GuiInputQueue(InputContext* context, const GuiNavStack* stack);
    ~GuiInputQueue();
    GuiInputQueue(const GuiInputQueue&) = delete;
    GuiInputQueue& operator=(const GuiInputQueue&) = delete;

    void PushButton(GuiNavInput input, const GuiInputDevice& device, bool pressed);
    void PushWheel(int16_t delta);
    // u, v: fractions of the window from the top left. The position is
    // kept even while the queue is disabled.
    void PushPointer(float u, float v);

    // Removes and hands out the first input of the device (a mouse filter
    // also takes pointer and wheel input; the any-device filter takes the
    // first input). False when none matches.
    bool TakeInput(IntrusivePtr<GuiInput>& out, const GuiInputDevice& filter);
    void Clear();
    void Enable();
    void Disable();
    bool IsEnabled() const { return m_enabled.load(std::memory_order_acquire); }
    // The last pointer position in normalised device coordinates.
    void GetPointer(float& x, float& y) const;
    // The input context the queue listens to; null for none.
    InputContext* GetInputContext() const { return m_context; }
    size_t GetSize() const;

    // Once per tick with the elapsed seconds, on the thread that updates the GUI.
    void Update(float dt) { m_bridge->Update(dt); }
    GuiInputBridge& GetBridge() { return *m_bridge; }

private:
    bool AcceptsDevice(const GuiInputDevice& device) const;
    bool AcceptsPointer() const;

    std::unique_ptr<GuiInputBridge> m_bridge;
    InputContext* m_context;
    const GuiNavStack* m_stack;
    Vector<IntrusivePtr<GuiInput>> m_queue;
    std::atomic<bool> m_enabled;
    float m_pointer[2];
    mutable std::mutex m_lock;
};
} // namespace Varn
