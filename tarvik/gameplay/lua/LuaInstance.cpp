#include "tarvik/gameplay/lua/LuaInstance.h"

#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/mission/LuaAnimationListener.h"

#include "varn/entity/Entity.h"
#include "varn/entity/NodeAnimationManager.h"
#include "varn/script/lua/LuaDatabase.h"

#include <luabind/object.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tarvik
{
LuaInstance::LuaInstance(uint32_t entity, World* world) : m_entity(entity), m_world(world) {}

LuaInstance::~LuaInstance()
{
    DestroySkeletonListener();
    // The script may keep its machines and timers past the record: they let
    // go of the objects they call, which can then be collected with them.
    for (const Varn::IntrusivePtr<Varn::LuaStateMachine>& machine : m_machines)
        machine->Detach();
    for (const Varn::IntrusivePtr<Varn::LuaTimer>& timer : m_timers)
        timer->Detach();
    for (const Varn::IntrusivePtr<Varn::LuaTimer>& timer : m_retiredTimers)
        timer->Detach();
}

bool LuaInstance::CreateSkeletonListener(const Varn::UtfString& function)
{
    Varn::SkeletonInstance* skeleton =
        m_world != nullptr ? m_world->GetSkeleton(Varn::Entity(m_entity)) : nullptr;
    if (skeleton == nullptr || !HasScriptObject())
        return false;
    Varn::IntrusivePtr<LuaAnimationListener> listener(
        new LuaAnimationListener(m_scriptRef, m_entity, function));
    DestroySkeletonListener();
    m_animationListener = listener;
    skeleton->AddListener(listener.get());
    return true;
}

void LuaInstance::DestroySkeletonListener()
{
    if (!m_animationListener)
        return;
    LuaAnimationListener* listener = m_animationListener.get();
    // Neither the skeleton nor a node animation may call it once it is gone.
    if (m_world != nullptr)
    {
        const Varn::Entity entity(m_entity);
        if (Varn::SkeletonInstance* skeleton = m_world->GetSkeleton(entity))
            skeleton->RemoveListener(listener);
        Varn::NodeAnimationManager* animations = m_world->GetNodeAnimationManager();
        if (Varn::NodeAnimationInstance* playing =
                animations != nullptr ? animations->GetNodeAnimationMemMgr().GetInstance(entity) : nullptr)
        {
            auto& listeners = playing->m_listeners;
            listeners.erase(std::remove(listeners.begin(), listeners.end(),
                                        static_cast<Varn::NodeAnimationInstance::Listener*>(listener)),
                            listeners.end());
        }
    }
    listener->Detach();
    m_animationListener = nullptr;
}

bool LuaInstance::MayOwn(const luabind::object& owner) const
{
    if (!owner.is_valid())
        return false;
    const int type = luabind::type(owner);
    return type == LUA_TTABLE || type == LUA_TUSERDATA;
}

Varn::LuaStateMachine* LuaInstance::CreateStateMachine()
{
    if (!HasScriptObject())
        return nullptr;
    return CreateStateMachine(m_scriptRef.m_object);
}

Varn::LuaStateMachine* LuaInstance::CreateStateMachine(const luabind::object& owner)
{
    if (!MayOwn(owner) || m_machines.size() >= MAX_STATE_MACHINES)
        return nullptr;
    Varn::IntrusivePtr<Varn::LuaStateMachine> machine(
        new Varn::LuaStateMachine(Varn::LuaObjectRef(m_scriptRef.m_scriptId, owner)));
    m_machines.push_back(machine);
    return machine.get();
}

Varn::LuaTimer* LuaInstance::CreateSequence(bool loop, float pause)
{
    if (!HasScriptObject())
        return nullptr;
    return CreateSequence(loop, pause, m_scriptRef.m_object);
}

Varn::LuaTimer* LuaInstance::CreateSequence(bool loop, float pause, const luabind::object& owner)
{
    if (!MayOwn(owner) || !std::isfinite(pause) || pause < 0.0f ||
        m_timers.size() + m_retiredTimers.size() >= MAX_TIMERS)
        return nullptr;
    Varn::IntrusivePtr<Varn::LuaTimer> timer(
        new Varn::LuaTimer(Varn::LuaObjectRef(m_scriptRef.m_scriptId, owner)));
    timer->SetLoop(loop);
    timer->SetLoopDelay(pause);
    m_timers.push_back(timer);
    return timer.get();
}

bool LuaInstance::DestroySequence(const Varn::LuaTimer* timer)
{
    const auto found =
        std::find_if(m_timers.begin(), m_timers.end(),
                     [timer](const Varn::IntrusivePtr<Varn::LuaTimer>& held) { return held.get() == timer; });
    if (found == m_timers.end())
        return false;
    (*found)->Stop();
    m_retiredTimers.push_back(*found);
    m_timers.erase(found);
    return true;
}

void LuaInstance::EnterInitialState()
{
    if (m_initialState.GetValue() == Varn::IdString().GetValue())
        return;
    const char* name = m_initialState.GetString();
    if (name == nullptr)
        return;
    const Varn::UtfString state(name);
    // The machines made so far; one may be made while another enters.
    const Varn::Vector<Varn::IntrusivePtr<Varn::LuaStateMachine>> machines = m_machines;
    for (const Varn::IntrusivePtr<Varn::LuaStateMachine>& machine : machines)
    {
        // Entered as a script's ChangeState enters it: the machine's current
        // state, if any, is left first.
        if (machine->GetState(state) != nullptr)
            machine->ChangeState(state);
    }
}

void LuaInstance::UpdateScripts(float dt)
{
    // A script may make machines and timers while these run (they start at
    // the next update) and destroy timers (they stop at once). Machines are
    // only ever appended: those present now are the first ones.
    const size_t machines = m_machines.size();
    for (size_t i = 0; i < machines; ++i)
    {
        if (m_removed)
            return;
        const Varn::IntrusivePtr<Varn::LuaStateMachine> machine = m_machines[i];
        machine->Update(dt);
    }
    if (m_timers.empty())
        return;
    // The timers present now, held while they run. One update at a time
    // (scripts cannot start another), so one buffer serves every record.
    static thread_local std::vector<Varn::IntrusivePtr<Varn::LuaTimer>> timers;
    timers.assign(m_timers.begin(), m_timers.end());
    for (const Varn::IntrusivePtr<Varn::LuaTimer>& timer : timers)
    {
        if (m_removed)
            break;
        if (std::find(m_timers.begin(), m_timers.end(), timer) != m_timers.end())
            timer->Update(dt);
    }
    timers.clear();
}
} // namespace Tarvik
