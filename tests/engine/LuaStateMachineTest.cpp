#include "LuaScriptTestSupport.h"

#include "varn/script/lua/LuaCountedRef.h"

#include <sstream>
#include <string>
#include <vector>

namespace
{
using Varn::IntrusivePtr;
using Varn::LuaState;
using Varn::LuaStateMachine;
using VarnTest::LogSince;
using VarnTest::LogText;

const char* const CALLBACKS = "enterA executeA exitA enterB executeB exitB enterC executeC exitC";

class LuaStateMachineTest : public VarnTest::LuaScriptTest
{
protected:
    void SetUp() override
    {
        LuaScriptTest::SetUp();
        NewMachine();
    }

    // A new machine, the global "machine" of the driver.
    void NewMachine()
    {
        m_machine = new LuaStateMachine(Owner(CALLBACKS));
        SetGlobal("machine", m_machine.get());
    }

    // A new machine with the three states, A running when asked.
    void NewMachineWithThreeStates(bool withAActive)
    {
        NewMachine();
        AddThreeStates();
        if (withAActive)
            MakeAActive();
    }

    void ExpectSteps(const std::vector<std::string>& steps)
    {
        for (size_t i = 0; i < steps.size(); ++i)
            EXPECT_EQ(steps[i], Step()) << "update " << i + 1;
    }

    void TearDown() override
    {
        m_machine = nullptr;
        LuaScriptTest::TearDown();
    }

    // States A, B and C with all three functions, each reachable from any state.
    void AddThreeStates()
    {
        ASSERT_EQ(0, Run("for _, s in ipairs({'A', 'B', 'C'}) do\n"
                         "  machine:AddState(s, {enter = 'enter' .. s, execute = 'execute' .. s,\n"
                         "                       exit = 'exit' .. s, from = '*'})\n"
                         "end"));
    }

    // One update: "<calls> | <current state>".
    std::string Step(float dt = 0.5f)
    {
        m_machine->Update(dt);
        return TakeCalls() + " | " + CurrentState();
    }

    std::string CurrentState()
    {
        return luabind::object_cast<std::string>(Eval("return machine:GetCurrentState()"));
    }

    // A made active: chosen, entered, executing from the next update.
    void MakeAActive()
    {
        ASSERT_EQ(0, Run("machine:ChangeState('A')"));
        ASSERT_EQ("enterA | A", Step());
        ASSERT_EQ("executeA | A", Step());
    }

    IntrusivePtr<LuaStateMachine> m_machine;
};

TEST_F(LuaStateMachineTest, ANewMachineIsIdleAndItsUpdateDoesNothing)
{
    AddThreeStates();
    EXPECT_EQ(" | ", Step());
    EXPECT_EQ(LuaStateMachine::NO_STATE, m_machine->GetCurrentStateId().GetValue());
}

// When the callbacks run, counted in updates after the call that triggers
// them.
TEST_F(LuaStateMachineTest, CallbacksFollowTheTimingTable)
{
    struct Case
    {
        const char* name;
        bool startWithAActive;
        const char* trigger; // run after the start, before the first update
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"change from outside",
         true,
         "machine:ChangeState('B')",
         {"exitA | B", "enterB | B", "executeB | B"}},
        {"change from the execute function",
         true,
         "hooks.executeA = function() machine:ChangeState('B') end",
         {"executeA exitA enterB | B", "executeB | B"}},
        {"change from an exit function run after an execute",
         true,
         "hooks.executeA = function(state) state:Exit() end\n"
         "hooks.exitA = function() machine:ChangeState('B') end",
         {"executeA exitA enterB | B", "executeB | B"}},
        {"change from an exit function run at the start of a step",
         true,
         "machine:ChangeState('B') hooks.exitA = function() machine:ChangeState('C') end",
         {"exitA | C", "enterC | C", "executeC | C"}},
        {"change from an enter function",
         false,
         "machine:ChangeState('A') hooks.enterA = function() machine:ChangeState('B') end",
         {"enterA | B", "exitA | B", "enterB | B", "executeB | B"}},
        {"change while idle", false, "machine:ChangeState('A')", {"enterA | A", "executeA | A"}},
        {"exit from outside", true, "machine:GetState('A'):Exit()", {"executeA exitA | ", " | "}},
        {"shutdown from outside", true, "machine:GetState('A'):Shutdown()", {"executeA | ", " | "}},
        {"exit from the execute function",
         true,
         "hooks.executeA = function(state) state:Exit() end",
         {"executeA exitA | ", " | "}},
        {"exit from the execute function with another state chosen",
         true,
         "hooks.executeA = function(state) state:Exit() machine:ChangeState('B') end",
         {"executeA exitA enterB | B", "executeB | B"}},
        {"shutdown from the execute function",
         true,
         "hooks.executeA = function(state) state:Shutdown() end",
         {"executeA | ", " | "}},
        {"duration limit reached",
         false,
         "machine:ChangeState('A') hooks.enterA = function(state) state:SetDurationLimit(2) end",
         {"enterA | A", "executeA | A", "executeA | A", "executeA | A", "executeA exitA | "}},
        {"exit from the enter function",
         false,
         "machine:ChangeState('A') hooks.enterA = function(state) state:Exit() end",
         {"enterA | A", "executeA exitA | ", " | "}},
        {"change twice before an update",
         true,
         "machine:ChangeState('B') machine:ChangeState('C')",
         {"exitB | C", "enterC | C", "executeC | C"}},
        {"exit and shutdown of a state that is not active",
         true,
         "machine:GetState('B'):Exit() machine:GetState('C'):Shutdown() machine:ChangeState('B')",
         {"exitA | B", "enterB | B", "executeB | B"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(NewMachineWithThreeStates(c.startWithAActive));
        ASSERT_EQ(0, Run(c.trigger));
        EXPECT_EQ("", TakeCalls());
        ExpectSteps(c.steps);
    }
}

TEST_F(LuaStateMachineTest, TheFromListDecidesWhichChangesAreAllowed)
{
    struct Case
    {
        const char* from; // of the target state T; nil for none
        const char* current;
        bool allowed;
    };
    const Case cases[] = {
        {"nil", "A", false},  {"'*'", "A", true},    {"'*'", "T", true},     {"'A,B'", "A", true},
        {"'A,B'", "B", true}, {"'A,B'", "C", false}, {"'A, B'", "B", false}, {"'A, B'", "A", true},
        {"''", "A", false},   {"'A,*'", "C", false}, {"',A'", "A", true},    {"'T'", "T", true},
        {"'A'", "T", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "from " << c.from << ", current " << c.current);
        ASSERT_NO_FATAL_FAILURE(NewMachineWithThreeStates(false));
        ASSERT_EQ(0, Run(std::string("machine:AddState('T', {from = ") + c.from + "})"));
        ASSERT_EQ(0, Run(std::string("machine:ChangeState('") + c.current + "')"));
        Step();
        Step();
        TakeCalls();

        const std::string before = LogText();
        const luabind::object result = Eval("local target = machine:ChangeState('T')\n"
                                            "return target == machine:GetState('T')");
        EXPECT_TRUE(luabind::object_cast<bool>(result));
        EXPECT_EQ(c.allowed ? "T" : c.current, CurrentState());
        const std::string log = LogSince(before);
        EXPECT_EQ(!c.allowed, log.find("engine/varn/script/lua/LuaStateMachine:96 - Error : Transition to T "
                                       "forbidden") != std::string::npos);
    }
}

TEST_F(LuaStateMachineTest, AChangeOnAnIdleMachineIgnoresTheFromList)
{
    ASSERT_EQ(0, Run("machine:AddState('A', {enter = 'enterA', execute = 'executeA'})\n"
                     "assert(machine:ChangeState('A') == machine:GetState('A'))"));
    // The new state's name before its enter function has run.
    EXPECT_EQ("A", CurrentState());
    EXPECT_EQ("enterA | A", Step());
    EXPECT_EQ("executeA | A", Step());
}

TEST_F(LuaStateMachineTest, AnUnknownStateIsRefusedWithALogLine)
{
    AddThreeStates();
    MakeAActive();
    const std::string before = LogText();
    EXPECT_EQ(LUA_TNIL, luabind::type(Eval("return machine:ChangeState('Nowhere')")));
    EXPECT_NE(std::string::npos,
              LogSince(before).find(
                  "engine/varn/script/lua/LuaStateMachine:109 - Error : There is no state: Nowhere"));
    EXPECT_EQ("executeA | A", Step());

    // Without logs, the same outcome and no line.
    Varn::enable_logs = false;
    const std::string quiet = LogText();
    EXPECT_EQ(LUA_TNIL, luabind::type(Eval("return machine:ChangeState('Nowhere')")));
    EXPECT_EQ("", LogSince(quiet));
    EXPECT_EQ("A", CurrentState());
}

TEST_F(LuaStateMachineTest, ASecondStateOfOneNameAddsOnlyItsSources)
{
    const std::string before = LogText();
    ASSERT_EQ(0, Run("machine:AddState('A', {enter = 'enterA', from = 'B'})\n"
                     "machine:AddState('A', {enter = 'enterC', execute = 'executeC', from = 'C'})\n"
                     "machine:AddState('B', {}) machine:AddState('C', {})"));
    EXPECT_NE(std::string::npos,
              LogSince(before).find("engine/varn/script/StateMachine:38 - Error : There is "
                                    "already such state in state machine"));
    // The first table's functions stay; both tables' sources are allowed.
    for (const char* source : {"B", "C"})
    {
        SCOPED_TRACE(source);
        ASSERT_EQ(0, Run(std::string("machine:ChangeState('") + source + "')"));
        Step();
        Step();
        TakeCalls();
        ASSERT_EQ(0, Run("machine:ChangeState('A')"));
        EXPECT_EQ(" | A", Step());
        EXPECT_EQ("enterA | A", Step());
        EXPECT_EQ(" | A", Step());
        m_machine->SetState(LuaStateMachine::NO_STATE);
    }
}

TEST_F(LuaStateMachineTest, DurationLimitsFollowEnterAndSet)
{
    AddThreeStates();
    // A limit set before the state is entered is dropped by the enter.
    ASSERT_EQ(0, Run("machine:GetState('A'):SetDurationLimit(0.5) machine:ChangeState('A')"));
    Step();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ("executeA | A", Step());

    const luabind::object values = Eval("local s = machine:GetState('A')\n"
                                        "local before = s:GetDurationLimit()\n"
                                        "local duration = s:GetDuration()\n"
                                        "s:SetDurationLimit(10)\n"
                                        "return {before, duration, s:GetDurationLimit(), s:GetDuration()}");
    ASSERT_EQ(LUA_TTABLE, luabind::type(values));
    EXPECT_FLOAT_EQ(-1.0f, luabind::object_cast<float>(values[1]));
    EXPECT_FLOAT_EQ(1.5f, luabind::object_cast<float>(values[2]));
    EXPECT_FLOAT_EQ(10.0f, luabind::object_cast<float>(values[3]));
    // Setting a limit restarts the duration.
    EXPECT_FLOAT_EQ(0.0f, luabind::object_cast<float>(values[4]));

    Step();
    const luabind::object cleared = Eval("local s = machine:GetState('A')\n"
                                         "s:ClearDurationLimit()\n"
                                         "return {s:GetDurationLimit(), s:GetDuration()}");
    EXPECT_FLOAT_EQ(-1.0f, luabind::object_cast<float>(cleared[1]));
    EXPECT_FLOAT_EQ(0.5f, luabind::object_cast<float>(cleared[2]));
    Step();
    EXPECT_FLOAT_EQ(1.0f, m_machine->GetState("A")->GetDuration());
}

TEST_F(LuaStateMachineTest, AnExecuteFunctionMissingAtEnterIsNeverCalled)
{
    ASSERT_EQ(0, Run("machine:AddState('L', {enter = 'enterA', execute = 'later', from = '*'})\n"
                     "machine:ChangeState('L')"));
    EXPECT_EQ("enterA | L", Step());
    // Defined once the state runs: still not called, also after a new enter.
    ASSERT_EQ(0, Run("driver_owner.later = function() record('later') end"));
    EXPECT_EQ(" | L", Step());
    ASSERT_EQ(0, Run("machine:ChangeState('L')"));
    Step();
    EXPECT_EQ("enterA | L", Step());
    EXPECT_EQ(" | L", Step());
}

TEST_F(LuaStateMachineTest, AStateTableValueOfTheWrongTypeAddsNothing)
{
    const std::string before = LogText();
    ASSERT_EQ(0, Run("machine:AddState('A', {enter = 'enterA', from = 'B'})\n"
                     "machine:AddState('B', {enter = 12})\n"
                     "machine:AddState('C', {from = {'A'}})"));
    const std::string log = LogSince(before);
    EXPECT_NE(std::string::npos, log.find("LUA CAST FAILED:\nVarn::UtfString"));
    EXPECT_NE(std::string::npos, log.find(VarnTest::DRIVER_SCRIPT));
    EXPECT_EQ(LUA_TNIL, luabind::type(Eval("return machine:GetState('B')")));
    EXPECT_EQ(LUA_TNIL, luabind::type(Eval("return machine:GetState('C')")));
    EXPECT_EQ(LUA_TUSERDATA, luabind::type(Eval("return machine:GetState('A')")));

    // From the engine side, anything but a table adds nothing.
    m_machine->AddState("D", luabind::object());
    m_machine->AddState("D", luabind::object(L(), 5));
    EXPECT_EQ(nullptr, m_machine->GetState("D"));
}

TEST_F(LuaStateMachineTest, CallsWithArgumentsOfOtherTypesRaiseALuaError)
{
    AddThreeStates();
    const char* const calls[] = {
        "machine:ChangeState(12)",
        "machine:ChangeState(nil)",
        "machine:ChangeState()",
        "machine:AddState('D', 'x')",
        "machine:AddState(nil, {})",
        "machine:GetState({})",
        "machine:DeleteState(1)",
        "machine.GetCurrentState()",
        "machine:GetState('A'):SetDurationLimit('x')",
    };
    for (const char* call : calls)
    {
        SCOPED_TRACE(call);
        EXPECT_TRUE(RaisesNoMatchingOverload(call));
    }
    EXPECT_EQ("", CurrentState());
}

TEST_F(LuaStateMachineTest, ALuaErrorInACallbackIsReportedAndTheMachineGoesOn)
{
    AddThreeStates();
    ASSERT_EQ(0, Run("machine:ChangeState('A') hooks.enterA = function() error('enter failed') end"));
    const std::string before = LogText();
    EXPECT_EQ("enterA | A", Step());
    const std::string log = LogSince(before);
    EXPECT_NE(std::string::npos, log.find(std::string("LUA SCRIPT: ") + VarnTest::DRIVER_SCRIPT));
    EXPECT_NE(std::string::npos, log.find("LUA ERROR: "));
    EXPECT_NE(std::string::npos, log.find("enter failed"));
    EXPECT_EQ("executeA | A", Step());
}

TEST_F(LuaStateMachineTest, UserDataKeepsAnyValue)
{
    AddThreeStates();
    const luabind::object result = Eval("local s = machine:GetState('A')\n"
                                        "local none = s:GetUserData()\n"
                                        "local data = {answer = 42}\n"
                                        "s:SetUserData(data)\n"
                                        "data = nil collectgarbage()\n"
                                        "local kept = s:GetUserData().answer\n"
                                        "s:SetUserData('text')\n"
                                        "return none == nil and kept == 42 and s:GetUserData() == 'text'");
    EXPECT_TRUE(luabind::object_cast<bool>(result));
}

TEST_F(LuaStateMachineTest, ObjectsDescribeThemselvesByClassAndAddress)
{
    AddThreeStates();
    const luabind::object texts = Eval("return {tostring(machine), tostring(machine:GetState('A'))}");
    const std::string machineText = luabind::object_cast<std::string>(texts[1]);
    const std::string stateText = luabind::object_cast<std::string>(texts[2]);
    std::ostringstream machineAddress, stateAddress;
    machineAddress << static_cast<const void*>(m_machine.get());
    stateAddress << static_cast<const void*>(m_machine->GetState("A"));
    EXPECT_EQ("class Varn::LuaStateMachine:" + machineAddress.str(), machineText);
    EXPECT_EQ("class Varn::LuaState:" + stateAddress.str(), stateText);
}

// Deleting a state the machine still points at would leave it reading freed
// memory at its next update: such deletions are refused, and the machine
// runs on as if they had not been asked for.
TEST_F(LuaStateMachineTest, AStateInUseIsNotDeleted)
{
    struct Case
    {
        const char* name;
        bool startWithAActive;
        const char* script;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"entering",
         false,
         "machine:ChangeState('A') machine:DeleteState('A')",
         {"enterA | A", "executeA | A"}},
        {"active", true, "machine:DeleteState('A')", {"executeA | A"}},
        {"exiting", true, "machine:ChangeState('B') machine:DeleteState('A')", {"exitA | B", "enterB | B"}},
        {"current, chosen from the enter function",
         false,
         "machine:ChangeState('A')\n"
         "hooks.enterA = function() machine:ChangeState('B') machine:DeleteState('B') end",
         {"enterA | B", "exitA | B", "enterB | B"}},
        {"its own exit function runs",
         true,
         "machine:ChangeState('B') hooks.exitA = function() machine:DeleteState('A') end",
         {"exitA | B", "enterB | B"}},
        {"its function runs while no pointer holds it",
         true,
         "hooks.executeA = function(state)\n"
         "  machine:ChangeState('B') machine:ChangeState('C') machine:DeleteState('A')\n"
         "  record(tostring(state:GetDuration()))\n"
         "end",
         {"executeA 1 exitB enterC | C", "executeC | C"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(NewMachineWithThreeStates(c.startWithAActive));
        const std::string before = LogText();
        ASSERT_EQ(0, Run(c.script));
        ExpectSteps(c.steps);
        EXPECT_NE(std::string::npos,
                  LogSince(before).find(" is in use by its state machine and was not deleted"));
        EXPECT_NE(nullptr, m_machine->GetState("A"));
        EXPECT_NE(nullptr, m_machine->GetState("B"));
    }
}

TEST_F(LuaStateMachineTest, AStateOutOfUseIsDeleted)
{
    AddThreeStates();
    MakeAActive();
    const std::string before = LogText();
    ASSERT_EQ(0, Run("machine:DeleteState('B') machine:DeleteState('Nowhere')"));
    EXPECT_EQ("", LogSince(before));
    EXPECT_EQ(nullptr, m_machine->GetState("B"));
    EXPECT_EQ(LUA_TNIL, luabind::type(Eval("return machine:ChangeState('B')")));
    EXPECT_EQ("executeA | A", Step());
    // Left and no longer current, A can go too.
    ASSERT_EQ(0, Run("machine:ChangeState('C')"));
    Step();
    Step();
    ASSERT_EQ(0, Run("machine:DeleteState('A')"));
    EXPECT_EQ(nullptr, m_machine->GetState("A"));
    EXPECT_EQ("executeC | C", Step());
}

// Scripts are untrusted: whatever they keep of a machine or a state stays a
// live object after its owner let it go, never freed memory.
TEST_F(LuaStateMachineTest, WhatAScriptKeepsOutlivesItsOwner)
{
    AddThreeStates();
    MakeAActive();
    LuaState* b = m_machine->GetState("B");
    ASSERT_NE(nullptr, b);
    const int32_t machineOnly = b->GetRefCount();
    ASSERT_EQ(0, Run("keptB = machine:GetState('B')\n"
                     "hooks.executeA = function(state) keptA = state end"));
    EXPECT_EQ("executeA | A", Step());
    // Each value a script holds counts, the one returned and the one a
    // callback was called with.
    EXPECT_EQ(machineOnly + 1, b->GetRefCount());

    ASSERT_EQ(0, Run("machine:DeleteState('B')"));
    EXPECT_EQ(nullptr, m_machine->GetState("B"));
    EXPECT_EQ(machineOnly, b->GetRefCount());
    ASSERT_EQ(0, Run("keptB:SetDurationLimit(2) keptB:Exit()"));
    EXPECT_FLOAT_EQ(2.0f, b->GetDurationLimit());
    EXPECT_EQ(Varn::State::STATE_EXIT, b->m_status);

    // The machine itself, held by the script, outlives the owner's reference.
    SetGlobal("keptMachine", m_machine);
    LuaStateMachine* machine = m_machine.get();
    m_machine = nullptr;
    ASSERT_EQ(1, machine->GetRefCount());
    EXPECT_EQ("A", luabind::object_cast<std::string>(Eval("return keptMachine:GetCurrentState()")));
    ASSERT_EQ(0, Run("keptMachine:ChangeState('C')"));
    machine->Update(0.5f);
    EXPECT_EQ("exitA", TakeCalls());
    EXPECT_EQ(LUA_TNUMBER, luabind::type(Eval("return keptA:GetDuration()")));
    // Letting go of every value frees them at the next collection.
    ASSERT_EQ(0, Run("keptA, keptB, keptMachine, machine = nil, nil, nil, nil collectgarbage()"));
}

TEST_F(LuaStateMachineTest, CallbacksGetOneValueOfTheirStateUntilTheMachineLetsItGo)
{
    AddThreeStates();
    MakeAActive();
    // A hook runs once: this one puts itself back every time.
    ASSERT_EQ(0, Run("seen, values = {}, 0\n"
                     "local function watch(state)\n"
                     "  if not seen[state] then values = values + 1 end\n"
                     "  seen[state] = true\n"
                     "  hooks.executeA = watch\n"
                     "end\n"
                     "hooks.executeA = watch"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ("executeA | A", Step());
    EXPECT_EQ(1, luabind::object_cast<int>(Eval("return values"))) << "one value, however often it is handed over";

    // The machine's end lets go of the value it kept, which held the state.
    const IntrusivePtr<LuaState> a(m_machine->GetState("A"));
    ASSERT_TRUE(a);
    m_machine = nullptr;
    ASSERT_EQ(0, Run("seen, machine, hooks.executeA = nil, nil, nil collectgarbage() collectgarbage()"));
    EXPECT_EQ(1, a->GetRefCount()) << "only this test holds the state";

    // So does a detach.
    NewMachineWithThreeStates(true);
    const IntrusivePtr<LuaState> b(m_machine->GetState("A"));
    ASSERT_EQ(0, Run("collectgarbage() collectgarbage()"));
    const int32_t kept = b->GetRefCount();
    m_machine->Detach();
    ASSERT_EQ(0, Run("collectgarbage() collectgarbage()"));
    EXPECT_EQ(kept - 1, b->GetRefCount());
}

TEST_F(LuaStateMachineTest, AChoiceWithoutTransitionCheckReplacesTheActiveStateWithoutItsExit)
{
    AddThreeStates();
    MakeAActive();
    m_machine->SetState(Varn::LuaState::HashName("B").GetValue());
    EXPECT_EQ("executeA enterB | B", Step());
    EXPECT_EQ("executeB | B", Step());
    // An id that names no state leaves nothing current after the next update.
    m_machine->SetState(12345);
    EXPECT_EQ("", CurrentState());
    EXPECT_EQ("executeB | ", Step());
}
} // namespace
