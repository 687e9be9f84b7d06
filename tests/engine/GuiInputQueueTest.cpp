// labels: unit
// GUI input: keys, mouse, sticks and triggers through the bridge into the
// queue, key repeat, device filters and the enabled switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiInputQueue.h"
#include "varn/gui/navigation/GuiNavMachine.h"
#include "varn/gui/navigation/GuiNavStack.h"
#include "varn/input/InputContext.h"

namespace
{
using namespace Varn;

// An input system with no devices: the tests post its events themselves.
class FakeContext : public InputContext
{
public:
    bool Update(float) override { return true; }
    Pad* FindPad(const ControllerId&) override { return nullptr; }
    Keyboard* GetKeyboard() override { return nullptr; }
    Mouse* GetMouse() override { return nullptr; }
    Controller* GetController(const ControllerId&) override { return nullptr; }
    void GetControllers(Vector<Controller*>&) override {}
    bool Init() override { return true; }
    // A layer whose number 900 stands for the Escape key.
    KeyCode TranslateKeyCode(KeyCode code, bool) const override { return code == 900 ? KEY_ESCAPE : code; }
};

const ControllerId PAD_A = ControllerId::Pad(PAD_API_XINPUT, 0);
const ControllerId PAD_B = ControllerId::Pad(PAD_API_XINPUT, 1);
// A machine over an empty root that takes the given devices (none: any).
class TestMachine
{
public:
    explicit TestMachine(const char* name)
        : m_definition(UtfString(name)), m_root(m_definition, UtfString(name), nullptr),
          m_machine(GuiNavigation(), GuiNavMachine::ShortcutMap(), m_root, m_owner)
    {
    }
    GuiRootGroupDef m_definition;
    GuiRootGroup m_root;
    GuiNavMachineOwner m_owner;
    GuiNavMachine m_machine;
};

class GuiInputQueueTest : public ::testing::Test
{
protected:
    GuiInputQueueTest() : m_queue(&m_context, &m_stack)
    {
        m_stack.SetInputQueue(&m_queue);
        m_stack.Push(&m_any.m_machine, 0.0f);
    }
    ~GuiInputQueueTest() override { m_stack.SetInputQueue(nullptr); }

    // Everything queued, as "input:pressed" (buttons), "pointer x y" or "wheel d".
    std::vector<std::string> Drain(const GuiInputDevice& filter = GuiInputDevice::Any())
    {
        std::vector<std::string> out;
        IntrusivePtr<GuiInput> input;
        while (m_queue.TakeInput(input, filter))
        {
            if (input->m_kind == GuiInput::BUTTON)
            {
                const auto& button = static_cast<const GuiInputButton&>(*input);
                out.push_back(std::string(GuiNavInputName(button.m_input).c_str()) +
                              (button.m_pressed ? ":1" : ":0"));
            }
            else if (input->m_kind == GuiInput::POINTER)
            {
                const auto& pointer = static_cast<const GuiInputPointer&>(*input);
                out.push_back("pointer " + std::to_string(pointer.m_position[0]) + " " +
                              std::to_string(pointer.m_position[1]));
            }
            else
                out.push_back("wheel " + std::to_string(static_cast<const GuiInputWheel&>(*input).m_delta));
        }
        return out;
    }
    void Post(const InputEvent& event)
    {
        m_context.Broadcast(event);
        m_queue.Update(0.0f);
    }

    FakeContext m_context;
    TestMachine m_any{"any"};
    GuiNavStack m_stack;
    GuiInputQueue m_queue;
};

using Inputs = std::vector<std::string>;

TEST_F(GuiInputQueueTest, KeysAndPadButtonsMapToGuiInputs)
{
    struct Case
    {
        KeyCode code;
        const char* input; // empty: dropped
    };
    const Case cases[] = {
        {27, "Cancel"}, {261, "Cancel"}, {900, "Cancel"}, {37, "Left"},     {65, "Left"},     {259, "Left"},
        {276, "Left"},  {38, "Up"},      {87, "Up"},      {256, "Up"},      {277, "Up"},      {39, "Right"},
        {68, "Right"},  {258, "Right"},  {275, "Right"},  {40, "Down"},     {83, "Down"},     {257, "Down"},
        {278, "Down"},  {41, "Accept"},  {260, "Accept"}, {263, "Alter_1"}, {264, "Alter_2"}, {279, "RB"},
        {280, "LB"},    {281, "RT"},     {282, "LT"},     {13, ""},         {270, ""},        {90, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        Post(InputEvent::MakeButtonDown(ControllerId::Keyboard(), c.code));
        Post(InputEvent::MakeButtonUp(ControllerId::Keyboard(), c.code));
        const std::string name = c.input;
        EXPECT_EQ(Drain(), name.empty() ? Inputs{} : (Inputs{name + ":1", name + ":0"}));
    }
}

TEST_F(GuiInputQueueTest, OnlyTheLeftMouseButtonTapsAndAsTheOneMouse)
{
    Post(InputEvent::MakeButtonDown(ControllerId(CONTROLLER_MOUSE, 7), MOUSE_LEFT));
    Post(InputEvent::MakeButtonDown(ControllerId::Mouse(), MOUSE_RIGHT));
    IntrusivePtr<GuiInput> input;
    ASSERT_TRUE(m_queue.TakeInput(input, GuiInputDevice{CONTROLLER_MOUSE, 0}));
    const auto& tap = static_cast<const GuiInputButton&>(*input);
    EXPECT_EQ(GuiNavInputName(tap.m_input), "Tap");
    EXPECT_EQ(tap.m_device, (GuiInputDevice{CONTROLLER_MOUSE, 0}));
    EXPECT_TRUE(Drain().empty());
}

TEST_F(GuiInputQueueTest, HeldDirectionRepeatsAfterEachThreeTenthsAt60Fps)
{
    Post(InputEvent::MakeButtonDown(ControllerId::Keyboard(), 37));
    std::vector<int> pressFrames{0};
    Drain();
    for (int frame = 1; frame <= 60; ++frame)
    {
        m_queue.Update(1.0f / 60.0f);
        if (!Drain().empty())
            pressFrames.push_back(frame);
    }
    // Eighteen steps of 1/60 s add up to just over 0.3 in float: the update
    // after them repeats, and the count starts again from 0.
    EXPECT_EQ(pressFrames, (std::vector<int>{0, 19, 38, 57}));
    Post(InputEvent::MakeButtonUp(ControllerId::Keyboard(), 37));
    EXPECT_EQ(Drain(), (Inputs{"Left:0"}));
    for (int frame = 0; frame < 60; ++frame)
        m_queue.Update(1.0f / 60.0f);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(GuiInputQueueTest, AcceptDoesNotRepeat)
{
    Post(InputEvent::MakeButtonDown(ControllerId::Keyboard(), KEY_SELECT));
    for (int frame = 0; frame < 60; ++frame)
        m_queue.Update(1.0f / 60.0f);
    EXPECT_EQ(Drain(), (Inputs{"Accept:1"}));
}

TEST_F(GuiInputQueueTest, StickThresholdsPressAndRelease)
{
    m_queue.Update(1.0f);
    Post(InputEvent::MakePadStick(PAD_A, 0, 0.95f, 0.5f));
    EXPECT_TRUE(Drain().empty());
    Post(InputEvent::MakePadStick(PAD_A, 0, 0.95f, 0.1f));
    EXPECT_EQ(Drain(), (Inputs{"Right:1"}));
    Post(InputEvent::MakePadStick(PAD_A, 0, 0.36f, 0.0f));
    EXPECT_TRUE(Drain().empty());
    Post(InputEvent::MakePadStick(PAD_A, 0, 0.34f, 0.0f));
    EXPECT_EQ(Drain(), (Inputs{"Right:0"}));
    // The next direction waits for the stick delay after a press.
    Post(InputEvent::MakePadStick(PAD_A, 0, 0.0f, -0.95f));
    EXPECT_TRUE(Drain().empty());
    m_queue.Update(0.1f);
    Post(InputEvent::MakePadStick(PAD_A, 0, 0.0f, -0.95f));
    EXPECT_EQ(Drain(), (Inputs{"Down:1"}));
    // The right stick's codes navigate nothing.
    m_queue.Update(0.1f);
    Post(InputEvent::MakePadStick(PAD_A, 1, 0.0f, 0.95f));
    EXPECT_TRUE(Drain().empty());
}

TEST_F(GuiInputQueueTest, TriggersPressOnTheWayUpOnly)
{
    for (float value : {0.1f, 0.2f, 0.1f, 0.2f, 0.9f})
        Post(InputEvent::MakePadTrigger(PAD_A, 0, value));
    Post(InputEvent::MakePadTrigger(PAD_A, 1, 0.15f));
    // Levels are kept per pad.
    Post(InputEvent::MakePadTrigger(PAD_B, 0, 0.5f));
    EXPECT_EQ(Drain(), (Inputs{"LT:1", "LT:1", "RT:1", "LT:1"}));
}

TEST_F(GuiInputQueueTest, TwoPadsAreTakenApart)
{
    Post(InputEvent::MakeButtonDown(PAD_A, 260));
    Post(InputEvent::MakeButtonDown(PAD_B, 261));
    Post(InputEvent::MakeButtonDown(PAD_A, 256));
    Post(InputEvent::MakeMouseMove(0.25f, 0.75f, 0.0f, 0.0f));
    EXPECT_EQ(Drain(GuiInputDevice::From(PAD_B)), (Inputs{"Cancel:1"}));
    EXPECT_EQ(Drain(GuiInputDevice::From(PAD_A)), (Inputs{"Accept:1", "Up:1"}));
    EXPECT_EQ(Drain(GuiInputDevice::From(ControllerId::Mouse())), (Inputs{"pointer -0.500000 -0.500000"}));
}

TEST_F(GuiInputQueueTest, DisabledQueueKeepsOnlyThePointerPosition)
{
    Post(InputEvent::MakeButtonDown(PAD_A, 260));
    m_stack.Remove(&m_any.m_machine);
    EXPECT_FALSE(m_queue.IsEnabled());
    EXPECT_EQ(m_queue.GetSize(), 0u);
    Post(InputEvent::MakeButtonDown(PAD_A, 260));
    Post(InputEvent::MakeMouseWheel(3));
    Post(InputEvent::MakeMouseMove(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(Drain().empty());
    float x = 0.0f, y = 0.0f;
    m_queue.GetPointer(x, y);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 1.0f);
    m_stack.Push(&m_any.m_machine, 0.0f);
    Post(InputEvent::MakeMouseWheel(-2));
    EXPECT_EQ(Drain(), (Inputs{"wheel -2"}));
}

TEST_F(GuiInputQueueTest, StackFiltersByTheDevicesItsMachinesName)
{
    TestMachine padB("pad_b");
    padB.m_machine.AddInputDevice(GuiInputDevice::From(PAD_B));
    m_stack.Push(&padB.m_machine, 5.0f);
    Post(InputEvent::MakeButtonDown(PAD_A, 260));
    Post(InputEvent::MakeMouseWheel(1));
    Post(InputEvent::MakeButtonDown(PAD_B, 260));
    EXPECT_EQ(Drain(), (Inputs{"Accept:1"}));
    m_stack.Remove(&padB.m_machine);
}
} // namespace
