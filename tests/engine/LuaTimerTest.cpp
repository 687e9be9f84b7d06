#include "LuaScriptTestSupport.h"

#include <sstream>
#include <string>
#include <vector>

namespace
{
using Varn::IntrusivePtr;
using Varn::LuaTimer;
using VarnTest::LogSince;
using VarnTest::LogText;

class LuaTimerTest : public VarnTest::LuaScriptTest
{
protected:
    void SetUp() override
    {
        LuaScriptTest::SetUp();
        NewTimer(false, 0.0f);
    }

    void TearDown() override
    {
        m_timer = nullptr;
        LuaScriptTest::TearDown();
    }

    // As the timer's creators make one: owner, then loop and pause.
    void NewTimer(bool loop, float pause)
    {
        m_timer = new LuaTimer(Owner("first second third"));
        m_timer->SetLoop(loop);
        m_timer->SetLoopDelay(pause);
        SetGlobal("timer", m_timer.get());
    }

    IntrusivePtr<LuaTimer> m_timer;
};

// The timer examples, each a script run before every update and the
// interrupt functions that update calls.
TEST_F(LuaTimerTest, InterruptsFireAsTheExamplesSay)
{
    struct Step
    {
        const char* script;
        float dt;
        const char* calls;
    };
    struct Case
    {
        const char* name;
        bool loop;
        float pause;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"never started",
         false,
         0.0f,
         {{"timer:RegisterInterrupt(0, 'first')", 0.5f, ""}, {"", 0.5f, ""}, {"", 5.0f, ""}}},
        {"started without interrupts", false, 0.0f, {{"timer:Start()", 0.5f, ""}, {"", 0.5f, ""}}},
        {"an interrupt at time 0 needs a positive step",
         false,
         0.0f,
         {{"timer:RegisterInterrupt(0, 'first') timer:Start()", 0.0f, ""}, {"", 0.5f, "first"}}},
        {"two interrupts at one time, half-second steps",
         false,
         0.0f,
         {{"timer:RegisterInterrupt(1, 'first') timer:RegisterInterrupt(1, 'second') timer:Start()", 0.5f,
           ""},
          {"", 0.5f, ""},
          {"", 0.5f, "first"},
          {"", 0.5f, "second"},
          {"", 0.5f, ""}}},
        {"one long step fires one interrupt",
         false,
         0.0f,
         {{"timer:RegisterInterrupt(2, 'second') timer:RegisterInterrupt(1, 'first') timer:Start()", 5.0f,
           "first"},
          {"", 0.5f, "second"},
          {"", 0.5f, ""}}},
        {"a timer at its end waits for a reset",
         false,
         0.0f,
         {{"timer:RegisterInterrupt(0.25, 'first') timer:Start()", 0.5f, "first"},
          {"", 0.5f, ""},
          {"", 0.5f, ""},
          {"timer:Reset()", 0.5f, "first"},
          {"", 0.5f, ""}}},
        {"a looping timer pauses, then starts over",
         true,
         1.0f,
         {{"timer:RegisterInterrupt(0.25, 'first') timer:Start()", 0.5f, "first"},
          {"", 0.5f, ""},
          {"", 0.5f, ""},
          {"", 0.5f, ""},
          {"", 0.5f, "first"}}},
        {"stop and start resume",
         false,
         0.0f,
         {{"timer:RegisterInterrupt(0.25, 'first') timer:RegisterInterrupt(1.25, 'second') timer:Start()",
           0.5f, "first"},
          {"timer:Stop()", 0.5f, ""},
          {"", 0.5f, ""},
          {"timer:Start()", 0.5f, ""},
          {"", 0.5f, "second"}}},
        {"a reset from an interrupt function",
         false,
         0.0f,
         {{"timer:RegisterInterrupt(0.25, 'first') timer:RegisterInterrupt(0.75, 'second') timer:Start()\n"
           "hooks.first = function(t) t:Reset() end",
           0.5f, "first"},
          {"", 0.5f, "first"},
          {"", 0.5f, "second"}}},
        {"reset and stop",
         false,
         0.0f,
         {{"timer:RegisterInterrupt(0.25, 'first') timer:Start()", 0.5f, "first"},
          {"timer:ResetAndStop()", 0.5f, ""},
          {"timer:Start()", 0.5f, "first"}}},
        {"an earlier interrupt registered while running",
         true,
         0.0f,
         {{"timer:RegisterInterrupt(1, 'second') timer:RegisterInterrupt(2, 'third') timer:Start()", 0.5f,
           ""},
          {"", 0.5f, ""},
          {"", 0.5f, "second"},
          {"timer:RegisterInterrupt(0.25, 'first')", 0.5f, "second"},
          {"", 0.5f, "third"},
          {"", 0.5f, ""},
          {"", 0.5f, "first"}}},
        {"an interrupt function the owner lacks is skipped",
         false,
         0.0f,
         {{"timer:RegisterInterrupt(0.25, 'missing') timer:RegisterInterrupt(0.75, 'first') timer:Start()",
           0.5f, ""},
          {"", 0.5f, "first"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NewTimer(c.loop, c.pause);
        const std::string before = LogText();
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            ASSERT_EQ(0, Run(c.steps[i].script));
            m_timer->Update(c.steps[i].dt);
            EXPECT_EQ(c.steps[i].calls, TakeCalls()) << "update " << i + 1;
        }
        EXPECT_EQ("", LogSince(before));
    }
}

TEST_F(LuaTimerTest, ATimerThatDoesNotRunKeepsItsTime)
{
    m_timer->Update(1.0f);
    EXPECT_FLOAT_EQ(0.0f, m_timer->m_time);
    ASSERT_EQ(0, Run("timer:Start()"));
    m_timer->Update(1.0f);
    EXPECT_FLOAT_EQ(0.0f, m_timer->m_time);
    ASSERT_EQ(0, Run("timer:RegisterInterrupt(5, 'first') timer:Stop()"));
    m_timer->Update(1.0f);
    EXPECT_FLOAT_EQ(0.0f, m_timer->m_time);
}

TEST_F(LuaTimerTest, ALuaErrorInAnInterruptIsReportedAndTheTimerGoesOn)
{
    ASSERT_EQ(0, Run("timer:RegisterInterrupt(0.25, 'first') timer:RegisterInterrupt(0.75, 'second')\n"
                     "timer:Start() hooks.first = function() error('interrupt failed') end"));
    const std::string before = LogText();
    m_timer->Update(0.5f);
    const std::string log = LogSince(before);
    EXPECT_NE(std::string::npos, log.find(std::string("LUA SCRIPT: ") + VarnTest::DRIVER_SCRIPT));
    EXPECT_NE(std::string::npos, log.find("interrupt failed"));
    EXPECT_EQ("first", TakeCalls());
    m_timer->Update(0.5f);
    EXPECT_EQ("second", TakeCalls());
}

TEST_F(LuaTimerTest, RegisterInterruptTakesANumberAndAString)
{
    for (const char* call :
         {"timer:RegisterInterrupt('1', 'first')", "timer:RegisterInterrupt(1, 2)",
          "timer:RegisterInterrupt(1)", "timer:RegisterInterrupt(1, 'first', 2)", "timer.Start()"})
    {
        SCOPED_TRACE(call);
        EXPECT_TRUE(RaisesNoMatchingOverload(call));
    }
    EXPECT_TRUE(m_timer->m_interrupts.empty());
    EXPECT_FALSE(m_timer->m_running);

    std::ostringstream address;
    address << static_cast<const void*>(m_timer.get());
    EXPECT_EQ("class Varn::LuaTimer:" + address.str(),
              luabind::object_cast<std::string>(Eval("return tostring(timer)")));
}
} // namespace
