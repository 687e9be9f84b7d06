// labels: unit
// The navigation stack: which machine is on top for which device, what the
// GUI input queue collects, and how one frame's input reaches a machine.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GuiItemSupport.h"
#include "GuiSupport.h"
#include "support/TestEnv.h"
#include "varn/base/MemoryStream.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiNavMachine.h"
#include "varn/gui/navigation/GuiNavStack.h"

namespace
{
using namespace Varn;
using Strings = std::vector<std::string>;

const GuiInputDevice KEYBOARD{0, 0};
const GuiInputDevice MOUSE{CONTROLLER_MOUSE, 0};
const GuiInputDevice PAD0{1, 0};
const GuiInputDevice PAD1{1, 1};

// A screen of one machine over an empty root; it records the presses that
// reach it and can react to them.
class Screen : public GuiNavMachineOwner
{
public:
    explicit Screen(const char* name)
        : m_definition(UtfString(name)), m_root(m_definition, UtfString(name), nullptr),
          m_machine(GuiNavigation(), GuiNavMachine::ShortcutMap(), m_root, *this)
    {
    }
    bool OnInput(GuiInputCode code, const GuiInputDevice& device) override
    {
        m_inputs.push_back(std::string(GuiNavInputName(code).c_str()) + "@" + std::to_string(device.m_type) +
                           "." + std::to_string(device.m_id));
        if (m_onInput)
            m_onInput(code);
        return true;
    }
    void UpdatePointer() override { ++m_pointerUpdates; }

    GuiRootGroupDef m_definition;
    GuiRootGroup m_root;
    GuiNavMachine m_machine;
    Strings m_inputs;
    std::function<void(GuiInputCode)> m_onInput;
    int m_pointerUpdates = 0;
};

class GuiNavStackTest : public VarnTest::GuiLiveTest
{
protected:
    GuiNavStack& Stack() { return GuiManager::Instance()->GetNavStack(); }
    GuiInputQueue& Queue() { return *GuiManager::Instance()->GetInputQueue(); }
    std::vector<GuiNavMachine*> Order()
    {
        std::vector<GuiNavMachine*> out;
        for (const GuiNavStack::Entry& entry : Stack().GetEntries())
            out.push_back(entry.m_machine);
        return out;
    }
    void Process(Screen& screen) { Stack().ProcessInput(&screen.m_machine, m_scene->GetLastTransforms()); }
    void PressAndRelease(GuiInputCode code, const GuiInputDevice& device)
    {
        Queue().PushButton(code, device, true);
        Queue().PushButton(code, device, false);
    }
};

TEST_F(GuiNavStackTest, PrioritiesTiesAndPopupsAboveTheirParent)
{
    Screen low("low"), high("high"), equal("equal"), popup("popup"), orphan("orphan"),
        parentless("parentless");
    Stack().Push(&low.m_machine, 1.0f);
    Stack().Push(&high.m_machine, 2.0f);
    Stack().Push(&equal.m_machine, 2.0f);
    EXPECT_EQ(Order(), (std::vector<GuiNavMachine*>{&high.m_machine, &equal.m_machine, &low.m_machine}));
    EXPECT_EQ(Stack().FindTop(Vector<GuiInputDevice>()), &high.m_machine);

    // The popup goes directly above its parent with its priority; the
    // screens above the parent stay above the popup.
    Stack().PushAbove(&popup.m_machine, &low.m_machine);
    EXPECT_EQ(Order(), (std::vector<GuiNavMachine*>{&high.m_machine, &equal.m_machine, &popup.m_machine,
                                                    &low.m_machine}));
    EXPECT_EQ(Stack().GetEntries()[2].m_priority, 1.0f);

    // Only the top machine takes the frame's input.
    Queue().PushButton(GUI_NAV_INPUT_ACCEPT, PAD0, true);
    Process(low);
    Process(popup);
    EXPECT_TRUE(low.m_inputs.empty());
    EXPECT_TRUE(popup.m_inputs.empty());
    Process(high);
    EXPECT_EQ(high.m_inputs, Strings{"Accept@1.0"});

    const std::string before = VarnTest::LogText();
    Stack().PushAbove(&orphan.m_machine, &parentless.m_machine);
    EXPECT_NE(VarnTest::LogSince(before).find("Unable to find parentNavMachine"), std::string::npos);
    EXPECT_EQ(Order().front(), &orphan.m_machine);
    EXPECT_EQ(Stack().GetEntries()[0].m_priority, 2.0f);

    Stack().Remove(&parentless.m_machine); // not on the stack: nothing changes
    EXPECT_EQ(Stack().Size(), 5u);
    Stack().Push(&low.m_machine, 9.0f); // pushing again moves it
    EXPECT_EQ(Order().front(), &low.m_machine);
    EXPECT_EQ(Stack().Size(), 5u);
    for (Screen* screen : {&low, &high, &equal, &popup, &orphan})
        Stack().Remove(&screen->m_machine);
    EXPECT_EQ(Stack().Size(), 0u);
}

TEST_F(GuiNavStackTest, DevicesChooseTheTopMachineAndWhatIsQueued)
{
    Screen pad("pad"), other("other");
    pad.m_machine.AddInputDevice(PAD0);
    pad.m_machine.AddInputDevice(PAD0);
    EXPECT_EQ(pad.m_machine.GetInputDevices().size(), 1u);
    other.m_machine.AddInputDevice(PAD1);
    Stack().Push(&pad.m_machine, 5.0f);
    Stack().Push(&other.m_machine, 1.0f);

    // Every machine names pads: the keyboard and the mouse are never queued.
    EXPECT_FALSE(Stack().IsDeviceCaptured(KEYBOARD));
    EXPECT_TRUE(Stack().IsDeviceCaptured(PAD1));
    EXPECT_FALSE(Stack().IsPointerCaptured());
    Queue().PushButton(GUI_NAV_INPUT_ACCEPT, KEYBOARD, true);
    Queue().PushPointer(0.5f, 0.5f);
    Queue().PushWheel(1);
    EXPECT_EQ(Queue().GetSize(), 0u);

    // Each pad's input goes to the highest machine that names it.
    Vector<GuiInputDevice> second;
    second.push_back(PAD1);
    EXPECT_EQ(Stack().FindTop(second), &other.m_machine);
    Queue().PushButton(1, PAD1, true);
    Queue().PushButton(3, PAD0, true);
    Process(other);
    Process(pad);
    EXPECT_EQ(other.m_inputs, Strings{"Down@1.1"});
    EXPECT_EQ(pad.m_inputs, Strings{"Up@1.0"});

    // A machine that takes any device, on top, makes every device count.
    Screen any("any");
    Stack().Push(&any.m_machine, 10.0f);
    Vector<GuiInputDevice> keyboard;
    keyboard.push_back(KEYBOARD);
    EXPECT_EQ(Stack().FindTop(keyboard), &any.m_machine);
    EXPECT_TRUE(Stack().IsDeviceCaptured(PAD0));
    EXPECT_FALSE(Stack().IsDeviceCaptured(KEYBOARD)); // pads are named below it

    // The mouse's top machine updates its pointer.
    Stack().UpdatePointerOwner();
    EXPECT_EQ(any.m_pointerUpdates, 1);
    Stack().Remove(&any.m_machine);
    Stack().UpdatePointerOwner();
    EXPECT_EQ(pad.m_pointerUpdates + other.m_pointerUpdates, 0);

    // After the last machine leaves nothing is queued until the next push.
    Stack().Remove(&pad.m_machine);
    Stack().Remove(&other.m_machine);
    EXPECT_FALSE(Queue().IsEnabled());
    Queue().PushButton(GUI_NAV_INPUT_ACCEPT, PAD0, true);
    EXPECT_EQ(Queue().GetSize(), 0u);
    Stack().Push(&any.m_machine, 0.0f);
    EXPECT_TRUE(Queue().IsEnabled());
    EXPECT_TRUE(Stack().IsDeviceCaptured(KEYBOARD));
    EXPECT_TRUE(Stack().IsPointerCaptured());
    Stack().Remove(&any.m_machine);
}

TEST_F(GuiNavStackTest, EachInputCodeReachesAMachineOncePerFrame)
{
    // A screen with a toggle button: every Accept that reaches it flips it.
    const char* const text =
        "GUI { id \"toggle\" width \"1000\" height \"1000\" layout { t { type \"group\" "
        "width \"100\" height \"50\" neutral { type \"group\" width \"100\" height \"50\" } "
        "neutral_selected { type \"group\" width \"100\" height \"50\" } active { type \"group\" "
        "width \"100\" height \"50\" } active_selected { type \"group\" width \"100\" height "
        "\"50\" } } } navigation { nodes { t \"button\" } } }";
    MemoryStream stream;
    VarnTest::FillStream(stream, text);
    GuiDatabase::Instance()->LoadFromStream(stream);
    const auto* definition =
        dynamic_cast<const GuiRootGroupDef*>(GuiDatabase::Instance()->GetDefinition("toggle"));
    ASSERT_NE(definition, nullptr);
    GuiGroup* root = m_scene->CreateInstance(*definition, "toggle", nullptr);
    GuiNavMachineOwner owner;
    GuiNavMachine machine(definition->GetNavigation(), definition->GetShortcuts(), *root, owner);
    machine.RefreshNodes();
    machine.SetActive(true);
    auto& button = static_cast<GuiButtonNode&>(*machine.FindNode("t"));

    struct Case
    {
        bool withDevice;
        bool dropLogged;
    };
    for (const Case& c : {Case{false, true}, Case{true, false}})
    {
        machine.ClearInputDevices();
        if (c.withDevice)
            machine.AddInputDevice(PAD0);
        Stack().Push(&machine, 0.0f);
        const bool wasActive = button.IsActive();
        const std::string before = VarnTest::LogText();
        // A press and its release in one frame, and a second press.
        PressAndRelease(GUI_NAV_INPUT_ACCEPT, PAD0);
        Queue().PushButton(GUI_NAV_INPUT_ACCEPT, PAD0, true);
        Stack().ProcessInput(&machine, m_scene->GetLastTransforms());
        EXPECT_NE(button.IsActive(), wasActive) << c.withDevice;
        EXPECT_EQ(Queue().GetSize(), 0u); // dropped, not kept for later
        const std::string logged = VarnTest::LogSince(before);
        EXPECT_EQ(logged.find("GUI: DROPING 2nd Accept") != std::string::npos, c.dropLogged);
        // The press the machine took is logged as taken, once: neither its
        // release nor the dropped press is.
        const std::string taken = "GUI input: Accept pressed on ControllerId( 1, 0 )";
        const size_t at = logged.find(taken);
        EXPECT_NE(at, std::string::npos) << logged;
        EXPECT_EQ(logged.find(taken, at + 1), std::string::npos) << logged;
        Stack().Remove(&machine);
    }
}

TEST_F(GuiNavStackTest, AnInputThatMakesTheMachineLeaveEndsTheFrame)
{
    Screen screen("leaving"), below("below");
    Stack().Push(&below.m_machine, 0.0f);
    Stack().Push(&screen.m_machine, 1.0f);
    screen.m_onInput = [&](GuiInputCode code)
    {
        if (code == GUI_NAV_INPUT_ACCEPT)
            Stack().Remove(&screen.m_machine);
    };
    Queue().PushButton(GUI_NAV_INPUT_ACCEPT, KEYBOARD, true);
    Queue().PushButton(1, KEYBOARD, true);
    Process(screen);
    EXPECT_EQ(screen.m_inputs, Strings{"Accept@0.0"});
    EXPECT_EQ(Order(), std::vector<GuiNavMachine*>{&below.m_machine});
    // Input queued before a push never reaches the new machine.
    Queue().PushButton(2, KEYBOARD, true);
    Stack().Push(&screen.m_machine, 1.0f);
    Process(screen);
    EXPECT_EQ(screen.m_inputs, Strings{"Accept@0.0"});
    Stack().Remove(&screen.m_machine);
    Stack().Remove(&below.m_machine);
}
} // namespace
