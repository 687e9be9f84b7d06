#include "tarvik/gameplay/LuaManager.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayCallTrace.h"
#include "tarvik/gameplay/LuaHandlers.h"
#include "tarvik/gameplay/LuaMemMgr.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/ScriptHandlerCall.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/mission/LuaAnimationListener.h"

#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/Entity.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeAnimationManager.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/resource/ResourceManager.h"
#include "varn/script/Lua.h"
#include "varn/script/lua/LuaLoader.h"

#include <luabind/object.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace Tarvik
{
namespace
{
// Names in byte order: the common part compared as unsigned bytes, then the
// shorter first.
bool NameLess(const Varn::UtfString& a, const Varn::UtfString& b)
{
    const size_t common = std::min(a.size(), b.size());
    const int order = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
    return order != 0 ? order < 0 : a.size() < b.size();
}

Varn::Vector<LuaHandler>::iterator LowerBoundName(Varn::Vector<LuaHandler>& handlers,
                                                  const Varn::UtfString& name)
{
    return std::lower_bound(handlers.begin(), handlers.end(), name,
                            [](const LuaHandler& handler, const Varn::UtfString& key)
                            { return NameLess(handler.m_name, key); });
}

Varn::Vector<LuaEntityHandlers>::iterator LowerBoundEntity(Varn::Vector<LuaEntityHandlers>& records,
                                                           uint32_t entity)
{
    return std::lower_bound(records.begin(), records.end(), entity,
                            [](const LuaEntityHandlers& record, uint32_t key)
                            { return record.m_entity < key; });
}

Varn::Vector<LuaEntityHandlers>::iterator UpperBoundEntity(Varn::Vector<LuaEntityHandlers>& records,
                                                           uint32_t entity)
{
    return std::upper_bound(records.begin(), records.end(), entity,
                            [](uint32_t key, const LuaEntityHandlers& record)
                            { return key < record.m_entity; });
}

LuaHandler* FindIn(Varn::Vector<LuaHandler>& handlers, const Varn::UtfString& name)
{
    const auto found = LowerBoundName(handlers, name);
    if (found == handlers.end() || NameLess(name, found->m_name))
        return nullptr;
    return &*found;
}

// One method call for a number; filled in inside a protected call.
struct NumberCall
{
    const luabind::object* object;
    const char* name;
    const float* arguments;
    int32_t count;
    float result;
};

// Inside a protected call: calls the object's method of that name with the numbers
// as its arguments, leaving its one result on top. False when the object has
// no such method (nothing called) or the call failed (reported).
bool CallMethodForResult(lua_State* state, const luabind::object& object, const char* name,
                         const float* arguments, int32_t count)
{
    Varn::Lua::PushErrorHandler(state);
    const int handler = lua_gettop(state);
    object.push(state);
    const int owner = lua_gettop(state);
    lua_getfield(state, owner, name);
    if (lua_isnil(state, -1))
        return false;
    lua_pushvalue(state, owner);
    for (int32_t i = 0; i < count; ++i)
        lua_pushnumber(state, static_cast<lua_Number>(arguments[i]));
    const int status = lua_pcall(state, 1 + count, 1, handler);
    if (status != 0)
    {
        // The handler has reported runtime errors; the others never reach it.
        if (status != LUA_ERRRUN)
            Varn::Lua::CheckResult(state, status);
        return false;
    }
    return true;
}

int NumberCallBody(lua_State* state)
{
    NumberCall& call = *static_cast<NumberCall*>(lua_touserdata(state, 1));
    if (!CallMethodForResult(state, *call.object, call.name, call.arguments, call.count))
        return 0;
    if (lua_type(state, -1) != LUA_TNUMBER)
    {
        lua_pushfstring(state, "%s returned %s, not a number", call.name, luaL_typename(state, -1));
        Varn::Lua::OnError(state);
        return 0;
    }
    call.result = static_cast<float>(lua_tonumber(state, -1));
    return 0;
}

// The most keys one call for a table of numbers reads.
constexpr int32_t NUMBER_TABLE_KEYS_MAX = 16;

// One method call for a table of numbers; filled in inside a protected call.
struct NumberTableCall
{
    const luabind::object* object;
    const char* name;
    const char* const* keys;
    int32_t count;
    float* values;
    bool read;
};

int NumberTableCallBody(lua_State* state)
{
    NumberTableCall& call = *static_cast<NumberTableCall*>(lua_touserdata(state, 1));
    if (!CallMethodForResult(state, *call.object, call.name, nullptr, 0))
        return 0;
    const int result = lua_gettop(state);
    if (lua_isnil(state, result))
        return 0;
    if (lua_type(state, result) != LUA_TTABLE)
    {
        lua_pushfstring(state, "%s returned %s, not a table", call.name, luaL_typename(state, result));
        Varn::Lua::OnError(state);
        return 0;
    }
    // All keys are read before any value is written: a bad table changes nothing.
    float read[NUMBER_TABLE_KEYS_MAX] = {};
    for (int32_t i = 0; i < call.count; ++i)
    {
        lua_getfield(state, result, call.keys[i]);
        if (lua_type(state, -1) != LUA_TNUMBER)
        {
            lua_pushfstring(state, "%s: \"%s\" holds %s, not a number", call.name, call.keys[i],
                            luaL_typename(state, -1));
            Varn::Lua::OnError(state);
            return 0;
        }
        read[i] = static_cast<float>(lua_tonumber(state, -1));
        lua_pop(state, 1);
    }
    for (int32_t i = 0; i < call.count; ++i)
        call.values[i] = read[i];
    call.read = true;
    return 0;
}

struct CreateCall
{
    const luabind::object* scriptClass;
    uint32_t entity;
    luabind::object result;
};

// class:create(); a table result gets the field "entity".
int CreateCallBody(lua_State* state)
{
    CreateCall& call = *static_cast<CreateCall*>(lua_touserdata(state, 1));
    Varn::Lua::PushErrorHandler(state);
    const int handler = lua_gettop(state);
    call.scriptClass->push(state);
    const int owner = lua_gettop(state);
    lua_getfield(state, owner, "create");
    if (lua_isnil(state, -1))
        return 0;
    lua_pushvalue(state, owner);
    const int status = lua_pcall(state, 1, 1, handler);
    if (status != 0)
    {
        if (status != LUA_ERRRUN)
            Varn::Lua::CheckResult(state, status);
        return 0;
    }
    if (lua_isnil(state, -1))
        return 0;
    lua_pushnumber(state, static_cast<lua_Number>(call.entity));
    lua_setfield(state, -2, "entity");
    call.result = luabind::object(luabind::from_stack(state, -1));
    return 0;
}

// Takes the channel's records (a trailing partial record is left out) and
// empties it unless told not to, then hands each record to the handler in the
// order they were written. The channel is released before any script runs: a
// handler whose work writes the same channel would otherwise wait for its own
// read forever, and what it writes stays for the next step.
template <class Record, class Handle>
void DrainRecords(Varn::EventManager& events, uint32_t channel, bool clear, Handle handle)
{
    uint64_t bytes = 0;
    const void* data = events.BeginRead(channel, bytes);
    const size_t count = data != nullptr ? static_cast<size_t>(bytes / sizeof(Record)) : 0;
    Varn::Vector<Record> records(count);
    if (count != 0)
        std::memcpy(records.data(), data, count * sizeof(Record));
    events.EndRead(channel);
    if (clear)
        events.Clear(channel);
    for (const Record& record : records)
        handle(record);
}
} // namespace

// ---- Script records ----

void LuaInstance::Start()
{
    m_started = true;
    if (!HasScriptObject())
        return;
    static const Varn::UtfString INIT("init");
    CallScriptHandler(m_scriptRef, INIT, false, nullptr, nullptr);
}

LuaInstance* LuaMemMgr::Find(uint32_t entity) const
{
    const auto found = m_instances.find(entity);
    return found == m_instances.end() ? nullptr : found->second.get();
}

LuaInstance& LuaMemMgr::GetOrCreate(uint32_t entity)
{
    Varn::UniquePtr<LuaInstance>& slot = m_instances[entity];
    if (!slot)
        slot = Varn::MakeUnique<LuaInstance>(entity, m_world);
    return *slot;
}

bool LuaMemMgr::Remove(uint32_t entity)
{
    return m_instances.erase(entity) != 0;
}

Varn::UniquePtr<LuaInstance> LuaMemMgr::Detach(uint32_t entity)
{
    const auto found = m_instances.find(entity);
    if (found == m_instances.end())
        return Varn::UniquePtr<LuaInstance>();
    Varn::UniquePtr<LuaInstance> record = std::move(found->second);
    m_instances.erase(found);
    return record;
}

struct LuaManager::ScriptClass
{
    uint32_t m_handle;
    luabind::object m_object;
    Varn::IdString m_name;
};

LuaInstance* LuaManager::FindInstance(uint32_t entity) const
{
    return m_instances->Find(entity);
}

LuaManager::LuaManager(World* world, const Varn::IntrusivePtr<Varn::Lua>& lua)
    : m_world(world), m_lua(lua), m_instances(new LuaMemMgr(world)),
      m_messagesWaiting(new ScriptMessageCount())
{
    GameplayCallTrace::Record("LuaManager");
    RegisterMessageHandlers();
    m_reloadCommand.Register("reload_script",
                             [this](const Varn::Cmd* command, const Varn::Vector<Varn::UtfString>& words)
                             { OnReloadScriptCmd(command, words); });
    if (Varn::Cmd* command = m_reloadCommand.GetCmd())
        command->AddArgument("name");
}

LuaManager::~LuaManager()
{
    GameplayCallTrace::Record("~LuaManager");
    m_reloadCommand.Unregister();
    // The script objects go before the state they live in.
    m_entityHandlers.clear();
    m_pending.clear();
    m_active.clear();
    m_instances = nullptr;
    m_scriptClasses.clear();
}

void LuaManager::RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex)
{
    GameplayCallTrace::Record("LuaManager", "store LuaDescComp", entity.id);
    if (const LuaDescComp* desc = state.Get<LuaDescComp>(entity))
        AddEntityFromDesc(entity.id, *desc);
    state.RemoveComponent(entity, typeIndex);
}

void LuaManager::RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                                       int32_t /*typeIndex*/)
{
    GameplayCallTrace::Record("LuaManager", "blueprint LuaDescComp", entity.id);
    if (const LuaDescComp* desc = blueprint.FindComponent<LuaDescComp>())
        AddEntityFromDesc(entity.id, *desc);
}

void LuaManager::AddEntityFromDesc(uint32_t entity, const LuaDescComp& desc)
{
    AddPending(entity, desc);
}

void LuaManager::AddPending(uint32_t entity, const LuaDescComp& desc)
{
    LuaInstance& instance = m_instances->GetOrCreate(entity);
    instance.SetScript(desc.m_script);
    instance.SetInitialState(desc.m_initialState);
    instance.GetDatabase() = desc.m_database;
    if (std::find(m_pending.begin(), m_pending.end(), &instance) == m_pending.end())
        m_pending.push_back(&instance);
    if (std::find(m_scripted.begin(), m_scripted.end(), entity) == m_scripted.end())
        m_scripted.push_back(entity);
}

void LuaManager::SaveInstances(Varn::EntitiesState& snapshot) const
{
    for (uint32_t entity : m_scripted)
    {
        const LuaInstance* instance = m_instances->Find(entity);
        if (instance == nullptr)
            continue;
        LuaDescComp& saved = *snapshot.GetOrAdd<LuaDescComp>(Varn::Entity(entity));
        saved.m_script = instance->GetScript();
        saved.m_database = instance->GetDatabase();
    }
}

void LuaManager::RemoveEntity(uint32_t entity)
{
    Forget(entity);
}

void LuaManager::Forget(uint32_t entity)
{
    LuaInstance* instance = m_instances->Find(entity);
    if (instance == nullptr)
        return;
    // A record may stand in both lists (added again while active): it leaves both.
    const auto pending = std::find(m_pending.begin(), m_pending.end(), instance);
    if (pending != m_pending.end())
        m_pending.erase(pending);
    const auto active = std::find(m_active.begin(), m_active.end(), instance);
    if (active != m_active.end())
        m_active.erase(active);
    if (m_isInsideUpdate)
    {
        // One of its machines or timers may be running: it goes when the
        // update ends.
        Varn::UniquePtr<LuaInstance> record = m_instances->Detach(entity);
        record->MarkRemoved();
        m_removedDuringUpdate.push_back(std::move(record));
    }
    else
        m_instances->Remove(entity);
    const auto record = LowerBoundEntity(m_entityHandlers, entity);
    if (record != m_entityHandlers.end() && record->m_entity == entity)
        m_entityHandlers.erase(record);
    const auto scripted = std::find(m_scripted.begin(), m_scripted.end(), entity);
    if (scripted != m_scripted.end())
        m_scripted.erase(scripted);
}

luabind::object LuaManager::GetScriptClass(Varn::IdString script)
{
    const uint32_t handle = script.GetValue();
    auto found =
        std::lower_bound(m_scriptClasses.begin(), m_scriptClasses.end(), handle,
                         [](const ScriptClass& entry, uint32_t key) { return entry.m_handle < key; });
    if (found != m_scriptClasses.end() && found->m_handle == handle)
        return found->m_object;
    Varn::ResourceManager* scripts = Varn::LuaScriptManager::Instance();
    if (scripts == nullptr || m_lua == nullptr || m_lua->GetState() == nullptr)
        return luabind::object();
    const Varn::IntrusivePtr<Varn::MemoryStream> chunk =
        Varn::ScriptResource::GetStream(scripts->Load(handle));
    if (chunk == nullptr)
    {
        // A blueprint naming a script that is not there: the entity runs
        // without one, which the data's author learns here.
        if (Varn::enable_logs)
            Varn::Log((Varn::UtfString("Error : There is no Lua script ") + script.GetString()).c_str(),
                      VARN_SOURCE, __LINE__);
        return luabind::object();
    }
    luabind::object value;
    m_lua->LoadChunk(value, *chunk, script);
    ScriptClass entry{handle, value, script};
    m_scriptClasses.insert(found, entry);
    return value;
}

void LuaManager::CreatePending()
{
    // A record added while this runs waits for the next update.
    Varn::Vector<LuaInstance*> pending;
    pending.swap(m_pending);
    for (size_t i = 0; i < pending.size(); ++i)
    {
        LuaInstance* instance = pending[i];
        const uint32_t entity = instance->GetEntityId();
        const bool alive = m_world == nullptr || m_world->IsEntityAlive(Varn::Entity(entity));
        luabind::object created;
        if (alive)
        {
            const luabind::object scriptClass = GetScriptClass(instance->GetScript());
            if (scriptClass.is_valid() && luabind::type(scriptClass) != LUA_TNIL)
            {
                CreateCall call{&scriptClass, entity, luabind::object()};
                lua_State* state = scriptClass.interpreter();
                Varn::Lua::ms_currentChunkId = instance->GetScript();
                const Varn::Lua::TimedCall timed(state);
                const int top = lua_gettop(state);
                const int status = Varn::Lua::ProtectedCall(state, &CreateCallBody, &call);
                if (status != 0)
                    Varn::Lua::CheckResult(state, status);
                lua_settop(state, top);
                created = call.result;
            }
        }
        if (created.is_valid() && luabind::type(created) != LUA_TNIL)
        {
            instance->SetScriptObject(Varn::LuaObjectRef(instance->GetScript(), created));
            if (std::find(m_active.begin(), m_active.end(), instance) == m_active.end())
                m_active.push_back(instance);
        }
        else
            Forget(entity);
    }
}

void LuaManager::Update(float dt, float /*realDt*/, uint32_t /*pass*/)
{
    m_messagesThisTick = 0;
    m_registrationsThisTick = 0;
    m_messageCapLogged = false;
    m_registrationCapLogged = false;
    RunQueuedReloads();
    m_isInsideUpdate = true;
    CreatePending();
    // A copy: scripts may remove records (they leave m_active at once and
    // stay alive, marked, until the end) and add new ones (to the pending
    // list) while this runs.
    const Varn::Vector<LuaInstance*> active = m_active;
    for (LuaInstance* instance : active)
    {
        if (instance->IsRemoved())
            continue;
        if (!instance->IsStarted())
        {
            instance->Start();
            if (instance->IsRemoved())
                continue;
            instance->EnterInitialState();
        }
        instance->UpdateScripts(dt);
    }
    m_isInsideUpdate = false;
    m_removedDuringUpdate.clear();
}

void LuaManager::Events(uint32_t pass)
{
    Varn::EventManager* events = m_world != nullptr ? m_world->GetEventManager() : nullptr;
    if (events == nullptr)
        return;
    if (pass == 0)
        ProcessDestroyedEntities(*events);
    else if (pass == 1)
        ProcessTurretEvents(*events);
    else
        ProcessEntityEvents(*events);
}

// ---- Handlers ----

void LuaManager::RegisterHandler(uint32_t entity, const Varn::UtfString& name)
{
    if (m_registrationsThisTick >= MAX_REGISTRATIONS_PER_TICK)
    {
        if (!m_registrationCapLogged && Varn::enable_logs)
            Varn::Log(("Error : RegisterHandler called more than " +
                       Varn::UtfString::FromUInt(MAX_REGISTRATIONS_PER_TICK) +
                       " times in one tick; refused until the next")
                          .c_str(),
                      VARN_SOURCE, __LINE__);
        m_registrationCapLogged = true;
        return;
    }
    ++m_registrationsThisTick;
    if (!CheckScriptName(name, "RegisterHandler"))
        return;
    if (name == "OnDestroy" && m_world != nullptr)
    {
        if (HealthInstance* health = m_world->FindHealth(Varn::Entity(entity)))
            health->SetFlag(HealthInstance::SCRIPT_DESTROY_HANDLER);
    }
    const LuaInstance* instance = m_instances->Find(entity);
    if (instance == nullptr || !instance->HasScriptObject())
    {
        // Nothing could ever be called for it.
        if (Varn::enable_logs)
            m_scriptLines.Log(("Error : RegisterHandler " + name + ": entity " +
                               Varn::UtfString::FromUInt(entity) + " has no script instance")
                                  .c_str(),
                              VARN_SOURCE, __LINE__);
        return;
    }
    auto record = LowerBoundEntity(m_entityHandlers, entity);
    if (record == m_entityHandlers.end() || record->m_entity != entity)
        record = m_entityHandlers.insert(record, LuaEntityHandlers{entity, m_nextRecordSerial++, {}});
    Varn::Vector<LuaHandler>& handlers = record->m_handlers;
    auto handler = LowerBoundName(handlers, name);
    if (handler == handlers.end() || NameLess(name, handler->m_name))
    {
        if (handlers.size() >= MAX_HANDLER_NAMES_PER_ENTITY)
        {
            if (Varn::enable_logs)
                m_scriptLines.Log(
                    ("Error : RegisterHandler " + name + ": entity " + Varn::UtfString::FromUInt(entity) +
                     " has " +
                     Varn::UtfString::FromUInt(static_cast<uint32_t>(MAX_HANDLER_NAMES_PER_ENTITY)) +
                     " function names already")
                        .c_str(),
                    VARN_SOURCE, __LINE__);
            return;
        }
        handler = handlers.insert(handler, LuaHandler{name, Varn::LuaObjectRef(), false});
    }
    handler->m_ref = instance->GetScriptRef();
    handler->m_missingReported = false;
}

void LuaManager::UnregisterHandler(uint32_t entity, const Varn::UtfString& name)
{
    const auto record = LowerBoundEntity(m_entityHandlers, entity);
    if (record == m_entityHandlers.end() || record->m_entity != entity)
        return;
    const auto handler = LowerBoundName(record->m_handlers, name);
    if (handler != record->m_handlers.end() && !NameLess(name, handler->m_name))
        record->m_handlers.erase(handler);
}

LuaHandler* LuaManager::FindHandler(uint32_t entity, const Varn::UtfString& name)
{
    const auto record = LowerBoundEntity(m_entityHandlers, entity);
    if (record == m_entityHandlers.end() || record->m_entity != entity)
        return nullptr;
    return FindIn(record->m_handlers, name);
}

void LuaManager::ReportMissingFunction(uint32_t entity, const Varn::UtfString& name)
{
    // Found again: the lookup may have run script code that changed the table.
    LuaHandler* handler = FindHandler(entity, name);
    if (handler == nullptr || handler->m_missingReported)
        return;
    handler->m_missingReported = true;
    if (Varn::enable_logs)
        Varn::Log(("Error : There is no " + name + " function in lua script").c_str(), VARN_SOURCE, __LINE__);
}

bool LuaManager::DispatchEntity(PushMessage push, const void* message, const Varn::UtfString& name,
                                uint32_t entity)
{
    LuaHandler* handler = FindHandler(entity, name);
    if (handler == nullptr)
        return false;
    if (!CallScriptHandler(handler->m_ref, name, false, push, message))
        ReportMissingFunction(entity, name);
    return true;
}

bool LuaManager::DispatchGlobal(PushMessage push, const void* message, const Varn::UtfString& name)
{
    if (m_entityHandlers.empty())
        return false;
    // Walked by entity id, so that scripts may add and remove records while
    // it runs; records made meanwhile are left for the next message.
    const uint64_t walkSerial = m_nextRecordSerial;
    bool result = false;
    bool started = false;
    uint32_t last = 0;
    for (;;)
    {
        auto record = started ? UpperBoundEntity(m_entityHandlers, last) : m_entityHandlers.begin();
        while (record != m_entityHandlers.end() && record->m_serial >= walkSerial)
            ++record;
        if (record == m_entityHandlers.end())
            break;
        started = true;
        last = record->m_entity;
        LuaHandler* handler = FindIn(record->m_handlers, name);
        if (handler == nullptr)
            continue;
        result = true;
        if (!CallScriptHandler(handler->m_ref, name, true, push, message))
            ReportMissingFunction(last, name);
    }
    return result;
}

// ---- Messages scripts send ----

void LuaManager::SendGlobalMsg(const Varn::UtfString& name)
{
    SendGlobalDelayedMsg(name, luabind::object(), 0.0f);
}

void LuaManager::SendGlobalMsg(const Varn::UtfString& name, const luabind::object& argument)
{
    SendGlobalDelayedMsg(name, argument, 0.0f);
}

void LuaManager::SendGlobalDelayedMsg(const Varn::UtfString& name, float delay)
{
    SendGlobalDelayedMsg(name, luabind::object(), delay);
}

bool LuaManager::TakeMessageSlot()
{
    const bool waitingFull = m_messagesWaiting->Get() >= MAX_SCRIPT_MESSAGES_WAITING;
    if (m_messagesThisTick < MAX_SCRIPT_MESSAGES_PER_TICK && !waitingFull)
    {
        ++m_messagesThisTick;
        return true;
    }
    if (!m_messageCapLogged && Varn::enable_logs)
    {
        const Varn::UtfString line =
            waitingFull ? "Error : " + Varn::UtfString::FromUInt(MAX_SCRIPT_MESSAGES_WAITING) +
                              " script messages are waiting for delivery; new ones are dropped"
                        : "Error : scripts sent more than " +
                              Varn::UtfString::FromUInt(MAX_SCRIPT_MESSAGES_PER_TICK) +
                              " messages in one tick; the rest of the tick's are dropped";
        Varn::Log(line.c_str(), VARN_SOURCE, __LINE__);
    }
    m_messageCapLogged = true;
    return false;
}

bool LuaManager::CheckScriptName(const Varn::UtfString& name, const char* function)
{
    if (!name.empty() && name.size() <= MAX_SCRIPT_NAME_LENGTH)
        return true;
    if (Varn::enable_logs)
        m_scriptLines.Log(("Error : " + Varn::UtfString(function) + ": a name must have 1 to " +
                           Varn::UtfString::FromUInt(static_cast<uint32_t>(MAX_SCRIPT_NAME_LENGTH)) +
                           " bytes")
                              .c_str(),
                          VARN_SOURCE, __LINE__);
    return false;
}

bool LuaManager::CheckDelay(float delay, const char* function)
{
    if (std::isfinite(delay) && delay >= 0.0f)
        return true;
    if (Varn::enable_logs)
        m_scriptLines.Log(
            ("Error : " + Varn::UtfString(function) + ": a delay must be a finite number of seconds >= 0")
                .c_str(),
            VARN_SOURCE, __LINE__);
    return false;
}

void LuaManager::SendGlobalDelayedMsg(const Varn::UtfString& name, const luabind::object& argument,
                                      float delay)
{
    if (!CheckScriptName(name, "SendGlobalMsg") || !CheckDelay(delay, "SendGlobalDelayedMsg") ||
        !TakeMessageSlot())
        return;
    // A value made inside a coroutine is held by the main thread: the
    // coroutine may be collected before the message arrives.
    Varn::IntrusivePtr<LuaGlobalMsg> message(new LuaGlobalMsg(name, Varn::LuaObjectRef::Anchor(argument)));
    if (message == nullptr)
        return;
    message->KeepState(m_lua);
    message->m_ticket.Take(m_messagesWaiting);
    Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(message.get()), delay);
}

void LuaManager::SendEntityMsg(const Varn::UtfString& name, unsigned int entity)
{
    SendEntityDelayedMsg(name, entity, 0.0f);
}

void LuaManager::SendEntityDelayedMsg(const Varn::UtfString& name, unsigned int entity, float delay)
{
    if (!CheckScriptName(name, "SendEntityMsg") || !CheckDelay(delay, "SendEntityDelayedMsg"))
        return;
    // Only an entity whose script could receive it: the records are kept by
    // whole ids, so a dead entity or a stale id of a reused index has none.
    const LuaInstance* instance = m_instances->Find(entity);
    if (instance == nullptr || !instance->HasScriptObject())
    {
        if (Varn::enable_logs)
            m_scriptLines.Log(("Error : SendEntityMsg " + name + ": entity " +
                               Varn::UtfString::FromUInt(entity) + " has no script instance")
                                  .c_str(),
                              VARN_SOURCE, __LINE__);
        return;
    }
    if (!TakeMessageSlot())
        return;
    Varn::IntrusivePtr<LuaEntityMsg> message(new LuaEntityMsg(name, entity));
    if (message == nullptr)
        return;
    message->m_ticket.Take(m_messagesWaiting);
    Post(GetId(), Varn::IntrusivePtr<Varn::Cms::Message>(message.get()), delay);
}

// ---- Routed handlers ----

template <class Msg>
void LuaManager::OnEntityMsg(Varn::Cms::Message& message, const char* name)
{
    Msg& typed = static_cast<Msg&>(message);
    DispatchEntityMsg(&typed, Varn::UtfString(name), typed.GetEntityId());
}

template <class Msg>
void LuaManager::OnGlobalMsg(Varn::Cms::Message& message, const char* name)
{
    DispatchGlobalMsg(&static_cast<Msg&>(message), Varn::UtfString(name));
}

namespace
{
const char* TriggerFunction(uint32_t flag)
{
    switch (flag)
    {
    case TriggerMsg::FOUND:
        return "OnTriggerFound";
    case TriggerMsg::PERSIST:
        return "OnTriggerPersist";
    case TriggerMsg::LOST:
        return "OnTriggerLost";
    default:
        return nullptr;
    }
}

const char* TowerSelectorFunction(uint32_t event)
{
    static const char* const NAMES[] = {"OnTowerConnectionStarted", "OnTowerConnectionEnded",
                                        "OnTowerMoveStarted",       "OnTowerMoveEnded",
                                        "OnTowerSelected",          "OnTowerDeselected"};
    return event >= 1 && event <= 6 ? NAMES[event - 1] : nullptr;
}

const char* TurretFunction(uint32_t status)
{
    switch (status)
    {
    case TurretMsg::UNKNOWN:
        return "OnTurretUnknown";
    case TurretMsg::AIMING:
        return "OnTurretAiming";
    case TurretMsg::IN_RANGE:
        return "OnTurretInRange";
    case TurretMsg::ON_AIM:
        return "OnTurretOnAim";
    default:
        return nullptr;
    }
}
} // namespace

void LuaManager::RegisterMessageHandlers()
{
#define TARVIK_ENTITY_HANDLER(Msg, Name)                                                                     \
    Node::RegisterHandler(Varn::GetTypeId<Msg>(),                                                            \
                          [this](Varn::Cms::Message& message) { OnEntityMsg<Msg>(message, Name); })
#define TARVIK_GLOBAL_HANDLER(Msg, Name)                                                                     \
    Node::RegisterHandler(Varn::GetTypeId<Msg>(),                                                            \
                          [this](Varn::Cms::Message& message) { OnGlobalMsg<Msg>(message, Name); })

    TARVIK_ENTITY_HANDLER(ShieldDamageMsg, "OnShieldDamage");
    Node::RegisterHandler(Varn::GetTypeId<TriggerMsg>(),
                          [this](Varn::Cms::Message& message)
                          {
                              TriggerMsg& trigger = static_cast<TriggerMsg&>(message);
                              // Only while the entity the trigger found is still there.
                              if (trigger.m_objectId == Varn::Entity::INVALID_ID || m_world == nullptr ||
                                  !m_world->IsEntityAlive(Varn::Entity(trigger.m_objectId)))
                                  return;
                              if (const char* name = TriggerFunction(trigger.m_flag))
                                  DispatchEntityMsg(&trigger, Varn::UtfString(name), trigger.m_triggerId);
                          });
    Node::RegisterHandler(Varn::GetTypeId<LuaEntityMsg>(),
                          [this](Varn::Cms::Message& message)
                          {
                              LuaEntityMsg& entity = static_cast<LuaEntityMsg&>(message);
                              DispatchEntityMsg(&entity, entity.m_msgName, entity.m_entityId);
                          });
    Node::RegisterHandler(Varn::GetTypeId<LuaGlobalMsg>(),
                          [this](Varn::Cms::Message& message)
                          {
                              LuaGlobalMsg& global = static_cast<LuaGlobalMsg&>(message);
                              DispatchGlobalMsg(&global, global.m_msgName);
                          });
    TARVIK_GLOBAL_HANDLER(CameraAnimationEndedMsg, "OnCameraAnimationEnded");
    TARVIK_GLOBAL_HANDLER(CameraSplineEndedMsg, "OnCameraSplineEnded");
    TARVIK_GLOBAL_HANDLER(WaveStartedMsg, "OnWaveStarted");
    TARVIK_ENTITY_HANDLER(JumpReadyMsg, "OnJumpReady");
    TARVIK_ENTITY_HANDLER(JumpLandedMsg, "OnJumpLanded");
    TARVIK_ENTITY_HANDLER(RotateToTargetEndMsg, "OnRotateToTargetEnd");
    TARVIK_ENTITY_HANDLER(SafeZoneFoundMsg, "OnSafeZoneFound");
    Node::RegisterHandler(Varn::GetTypeId<TowerSelectorEventMsg>(),
                          [this](Varn::Cms::Message& message)
                          {
                              TowerSelectorEventMsg& event = static_cast<TowerSelectorEventMsg&>(message);
                              if (const char* name = TowerSelectorFunction(event.m_event))
                                  DispatchGlobalMsg(&event, Varn::UtfString(name));
                          });
    TARVIK_GLOBAL_HANDLER(TowerConnectedMsg, "OnTowerConnected");
    TARVIK_GLOBAL_HANDLER(TowerDisconnectedMsg, "OnTowerDisconnected");
    TARVIK_GLOBAL_HANDLER(TowerMovedMsg, "OnTowerMoved");
    TARVIK_GLOBAL_HANDLER(TowerUpgradedMsg, "OnTowerUpgraded");
    TARVIK_GLOBAL_HANDLER(TowerSoldMsg, "OnTowerSold");
    TARVIK_GLOBAL_HANDLER(TowerBuildMsg, "OnTowerBuild");
    TARVIK_ENTITY_HANDLER(AssaultMoveEnabledMsg, "OnAssaultMoveEnabled");
    TARVIK_ENTITY_HANDLER(AssaultMoveDisabledMsg, "OnAssaultMoveDisabled");
    TARVIK_ENTITY_HANDLER(KamikazeMsg, "OnKamikaze");
    TARVIK_ENTITY_HANDLER(HealEmitMsg, "OnHealEmit");
    TARVIK_ENTITY_HANDLER(HealReceiveMsg, "OnHealReceive");
    TARVIK_ENTITY_HANDLER(ActivateActiveArmorMsg, "OnActivateActiveArmor");
    TARVIK_ENTITY_HANDLER(CrawlStartMsg, "OnCrawlStart");
    TARVIK_ENTITY_HANDLER(CrawlEndMsg, "OnCrawlEnd");
    TARVIK_ENTITY_HANDLER(ImpactMsg, "OnImpact");
    TARVIK_ENTITY_HANDLER(ImpactWaterMsg, "OnImpactWater");
    TARVIK_ENTITY_HANDLER(SafeZoneMsg, "OnSafeZone");
    TARVIK_ENTITY_HANDLER(PathBossDataMsg, "OnPathBossData");
    TARVIK_ENTITY_HANDLER(WreckGroundUnitTouchMsg, "OnGroundUnitTouch");
    TARVIK_ENTITY_HANDLER(FallingDownMsg, "OnFallingDown");
    TARVIK_ENTITY_HANDLER(SearchingCoreSpotMsg, "OnSearchingCoreSpot");
    TARVIK_ENTITY_HANDLER(AttachCargoMsg, "OnAttachCargo");
    TARVIK_ENTITY_HANDLER(DropCargoMsg, "OnDropCargo");
    TARVIK_GLOBAL_HANDLER(DialogEndMsg, "OnDialogEnd");
    TARVIK_GLOBAL_HANDLER(HudControlsClosedMsg, "OnHudControlsClosedMsg");
    TARVIK_ENTITY_HANDLER(ArrivedMsg, "OnArrived");
#undef TARVIK_ENTITY_HANDLER
#undef TARVIK_GLOBAL_HANDLER
}

// ---- Event channels ----

void LuaManager::ProcessDestroyedEntities(Varn::EventManager& events)
{
    // Other managers read the channel in the same step: it is not cleared here.
    DrainRecords<uint32_t>(events, 0, false, [this](const uint32_t& entity) { RemoveEntity(entity); });
}

void LuaManager::ProcessTurretEvents(Varn::EventManager& events)
{
    DrainRecords<TurretMsg>(events, TurretMsg::CHANNEL, true,
                            [this](const TurretMsg& record)
                            {
                                if (const char* name = TurretFunction(record.m_turretStatus))
                                    DispatchEntityMsg(&record, Varn::UtfString(name), record.m_entityId);
                            });
    DrainRecords<TurretResetMsg>(
        events, TurretResetMsg::CHANNEL, true,
        [this](const TurretResetMsg& record)
        { DispatchEntityMsg(&record, Varn::UtfString("OnTurretReset"), record.m_entityId); });
}

void LuaManager::ProcessEntityEvents(Varn::EventManager& events)
{
    DrainRecords<DamageMsg>(events, DamageMsg::CHANNEL, true,
                            [this](const DamageMsg& record)
                            { DispatchEntityMsg(&record, Varn::UtfString("OnDamage"), record.m_entityId); });
    DrainRecords<DestroyMsg>(
        events, DestroyMsg::CHANNEL, true,
        [this](const DestroyMsg& record)
        {
            if (!DispatchEntityMsg(&record, Varn::UtfString("OnDestroy"), record.m_entityId) &&
                Varn::enable_logs)
                Varn::Log(("Error : There is no OnDestroy handler for this entity : " +
                           Varn::UtfString::FromUInt(record.m_entityId))
                              .c_str(),
                          VARN_SOURCE, __LINE__);
        });
    DrainRecords<DestructionLevelChangedMsg>(
        events, DestructionLevelChangedMsg::CHANNEL, true,
        [this](const DestructionLevelChangedMsg& record)
        { DispatchEntityMsg(&record, Varn::UtfString("OnDestructionLevelChanged"), record.m_entityId); });
}

// ---- "reload_script" ----

void LuaManager::OnReloadScriptCmd(const Varn::Cmd* /*command*/, const Varn::Vector<Varn::UtfString>& words)
{
    if (words.size() != 2)
        return;
    // The console runs on another thread than the Lua state: the reload
    // waits for this manager's next update.
    const std::lock_guard<std::mutex> lock(m_reloadLock);
    m_queuedReloads.push_back(words[1]);
}

size_t LuaManager::GetQueuedReloadCount() const
{
    const std::lock_guard<std::mutex> lock(m_reloadLock);
    return m_queuedReloads.size();
}

void LuaManager::RunQueuedReloads()
{
    Varn::Vector<Varn::UtfString> names;
    {
        const std::lock_guard<std::mutex> lock(m_reloadLock);
        names.swap(m_queuedReloads);
    }
    for (const Varn::UtfString& name : names)
        ReloadScript(name);
}

bool LuaManager::ReloadScript(const Varn::UtfString& name)
{
    Varn::ResourceManager* scripts = Varn::LuaScriptManager::Instance();
    if (scripts == nullptr || m_lua == nullptr || m_lua->GetState() == nullptr)
        return false;
    const Varn::IdString id(name);
    const Varn::IntrusivePtr<Varn::Resource> script = scripts->Find(id.GetValue());
    if (script == nullptr || script->GetState() != Varn::ResourceState::Loaded)
        return false;
    scripts->Unload(script);
    scripts->RequestLoad(script);
    const Varn::IntrusivePtr<Varn::MemoryStream> chunk = Varn::ScriptResource::GetStream(script);
    if (chunk != nullptr)
    {
        luabind::object result;
        m_lua->LoadChunk(result, *chunk, Varn::IdString(script->GetName()));
    }
    if (Varn::enable_logs)
        Varn::Log(("Script reloaded: " + name).c_str(), VARN_SOURCE, __LINE__);
    return true;
}

float LuaManager::CallForNumber(uint32_t entity, const char* name, const float* arguments, int32_t count)
{
    const LuaInstance* instance = FindInstance(entity);
    if (instance == nullptr || !instance->HasScriptObject() || name == nullptr || name[0] == 0)
        return 0.0f;
    const Varn::LuaObjectRef& ref = instance->GetScriptRef();
    lua_State* state = ref.m_object.interpreter();
    if (state == nullptr)
        return 0.0f;
    NumberCall call{&ref.m_object, name, arguments, count, 0.0f};
    Varn::Lua::ms_currentChunkId = ref.m_scriptId;
    const Varn::Lua::TimedCall timed(state);
    const int top = lua_gettop(state);
    const int status = Varn::Lua::ProtectedCall(state, &NumberCallBody, &call);
    if (status != 0)
    {
        // The lookup itself failed (the object is no table, say).
        Varn::Lua::CheckResult(state, status);
        call.result = 0.0f;
    }
    lua_settop(state, top);
    return call.result;
}

bool LuaManager::CallForNumberTable(uint32_t entity, const char* name, const char* const* keys, int32_t count,
                                    float* values)
{
    const LuaInstance* instance = FindInstance(entity);
    if (instance == nullptr || !instance->HasScriptObject() || name == nullptr || name[0] == 0 || count < 0 ||
        count > NUMBER_TABLE_KEYS_MAX || (count > 0 && (keys == nullptr || values == nullptr)))
        return false;
    const Varn::LuaObjectRef& ref = instance->GetScriptRef();
    lua_State* state = ref.m_object.interpreter();
    if (state == nullptr)
        return false;
    NumberTableCall call{&ref.m_object, name, keys, count, values, false};
    Varn::Lua::ms_currentChunkId = ref.m_scriptId;
    const Varn::Lua::TimedCall timed(state);
    const int top = lua_gettop(state);
    const int status = Varn::Lua::ProtectedCall(state, &NumberTableCallBody, &call);
    if (status != 0)
    {
        Varn::Lua::CheckResult(state, status);
        call.read = false;
    }
    lua_settop(state, top);
    return call.read;
}
} // namespace Tarvik
