// labels: unit
// The message bridge's handler registry and its two dispatches, driven
// through a real game world's Lua manager and Lua state with small fixture
// scripts: who is called, in which order, with what, and what happens when a
// script is wrong.
#include <gtest/gtest.h>

#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/LuaHandlers.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/LuaBridgeSupport.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/component/HealthInstance.h"

#include "varn/cms/Router.h"

#include <algorithm>
#include <string>

namespace
{
class LuaBridgeTest : public VarnTest::LuaBridgeFixture
{
protected:
    // A script whose functions record "<id>:<name>:<wave name of the message>".
    void GiveRecordingScript(uint32_t entity, const std::string& functions)
    {
        std::string body;
        for (const std::string& function : Words(functions))
            body += "function S:" + function +
                    "(message)\n"
                    "  assert(self == S)\n"
                    "  record(id .. ':" +
                    function + ":' .. message:GetWaveName())\nend\n";
        GiveScript(entity, body, "tests/bridge/entity" + std::to_string(entity) + ".lua");
    }
};

TEST_F(LuaBridgeTest, AnEmptyRegistryCallsNothing)
{
    Tarvik::WaveStartedMsg message("w1");
    EXPECT_FALSE(m_manager->DispatchEntityMsg(&message, "OnWaveStarted", 5));
    EXPECT_FALSE(m_manager->DispatchGlobalMsg(&message, "OnWaveStarted"));
    EXPECT_EQ("", TakeCalls());
}

TEST_F(LuaBridgeTest, GlobalDispatchCallsEveryRegistrantOnceInUnsignedIdOrder)
{
    const uint32_t ids[] = {7, 2147483649u, 3};
    for (uint32_t id : ids)
    {
        GiveRecordingScript(id, "OnWaveStarted OnTowerBuild");
        m_manager->RegisterHandler(id, "OnWaveStarted");
    }
    GiveRecordingScript(5, "OnWaveStarted OnTowerBuild");
    m_manager->RegisterHandler(5, "OnTowerBuild");

    Tarvik::WaveStartedMsg message("first");
    EXPECT_TRUE(m_manager->DispatchGlobalMsg(&message, "OnWaveStarted"));
    EXPECT_EQ("3:OnWaveStarted:first 7:OnWaveStarted:first 2147483649:OnWaveStarted:first", TakeCalls());

    // An entity dispatch reaches the one entity, and only for its own names.
    EXPECT_TRUE(m_manager->DispatchEntityMsg(&message, "OnWaveStarted", 7));
    EXPECT_FALSE(m_manager->DispatchEntityMsg(&message, "OnWaveStarted", 5));
    EXPECT_FALSE(m_manager->DispatchEntityMsg(&message, "OnWaveStarted", 8));
    EXPECT_EQ("7:OnWaveStarted:first", TakeCalls());
}

TEST_F(LuaBridgeTest, NamesSortByteWiseAndRegisteringTwiceKeepsOneEntry)
{
    GiveRecordingScript(4, "OnArrived");
    for (const char* name :
         {"OnCrawlStart", "OnCrawlEnd", "OnArrivedLate", "OnArrived", "OnArrived", "onArrived"})
        m_manager->RegisterHandler(4, name);
    ASSERT_EQ(1u, m_manager->GetEntityHandlers().size());
    std::string order;
    for (const Tarvik::LuaHandler& handler : m_manager->GetEntityHandlers()[0].m_handlers)
        order += std::string(handler.m_name.c_str()) + " ";
    EXPECT_EQ("OnArrived OnArrivedLate OnCrawlEnd OnCrawlStart onArrived ", order);

    // Unregistering leaves the record, empty of that name.
    m_manager->UnregisterHandler(4, "OnArrived");
    m_manager->UnregisterHandler(4, "OnNeverRegistered");
    m_manager->UnregisterHandler(99, "OnArrived");
    ASSERT_EQ(1u, m_manager->GetEntityHandlers().size());
    Tarvik::WaveStartedMsg message("w");
    EXPECT_FALSE(m_manager->DispatchEntityMsg(&message, "OnArrived", 4));
    EXPECT_EQ("", TakeCalls());
}

TEST_F(LuaBridgeTest, AScriptWithoutTheFunctionGetsTheGlobalFallbackAndIsReportedOnce)
{
    GiveScript(9,
               "function S:OnGlobalMsg(message) record(id .. ':OnGlobalMsg:' .. message:GetWaveName()) end",
               "tests/bridge/fallback.lua");
    GiveScript(10, "", "tests/bridge/nothing.lua");
    m_manager->RegisterHandler(9, "OnTowerBuild");
    m_manager->RegisterHandler(10, "OnTowerBuild");

    Tarvik::WaveStartedMsg message("tower");
    const std::string before = VarnTest::LogText();
    // The global dispatch falls back for 9; 10 has neither function.
    EXPECT_TRUE(m_manager->DispatchGlobalMsg(&message, "OnTowerBuild"));
    EXPECT_EQ("9:OnGlobalMsg:tower", TakeCalls());
    // An entity dispatch does not fall back.
    EXPECT_TRUE(m_manager->DispatchEntityMsg(&message, "OnTowerBuild", 9));
    EXPECT_TRUE(m_manager->DispatchEntityMsg(&message, "OnTowerBuild", 9));
    EXPECT_TRUE(m_manager->DispatchGlobalMsg(&message, "OnTowerBuild"));
    EXPECT_EQ("9:OnGlobalMsg:tower", TakeCalls());

    // One line per entity and name, however often it is dispatched.
    const std::string log = VarnTest::LogSince(before);
    const std::string line = "Error : There is no OnTowerBuild function in lua script";
    size_t count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        ++count;
    EXPECT_EQ(2u, count) << log;
    EXPECT_NE(std::string::npos, log.find("tarvik/gameplay/LuaManager")) << log;

    // Registering the name again reports again once the function is still missing.
    m_manager->RegisterHandler(10, "OnTowerBuild");
    const std::string again = VarnTest::LogText();
    m_manager->DispatchEntityMsg(&message, "OnTowerBuild", 10);
    EXPECT_NE(std::string::npos, VarnTest::LogSince(again).find(line));
}

TEST_F(LuaBridgeTest, ALuaErrorInAHandlerIsLoggedWithTheScriptAndPlayGoesOn)
{
    GiveScript(1, "S.OnWaveStarted = 42", "tests/bridge/number.lua");
    GiveScript(2, "function S:OnWaveStarted(message)\n  local missing = nil\n  return missing.field\nend",
               "tests/bridge/broken.lua");
    GiveRecordingScript(3, "OnWaveStarted");
    for (uint32_t id : {1u, 2u, 3u})
        m_manager->RegisterHandler(id, "OnWaveStarted");

    Tarvik::WaveStartedMsg message("after");
    const std::string before = VarnTest::LogText();
    EXPECT_TRUE(m_manager->DispatchGlobalMsg(&message, "OnWaveStarted"));
    EXPECT_EQ("3:OnWaveStarted:after", TakeCalls());
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos, log.find("LUA SCRIPT: tests/bridge/number.lua\nLUA ERROR: ")) << log;
    EXPECT_NE(std::string::npos, log.find("LUA SCRIPT: tests/bridge/broken.lua\nLUA ERROR: ")) << log;
    EXPECT_NE(std::string::npos, log.find("broken.lua:5:")) << log;
    EXPECT_NE(std::string::npos, log.find("stack traceback")) << log;
    // A number counts as the function: no "no function" line.
    EXPECT_EQ(std::string::npos, log.find("There is no OnWaveStarted")) << log;

    // The state still works.
    EXPECT_TRUE(m_manager->DispatchEntityMsg(&message, "OnWaveStarted", 3));
    EXPECT_EQ("3:OnWaveStarted:after", TakeCalls());
}

TEST_F(LuaBridgeTest, HandlersThatRegisterOrRemoveDuringAGlobalDispatchKeepTheWalkValid)
{
    // 3 registers 5 and 1 and removes 9's name; 7 goes on being called.
    GiveScript(3,
               "function S:OnWaveStarted(message)\n"
               "  record('3')\n"
               "  MsgSystem:RegisterHandler(5, 'OnWaveStarted')\n"
               "  MsgSystem:RegisterHandler(1, 'OnWaveStarted')\n"
               "  MsgSystem:UnregisterHandler(9, 'OnWaveStarted')\n"
               "end",
               "tests/bridge/three.lua");
    for (uint32_t id : {1u, 5u, 7u, 9u})
        GiveScript(id, "function S:OnWaveStarted(message) record(tostring(id)) end",
                   "tests/bridge/plain" + std::to_string(id) + ".lua");
    for (uint32_t id : {3u, 7u, 9u})
        m_manager->RegisterHandler(id, "OnWaveStarted");

    Tarvik::WaveStartedMsg message("w");
    EXPECT_TRUE(m_manager->DispatchGlobalMsg(&message, "OnWaveStarted"));
    EXPECT_EQ("3 7", TakeCalls());
    EXPECT_TRUE(m_manager->DispatchGlobalMsg(&message, "OnWaveStarted"));
    EXPECT_EQ("1 3 5 7", TakeCalls());
}

Tarvik::LuaManager* g_nestedManager = nullptr;

// A message delivered at once while a script runs (a send without delay).
void DispatchNested()
{
    Tarvik::WaveStartedMsg message("nested");
    g_nestedManager->DispatchGlobalMsg(&message, "OnWaveStarted");
}

TEST_F(LuaBridgeTest, ADispatchInsideAHandlerRunsWholeAndTheOuterWalkGoesOn)
{
    g_nestedManager = m_manager;
    luabind::module(L())[luabind::def("DispatchNested", &DispatchNested)];
    for (uint32_t id : {3u, 7u})
    {
        GiveScript(id,
                   "function S:OnWaveStarted(message)\n"
                   "  record(id .. ':' .. message:GetWaveName())\n"
                   "  if id == 3 and message:GetWaveName() == 'outer' then DispatchNested() end\n"
                   "end",
                   "tests/bridge/nested" + std::to_string(id) + ".lua");
        m_manager->RegisterHandler(id, "OnWaveStarted");
    }
    Tarvik::WaveStartedMsg message("outer");
    EXPECT_TRUE(m_manager->DispatchGlobalMsg(&message, "OnWaveStarted"));
    EXPECT_EQ("3:outer 3:nested 7:nested 7:outer", TakeCalls());
    g_nestedManager = nullptr;
}

TEST_F(LuaBridgeTest, OnlyTheExactNameOnDestroyMarksTheHealthRecord)
{
    Tarvik::HealthMemMgr& health = *m_world->GetHealthMemMgr();
    for (uint32_t id : {21u, 22u, 23u})
    {
        health.Create(Varn::Entity(id), Tarvik::HealthComp());
        GiveScript(id, "", "tests/bridge/health.lua");
    }
    GiveScript(24, "", "tests/bridge/health.lua");
    m_manager->RegisterHandler(21, "OnDestroy");
    m_manager->RegisterHandler(22, "OnDestroyed");
    m_manager->RegisterHandler(23, "ondestroy");
    m_manager->RegisterHandler(24, "OnDestroy");
    EXPECT_EQ(Tarvik::HealthInstance::SCRIPT_DESTROY_HANDLER, health.Find(21)->m_flags);
    EXPECT_EQ(0u, health.Find(22)->m_flags);
    EXPECT_EQ(0u, health.Find(23)->m_flags);
    // Without a health record only the handler is added.
    EXPECT_EQ(nullptr, m_world->FindHealth(Varn::Entity(24)));
    EXPECT_EQ(4u, m_manager->GetEntityHandlers().size());
}

TEST_F(LuaBridgeTest, RegisteringForAnEntityWithoutAScriptIsLoggedAndRecordsNothing)
{
    const std::string before = VarnTest::LogText();
    m_manager->RegisterHandler(77, "OnArrived");
    EXPECT_TRUE(m_manager->GetEntityHandlers().empty());
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("entity 77 has no script instance"));
}

TEST_F(LuaBridgeTest, ScriptsSendGlobalAndEntityMessagesThatArriveAtTheNextRouterUpdate)
{
    Varn::Cms::Router router;
    router.RegisterNode(m_manager);
    GiveScript(6,
               "function S:OnPing(message)\n"
               "  local value = message:GetObject()\n"
               "  record('6:OnPing:' .. (value == nil and 'nil' or value.text))\n"
               "end\n"
               "function S:OnArrived(message) record('6:OnArrived:' .. message:GetMsgName()) end",
               "tests/bridge/receiver.lua");
    m_manager->RegisterHandler(6, "OnPing");
    Run("MsgSystem:SendGlobalMsg('OnPing')\n"
        "MsgSystem:SendGlobalMsg('OnPing', {text = 'table'})\n"
        "MsgSystem:SendEntityMsg('OnArrived', 6)\n"
        "MsgSystem:SendGlobalDelayedMsg('OnPing', 0.5)\n"
        "MsgSystem:SendGlobalDelayedMsg('OnPing', {text = 'late'}, 0.5)\n",
        "tests/bridge/sender.lua");
    EXPECT_EQ("", TakeCalls());
    router.Update(0.0f);
    // OnArrived was not registered: the entity message finds no entry.
    EXPECT_EQ("6:OnPing:nil 6:OnPing:table", TakeCalls());
    m_manager->RegisterHandler(6, "OnArrived");
    Run("MsgSystem:SendEntityMsg('OnArrived', 6)", "tests/bridge/sender.lua");
    router.Update(0.6f);
    EXPECT_EQ("6:OnPing:nil 6:OnPing:late 6:OnArrived:OnArrived", TakeCalls());
    router.UnregisterNode(m_manager);
}

// How often the text occurs in the log.
size_t Occurrences(const std::string& log, const std::string& text)
{
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
        ++count;
    return count;
}

TEST_F(LuaBridgeTest, AScriptsMessagesAndRegistrationsAreCappedPerTickAndItsRepeatedLinesLimited)
{
    Varn::enable_logs = true;
    Varn::Cms::Router router;
    router.RegisterNode(m_manager);
    GiveScript(6, "function S:OnPing(message) record('p') end", "tests/bridge/receiver.lua");
    m_manager->RegisterHandler(6, "OnPing");
    const auto ticks = [this] { m_manager->Update(0.0f, 0.0f, 0); };
    const auto pings = [this]
    {
        const std::string calls = TakeCalls();
        return calls.empty() ? size_t(0)
                             : static_cast<size_t>(std::count(calls.begin(), calls.end(), ' ')) + 1;
    };

    // One tick's messages, of both kinds, delayed or not, up to the cap.
    ticks();
    std::string before = VarnTest::LogText();
    Run("for i = 1, 3000 do MsgSystem:SendGlobalMsg('OnPing') end\n"
        "for i = 1, 1000 do MsgSystem:SendEntityMsg('OnPing', 6) end\n"
        "for i = 1, 1000 do MsgSystem:SendGlobalDelayedMsg('OnPing', {}, 0.5) end\n");
    router.Update(1.0f);
    router.Update(1.0f);
    EXPECT_EQ(Tarvik::LuaManager::MAX_SCRIPT_MESSAGES_PER_TICK, pings());
    const std::string messageCap = "messages in one tick; the rest of the tick's are dropped";
    EXPECT_EQ(1u, Occurrences(VarnTest::LogSince(before), messageCap));
    // The next tick has room again.
    ticks();
    Run("MsgSystem:SendEntityMsg('OnPing', 6)");
    router.Update(0.0f);
    EXPECT_EQ(1u, pings());

    // Delayed messages wait in the router's queue: how many may wait at
    // once is capped as well, and delivered ones make room.
    const uint32_t perTick = Tarvik::LuaManager::MAX_SCRIPT_MESSAGES_PER_TICK;
    for (uint32_t tick = 0; tick < Tarvik::LuaManager::MAX_SCRIPT_MESSAGES_WAITING / perTick; ++tick)
    {
        ticks();
        Run("for i = 1, " + std::to_string(perTick) +
            " do MsgSystem:SendEntityDelayedMsg('OnPing', 6, 1000) end");
    }
    ticks();
    before = VarnTest::LogText();
    Run("MsgSystem:SendEntityMsg('OnPing', 6)");
    router.Update(0.0f);
    EXPECT_EQ(0u, pings());
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("script messages are waiting for delivery"));
    router.Update(2000.0f);
    EXPECT_EQ(Tarvik::LuaManager::MAX_SCRIPT_MESSAGES_WAITING, pings());
    ticks();
    Run("MsgSystem:SendEntityMsg('OnPing', 6)");
    router.Update(0.0f);
    EXPECT_EQ(1u, pings());

    // Registrations, counted whatever they register.
    ticks();
    before = VarnTest::LogText();
    Run("for i = 1, 20000 do MsgSystem:RegisterHandler(6, 'OnPing') end\n"
        "MsgSystem:RegisterHandler(6, 'OnLate')");
    EXPECT_EQ(1u, m_manager->GetEntityHandlers()[0].m_handlers.size());
    EXPECT_EQ(1u, Occurrences(VarnTest::LogSince(before), "times in one tick; refused until the next"));
    ticks();
    Run("MsgSystem:RegisterHandler(6, 'OnLate')");
    EXPECT_EQ(2u, m_manager->GetEntityHandlers()[0].m_handlers.size());

    // One entity's names, and the lines a script repeats at will.
    ticks();
    before = VarnTest::LogText();
    Run("for i = 1, 1000 do MsgSystem:RegisterHandler(6, 'On' .. i) end\n"
        "for i = 1, 1000 do MsgSystem:RegisterHandler(77, 'OnArrived') end");
    EXPECT_EQ(Tarvik::LuaManager::MAX_HANDLER_NAMES_PER_ENTITY,
              m_manager->GetEntityHandlers()[0].m_handlers.size());
    const std::string log = VarnTest::LogSince(before);
    const size_t lines =
        Occurrences(log, "function names already") + Occurrences(log, "entity 77 has no script instance");
    EXPECT_GE(lines, 1u);
    EXPECT_LE(lines, 100u) << "a line per call";
    router.UnregisterNode(m_manager);
}

TEST_F(LuaBridgeTest, AGlobalMessageStillQueuedWhenTheWorldGoesKeepsItsValueSafe)
{
    // The state's router outlives the world: its queue goes last.
    Varn::Cms::Router router;
    router.RegisterNode(m_manager);
    Run("MsgSystem:SendGlobalDelayedMsg('OnLater', {text = 'kept'}, 10)", "tests/bridge/sender.lua");
    Varn::Lua* lua = m_manager->GetLua();
    const Varn::IntrusivePtr<Varn::Lua> watch(lua);
    router.UnregisterNode(m_manager);
    m_manager = nullptr;
    m_world = nullptr;
    // The queued message holds the state open; nothing else does.
    EXPECT_EQ(2, watch->GetRefCount());
}

TEST_F(LuaBridgeTest, TheManagerNamesItsOwnClassAndTheBossDistanceIsTruncated)
{
    const luabind::object text = Eval("return tostring(MsgSystem)");
    ASSERT_EQ(LUA_TSTRING, luabind::type(text));
    const std::string value = luabind::object_cast<std::string>(text);
    EXPECT_EQ(0u, value.find("class Tarvik::LuaManager:")) << value;
    EXPECT_EQ(std::string("class Tarvik::LuaManager:").size() + 16, value.size()) << value;
    EXPECT_EQ(value.npos, value.find_first_not_of("0123456789ABCDEF", 25)) << value;
    const luabind::object kinds = Eval("return type(UpdateLuaSystem) .. ' ' .. type(LuaManager)");
    EXPECT_EQ("userdata nil", luabind::object_cast<std::string>(kinds));

    // An event record names its own class, also under another Lua name.
    const Tarvik::DestroyMsg destroy{3, Varn::IdString("fire"), 100.0f};
    luabind::globals(L())["record_under_test"] = &destroy;
    const luabind::object destroyText =
        Eval("return tostring(record_under_test) .. ' ' .. record_under_test:GetDamageType()");
    EXPECT_EQ(0u, luabind::object_cast<std::string>(destroyText).find("class Tarvik::DestroyMsg:"));
    EXPECT_NE(std::string::npos, luabind::object_cast<std::string>(destroyText).find(" fire"));

    const struct
    {
        float stored;
        int32_t read;
    } cases[] = {{12.99f, 12}, {7.9f, 7}, {-7.9f, -7}, {0.0f, 0}, {3.0e10f, 2147483647}};
    for (const auto& c : cases)
        EXPECT_EQ(c.read, Tarvik::PathBossDataMsg(1, 0.0f, 0.0f, 0, c.stored, 1).GetBossDistance())
            << c.stored;
}
} // namespace
