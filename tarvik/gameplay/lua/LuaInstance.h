#pragma once
// An entity's script instance: its script object, the state machines and
// timed sequences it drives, its data table and its skeleton listener.
// Scripts reach it as the Lua class "LuaComp".
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/script/lua/LuaDatabase.h"
#include "varn/script/lua/LuaObjectRef.h"
#include "varn/script/lua/LuaStateMachine.h"
#include "varn/script/lua/LuaTimer.h"

#include <luabind/object.hpp>

#include <cstdint>

struct lua_State;

namespace Tarvik
{
class LuaAnimationListener;
class World;

// One entity's script record: the script it runs and, once the manager has
// made it, its script object.
class LuaInstance
{
public:
    static constexpr const char* SCRIPT_CLASS_NAME = "Tarvik::LuaInstance";

    LuaInstance(uint32_t entity, World* world);
    // Lets its animation listener go (DestroySkeletonListener) and detaches
    // its machines and timers.
    ~LuaInstance();
    LuaInstance(const LuaInstance&) = delete;
    LuaInstance& operator=(const LuaInstance&) = delete;

    uint32_t GetEntityId() const noexcept { return m_entity; }
    World* GetWorld() const noexcept { return m_world; }
    // The script resource's name id.
    Varn::IdString GetScript() const noexcept { return m_script; }
    void SetScript(Varn::IdString script) noexcept { m_script = script; }
    Varn::IdString GetInitialState() const noexcept { return m_initialState; }
    void SetInitialState(Varn::IdString state) noexcept { m_initialState = state; }
    // The values the script keeps, first copied from its descriptor.
    const Varn::LuaDatabase& GetDatabase() const noexcept { return m_database; }
    Varn::LuaDatabase& GetDatabase() noexcept { return m_database; }

    // The script object and the name of the script it came from; empty until
    // the manager made it.
    const Varn::LuaObjectRef& GetScriptRef() const noexcept { return m_scriptRef; }
    void SetScriptObject(const Varn::LuaObjectRef& object) { m_scriptRef = object; }
    bool HasScriptObject() const { return m_scriptRef.m_object.is_valid(); }

    bool IsStarted() const noexcept { return m_started; }
    // Set when the manager let the record go during its update.
    bool IsRemoved() const noexcept { return m_removed; }
    void MarkRemoved() noexcept { m_removed = true; }
    // Calls the script object's "init" (when it has one) and marks the record started.
    void Start();

    // What one record's script may make of each: a script's loop could
    // otherwise fill memory outside the Lua heap's budget.
    static constexpr size_t MAX_STATE_MACHINES = 64;
    static constexpr size_t MAX_TIMERS = 256;

    // A machine calling the functions of the record's script object, or of
    // the given object (a table or a full userdata) under the record's script
    // name. Null past the record's limit or for an owner that is no object.
    Varn::LuaStateMachine* CreateStateMachine();
    Varn::LuaStateMachine* CreateStateMachine(const luabind::object& owner);
    // A stopped timer with the loop setting and the pause after its last
    // interrupt (a pause that is not a finite number of seconds >= 0 is
    // refused with null). The owner as for CreateStateMachine.
    Varn::LuaTimer* CreateSequence(bool loop, float pause);
    Varn::LuaTimer* CreateSequence(bool loop, float pause, const luabind::object& owner);
    // Stops the timer and takes it out of the updates; whether the record
    // held it. The timer itself lives on, stopped, as long as the record:
    // the script may still hold it and call it.
    bool DestroySequence(const Varn::LuaTimer* timer);
    const Varn::Vector<Varn::IntrusivePtr<Varn::LuaStateMachine>>& GetStateMachines() const noexcept
    {
        return m_machines;
    }
    const Varn::Vector<Varn::IntrusivePtr<Varn::LuaTimer>>& GetTimers() const noexcept { return m_timers; }

    // A listener calling the script object's function of that name with an
    // animation's name when one of the entity's skeletal animations stops or
    // its node animation ends; registered with the entity's skeleton, it
    // replaces the record's previous one. False, nothing changed, when the
    // entity has no skeleton or the record no script object.
    bool CreateSkeletonListener(const Varn::UtfString& function);
    // Unregisters the listener from the entity's skeleton and node animation
    // and lets it go; nothing when there is none.
    void DestroySkeletonListener();
    LuaAnimationListener* GetAnimationListener() const noexcept { return m_animationListener.get(); }

    // Every machine that has the initial state enters it at its next update;
    // the others stay as they are.
    void EnterInitialState();
    // The machines, then the timers, each once with dt. Those made meanwhile
    // start at the next update; those destroyed meanwhile are skipped.
    void UpdateScripts(float dt);

private:
    bool MayOwn(const luabind::object& owner) const;

    uint32_t m_entity;
    World* m_world;
    Varn::IdString m_script;
    Varn::IdString m_initialState;
    Varn::LuaDatabase m_database;
    Varn::LuaObjectRef m_scriptRef;
    bool m_started = false;
    bool m_removed = false;
    Varn::Vector<Varn::IntrusivePtr<Varn::LuaStateMachine>> m_machines;
    Varn::Vector<Varn::IntrusivePtr<Varn::LuaTimer>> m_timers;
    // Destroyed timers a script may still call.
    Varn::Vector<Varn::IntrusivePtr<Varn::LuaTimer>> m_retiredTimers;
    Varn::IntrusivePtr<LuaAnimationListener> m_animationListener;
};

// Registers the class "LuaComp" (the script instance) with the state's Lua.
void RegisterLuaComp(lua_State* state);
} // namespace Tarvik
