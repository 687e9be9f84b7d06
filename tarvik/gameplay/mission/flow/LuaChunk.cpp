// The scripted block base: making a block's script object, its callbacks,
// its state machines and sequences, and the delivery of game messages to the
// functions its script registered.
#include "tarvik/gameplay/mission/flow/MissionChunk.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/ScriptHandlerCall.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/lua/LuaInstance.h"
#include "tarvik/gameplay/mission/flow/FlowBlocks.h"
#include "tarvik/gameplay/mission/flow/Intermission.h"
#include "tarvik/gameplay/mission/flow/IntermissionSurvival.h"
#include "tarvik/gameplay/mission/flow/Observer.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/container/UnorderedMap.h"
#include "varn/resource/ResourceManager.h"
#include "varn/script/Lua.h"
#include "varn/script/lua/LuaLoader.h"
#include "varn/script/lua/LuaObjectRef.h"
#include "varn/script/lua/LuaStateMachine.h"
#include "varn/script/lua/LuaTimer.h"

#include <lua.hpp>
#include <luabind/luabind.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace Tarvik
{
// What exists of a block's script once its object was made.
struct LuaChunkScript
{
    // The script may keep its machines and sequences past the block: they
    // let go of its object, which can then be collected with them.
    ~LuaChunkScript()
    {
        for (const Varn::IntrusivePtr<Varn::LuaStateMachine>& machine : m_machines)
            machine->Detach();
        for (const Varn::IntrusivePtr<Varn::LuaTimer>& sequence : m_sequences)
            sequence->Detach();
    }

    Varn::LuaObjectRef m_object;
    Varn::Vector<Varn::IntrusivePtr<Varn::LuaStateMachine>> m_machines;
    Varn::Vector<Varn::IntrusivePtr<Varn::LuaTimer>> m_sequences;
};

namespace
{
// The callbacks get the script object alone.
void PushNoScriptArgument(lua_State* /*state*/, void* /*argument*/) {}

// The block as a value of its kind's Lua class.
void PushLuaChunkSelf(lua_State* state, LuaChunk* block)
{
    switch (block->GetType())
    {
    case MISSION_START:
        luabind::detail::convert_to_lua(state, static_cast<MissionStart*>(block));
        break;
    case MISSION_END:
        luabind::detail::convert_to_lua(state, static_cast<MissionEnd*>(block));
        break;
    case OBSERVER:
        luabind::detail::convert_to_lua(state, static_cast<Observer*>(block));
        break;
    case INTERMISSION:
        luabind::detail::convert_to_lua(state, static_cast<Intermission*>(block));
        break;
    case INTERMISSION_SURVIVAL:
        luabind::detail::convert_to_lua(state, static_cast<IntermissionSurvival*>(block));
        break;
    default:
        lua_pushnil(state);
        break;
    }
}

struct LuaChunkCreateCall
{
    const luabind::object* scriptClass;
    LuaChunk* block;
    const char* kindName;
    bool hasCreate;
    luabind::object result;
};

// scriptClass:create(), then the block under the kind's name. Inside a
// protected call: the script's table may carry metamethods that fail.
int LuaChunkCreateBody(lua_State* state)
{
    LuaChunkCreateCall& call = *static_cast<LuaChunkCreateCall*>(lua_touserdata(state, 1));
    Varn::Lua::PushErrorHandler(state);
    const int handler = lua_gettop(state);
    call.scriptClass->push(state);
    const int owner = lua_gettop(state);
    lua_getfield(state, owner, "create");
    if (lua_isnil(state, -1))
        return 0;
    call.hasCreate = true;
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
    const int object = lua_gettop(state);
    PushLuaChunkSelf(state, call.block);
    lua_setfield(state, object, call.kindName);
    call.result = luabind::object(luabind::from_stack(state, object));
    return 0;
}

void LogLuaChunkError(const std::string& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

// One row of the handler table: the message class a handler name stands for
// and what delivers a message of it to a block.
struct LuaChunkHandlerRow
{
    uint64_t messageType;
    void (*deliver)(LuaChunk& block, Varn::Cms::Message& message, const Varn::UtfString& name);
    Varn::UtfString name;
};

template <class Msg>
void DeliverLuaChunkMessage(LuaChunk& block, Varn::Cms::Message& message, const Varn::UtfString& name)
{
    block.DispatchToScript(&PushScriptMessage<Msg>, &message, name);
}

// The name follows the selector's event; other events call nothing.
void DeliverTowerSelectorEvent(LuaChunk& block, Varn::Cms::Message& message, const Varn::UtfString& /*name*/)
{
    static const Varn::UtfString NAMES[] = {"OnTowerConnectionStarted", "OnTowerConnectionEnded",
                                            "OnTowerMoveStarted",       "OnTowerMoveEnded",
                                            "OnTowerSelected",          "OnTowerDeselected"};
    const uint32_t event = static_cast<TowerSelectorEventMsg&>(message).GetTowerSelectorEvent();
    if (event < 1 || event > 6)
        return;
    block.DispatchToScript(&PushScriptMessage<TowerSelectorEventMsg>, &message, NAMES[event - 1]);
}

using LuaChunkHandlerTable = Varn::UnorderedMap<uint32_t, LuaChunkHandlerRow>;

template <class Msg>
void AddLuaChunkRow(LuaChunkHandlerTable& table, const char* name)
{
    table[Varn::IdString(name).GetValue()] =
        LuaChunkHandlerRow{Varn::GetTypeId<Msg>(), &DeliverLuaChunkMessage<Msg>, Varn::UtfString(name)};
}

// Written once, on first use, and only read afterwards.
const LuaChunkHandlerTable& GetLuaChunkHandlerTable()
{
    static const LuaChunkHandlerTable table = []
    {
        LuaChunkHandlerTable rows;
        AddLuaChunkRow<PathBlockedTowerMsg>(rows, "OnPathBlockedTower");
        AddLuaChunkRow<PathBlockedLaserFenceMsg>(rows, "OnPathBlockedLaserFence");
        AddLuaChunkRow<PathBlockedForcedLaserFenceMsg>(rows, "OnPathBlockedForcedLaserFence");
        AddLuaChunkRow<PathBlockedChunksMsg>(rows, "OnPathBlockedByChunks");
        AddLuaChunkRow<PathLengthMsg>(rows, "OnPathLength");
        AddLuaChunkRow<TowerInDangerMsg>(rows, "OnTowerInDanger");
        AddLuaChunkRow<TowerBuildNoMoneyMsg>(rows, "OnTowerBuildNoMoney");
        AddLuaChunkRow<CameraAnimationEndedMsg>(rows, "OnCameraAnimationEnded");
        AddLuaChunkRow<CameraSplineEndedMsg>(rows, "OnCameraSplineEnded");
        AddLuaChunkRow<WaveStartedMsg>(rows, "OnWaveStarted");
        AddLuaChunkRow<WaveEndedMsg>(rows, "OnWaveEnded");
        AddLuaChunkRow<InputMsg>(rows, "OnInput");
        AddLuaChunkRow<PlayerAttakersEscapeMsg>(rows, "OnPlayerAttakersEscape");
        AddLuaChunkRow<DialogEndMsg>(rows, "OnDialogEnd");
        AddLuaChunkRow<HudControlsClosedMsg>(rows, "OnHudControlsClosedMsg");
        for (const char* name : {"OnTowerConnectionStarted", "OnTowerConnectionEnded", "OnTowerMoveStarted",
                                 "OnTowerMoveEnded", "OnTowerSelected", "OnTowerDeselected"})
            rows[Varn::IdString(name).GetValue()] = LuaChunkHandlerRow{
                Varn::GetTypeId<TowerSelectorEventMsg>(), &DeliverTowerSelectorEvent, Varn::UtfString(name)};
        AddLuaChunkRow<TowerConnectedMsg>(rows, "OnTowerConnected");
        AddLuaChunkRow<TowerDisconnectedMsg>(rows, "OnTowerDisconnected");
        AddLuaChunkRow<TowerMovedMsg>(rows, "OnTowerMoved");
        AddLuaChunkRow<TowerSoldMsg>(rows, "OnTowerSold");
        AddLuaChunkRow<TowerBuildMsg>(rows, "OnTowerBuild");
        return rows;
    }();
    return table;
}
} // namespace

LuaChunk::LuaChunk() : m_script("NO_INTERMISSION_SCRIPT") {}

LuaChunk::LuaChunk(const LuaChunk& other)
    : MissionChunk(other), m_database(other.m_database), m_initialState(other.m_initialState),
      m_script(other.m_script)
{
}

LuaChunk::~LuaChunk() = default;

bool LuaChunk::HasScript() const
{
    return m_script != "NO_INTERMISSION_SCRIPT";
}

void LuaChunk::FillDatabase()
{
    for (const DataBlock* block : m_dataBlocks)
    {
        if (block == nullptr)
            continue;
        switch (block->GetKind())
        {
        case DataBlock::KIND_STRING:
            if (!m_database.HasString(block->m_key))
                m_database.SetString(block->m_key, static_cast<const DataBlockString*>(block)->m_value);
            break;
        case DataBlock::KIND_INT:
            if (!m_database.HasInt(block->m_key))
                m_database.SetInt(block->m_key, static_cast<const DataBlockInt*>(block)->m_value);
            break;
        case DataBlock::KIND_FLOAT:
            if (!m_database.HasFloat(block->m_key))
                m_database.SetFloat(block->m_key, static_cast<const DataBlockFloat*>(block)->m_value);
            break;
        case DataBlock::KIND_RANDOM_STRING:
            for (const DataBlockString& item : static_cast<const DataBlockRandomString*>(block)->m_values)
                m_database.SetRandomString(item.m_key, item.m_value);
            break;
        default:
            break;
        }
    }
    m_database.SetString("self_id", m_selfId);
}

void LuaChunk::Enter()
{
    if (m_hasOnEnter)
        CallScript("OnEnter");
}

void LuaChunk::Execute(float dt)
{
    if (m_hasOnExecute)
        CallScript("OnExecute");
    if (m_scriptObject == nullptr)
        return;
    // Copies: a script may make further machines and sequences while these
    // run; those start in the next step.
    const Varn::Vector<Varn::IntrusivePtr<Varn::LuaStateMachine>> machines = m_scriptObject->m_machines;
    for (const Varn::IntrusivePtr<Varn::LuaStateMachine>& machine : machines)
        machine->Update(dt);
    const Varn::Vector<Varn::IntrusivePtr<Varn::LuaTimer>> sequences = m_scriptObject->m_sequences;
    for (const Varn::IntrusivePtr<Varn::LuaTimer>& sequence : sequences)
        sequence->Update(dt);
}

void LuaChunk::Exit()
{
    if (m_hasOnExit)
        CallScript("OnExit");
}

void LuaChunk::CallScript(const char* function)
{
    if (m_scriptObject == nullptr)
        return;
    m_scriptObject->m_object.CallFunction(Varn::UtfString(function), &PushNoScriptArgument, nullptr);
}

bool LuaChunk::CreateScript(World* world, const char* kindName)
{
    return CreateScript(world != nullptr ? world->GetLua() : nullptr, kindName);
}

bool LuaChunk::CreateScript(Varn::Lua* lua, const char* kindName)
{
    const std::string what =
        std::string(" (script ") + m_script.c_str() + " of the block " + m_selfId.c_str() + ")";
    if (lua == nullptr || lua->GetState() == nullptr)
    {
        LogLuaChunkError("Error : No Lua state for a mission script" + what, __LINE__);
        return false;
    }
    Varn::ResourceManager* scripts = Varn::LuaScriptManager::Instance();
    const Varn::IntrusivePtr<Varn::MemoryStream> chunk =
        scripts != nullptr
            ? Varn::ScriptResource::GetStream(scripts->Load(Varn::ResourceManager::MakeHandle(m_script)))
            : Varn::IntrusivePtr<Varn::MemoryStream>();
    if (chunk == nullptr)
    {
        LogLuaChunkError(std::string("Error : There is no Lua script ") + m_script.c_str() + what, __LINE__);
        return false;
    }
    const Varn::IdString scriptId(m_script);
    luabind::object scriptClass;
    lua->LoadChunk(scriptClass, *chunk, scriptId);
    const int classType = scriptClass.is_valid() ? luabind::type(scriptClass) : LUA_TNIL;
    if (classType != LUA_TTABLE && classType != LUA_TUSERDATA)
    {
        LogLuaChunkError("Error : The mission script gave no class table" + what, __LINE__);
        return false;
    }

    lua_State* state = lua->GetState();
    LuaChunkCreateCall call{&scriptClass, this, kindName, false, luabind::object()};
    Varn::Lua::ms_currentChunkId = scriptId;
    {
        const Varn::Lua::TimedCall timed(state);
        const int top = lua_gettop(state);
        const int status = Varn::Lua::ProtectedCall(state, &LuaChunkCreateBody, &call);
        if (status != 0)
            Varn::Lua::CheckResult(state, status);
        lua_settop(state, top);
    }
    if (!call.result.is_valid())
    {
        LogLuaChunkError(call.hasCreate ? "Error : The mission script's create made no object" + what
                                        : "Error : The mission script has no create function" + what,
                         __LINE__);
        return false;
    }

    m_scriptObject = Varn::MakeUnique<LuaChunkScript>();
    m_scriptObject->m_object = Varn::LuaObjectRef(scriptId, call.result);
    const Varn::LuaObjectRef& object = m_scriptObject->m_object;
    if (object.HasFunction("init"))
        object.CallFunction("init", &PushNoScriptArgument, nullptr);
    m_hasOnEnter = object.HasFunction("OnEnter");
    m_hasOnExecute = object.HasFunction("OnExecute");
    m_hasOnExit = object.HasFunction("OnExit");
    if (!m_initialState.empty())
    {
        // The machines the script made so far; one may be made while another changes.
        const Varn::Vector<Varn::IntrusivePtr<Varn::LuaStateMachine>> machines = m_scriptObject->m_machines;
        for (const Varn::IntrusivePtr<Varn::LuaStateMachine>& machine : machines)
        {
            if (machine->GetState(m_initialState) != nullptr)
                machine->ChangeState(m_initialState);
        }
    }
    return true;
}

void LuaChunk::RegisterGlobalMsgHandler()
{
    const uint64_t type = Varn::GetTypeId<LuaGlobalMsg>();
    if (HasHandlers(type))
        return;
    RegisterHandler(type,
                    [this](Varn::Cms::Message& message)
                    {
                        if (HasScript())
                            DispatchToScript(&PushScriptMessage<LuaGlobalMsg>, &message,
                                             static_cast<LuaGlobalMsg&>(message).GetMsgName());
                    });
}

// A block's script may make as many machines and sequences as an entity's
// script, no more: each is memory outside the Lua heap's budget.
Varn::LuaStateMachine* LuaChunk::CreateStateMachine()
{
    if (m_scriptObject == nullptr || m_scriptObject->m_machines.size() >= LuaInstance::MAX_STATE_MACHINES)
        return nullptr;
    Varn::IntrusivePtr<Varn::LuaStateMachine> machine(new Varn::LuaStateMachine(m_scriptObject->m_object));
    m_scriptObject->m_machines.push_back(machine);
    return machine.get();
}

Varn::LuaTimer* LuaChunk::CreateSequence(bool loop, float loopDelay)
{
    if (m_scriptObject == nullptr || !std::isfinite(loopDelay) || loopDelay < 0.0f ||
        m_scriptObject->m_sequences.size() >= LuaInstance::MAX_TIMERS)
        return nullptr;
    Varn::IntrusivePtr<Varn::LuaTimer> sequence(new Varn::LuaTimer(m_scriptObject->m_object));
    sequence->SetLoop(loop);
    sequence->SetLoopDelay(loopDelay);
    m_scriptObject->m_sequences.push_back(sequence);
    return sequence.get();
}

size_t LuaChunk::GetStateMachineCount() const
{
    return m_scriptObject != nullptr ? m_scriptObject->m_machines.size() : 0;
}

size_t LuaChunk::GetSequenceCount() const
{
    return m_scriptObject != nullptr ? m_scriptObject->m_sequences.size() : 0;
}

void LuaChunk::RegisterScriptHandler(const Varn::UtfString& name)
{
    // A script registering in every "OnExecute" lists the name once; the
    // names are capped as an entity script's are.
    if (std::find(m_handlerNames.begin(), m_handlerNames.end(), name) != m_handlerNames.end())
        return;
    if (name.empty() || name.size() > LuaManager::MAX_SCRIPT_NAME_LENGTH ||
        m_handlerNames.size() >= LuaManager::MAX_HANDLER_NAMES_PER_ENTITY)
    {
        if (!m_handlerCapLogged && Varn::enable_logs)
            LogLuaChunkError(std::string("Error : RegisterHandler of the block ") + m_selfId.c_str() +
                                 ": a name must have 1 to " +
                                 std::to_string(LuaManager::MAX_SCRIPT_NAME_LENGTH) + " bytes, and at most " +
                                 std::to_string(LuaManager::MAX_HANDLER_NAMES_PER_ENTITY) +
                                 " names are kept; refused",
                             __LINE__);
        m_handlerCapLogged = true;
        return;
    }
    const LuaChunkHandlerTable& table = GetLuaChunkHandlerTable();
    const auto row = table.find(Varn::IdString(name).GetValue());
    if (row != table.end() && row->second.name == name && !HasHandlers(row->second.messageType))
    {
        const LuaChunkHandlerRow found = row->second;
        RegisterHandler(found.messageType, [this, found](Varn::Cms::Message& message)
                        { found.deliver(*this, message, found.name); });
    }
    m_handlerNames.push_back(name);
}

void LuaChunk::UnregisterScriptHandler(const Varn::UtfString& name)
{
    const auto listed = std::find(m_handlerNames.begin(), m_handlerNames.end(), name);
    if (listed != m_handlerNames.end())
        m_handlerNames.erase(listed);
}

bool LuaChunk::DispatchToScript(PushMessage push, const void* message, const Varn::UtfString& name)
{
    if (m_scriptObject == nullptr)
        return false;
    if (std::find(m_handlerNames.begin(), m_handlerNames.end(), name) == m_handlerNames.end())
        return false;
    if (CallScriptHandler(m_scriptObject->m_object, name, true, push, message))
        return true;
    // A script's omission, not the program's: reported once per name for
    // this block, and every further message of the name is dropped quietly.
    if (std::find(m_reportedMissing.begin(), m_reportedMissing.end(), name) == m_reportedMissing.end())
    {
        m_reportedMissing.push_back(name);
        Varn::Log(
            (std::string("Error : There is no ") + name.c_str() + " function in observer script").c_str(),
            VARN_SOURCE, __LINE__);
    }
    return true;
}
} // namespace Tarvik
