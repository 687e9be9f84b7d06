#include "varn/script/lua/LuaTimer.h"

#include "varn/script/lua/LuaBinding.h"
#include "varn/script/lua/LuaCountedRef.h"

#include <algorithm>

namespace Varn
{
LuaTimer::LuaTimer(const LuaObjectRef& script) : m_script(script) {}

LuaTimer::~LuaTimer() = default;

void LuaTimer::RegisterInterrupt(float time, const UtfString& function)
{
    Interrupt interrupt;
    interrupt.m_time = time;
    interrupt.m_function = function;
    m_interrupts.push_back(interrupt);
    std::stable_sort(m_interrupts.begin(), m_interrupts.end(),
                     [](const Interrupt& a, const Interrupt& b) { return a.m_time < b.m_time; });
}

void LuaTimer::Reset()
{
    m_time = 0.0f;
    m_nextInterrupt = 0;
}

void LuaTimer::ResetAndStop()
{
    m_running = false;
    Reset();
}

void LuaTimer::Detach()
{
    m_detached = true;
    m_script = LuaObjectRef();
    m_value = luabind::object();
}

void LuaTimer::PushValue(lua_State* state)
{
    PushKeptValue(state, this, m_value, !m_detached);
}

namespace
{
void PushTimer(lua_State* state, void* timer)
{
    static_cast<LuaTimer*>(timer)->PushValue(state);
}
} // namespace

void LuaTimer::Update(float dt)
{
    if (!m_running || m_interrupts.empty())
        return;
    if (m_delay > 0.0f)
    {
        m_delay -= dt;
        return;
    }
    m_time += dt;
    if (m_nextInterrupt < m_interrupts.size())
    {
        if (m_time > m_interrupts[m_nextInterrupt].m_time)
        {
            // The function may register interrupts, which moves the list.
            const UtfString function = m_interrupts[m_nextInterrupt].m_function;
            ++m_nextInterrupt;
            m_script.CallFunctionIfPresent(function, &PushTimer, this);
        }
    }
    else if (m_loop)
    {
        m_delay = m_loopDelay;
        m_time = 0.0f;
        m_nextInterrupt = 0;
    }
}

namespace
{
UtfString TimerText(const LuaTimer& timer)
{
    return ScriptObjectText("class Varn::LuaTimer", &timer);
}
} // namespace

void LuaTimer::RegisterLua(lua_State* state)
{
    luabind::module(state)[(luabind::class_<LuaTimer>("LuaTimer")
                                .def("RegisterInterrupt", &LuaTimer::RegisterInterrupt)
                                .def("Start", &LuaTimer::Start)
                                .def("Stop", &LuaTimer::Stop)
                                .def("Reset", &LuaTimer::Reset)
                                .def("ResetAndStop", &LuaTimer::ResetAndStop)
                                .def("__tostring", &TimerText))];
}
} // namespace Varn
