// labels: unit
// Mission-flow blocks driven by Lua scripts, in the world's real Lua state:
// how a block makes its script object and calls it, what the script reaches
// of its block, and which game messages reach which of its functions.
#include <gtest/gtest.h>

#include "support/MapData.h"
#include "tarvik/LuaBridgeSupport.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/LuaApi.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/lua/LuaInstance.h"
#include "tarvik/gameplay/mission/Mission.h"
#include "tarvik/gameplay/mission/flow/FlowBlocks.h"
#include "tarvik/gameplay/mission/flow/GameLogicKeeper.h"
#include "tarvik/gameplay/mission/flow/Intermission.h"
#include "tarvik/gameplay/mission/flow/MissionFlow.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/Observer.h"
#include "varn/app/config/Config.h"
#include "varn/cms/Router.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/script/lua/LuaDatabase.h"
#include "varn/script/lua/LuaLoader.h"
#include "varn/script/lua/LuaStateMachine.h"
#include "varn/script/lua/LuaTimer.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <lua.hpp>

#include <initializer_list>
#include <string>
#include <type_traits>

namespace
{
using namespace Tarvik;
using Ids = std::initializer_list<const char*>;

class ScriptedBlocksTest : public VarnTest::LuaBridgeFixture
{
protected:
    void SetUp() override
    {
        LuaBridgeFixture::SetUp();
        Varn::Lua& lua = *m_world->GetLua();
        Varn::LuaStateMachine::RegisterLua(L());
        Varn::LuaTimer::RegisterLua(L());
        Varn::LuaDatabase::RegisterLua(L());
        LuaApi::RegisterMissionBlockClasses(lua);
        TowerInDangerMsg::RegisterLua(lua);
        m_config = Varn::Config::Acquire();
        m_config->Set("start_point", "");
        Varn::LuaScriptManager::CreateInstance(m_worker);
        m_router = new Varn::Cms::Router();
        m_flow = new MissionFlow();
        m_router->RegisterNode(m_flow.get());
        m_logBefore = VarnTest::LogText();
    }

    void TearDown() override
    {
        // The script objects go before the Lua state they live in.
        m_flow = nullptr;
        m_router = nullptr;
        Varn::LuaScriptManager::DestroyInstance();
        LuaBridgeFixture::TearDown();
    }

    // A script whose class makes plain objects; `body` defines methods on C
    // and may call record().
    void Script(const std::string& name, const std::string& body)
    {
        m_data.Write(name,
                     "local C = {}\nC.__index = C\nfunction C:create() return setmetatable({}, C) end\n" +
                         body + "\nreturn C\n");
        Varn::LuaScriptManager::CreateScript(name.c_str());
    }

    template <class T>
    T* Add(const char* id, Ids parents, Ids children, const char* script = nullptr)
    {
        T* block = new T();
        block->m_selfId = id;
        for (const char* parent : parents)
            block->m_parentIds.push_back(parent);
        for (const char* child : children)
            block->m_childIds.push_back(child);
        if constexpr (std::is_base_of<LuaChunk, T>::value)
        {
            if (script != nullptr)
                block->m_script = script;
        }
        m_flow->AddChunk(block);
        return block;
    }

    // start "default" -> id -> end "end"; the middle block carries the script.
    template <class T>
    T* Chain(const char* id, const char* script)
    {
        Add<MissionStart>("default", {}, {id});
        T* block = Add<T>(id, {"default"}, {"end"}, script);
        Add<MissionEnd>("end", {id}, {});
        return block;
    }

    void Start() { m_flow->Start(m_world.get()); }

    void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            m_flow->Update(0.1f);
            m_router->Update(0.1f);
        }
    }

    template <class Msg, class... Args>
    void SendTo(LuaChunk& block, Args&&... args)
    {
        block.Send(block.GetId(),
                   Varn::IntrusivePtr<Varn::Cms::Message>(new Msg(std::forward<Args>(args)...)));
    }

    std::string NewLog() const { return VarnTest::LogSince(m_logBefore); }
    size_t Count(const std::string& text) const
    {
        const std::string log = NewLog();
        size_t count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }

    VarnTest::HeadlessOgre m_ogre;
    VarnTest::MapData m_data{"ScriptedBlocks"};
    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_worker{new Varn::ResourceLoadWorker(1)};
    Varn::IntrusivePtr<Varn::Config> m_config;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router;
    Varn::IntrusivePtr<MissionFlow> m_flow;
    std::string m_logBefore;
};

TEST_F(ScriptedBlocksTest, CallbacksComeInOrderAndTheScriptFinishesItsBlock)
{
    Script("blocks/watch.lua", "function C:init() record('init:' .. tostring(self.observer)) end\n"
                               "function C:OnEnter(...) record('enter' .. select('#', ...)) self.n = 0 end\n"
                               "function C:OnExecute() self.n = self.n + 1 record('exec' .. self.n)\n"
                               "  if self.n == 2 then self.observer:SetFinished() end end\n"
                               "function C:OnExit() record('exit') end\n");
    Observer* watch = Chain<Observer>("watch", "blocks/watch.lua");
    Start();
    ASSERT_TRUE(watch->HasScriptObject());
    const std::string created = TakeCalls();
    EXPECT_EQ(0u, created.find("init:class Tarvik::Observer:")) << created;
    Tick(); // the start enters and is over at once
    Tick(); // it leaves; the observer enters and runs
    // Callbacks get the script object alone.
    EXPECT_EQ("enter0 exec1", TakeCalls());
    Tick();
    EXPECT_EQ("exec2", TakeCalls());
    EXPECT_EQ(FINISHED, watch->GetState());
    Tick();
    EXPECT_EQ("exit", TakeCalls());
    const std::string log = NewLog();
    EXPECT_NE(std::string::npos, log.find("[ENTER] Observer watch\n"));
    EXPECT_NE(std::string::npos, log.find("[EXIT] Observer watch\n"));
    EXPECT_LT(log.find("[ENTER] Observer watch"), log.find("[ENTER] MissionEnd end"));
}

TEST_F(ScriptedBlocksTest, StartAndEndScriptsRunUntilTheyFinishAndTheEndsExitCallsLast)
{
    Script("blocks/start.lua",
           "function C:OnEnter() record('start:' .. self.mission_start:GetData():GetString('self_id')) end\n"
           "function C:OnExecute() self.k = (self.k or 0) + 1\n"
           "  if self.k == 2 then self.mission_start:SetFinished() end end\n"
           "function C:OnExit() record('start-exit') end\n");
    Script("blocks/end.lua", "function C:OnEnter() record('end-enter') self.mission_end:SetFinished() end\n"
                             "function C:OnExit() record('end-exit') end\n");
    Add<MissionStart>("default", {}, {"end"}, "blocks/start.lua");
    Add<MissionEnd>("end", {"default"}, {}, "blocks/end.lua");
    Start();
    Tick();
    EXPECT_EQ("start:default", TakeCalls());
    EXPECT_EQ(RUNNING, m_flow->FindChunk("default")->GetState());
    Tick(3);
    EXPECT_EQ("start-exit end-enter end-exit", TakeCalls());
    const std::string log = NewLog();
    EXPECT_LT(log.find("[ENTER] MissionStart default"), log.find("[EXIT] MissionStart default"));
    EXPECT_NE(std::string::npos, log.find("[EXIT] MissionEnd end"));
}

TEST_F(ScriptedBlocksTest, TheFilesDatabaseWinsOverDataBlocksButNeverOverTheBlocksId)
{
    Observer* watch = Chain<Observer>("watch", nullptr);
    watch->m_database.SetInt("count", 5);
    auto* count = new DataBlockInt();
    count->m_key = "count";
    count->m_value = 9;
    auto* speed = new DataBlockFloat();
    speed->m_key = "speed";
    speed->m_value = 1.5f;
    auto* selfId = new DataBlockString();
    selfId->m_key = "self_id";
    selfId->m_value = "impostor";
    auto* random = new DataBlockRandomString();
    random->m_key = "unused";
    for (const char* value : {"a", "b"})
    {
        DataBlockString item;
        item.m_key = "pick";
        item.m_value = value;
        random->m_values.push_back(item);
    }
    watch->m_dataBlocks = {count, speed, selfId, random};
    Start();
    const Varn::LuaDatabase& data = watch->GetData();
    EXPECT_EQ(5, data.GetInt("count"));
    EXPECT_FLOAT_EQ(1.5f, data.GetFloat("speed"));
    EXPECT_EQ("watch", std::string(data.GetString("self_id").c_str()));
    EXPECT_EQ(2u, data.GetRandomStringList("pick").size());
    EXPECT_FALSE(data.HasRandomString("unused"));
}

// Scripts are untrusted: the database a block's script keeps after its block
// went answers a Lua error, never the freed block.
TEST_F(ScriptedBlocksTest, ADatabaseAScriptKeepsAnswersALuaErrorOnceItsBlockWent)
{
    Script("blocks/keeper.lua", "function C:init() kept = self.observer:GetData() kept:SetInt('n', 4) end\n");
    Observer* watch = Chain<Observer>("watch", "blocks/keeper.lua");
    Start();
    EXPECT_EQ(4, watch->GetData().GetInt("n"));
    // The flow goes with its blocks; the Lua state stays.
    m_flow = nullptr;
    m_router = nullptr;
    const luabind::object failed =
        Eval("local ok, e = pcall(function() kept:SetString('k', string.rep('x', 4096)) end)\n"
             "return not ok and tostring(e):find('LuaDatabase used after its owner was destroyed') ~= nil");
    EXPECT_TRUE(luabind::type(failed) == LUA_TBOOLEAN && luabind::object_cast<bool>(failed));
    Eval("kept = nil collectgarbage()");
}

TEST_F(ScriptedBlocksTest, AnIntermissionGetsTheSaveCheckUnlessItsDataGiveOne)
{
    Add<MissionStart>("default", {}, {"a"});
    Intermission* plain = Add<Intermission>("a", {"default"}, {"b"});
    Intermission* own = Add<Intermission>("b", {"a"}, {});
    auto* check = new DataBlockString();
    check->m_key = "SAVE_CHECK_INTERMISSION";
    check->m_value = "WAS_SAVE_ON_INTERMISSION";
    own->m_dataBlocks.push_back(check);
    Start();
    EXPECT_EQ("NO_SAVE_ON_INTERMISSION",
              std::string(plain->GetData().GetString("SAVE_CHECK_INTERMISSION").c_str()));
    EXPECT_EQ("WAS_SAVE_ON_INTERMISSION",
              std::string(own->GetData().GetString("SAVE_CHECK_INTERMISSION").c_str()));
    EXPECT_EQ(1u, own->m_dataBlocks.size());
}

TEST_F(ScriptedBlocksTest, InitialStateChoosesTheMachinesStateOfThatNameOnly)
{
    Script("blocks/machine.lua", "function C:init()\n"
                                 "  self.m = self.observer:CreateStateMachine()\n"
                                 "  self.m:AddState('idle', {enter = 'Idle', from = '*'})\n"
                                 "  self.m:AddState('run', {enter = 'Run', from = '*'})\n"
                                 "  self.t = self.observer:CreateSequence(true, 2.5)\n"
                                 "end\n"
                                 "function C:Idle() record('idle') end\n"
                                 "function C:Run() record('run') end\n");
    const struct
    {
        const char* initialState;
        const char* calls;
    } cases[] = {{"run", "run"}, {"nowhere", "<none>"}, {"", "<none>"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.initialState);
        m_flow = new MissionFlow();
        m_router->RegisterNode(m_flow.get());
        Observer* watch = Chain<Observer>("watch", "blocks/machine.lua");
        watch->m_initialState = c.initialState;
        Start();
        ASSERT_EQ(1u, watch->GetStateMachineCount());
        ASSERT_EQ(1u, watch->GetSequenceCount());
        Tick(3);
        const std::string calls = TakeCalls();
        EXPECT_EQ(c.calls, calls.empty() ? "<none>" : calls);
    }
}

TEST_F(ScriptedBlocksTest, WithoutAScriptObjectNothingIsCalledOrMadeAndTheBlockKeepsRunning)
{
    Script("blocks/broken.lua", "this is not Lua");
    Script("blocks/failing.lua", "function C:create() error('no object today') end\n");
    const char* const scripts[] = {"NO_INTERMISSION_SCRIPT", "", "blocks/absent.lua", "blocks/broken.lua",
                                   "blocks/failing.lua"};
    for (const char* script : scripts)
    {
        SCOPED_TRACE(script);
        m_flow = new MissionFlow();
        m_router->RegisterNode(m_flow.get());
        Observer* watch = Chain<Observer>("watch", script);
        Start();
        EXPECT_FALSE(watch->HasScriptObject());
        EXPECT_EQ(nullptr, watch->CreateStateMachine());
        EXPECT_EQ(nullptr, watch->CreateSequence(true, 1.0f));
        EXPECT_EQ(0u, watch->GetStateMachineCount());
        watch->RegisterScriptHandler("OnTowerBuild");
        SendTo<TowerBuildMsg>(*watch, 3u);
        Tick(5);
        EXPECT_EQ(RUNNING, watch->GetState());
        EXPECT_EQ("", TakeCalls());
    }
    EXPECT_NE(std::string::npos, NewLog().find("Error : There is no Lua script blocks/absent.lua"));
    EXPECT_NE(std::string::npos, NewLog().find("no object today"));
}

TEST_F(ScriptedBlocksTest, InputGlobalsAndTheFormationPlaceholder)
{
    const luabind::object values =
        Eval("return table.concat({INPUT_SHOOT, INPUT_BUILD, INPUT_CHARGE, INPUT_SPECIAL, INPUT_SWITCH, "
             "INPUT_CANCEL,"
             " INPUT_WAVE, INPUT_PAUSE, INPUT_WEAPON_1, INPUT_WEAPON_2, INPUT_WEAPON_3, INPUT_WEAPON_4,"
             " INPUT_MOVE_RIGHT, INPUT_MOVE_LIGHT, INPUT_MOVE_UP, INPUT_MOVE_DOWN, INPUT_MINIMAP,"
             " INPUT_NEXT_WEAPON, INPUT_PREV_WEAPON, NO_FORMATION}, ' ')");
    ASSERT_EQ(LUA_TSTRING, luabind::type(values));
    EXPECT_EQ("64 128 256 512 2048 1024 4096 8192 16384 32768 65536 131072 2 1 4 8 262144 524288 1048576 "
              "formation_error",
              luabind::object_cast<std::string>(values));
    // Scripts receive blocks; they cannot make them.
    EXPECT_EQ(LUA_TNIL, luabind::type(Eval("return pcall(Observer) and 1 or nil")));
}

TEST_F(ScriptedBlocksTest, AHandlerNameIsListedOnceAndItsMessageHandlerStays)
{
    Script("blocks/moves.lua", "function C:OnExecute() self.observer:RegisterHandler('OnTowerMoved') end\n"
                               "function C:OnTowerMoved(m) record('moved:' .. m:GetTowerId()) end\n");
    Observer* watch = Chain<Observer>("watch", "blocks/moves.lua");
    Start();
    // A script registering in every step.
    Tick(5);
    watch->RegisterScriptHandler("OnTowerMoved");
    EXPECT_EQ(1u, watch->m_handlerNames.size());
    SendTo<TowerMovedMsg>(*watch, 7u);
    EXPECT_EQ("moved:7", TakeCalls());
    watch->UnregisterScriptHandler("OnTowerMoved");
    SendTo<TowerMovedMsg>(*watch, 7u);
    EXPECT_EQ("", TakeCalls());
    EXPECT_TRUE(watch->HasHandlers(Varn::GetTypeId<TowerMovedMsg>()));
}

// A block's script may make and register what an entity's script may, no more.
TEST_F(ScriptedBlocksTest, ABlocksScriptHasTheCapsOfAnEntityScript)
{
    Script("blocks/greedy.lua",
           "function C:init()\n"
           "  local machines, sequences = 0, 0\n"
           "  for i = 1, 1000 do\n"
           "    if self.observer:CreateStateMachine() then machines = machines + 1 end\n"
           "    if self.observer:CreateSequence(true, 1) then sequences = sequences + 1 end\n"
           "    self.observer:RegisterHandler('OnName' .. i)\n"
           "  end\n"
           "  record(machines .. ' ' .. sequences)\n"
           "  record(tostring(self.observer:CreateSequence(true, 0 / 0)))\n"
           "end\n");
    Observer* watch = Chain<Observer>("watch", "blocks/greedy.lua");
    Start();
    EXPECT_EQ(std::to_string(LuaInstance::MAX_STATE_MACHINES) + " " +
                  std::to_string(LuaInstance::MAX_TIMERS) + " nil",
              TakeCalls());
    EXPECT_EQ(LuaInstance::MAX_STATE_MACHINES, watch->GetStateMachineCount());
    EXPECT_EQ(LuaInstance::MAX_TIMERS, watch->GetSequenceCount());
    EXPECT_EQ(LuaManager::MAX_HANDLER_NAMES_PER_ENTITY, watch->m_handlerNames.size());
    watch->RegisterScriptHandler(
        Varn::UtfString(std::string(LuaManager::MAX_SCRIPT_NAME_LENGTH + 1, 'n').c_str()));
    EXPECT_EQ(LuaManager::MAX_HANDLER_NAMES_PER_ENTITY, watch->m_handlerNames.size());
    EXPECT_EQ(1u, Count("Error : RegisterHandler of the block watch"));
}

TEST_F(ScriptedBlocksTest, TowerSelectorEventsReachTheFunctionOfTheirEventOnly)
{
    Script("blocks/selector.lua",
           "function C:init() self.observer:RegisterHandler('OnTowerSelected') "
           "self.observer:RegisterHandler('OnTowerMoveEnded') end\n"
           "function C:OnTowerSelected(m) record('selected:' .. m:GetTowerSelectorEvent() .. ':' .. "
           "m:GetTowerId()) end\n"
           "function C:OnTowerMoveEnded(m) record('moveEnded:' .. m:GetTowerSelectorEvent()) end\n");
    Observer* watch = Chain<Observer>("watch", "blocks/selector.lua");
    Start();
    for (uint32_t event = 0; event <= 7; ++event)
        SendTo<TowerSelectorEventMsg>(*watch, event, 11u);
    EXPECT_EQ("moveEnded:4 selected:5:11", TakeCalls());
}

TEST_F(ScriptedBlocksTest, OnGlobalMsgTakesWhatTheScriptHasNoFunctionFor)
{
    Script("blocks/global.lua",
           "function C:OnGlobalMsg(m) record('global:' .. tostring(m):match('^class (.-):%x+$')) end\n"
           "function C:OnMissionSuccess(m) record('success:' .. m:GetMsgName()) end\n");
    Observer* watch = Chain<Observer>("watch", "blocks/global.lua");
    Start();
    watch->RegisterScriptHandler("OnTowerBuild");
    SendTo<TowerBuildMsg>(*watch, 2u);
    SendTo<TowerInDangerMsg>(*watch, 2u);
    EXPECT_EQ("global:Tarvik::TowerBuildMsg", TakeCalls());
    // A name outside the table serves the global messages of that name, once registered.
    SendTo<LuaGlobalMsg>(*watch, Varn::UtfString("OnMissionSuccess"), luabind::object());
    EXPECT_EQ("", TakeCalls());
    watch->RegisterScriptHandler("OnMissionSuccess");
    watch->RegisterScriptHandler("OnCustom");
    SendTo<LuaGlobalMsg>(*watch, Varn::UtfString("OnMissionSuccess"), luabind::object());
    SendTo<LuaGlobalMsg>(*watch, Varn::UtfString("OnCustom"), luabind::object());
    EXPECT_EQ("success:OnMissionSuccess global:Tarvik::LuaGlobalMsg", TakeCalls());
}

TEST_F(ScriptedBlocksTest, AMissingFunctionIsReportedOncePerBlockAndName)
{
    Script("blocks/silent.lua", "function C:OnEnter() end\n");
    Observer* first = Chain<Observer>("first", "blocks/silent.lua");
    Observer* second = Add<Observer>("second", {"default"}, {}, "blocks/silent.lua");
    Start();
    for (Observer* watch : {first, second})
    {
        watch->RegisterScriptHandler("OnTowerSold");
        for (int i = 0; i < 3; ++i)
            SendTo<TowerSoldMsg>(*watch, 1u);
        EXPECT_TRUE(watch->DispatchToScript(&PushScriptMessage<TowerSoldMsg>, nullptr, "OnTowerSold"));
    }
    EXPECT_EQ(2u, Count("Error : There is no OnTowerSold function in observer script"));
    EXPECT_EQ("", TakeCalls());
    // The fixture's tear-down checks that no developer box was shown.
}

TEST_F(ScriptedBlocksTest, ObserversEnteringInSkipModeAreOverAtOnceAndCallNothing)
{
    Script("blocks/inner.lua", "function C:OnEnter() record('inner-enter') end\n"
                               "function C:OnExecute() record('inner-exec') self.observer:SetFinished() end\n"
                               "function C:OnExit() record('inner-exit') end\n");
    Script("blocks/skipped.lua", "function C:OnEnter() record('skipped-enter') end\n"
                                 "function C:OnExecute() record('skipped-exec') end\n"
                                 "function C:OnExit() record('skipped-exit') end\n");
    Add<MissionStart>("default", {}, {"skip"});
    auto* skip = Add<SkipMissionFlowStart>("skip", {"default"}, {"obs"});
    skip->m_script = "blocks/inner.lua";
    Add<Observer>("obs", {"skip"}, {"skipEnd"}, "blocks/skipped.lua");
    Add<SkipMissionFlowEnd>("skipEnd", {"obs"}, {"end"});
    Add<MissionEnd>("end", {"skipEnd"}, {});
    Start();
    ASSERT_NE(nullptr, skip->GetObserver());
    EXPECT_NE(Varn::Cms::INVALID_NODE_ID, skip->GetObserver()->GetId());
    Tick(); // the start enters and is over at once
    Tick(); // the skip start enters; its observer finishes in its first Execute
    EXPECT_EQ("inner-enter inner-exec", TakeCalls());
    EXPECT_EQ(FINISHED, skip->GetState());
    EXPECT_TRUE(m_flow->IsSkipMode());
    Tick(4);
    EXPECT_EQ("inner-exit", TakeCalls());
    EXPECT_FALSE(m_flow->IsSkipMode());
    const std::string log = NewLog();
    EXPECT_NE(std::string::npos, log.find("[ENTER] Observer blocks/inner.lua\n"));
    EXPECT_NE(std::string::npos, log.find("[ENTER] Skipping Observer obs\n"));
    EXPECT_NE(std::string::npos, log.find("[EXIT] Skipping Observer obs\n"));
    EXPECT_NE(std::string::npos, log.find("[ENTER] MissionEnd end"));
}

// Block scripts keep their machines, states and sequences in their own
// objects, whose registry references those hold: once the flow is gone,
// nothing but the scripts hold them, and they are collected with them; the
// skipped stretch's own observer and the one it skips among them.
TEST_F(ScriptedBlocksTest, WhatTheScriptsKeptGoesWithTheirFlow)
{
    Run("kept = setmetatable({}, {__mode = 'v'})");
    Script("blocks/keep.lua",
           "function C:init() local b = self.observer or self.mission_start or self.mission_end\n"
           "  self.block = b kept[#kept + 1] = self\n"
           "  self.m = b:CreateStateMachine() self.m:AddState('s', {execute = 'OnState', from = '*'})\n"
           "  self.m:GetState('s'):SetUserData(self)\n"
           "  self.t = b:CreateSequence(true, 0.1) self.t:RegisterInterrupt(0.05, 'OnState') self.t:Start() "
           "end\n"
           "function C:OnEnter() self.m:ChangeState('s') end\n"
           "function C:OnState() self.n = (self.n or 0) + 1 end\n"
           "function C:OnExecute() if (self.n or 0) > 1 then self.block:SetFinished() end end\n");
    Add<MissionStart>("default", {}, {"skip"}, "blocks/keep.lua");
    auto* skip = Add<SkipMissionFlowStart>("skip", {"default"}, {"obs"});
    skip->m_script = "blocks/keep.lua";
    // Made when the flow starts, never entered.
    Add<Observer>("obs", {"skip"}, {"skipEnd"}, "blocks/keep.lua");
    Add<SkipMissionFlowEnd>("skipEnd", {"obs"}, {"end"});
    Add<MissionEnd>("end", {"skipEnd"}, {}, "blocks/keep.lua");
    Start();
    Tick(20);
    EXPECT_EQ(FINISHED, m_flow->FindChunk("end")->GetState());
    lua_gc(L(), LUA_GCCOLLECT, 0);
    ASSERT_EQ(4, luabind::object_cast<int>(Eval("return #kept")));

    m_router->UnregisterNode(m_flow.get());
    m_flow = nullptr;
    lua_gc(L(), LUA_GCCOLLECT, 0);
    EXPECT_EQ(LUA_TNIL, luabind::type(Eval("return next(kept)")));
}

TEST_F(ScriptedBlocksTest, ImportantIsAKeyOfTheFileAndTravelsWithCopies)
{
    const std::string text =
        "MissionFlow\n{\n\tMissionChunks\n\t{\n\t\tObserver\n\t\t{\n\t\t\tself_id \"keep\"\n"
        "\t\t\tscript \"blocks/keep.lua\"\n\t\t\timportant \"1\"\n\t\t}\n"
        "\t\tObserver\n\t\t{\n\t\t\tself_id \"plain\"\n\t\t}\n\t}\n}\n";
    Varn::MemoryStream stream;
    stream.Write(text.data(), static_cast<int32_t>(text.size()));
    stream.Seek(0, 0);
    MissionFlow read;
    {
        Varn::TextSerializer serializer(stream, Varn::Serializer::MODE_READ, false);
        ASSERT_TRUE(serializer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<MissionFlow>(), &read));
    }
    MissionFlow copy(read);
    for (const MissionFlow* flow : {&read, &copy})
    {
        const auto* keep = dynamic_cast<const Observer*>(flow->FindChunk("keep"));
        const auto* plain = dynamic_cast<const Observer*>(flow->FindChunk("plain"));
        ASSERT_NE(nullptr, keep);
        ASSERT_NE(nullptr, plain);
        EXPECT_TRUE(keep->m_important);
        EXPECT_EQ("blocks/keep.lua", std::string(keep->m_script.c_str()));
        EXPECT_FALSE(plain->m_important);
        EXPECT_FALSE(plain->HasScript());
    }
}
TEST_F(ScriptedBlocksTest, GameRulesRunBesideTheGraphUntilTheyAreRemoved)
{
    Script("rules/a.lua", "function C:OnEnter() record('a-enter') end\n"
                          "function C:OnExecute() record('a-exec') end\n"
                          "function C:OnExit() record('a-exit') end\n");
    Script("rules/once.lua", "function C:OnEnter() record('once-enter') end\n"
                             "function C:OnExecute() record('once-exec') self.observer:SetFinished() end\n"
                             "function C:OnExit() record('once-exit') end\n");
    // The file's keeper: no id of its own, two rules of one name.
    const std::string text =
        "MissionFlow\n{\n\tMissionChunks\n\t{\n\t\tMissionStart\n\t\t{\n\t\t\tself_id \"default\"\n\t\t}\n"
        "\t\tGameLogicKeeper\n\t\t{\n\t\t\tself_id \"ignored\"\n\t\t\tRules\n\t\t\t{\n"
        "\t\t\t\tObserver\n\t\t\t\t{\n\t\t\t\t\tself_id \"rules/a.lua\"\n\t\t\t\t\tscript \"rules/a.lua\"\n"
        "\t\t\t\t}\n\t\t\t\tObserver\n\t\t\t\t{\n\t\t\t\t\tself_id \"rules/a.lua\"\n"
        "\t\t\t\t\tscript \"rules/a.lua\"\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n";
    Varn::MemoryStream stream;
    stream.Write(text.data(), static_cast<int32_t>(text.size()));
    stream.Seek(0, 0);
    {
        Varn::TextSerializer serializer(stream, Varn::Serializer::MODE_READ, false);
        ASSERT_TRUE(
            serializer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<MissionFlow>(), m_flow.get()));
    }
    auto* keeper = dynamic_cast<GameLogicKeeper*>(m_flow->GetChunk(1));
    ASSERT_NE(nullptr, keeper);
    EXPECT_EQ("GAME_LOGIC_KEEPER_NAME", std::string(keeper->m_selfId.c_str()));
    ASSERT_EQ(2u, keeper->GetRules().size());
    Start();
    EXPECT_EQ(keeper, m_flow->GetRulesKeeper());
    EXPECT_EQ("a-enter a-enter", TakeCalls());
    Tick();
    EXPECT_EQ("a-exec a-exec", TakeCalls());
    EXPECT_EQ(0u, m_flow->GetActiveChunks().count("GAME_LOGIC_KEEPER_NAME"));

    auto send = [this](Varn::Cms::Message* message)
    { m_flow->Send(Varn::GetTypeId<GameLogicKeeper>(), Varn::IntrusivePtr<Varn::Cms::Message>(message)); };
    send(new AddGameRulesMsg("rules/once.lua"));
    send(new AddGameRulesMsg("rules/once.lua"));
    EXPECT_EQ("once-enter", TakeCalls());
    EXPECT_EQ(1u, Count("This rule rules/once.lua already exist in game rules."));
    ASSERT_EQ(3u, keeper->GetRules().size());
    Tick(2);
    // The rule that finished itself is passed over but keeps its name taken.
    EXPECT_EQ("a-exec a-exec once-exec a-exec a-exec", TakeCalls());
    send(new AddGameRulesMsg("rules/once.lua"));
    EXPECT_EQ(3u, keeper->GetRules().size());

    send(new RemoveGameRulesMsg("rules/a.lua"));
    EXPECT_EQ("a-exit a-exit", TakeCalls());
    ASSERT_EQ(1u, keeper->GetRules().size());
    send(new RemoveGameRulesMsg("rules/a.lua"));
    send(new RemoveGameRulesMsg("rules/unknown.lua"));
    EXPECT_EQ("", TakeCalls());
    EXPECT_EQ(1u, keeper->GetRules().size());
    Tick();
    EXPECT_EQ("", TakeCalls());
}

// The flow whose keeper a script's remove_rule(name) reaches, as the
// mission service's RemoveGameRule does.
MissionFlow* g_scriptedRulesFlow = nullptr;

int ScriptedRulesRemove(lua_State* state)
{
    const char* name = lua_tostring(state, 1);
    if (g_scriptedRulesFlow != nullptr && name != nullptr)
        g_scriptedRulesFlow->Send(Varn::GetTypeId<GameLogicKeeper>(),
                                  Varn::IntrusivePtr<Varn::Cms::Message>(new RemoveGameRulesMsg(name)));
    return 0;
}

// A rule that removes itself, and the rule behind it, from inside its own
// OnExecute: both leave at once (their OnExit runs), the walk goes on
// without them, and the memory stays valid until the walk is over (ASan).
TEST_F(ScriptedBlocksTest, GameRulesRemovedDuringTheKeepersWalkLeaveItValid)
{
    Script("rules/self.lua", "function C:OnExecute() record('self-exec') remove_rule('rules/self.lua')\n"
                             "  remove_rule('rules/next.lua') record('self-after') end\n"
                             "function C:OnExit() record('self-exit') end\n");
    Script("rules/next.lua", "function C:OnExecute() record('next-exec') end\n"
                             "function C:OnExit() record('next-exit') end\n");
    Script("rules/last.lua", "function C:OnExecute() record('last-exec') end\n");
    auto* keeper = new GameLogicKeeper();
    m_flow->AddChunk(keeper);
    Start();
    g_scriptedRulesFlow = m_flow.get();
    lua_register(L(), "remove_rule", &ScriptedRulesRemove);
    for (const char* rule : {"rules/self.lua", "rules/next.lua", "rules/last.lua"})
        m_flow->Send(Varn::GetTypeId<GameLogicKeeper>(),
                     Varn::IntrusivePtr<Varn::Cms::Message>(new AddGameRulesMsg(rule)));
    TakeCalls();
    Tick();
    g_scriptedRulesFlow = nullptr;
    EXPECT_EQ("self-exec self-exit next-exit self-after last-exec", TakeCalls());
    ASSERT_EQ(1u, keeper->GetRules().size());
    EXPECT_TRUE(keeper->HasRule("rules/last.lua"));
    Tick();
    EXPECT_EQ("last-exec", TakeCalls());
}

TEST_F(ScriptedBlocksTest, AnIntermissionCallsItsScriptAndEndsByItsDelay)
{
    Script("blocks/pause.lua",
           "function C:OnEnter() record('enter:' .. self.intermission:GetData():GetString("
           "'SAVE_CHECK_INTERMISSION')) end\n"
           "function C:OnExecute() record('exec') end\n"
           "function C:OnExit() record('exit') end\n");
    Intermission* pause = Chain<Intermission>("pause", "blocks/pause.lua");
    pause->m_delay = 0.2f;
    Start();
    ASSERT_TRUE(pause->HasScriptObject());
    Tick(); // the start enters and is over at once
    Tick(); // the intermission enters and runs its first tenth
    EXPECT_EQ("enter:NO_SAVE_ON_INTERMISSION exec", TakeCalls());
    Tick();
    EXPECT_EQ("exec", TakeCalls());
    EXPECT_EQ(FINISHED, pause->GetState());
    Tick();
    EXPECT_EQ("exit", TakeCalls());
    const std::string log = NewLog();
    EXPECT_NE(std::string::npos, log.find("[ENTER] Intermission pause"));
    EXPECT_NE(std::string::npos, log.find("[EXIT] Intermission pause"));
}
} // namespace
