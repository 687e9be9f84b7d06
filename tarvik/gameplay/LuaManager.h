#pragma once
// The message bridge between the game and its entity scripts ("MsgSystem"
// in Lua, class "UpdateLuaSystem").
//
// Every entity with a LuaDescComp gets a script record (LuaInstance) whose
// script object the manager makes with the script class's "create" and
// starts with its "init". A script announces which game events it handles
// with RegisterHandler(entity, "OnX"); the manager's routed handlers and its
// event passes then call that function as a method of the script object,
// with the message as its argument: DispatchEntityMsg for one entity's
// script, DispatchGlobalMsg for every script that registered the name (a
// script without the function itself gets the call in "OnGlobalMsg").
//
// Everything here runs on the thread that steps the world; only the console
// command "reload_script" arrives from elsewhere, and it is queued to the
// next update.
//
// The manager's records and tables are declared apart: LuaMemMgr.h (the
// script records by entity, with LuaInstance), LuaHandlers.h (the handler
// lists); this header needs neither, nor the binding's object.
#include "tarvik/gameplay/StepPasses.h"

#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UniquePtr.h"
#include "varn/UtfString.h"
#include "varn/app/console/Console.h"
#include "varn/base/LogLimiter.h"
#include "varn/container/Vector.h"
#include "varn/script/Lua.h"

#include <luabind/lua_state_fwd.hpp>
#include <luabind/object_fwd.hpp>

#include <cstdint>
#include <mutex>

namespace Varn
{
class EntitiesState;
class EntityBlueprint;
class EventManager;
struct Entity;
} // namespace Varn

namespace Tarvik
{
class World;
class LuaInstance;
class LuaMemMgr;
struct LuaEntityHandlers;
struct LuaHandler;
class ScriptMessageCount;
class LuaAnimationListener;
struct LuaDescComp;

// Pushes a message onto the Lua stack as the Lua object of its class. Each
// message class the bridge dispatches has one (LuaManager.cpp): routed
// messages as modifiable objects, event records as constant ones.
template <class Msg>
void PushScriptMessage(lua_State* state, const void* message);

struct DamageMsg;
struct DestroyMsg;
struct DestructionLevelChangedMsg;
struct TurretMsg;
struct TurretResetMsg;
template <>
void PushScriptMessage<const DamageMsg>(lua_State* state, const void* message);
template <>
void PushScriptMessage<const DestroyMsg>(lua_State* state, const void* message);
template <>
void PushScriptMessage<const DestructionLevelChangedMsg>(lua_State* state, const void* message);
template <>
void PushScriptMessage<const TurretMsg>(lua_State* state, const void* message);
template <>
void PushScriptMessage<const TurretResetMsg>(lua_State* state, const void* message);

class LuaManager : public StepNode
{
public:
    VARN_SELF_AWARE_TYPE("LuaManager")
    static constexpr const char* SCRIPT_CLASS_NAME = "Tarvik::LuaManager";

    // What scripts may ask of the manager between two updates (one tick):
    // every message and handler record is memory outside the Lua heap's
    // budget, and a script's loop could otherwise fill it within one call.
    // Past a cap the request is refused, logged once per tick.
    static constexpr uint32_t MAX_SCRIPT_MESSAGES_PER_TICK = 4096;
    static constexpr uint32_t MAX_REGISTRATIONS_PER_TICK = 16384;
    // Function names one entity's script may register (a game script uses a
    // few dozen at most).
    static constexpr size_t MAX_HANDLER_NAMES_PER_ENTITY = 256;
    // Script messages on their way at once: delayed ones wait in the
    // router's queue for as long as their delay says.
    static constexpr uint32_t MAX_SCRIPT_MESSAGES_WAITING = 65536;

    // The Lua state may be null (a world without scripts): nothing is then
    // ever called.
    LuaManager(World* world, const Varn::IntrusivePtr<Varn::Lua>& lua);
    ~LuaManager() override;

    World* GetWorld() const noexcept { return m_world; }
    Varn::Lua* GetLua() const noexcept { return m_lua.get(); }

    // ---- Script records ----
    // The entity's script record from its LuaDescComp: from the store (the
    // component then leaves the store) or from the blueprint.
    void RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex);
    void RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                               int32_t typeIndex);
    // The record for the descriptor's script, made at the next Update.
    void AddEntityFromDesc(uint32_t entity, const LuaDescComp& desc);
    // The entity's record and its handlers go. Asked during Update (a
    // script's machine or timer destroying or wrecking its entity), the
    // record leaves every table at once and is destroyed when Update ends;
    // the entity may be given a new record meanwhile.
    void RemoveEntity(uint32_t entity);
    bool IsInsideUpdate() const noexcept { return m_isInsideUpdate; }
    LuaInstance* FindInstance(uint32_t entity) const;
    LuaMemMgr& GetInstances() noexcept { return *m_instances; }
    // The entities given a script record, in the order they came.
    const Varn::Vector<uint32_t>& GetScriptedEntities() const noexcept { return m_scripted; }
    // Save hook: every script record into its entity's LuaDescComp of the
    // snapshot (the script's name and its database), in the order they came.
    void SaveInstances(Varn::EntitiesState& snapshot) const;
    // The value the script returned when it was run, run once per script;
    // nil when the script is not there or returned nothing.
    luabind::object GetScriptClass(Varn::IdString script);

    // Events pass 0: destroyed entities; 1: turrets; 2: damage, destruction
    // and destruction levels.
    void Events(uint32_t pass) override;
    // Makes and starts the new script objects (a started record's machines
    // then enter its initial state), steps every record's machines and then
    // its timers with dt, and lets the records removed meanwhile go; runs
    // queued script reloads first. Begins a new tick for the caps on what
    // scripts ask.
    void Update(float dt, float realDt, uint32_t pass) override;

    // ---- Handlers ----
    // Records that the entity's script handles the name ("OnDestroy" also
    // marks the entity's health record). Registering a name again renews it.
    // Refused past the tick's cap or the entity's number of names.
    void RegisterHandler(uint32_t entity, const Varn::UtfString& name);
    // Nothing when the entity or the name is not registered; the entity's
    // record stays, even empty.
    void UnregisterHandler(uint32_t entity, const Varn::UtfString& name);
    const Varn::Vector<LuaEntityHandlers>& GetEntityHandlers() const noexcept { return m_entityHandlers; }

    // Calls the entity's function of that name with the message. False when
    // the entity did not register the name; true otherwise, also when its
    // script turned out to have no such function (logged once) or the call
    // failed (a Lua error, logged).
    template <class Msg>
    bool DispatchEntityMsg(Msg* message, const Varn::UtfString& name, uint32_t entity)
    {
        return DispatchEntity(&PushScriptMessage<Msg>, message, name, entity);
    }
    // Offers the message to every entity that registered the name, in the
    // order of their ids; true when there was one.
    template <class Msg>
    bool DispatchGlobalMsg(Msg* message, const Varn::UtfString& name)
    {
        return DispatchGlobal(&PushScriptMessage<Msg>, message, name);
    }

    // Calls the function of that name of the entity's script object as its
    // method, the numbers after the object, for the one number it returns.
    // Nothing under the name (or no script object): 0, nothing called. A Lua
    // error, or a result that is not a number, goes to the Lua error handler
    // and gives 0.
    float CallForNumber(uint32_t entity, const char* name, const float* arguments, int32_t count);
    // Calls the function of that name of the entity's script object as its
    // method, without arguments, for the table it returns, and reads the
    // number under each of the keys into values. False, values untouched,
    // when there is no such function (nothing called) or the result is nil.
    // A Lua error, a result that is no table or a key that holds no number
    // goes to the Lua error handler and gives false as well. At most 16 keys.
    bool CallForNumberTable(uint32_t entity, const char* name, const char* const* keys, int32_t count,
                            float* values);

    // ---- Messages scripts send ----
    // The longest function or handler name a script may use.
    static constexpr size_t MAX_SCRIPT_NAME_LENGTH = 255;
    // Dropped past the tick's cap, and with a name that is empty or longer
    // than the limit, a delay that is not a finite number of seconds >= 0 or
    // (entity messages) an entity without a script object (dead, or a stale
    // id of a reused index). Scripts calling through Lua get a Lua error for
    // a bad name or delay.
    // To every node, at the next router update (or after the delay).
    void SendGlobalMsg(const Varn::UtfString& name);
    void SendGlobalMsg(const Varn::UtfString& name, const luabind::object& argument);
    void SendGlobalDelayedMsg(const Varn::UtfString& name, float delay);
    void SendGlobalDelayedMsg(const Varn::UtfString& name, const luabind::object& argument, float delay);
    // To this manager, which hands it to the entity's script.
    void SendEntityMsg(const Varn::UtfString& name, unsigned int entity);
    void SendEntityDelayedMsg(const Varn::UtfString& name, unsigned int entity, float delay);

    // ---- Event channels ----
    void ProcessDestroyedEntities(Varn::EventManager& events);
    void ProcessTurretEvents(Varn::EventManager& events);
    void ProcessEntityEvents(Varn::EventManager& events);

    // ---- "reload_script" ----
    // The console's words; exactly the command and one script name queue a
    // reload for the next update.
    void OnReloadScriptCmd(const Varn::Cmd* command, const Varn::Vector<Varn::UtfString>& words);
    // Reloads a loaded script and runs its new text in the state; false when
    // no loaded script has that name.
    bool ReloadScript(const Varn::UtfString& name);
    size_t GetQueuedReloadCount() const;

    // The message classes, then "UpdateLuaSystem".
    static void RegisterLuaApi(Varn::Lua& lua);

    // The entity that script services mean when a script function calls
    // them without naming one: game code sets it before it calls a
    // function of an entity's script. The invalid id until then.
    static void SetCurrentScriptEntity(uint32_t entity) noexcept;
    static uint32_t GetCurrentScriptEntity() noexcept;

private:
    using PushMessage = void (*)(lua_State*, const void*);
    bool DispatchEntity(PushMessage push, const void* message, const Varn::UtfString& name, uint32_t entity);
    bool DispatchGlobal(PushMessage push, const void* message, const Varn::UtfString& name);
    // Reports the missing function once for the entity's entry of the name.
    void ReportMissingFunction(uint32_t entity, const Varn::UtfString& name);
    LuaHandler* FindHandler(uint32_t entity, const Varn::UtfString& name);
    void AddPending(uint32_t entity, const LuaDescComp& desc);
    // The entity's record leaves the lists and the store; its handlers go.
    void Forget(uint32_t entity);
    void CreatePending();
    // Whether a script's name or delay may be used; logs (limited) when not.
    bool CheckScriptName(const Varn::UtfString& name, const char* function);
    bool CheckDelay(float delay, const char* function);
    void RunQueuedReloads();
    // Whether a script may send one more message this tick.
    bool TakeMessageSlot();
    void RegisterMessageHandlers();

    template <class Msg>
    void OnEntityMsg(Varn::Cms::Message& message, const char* name);
    template <class Msg>
    void OnGlobalMsg(Varn::Cms::Message& message, const char* name);

    World* m_world;
    Varn::IntrusivePtr<Varn::Lua> m_lua;
    Varn::ConsoleCommandHandle m_reloadCommand;
    // Sorted by entity id, one record per entity.
    Varn::Vector<LuaEntityHandlers> m_entityHandlers;
    uint64_t m_nextRecordSerial = 1;
    bool m_isInsideUpdate = false;
    // Records removed during Update: out of every table at once, destroyed
    // when Update ends (a machine or timer of one may be running).
    Varn::Vector<Varn::UniquePtr<LuaInstance>> m_removedDuringUpdate;
    Varn::IntrusivePtr<LuaMemMgr> m_instances;
    Varn::Vector<LuaInstance*> m_pending;
    Varn::Vector<LuaInstance*> m_active;
    // A script's class: its handle, the value its text returned and its name.
    struct ScriptClass;
    // Sorted by script handle.
    Varn::Vector<ScriptClass> m_scriptClasses;
    Varn::Vector<uint32_t> m_scripted;

    Varn::IntrusivePtr<ScriptMessageCount> m_messagesWaiting;
    uint32_t m_messagesThisTick = 0;
    uint32_t m_registrationsThisTick = 0;
    bool m_messageCapLogged = false;
    bool m_registrationCapLogged = false;
    // The lines a script can cause as often as it calls.
    Varn::LogLimiter m_scriptLines{20, 1000};

    mutable std::mutex m_reloadLock;
    Varn::Vector<Varn::UtfString> m_queuedReloads;
};
} // namespace Tarvik
