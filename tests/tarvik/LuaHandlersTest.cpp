// labels: unit
// The bridge's routed handlers and event passes: which function of which
// script each game message and event record reaches, what is dropped, the
// "OnDestroy" report, the life of an entity's script record, and the
// console command "reload_script".
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "support/MapData.h"
#include "tarvik/LuaBridgeSupport.h"
#include "tarvik/gameplay/LuaHandlers.h"
#include "tarvik/gameplay/LuaManager.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaApi.h"
#include "tarvik/gameplay/mission/flow/Intermission.h"
#include "tarvik/gameplay/mission/flow/Observer.h"

#include "tarvik/gameplay/lua/LuaInstance.h"
#include "varn/app/console/Console.h"
#include "varn/cms/Router.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/script/lua/LuaDatabase.h"
#include "varn/script/lua/LuaLoader.h"
#include "varn/script/lua/LuaStateMachine.h"
#include "varn/script/lua/LuaTimer.h"

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace
{
class LuaHandlersTest : public VarnTest::LuaBridgeFixture
{
protected:
    // A script object whose listed functions record
    // "<id>:<function>:<what(m)>", registered for each of them.
    void GiveScript(uint32_t entity, const std::string& functions, const std::string& what)
    {
        std::string body;
        for (const std::string& function : Words(functions))
            body += "function S:" + function + "(m) record(id .. ':" + function + ":' .. tostring(" + what +
                    ")) end\n";
        LuaBridgeFixture::GiveScript(entity, body, "tests/handlers/entity" + std::to_string(entity) + ".lua");
        for (const std::string& function : Words(functions))
            m_manager->RegisterHandler(entity, Varn::UtfString(function.c_str()));
    }

    template <class Record>
    void WriteRecords(uint32_t channel, const Record* records, uint32_t count, uint32_t extraBytes = 0)
    {
        Varn::EventManager& events = *m_world->GetEventManager();
        const uint64_t bytes = sizeof(Record) * count + extraBytes;
        void* at = events.BeginWrite(channel, bytes);
        std::memset(at, 0, bytes);
        std::memcpy(at, records, sizeof(Record) * count);
        events.EndWrite(channel);
    }

    uint64_t ChannelSize(uint32_t channel) { return m_world->GetEventManager()->GetSize(channel); }
};

TEST_F(LuaHandlersTest, FortyBytesOfDamageGiveTwoCallsAndAnEmptyChannel)
{
    GiveScript(4, "OnDamage", "m:GetDamageValue() .. '/' .. m:GetDamageType() .. '/' .. m:GetType()");
    const Tarvik::DamageMsg records[] = {{4, 12.5f, Varn::IdString("fire"), 3},
                                         {4, 2.0f, Varn::IdString("laser"), 1}};
    // Two records and the first half of a third.
    WriteRecords(Tarvik::DamageMsg::CHANNEL, records, 2, 8);
    ASSERT_EQ(40u, ChannelSize(Tarvik::DamageMsg::CHANNEL));
    m_manager->Events(2);
    EXPECT_EQ("4:OnDamage:12.5/fire/3 4:OnDamage:2/laser/1", TakeCalls());
    EXPECT_EQ(0u, ChannelSize(Tarvik::DamageMsg::CHANNEL));
}

Tarvik::World* g_damageWorld = nullptr;

// Game code a handler may reach: it writes a damage record of its own.
void WriteDamage(uint32_t entity)
{
    const Tarvik::DamageMsg record{entity, 1.0f, Varn::IdString("echo"), 0};
    Varn::EventManager& events = *g_damageWorld->GetEventManager();
    std::memcpy(events.BeginWrite(Tarvik::DamageMsg::CHANNEL, sizeof(record)), &record, sizeof(record));
    events.EndWrite(Tarvik::DamageMsg::CHANNEL);
}

TEST_F(LuaHandlersTest, AHandlerThatCausesDamageItselfLeavesItForTheNextStep)
{
    g_damageWorld = m_world.get();
    luabind::module(L())[luabind::def("WriteDamage", &WriteDamage)];
    GiveScript(5, "", "nil");
    luabind::object object = m_manager->FindInstance(5)->GetScriptRef().m_object;
    Run("function damage_echo(self, m) record(self.entity .. ':' .. m:GetDamageType()) "
        "if m:GetDamageType() == 'first' then WriteDamage(self.entity) end end");
    object["OnDamage"] = luabind::globals(L())["damage_echo"];
    m_manager->RegisterHandler(5, "OnDamage");

    const Tarvik::DamageMsg first[] = {{5, 3.0f, Varn::IdString("first"), 0}};
    WriteRecords(Tarvik::DamageMsg::CHANNEL, first, 1);
    m_manager->Events(2);
    EXPECT_EQ("5:first", TakeCalls());
    EXPECT_EQ(sizeof(Tarvik::DamageMsg), ChannelSize(Tarvik::DamageMsg::CHANNEL));
    m_manager->Events(2);
    EXPECT_EQ("5:echo", TakeCalls());
    EXPECT_EQ(0u, ChannelSize(Tarvik::DamageMsg::CHANNEL));
    g_damageWorld = nullptr;
}

TEST_F(LuaHandlersTest, TurretStatesCallTheirFunctionsAndUnknownStatesNothing)
{
    GiveScript(8, "OnTurretUnknown OnTurretAiming OnTurretInRange OnTurretOnAim OnTurretReset",
               "m:GetTurretName()");
    const Tarvik::TurretMsg turrets[] = {{8, 3, 9, Varn::IdString("left")},
                                         {8, 4, 9, Varn::IdString("left")},
                                         {8, 0, 9, Varn::IdString("right")},
                                         {8, 7, 9, Varn::IdString("right")}};
    WriteRecords(Tarvik::TurretMsg::CHANNEL, turrets, 4);
    const Tarvik::TurretResetMsg reset[] = {{8, Varn::IdString("top")}};
    WriteRecords(Tarvik::TurretResetMsg::CHANNEL, reset, 1);
    m_manager->Events(1);
    EXPECT_EQ("8:OnTurretOnAim:left 8:OnTurretUnknown:right 8:OnTurretReset:top", TakeCalls());
    EXPECT_EQ(0u, ChannelSize(Tarvik::TurretMsg::CHANNEL));
    EXPECT_EQ(0u, ChannelSize(Tarvik::TurretResetMsg::CHANNEL));
}

TEST_F(LuaHandlersTest, ATriggerReportsOnlyWhileTheFoundEntityLives)
{
    const Varn::Entity trigger = m_world->CreateEntity();
    const Varn::Entity other = m_world->CreateEntity();
    const Varn::Entity gone = m_world->CreateEntity();
    m_world->DestroyEntity(gone);
    ASSERT_FALSE(m_world->IsEntityAlive(gone));
    GiveScript(trigger.id, "OnTriggerFound OnTriggerPersist OnTriggerLost", "m:GetFlag()");

    const struct
    {
        uint32_t object;
        uint32_t flag;
        const char* calls;
    } cases[] = {{other.id, 2, "OnTriggerPersist:2"},
                 {other.id, 1, "OnTriggerFound:1"},
                 {other.id, 4, "OnTriggerLost:4"},
                 {other.id, 3, ""},
                 {gone.id, 2, ""},
                 {Varn::Entity::INVALID_ID, 1, ""}};
    for (const auto& c : cases)
    {
        Tarvik::TriggerMsg message(trigger.id, c.object, c.flag);
        m_manager->HandleMessage(message);
        const std::string expected = c.calls[0] != 0 ? std::to_string(trigger.id) + ":" + c.calls : "";
        EXPECT_EQ(expected, TakeCalls()) << c.object << " " << c.flag;
    }
}

TEST_F(LuaHandlersTest, TowerSelectorEventsAreGlobalByKind)
{
    GiveScript(2,
               "OnTowerConnectionStarted OnTowerConnectionEnded OnTowerMoveStarted OnTowerMoveEnded "
               "OnTowerSelected OnTowerDeselected",
               "m:GetTowerId()");
    std::string all;
    for (uint32_t kind = 0; kind <= 7; ++kind)
    {
        Tarvik::TowerSelectorEventMsg message(kind, 40 + kind);
        m_manager->HandleMessage(message);
    }
    EXPECT_EQ("2:OnTowerConnectionStarted:41 2:OnTowerConnectionEnded:42 2:OnTowerMoveStarted:43 "
              "2:OnTowerMoveEnded:44 2:OnTowerSelected:45 2:OnTowerDeselected:46",
              TakeCalls());
}

TEST_F(LuaHandlersTest, ADestroyWithoutAnOnDestroyHandlerIsLoggedWhenLogsAreOn)
{
    GiveScript(3, "OnDestroy OnDestructionLevelChanged", "m:GetEntityId()");
    const Tarvik::DestroyMsg destroys[] = {{65537, Varn::IdString("fire"), 100.0f},
                                           {3, Varn::IdString("x"), 50.0f}};
    const Tarvik::DestructionLevelChangedMsg levels[] = {{3, Varn::IdString("broken")}};
    const std::string line = "Error : There is no OnDestroy handler for this entity : 65537";

    std::string before = VarnTest::LogText();
    WriteRecords(Tarvik::DestroyMsg::CHANNEL, destroys, 2);
    WriteRecords(Tarvik::DestructionLevelChangedMsg::CHANNEL, levels, 1);
    m_manager->Events(2);
    EXPECT_EQ("3:OnDestroy:3 3:OnDestructionLevelChanged:3", TakeCalls());
    std::string log = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos, log.find("tarvik/gameplay/LuaManager")) << log;
    EXPECT_NE(std::string::npos, log.find(line)) << log;

    Varn::enable_logs = false;
    before = VarnTest::LogText();
    WriteRecords(Tarvik::DestroyMsg::CHANNEL, destroys, 1);
    m_manager->Events(2);
    EXPECT_EQ(std::string::npos, VarnTest::LogSince(before).find("OnDestroy handler"));
    EXPECT_EQ(0u, ChannelSize(Tarvik::DestroyMsg::CHANNEL));
}

TEST_F(LuaHandlersTest, EntityMessagesReachOnlyTheirEntityAndDestroyedEntitiesLoseTheirScripts)
{
    GiveScript(11, "OnArrived OnImpact OnGroundUnitTouch", "m:GetEntityId()");
    GiveScript(12, "OnArrived", "m:GetEntityId()");
    Tarvik::ArrivedMsg arrived(11);
    Tarvik::ImpactMsg impact(11);
    Tarvik::WreckGroundUnitTouchMsg touch(11);
    Tarvik::SafeZoneFoundMsg zone(11);
    for (Varn::Cms::Message* message :
         std::initializer_list<Varn::Cms::Message*>{&arrived, &impact, &touch, &zone})
        m_manager->HandleMessage(*message);
    EXPECT_EQ("11:OnArrived:11 11:OnImpact:11 11:OnGroundUnitTouch:11", TakeCalls());

    // Channel 0 names the destroyed entities; the bridge reads it but leaves it for the others.
    const uint32_t destroyed[] = {11};
    WriteRecords(0, destroyed, 1);
    m_manager->Events(0);
    EXPECT_EQ(4u, ChannelSize(0));
    EXPECT_EQ(nullptr, m_manager->FindInstance(11));
    ASSERT_EQ(1u, m_manager->GetEntityHandlers().size());
    EXPECT_EQ(12u, m_manager->GetEntityHandlers()[0].m_entity);
    m_manager->HandleMessage(arrived);
    EXPECT_EQ("", TakeCalls());
}

class LuaScriptFilesTest : public LuaHandlersTest
{
protected:
    void SetUp() override
    {
        LuaHandlersTest::SetUp();
        m_scripts = Varn::LuaScriptManager::CreateInstance(m_worker);
    }
    void TearDown() override
    {
        Varn::LuaScriptManager::DestroyInstance();
        LuaHandlersTest::TearDown();
    }

    VarnTest::HeadlessOgre m_ogre;
    VarnTest::MapData m_data{"LuaHandlers"};
    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_worker{new Varn::ResourceLoadWorker(1)};
    Varn::ResourceManager* m_scripts = nullptr;
};

// A script may keep the message its handler was given (in a global, here)
// and use it after the handler returned, when the routed message is back
// with its router and the event record gone with its channel's copy: every
// kind the bridge hands to scripts must then answer a Lua error, never read
// the memory the message had.
class KeptMessageTest : public LuaScriptFilesTest
{
protected:
    struct Kind
    {
        const char* function;
        // A use of the kept message `kept` after its handler.
        const char* use;
        std::function<void()> deliver;
        // The script has no function of the name: "OnGlobalMsg" takes it.
        bool viaGlobal = false;
    };

    template <class Msg, class... Args>
    static std::function<void()> RoutedTo(Varn::Cms::Node* node, Args... args)
    {
        return [node, args...]
        {
            Varn::IntrusivePtr<Msg> message(new Msg(args...));
            node->HandleMessage(*message);
        };
    }

    template <class Msg, class... Args>
    std::function<void()> Routed(Args... args)
    {
        return RoutedTo<Msg>(m_manager, args...);
    }

    template <class Record>
    std::function<void()> Recorded(Record record, uint32_t pass)
    {
        return [this, record, pass]
        {
            WriteRecords(Record::CHANNEL, &record, 1);
            m_manager->Events(pass);
        };
    }

    // Runs in a process of its own: before the objects let go of their
    // messages this read freed memory. Exits 0 when every kind held.
    [[noreturn]] void KeepAndUseEveryKind()
    {
        const uint32_t E = 5;
        const Varn::Entity other = m_world->CreateEntity();
        const Varn::IdString name("kept");
        for (auto* registerLua :
             {&Tarvik::CameraAnimationEndedMsg::RegisterLua, &Tarvik::CameraSplineEndedMsg::RegisterLua,
              &Tarvik::DialogEndMsg::RegisterLua, &Tarvik::HudControlsClosedMsg::RegisterLua})
            registerLua(*m_manager->GetLua());
        const Kind kinds[] = {
            {"OnActivateActiveArmor", "GetDestroyedEntity()", Routed<Tarvik::ActivateActiveArmorMsg>(E, 9u)},
            {"OnArrived", "GetEntityId()", Routed<Tarvik::ArrivedMsg>(E)},
            {"OnAssaultMoveDisabled", "GetEntityId()", Routed<Tarvik::AssaultMoveDisabledMsg>(E)},
            {"OnAssaultMoveEnabled", "GetEntityId()", Routed<Tarvik::AssaultMoveEnabledMsg>(E)},
            {"OnAttachCargo", "GetCargoEntity()", Routed<Tarvik::AttachCargoMsg>(E, 9u)},
            {"OnCameraAnimationEnded", "GetNodeAnimationName()",
             Routed<Tarvik::CameraAnimationEndedMsg>(Varn::UtfString("a camera animation of some length"))},
            {"OnCameraSplineEnded", "GetSplineName()",
             Routed<Tarvik::CameraSplineEndedMsg>(Varn::UtfString("s"))},
            {"OnCrawlEnd", "GetEntityId()", Routed<Tarvik::CrawlEndMsg>(E)},
            {"OnCrawlStart", "GetEntityId()", Routed<Tarvik::CrawlStartMsg>(E)},
            {"OnDialogEnd", "GetDialogId()", Routed<Tarvik::DialogEndMsg>(Varn::UtfString("dialog"))},
            {"OnDropCargo", "GetEntityId()", Routed<Tarvik::DropCargoMsg>(E)},
            {"OnFallingDown", "GetEntityId()", Routed<Tarvik::FallingDownMsg>(E)},
            {"OnHealEmit", "GetEntityId()", Routed<Tarvik::HealEmitMsg>(E)},
            {"OnHealReceive", "GetHealValue()", Routed<Tarvik::HealReceiveMsg>(E, 9u, 2.5f)},
            {"OnHudControlsClosedMsg", "", Routed<Tarvik::HudControlsClosedMsg>()},
            {"OnImpact", "GetEntityId()", Routed<Tarvik::ImpactMsg>(E)},
            {"OnImpactWater", "GetEntityId()", Routed<Tarvik::ImpactWaterMsg>(E)},
            {"OnJumpLanded", "GetEntityId()", Routed<Tarvik::JumpLandedMsg>(E)},
            {"OnJumpReady", "GetEntityId()", Routed<Tarvik::JumpReadyMsg>(E)},
            {"OnKamikaze", "GetEntityId()", Routed<Tarvik::KamikazeMsg>(E)},
            {"OnPing", "GetMsgName()", Routed<Tarvik::LuaEntityMsg>(Varn::UtfString("OnPing"), E)},
            {"OnPingAll", "GetMsgName()",
             Routed<Tarvik::LuaGlobalMsg>(Varn::UtfString("OnPingAll"), luabind::object())},
            {"OnPathBossData", "GetBossDistance()",
             Routed<Tarvik::PathBossDataMsg>(E, 1.0f, 2.0f, 1, 3.0f, 1)},
            {"OnRotateToTargetEnd", "GetEntityId()", Routed<Tarvik::RotateToTargetEndMsg>(E)},
            {"OnSafeZoneFound", "GetEntityId()", Routed<Tarvik::SafeZoneFoundMsg>(E)},
            {"OnSafeZone", "GetEntityId()", Routed<Tarvik::SafeZoneMsg>(E)},
            {"OnSearchingCoreSpot", "GetEntityId()", Routed<Tarvik::SearchingCoreSpotMsg>(E)},
            {"OnShieldDamage", "GetEntityId()", Routed<Tarvik::ShieldDamageMsg>(E)},
            {"OnTowerBuild", "GetTowerId()", Routed<Tarvik::TowerBuildMsg>(7u)},
            {"OnTowerConnected", "GetLaserFenceId()", Routed<Tarvik::TowerConnectedMsg>(7u, 8u, 9u)},
            {"OnTowerDisconnected", "GetSecondTowerId()", Routed<Tarvik::TowerDisconnectedMsg>(7u, 8u)},
            {"OnTowerMoved", "GetTowerId()", Routed<Tarvik::TowerMovedMsg>(7u)},
            {"OnTowerSelected", "GetTowerSelectorEvent()", Routed<Tarvik::TowerSelectorEventMsg>(5u, 7u)},
            {"OnTowerSold", "GetTowerId()", Routed<Tarvik::TowerSoldMsg>(7u)},
            {"OnTowerUpgraded", "GetTowerId()", Routed<Tarvik::TowerUpgradedMsg>(7u)},
            {"OnTriggerFound", "GetObjectId()", Routed<Tarvik::TriggerMsg>(E, other.id, 1u)},
            {"OnWaveStarted", "GetWaveName()", Routed<Tarvik::WaveStartedMsg>(Varn::UtfString("wave"))},
            {"OnGroundUnitTouch", "GetEntityId()", Routed<Tarvik::WreckGroundUnitTouchMsg>(E)},
            {"OnTurretOnAim", "GetTurretName()", Recorded(Tarvik::TurretMsg{E, 4, 9, name}, 1)},
            {"OnTurretReset", "GetTurretName()", Recorded(Tarvik::TurretResetMsg{E, name}, 1)},
            {"OnDamage", "GetDamageType()", Recorded(Tarvik::DamageMsg{E, 1.5f, name, 2}, 2)},
            {"OnDestroy", "GetDamagePercentage()", Recorded(Tarvik::DestroyMsg{E, name, 50.0f}, 2)},
            {"OnDestructionLevelChanged", "GetDestructionLevelName()",
             Recorded(Tarvik::DestructionLevelChangedMsg{E, name}, 2)},
        };
        std::string body;
        for (const Kind& kind : kinds)
            body += std::string("function S:") + kind.function + "(m) kept = m inside = tostring(m) end\n";
        LuaBridgeFixture::GiveScript(E, body, "tests/handlers/keeper.lua");
        for (const Kind& kind : kinds)
            m_manager->RegisterHandler(E, kind.function);
        ExitChild(UseKeptMessages(kinds, std::size(kinds)));
    }

    // Delivers each kind, then uses the message the handler kept in `kept`;
    // 0 when every use failed with the clear error, 1 (said why) otherwise.
    int UseKeptMessages(const Kind* kinds, size_t count)
    {
        std::string problems;
        for (size_t i = 0; i < count; ++i)
        {
            const Kind& kind = kinds[i];
            Run("kept = nil inside = nil");
            kind.deliver();
            const luabind::object inside = Eval("return inside");
            if (luabind::type(inside) != LUA_TSTRING ||
                luabind::object_cast<std::string>(inside).find("class Tarvik::") != 0)
                problems += std::string(kind.function) + ": no message in the handler; ";
            // Every use fails with the same clear error, also from a coroutine.
            const std::string uses[] = {std::string("return kept:") +
                                            (kind.use[0] != 0 ? kind.use : "GetEntityId()"),
                                        "return tostring(kept)", "kept.field = 1",
                                        "return coroutine.wrap(function() return kept:GetEntityId() end)()"};
            for (const std::string& use : uses)
            {
                const luabind::object failed = Eval("local ok, message = pcall(function() " + use +
                                                    " end)\n"
                                                    "return not ok and tostring(message):find('message used "
                                                    "after its handler returned') ~= nil");
                if (luabind::type(failed) != LUA_TBOOLEAN || !luabind::object_cast<bool>(failed))
                    problems += std::string(kind.function) + " (" + use + "); ";
            }
        }
        // A use the script does not catch is its Lua error, logged.
        const std::string before = VarnTest::LogText();
        if (Eval("return kept:GetEntityId()").is_valid() ||
            VarnTest::LogSince(before).find("message used after its handler returned") == std::string::npos)
            problems += "an uncaught use is no logged error; ";
        if (!problems.empty())
        {
            std::fprintf(stderr, "%s\n", problems.c_str());
            return 1;
        }
        // The state goes on.
        if (Eval("collectgarbage() return 42").is_valid())
            return 0;
        std::fprintf(stderr, "the state is not usable afterwards\n");
        return 1;
    }

    // What a mission-flow block's script may register, each kind delivered
    // to the block.
    static std::vector<Kind> BlockKinds(Varn::Cms::Node* block)
    {
        using namespace Tarvik;
        const Varn::UtfString text("a name of some length, kept by the message");
        std::vector<Kind> kinds = {
            {"OnPathBlockedTower", "GetTowerId()", RoutedTo<PathBlockedTowerMsg>(block, 7u)},
            {"OnPathBlockedLaserFence", "GetX()", RoutedTo<PathBlockedLaserFenceMsg>(block, 7u, 8u, 1, 2, 3)},
            {"OnPathBlockedForcedLaserFence", "GetSecondTowerId()",
             RoutedTo<PathBlockedForcedLaserFenceMsg>(block, 7u, 8u, 1, 2, 3)},
            {"OnPathBlockedByChunks", "", RoutedTo<PathBlockedChunksMsg>(block, 1, 2, 3)},
            {"OnPathLength", "GetPathName()", RoutedTo<PathLengthMsg>(block, text, 2.5f)},
            {"OnTowerInDanger", "", RoutedTo<TowerInDangerMsg>(block, 7u)},
            {"OnTowerBuildNoMoney", "GetPlayerId()", RoutedTo<TowerBuildNoMoneyMsg>(block, uint64_t(3))},
            {"OnCameraAnimationEnded", "GetNodeAnimationName()",
             RoutedTo<CameraAnimationEndedMsg>(block, text)},
            {"OnCameraSplineEnded", "GetSplineName()", RoutedTo<CameraSplineEndedMsg>(block, text)},
            {"OnWaveStarted", "GetWaveName()", RoutedTo<WaveStartedMsg>(block, text)},
            {"OnWaveEnded", "GetWaveName()", RoutedTo<WaveEndedMsg>(block, text)},
            {"OnInput", "GetInput()", RoutedTo<InputMsg>(block, 64u)},
            {"OnPlayerAttakersEscape", "", RoutedTo<PlayerAttakersEscapeMsg>(block)},
            {"OnDialogEnd", "GetDialogId()", RoutedTo<DialogEndMsg>(block, text)},
            {"OnHudControlsClosedMsg", "", RoutedTo<HudControlsClosedMsg>(block)},
            {"OnTowerConnected", "GetLaserFenceId()", RoutedTo<TowerConnectedMsg>(block, 7u, 8u, 9u)},
            {"OnTowerDisconnected", "GetSecondTowerId()", RoutedTo<TowerDisconnectedMsg>(block, 7u, 8u)},
            {"OnTowerMoved", "GetTowerId()", RoutedTo<TowerMovedMsg>(block, 7u)},
            {"OnTowerSold", "GetTowerId()", RoutedTo<TowerSoldMsg>(block, 7u)},
            {"OnTowerBuild", "GetTowerId()", RoutedTo<TowerBuildMsg>(block, 7u)},
            // Global messages: one the script has a function for, one it
            // takes in "OnGlobalMsg", as any message it lacks a function for.
            {"OnMissionSuccess", "GetMsgName()",
             RoutedTo<LuaGlobalMsg>(block, Varn::UtfString("OnMissionSuccess"), luabind::object())},
            {"OnCustom", "GetMsgName()",
             RoutedTo<LuaGlobalMsg>(block, Varn::UtfString("OnCustom"), luabind::object()), true},
        };
        const char* const SELECTOR[] = {"OnTowerConnectionStarted", "OnTowerConnectionEnded",
                                        "OnTowerMoveStarted",       "OnTowerMoveEnded",
                                        "OnTowerSelected",          "OnTowerDeselected"};
        for (uint32_t event = 1; event <= 6; ++event)
            kinds.push_back({SELECTOR[event - 1], "GetTowerSelectorEvent()",
                             RoutedTo<TowerSelectorEventMsg>(block, event, 7u)});
        return kinds;
    }

    // The same for an Observer and an Intermission, the blocks whose scripts
    // watch the game.
    [[noreturn]] void KeepAndUseEveryBlockKind()
    {
        using namespace Tarvik;
        Varn::Lua& lua = *m_manager->GetLua();
        Varn::LuaStateMachine::RegisterLua(L());
        Varn::LuaTimer::RegisterLua(L());
        Varn::LuaDatabase::RegisterLua(L());
        LuaApi::RegisterMissionBlockClasses(lua);
        for (auto* registerLua :
             {&CameraAnimationEndedMsg::RegisterLua, &CameraSplineEndedMsg::RegisterLua,
              &DialogEndMsg::RegisterLua, &HudControlsClosedMsg::RegisterLua, &WaveEndedMsg::RegisterLua,
              &InputMsg::RegisterLua, &PathBlockedLaserFenceMsg::RegisterLua,
              &PathBlockedForcedLaserFenceMsg::RegisterLua, &PathBlockedTowerMsg::RegisterLua,
              &PathLengthMsg::RegisterLua, &PlayerAttakersEscapeMsg::RegisterLua,
              &PathBlockedChunksMsg::RegisterLua, &TowerInDangerMsg::RegisterLua,
              &TowerBuildNoMoneyMsg::RegisterLua})
            registerLua(lua);
        int code = 0;
        {
            const Varn::IntrusivePtr<LuaChunk> blocks[] = {Varn::IntrusivePtr<LuaChunk>(new Observer()),
                                                           Varn::IntrusivePtr<LuaChunk>(new Intermission())};
            const char* const kindNames[] = {"observer", "intermission"};
            for (size_t b = 0; b < std::size(blocks) && code == 0; ++b)
            {
                LuaChunk& block = *blocks[b];
                const std::vector<Kind> kinds = BlockKinds(&block);
                const std::string name = std::string("blocks/keeper_") + kindNames[b] + ".lua";
                std::string body =
                    "local C = {}\nC.__index = C\nfunction C:create() return setmetatable({}, C) end\n"
                    "function C:OnGlobalMsg(m) kept = m inside = tostring(m) end\n";
                for (const Kind& kind : kinds)
                {
                    if (!kind.viaGlobal)
                        body += std::string("function C:") + kind.function +
                                "(m) kept = m inside = tostring(m) end\n";
                }
                m_data.Write(name, body + "return C\n");
                Varn::LuaScriptManager::CreateScript(name.c_str());
                block.m_selfId = kindNames[b];
                block.m_script = name.c_str();
                if (!block.CreateScript(&lua, kindNames[b]))
                {
                    std::fprintf(stderr, "no script object for the %s\n", kindNames[b]);
                    ExitChild(1);
                }
                block.RegisterGlobalMsgHandler();
                for (const Kind& kind : kinds)
                    block.RegisterScriptHandler(kind.function);
                code = UseKeptMessages(kinds.data(), kinds.size());
            }
        }
        ExitChild(code);
    }

    // The child ends with its world torn down, the Lua state closed among
    // it: LuaJIT keeps its heap in pages of its own, which the leak check
    // at exit does not read, so the bindings' objects that only a live
    // state points to would count as lost.
    [[noreturn]] void ExitChild(int code)
    {
        m_manager = nullptr;
        m_world = nullptr;
        std::exit(code);
    }
};

TEST_F(KeptMessageTest, EveryKindOfMessageKeptByAScriptAnswersAnErrorAfterItsHandler)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(KeepAndUseEveryKind(), testing::ExitedWithCode(0), "");
}

TEST_F(KeptMessageTest, EveryKindOfMessageKeptByABlocksScriptAnswersAnErrorAfterItsHandler)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(KeepAndUseEveryBlockKind(), testing::ExitedWithCode(0), "");
}

TEST_F(LuaScriptFilesTest, ReloadScriptTakesExactlyOneNameAndRunsTheNewTextAtTheNextUpdate)
{
    const char* const NAME = "scripts/reload/value.lua";
    m_data.Write(NAME, "value = 1\n");
    Varn::LuaScriptManager::CreateScript(NAME);
    m_data.Write("scripts/reload/idle.lua", "value = 100\n");
    Varn::LuaScriptManager::CreateScript("scripts/reload/idle.lua");
    ASSERT_NE(nullptr, m_scripts->Load(Varn::IdString(NAME).GetValue()));
    m_data.Write(NAME, "value = 2\n");

    const struct
    {
        const char* line;
        size_t queued;
    } cases[] = {{"reload_script", 0},
                 {"reload_script scripts/reload/value.lua other.lua", 0},
                 {"reload_script scripts/reload/value.lua", 1}};
    for (const auto& c : cases)
    {
        Varn::Console::Instance().Execute(c.line);
        EXPECT_EQ(c.queued, m_manager->GetQueuedReloadCount()) << c.line;
    }
    // Queued, not run: the console is not the Lua state's thread.
    EXPECT_EQ("nil", luabind::object_cast<std::string>(Eval("return tostring(value)")));
    const std::string before = VarnTest::LogText();
    m_manager->Update(0.0f, 0.0f, 0);
    EXPECT_EQ(0u, m_manager->GetQueuedReloadCount());
    EXPECT_EQ("2", luabind::object_cast<std::string>(Eval("return tostring(value)")));
    EXPECT_NE(std::string::npos,
              VarnTest::LogSince(before).find("Script reloaded: scripts/reload/value.lua"));

    // A script that was never loaded is not reloaded, and says nothing.
    EXPECT_FALSE(m_manager->ReloadScript("scripts/reload/idle.lua"));
    EXPECT_FALSE(m_manager->ReloadScript("scripts/reload/absent.lua"));
    EXPECT_EQ("2", luabind::object_cast<std::string>(Eval("return tostring(value)")));
}

TEST_F(LuaScriptFilesTest, AnEntityScriptIsMadeByCreateStartedByInitAndRegistersItsHandlers)
{
    const char* const NAME = "scripts/entity/unit.lua";
    m_data.Write(
        NAME, "local Unit = {}\n"
              "function Unit:create() return { OnWaveStarted = Unit.OnWaveStarted, init = Unit.init } end\n"
              "function Unit:init()\n"
              "  record(self.entity .. ':init')\n"
              "  MsgSystem:RegisterHandler(self.entity, 'OnWaveStarted')\n"
              "end\n"
              "function Unit:OnWaveStarted(m) record(self.entity .. ':' .. m:GetWaveName()) end\n"
              "return Unit\n");
    Varn::LuaScriptManager::CreateScript(NAME);

    const Varn::Entity first = m_world->CreateEntity();
    const Varn::Entity second = m_world->CreateEntity();
    const Varn::Entity dead = m_world->CreateEntity();
    Tarvik::LuaDescComp desc;
    desc.m_script = Varn::IdString(NAME);
    for (const Varn::Entity entity : {first, second, dead})
        m_manager->AddEntityFromDesc(entity.id, desc);
    m_world->DestroyEntity(dead);
    // A blueprint that names a script which is not there: no record, and the log says why.
    const Varn::Entity orphan = m_world->CreateEntity();
    Tarvik::LuaDescComp absent;
    absent.m_script = Varn::IdString("scripts/entity/absent.lua");
    m_manager->AddEntityFromDesc(orphan.id, absent);
    const std::string before = VarnTest::LogText();
    m_manager->Update(0.0f, 0.0f, 0);
    EXPECT_NE(std::string::npos,
              VarnTest::LogSince(before).find("Error : There is no Lua script scripts/entity/absent.lua"));
    EXPECT_EQ(nullptr, m_manager->FindInstance(orphan.id));
    EXPECT_EQ(std::to_string(first.id) + ":init " + std::to_string(second.id) + ":init", TakeCalls());
    EXPECT_EQ(nullptr, m_manager->FindInstance(dead.id));

    Tarvik::WaveStartedMsg wave("wave_1");
    m_manager->HandleMessage(wave);
    EXPECT_EQ(std::to_string(first.id) + ":wave_1 " + std::to_string(second.id) + ":wave_1", TakeCalls());
    // Started once only.
    m_manager->Update(0.0f, 0.0f, 0);
    EXPECT_EQ("", TakeCalls());
}

// Entity scripts with state machines and timers: the script files are real,
// the machines and timers come from EntityService as in the game.
class ScriptMachinesTest : public LuaScriptFilesTest
{
protected:
    void SetUp() override
    {
        LuaScriptFilesTest::SetUp();
        m_service = new Tarvik::EntityService(m_world.get());
        Tarvik::EntityService::RegisterLua(*m_manager->GetLua());
        Varn::LuaStateMachine::RegisterLua(L());
        Varn::LuaTimer::RegisterLua(L());
        Varn::LuaDatabase::RegisterLua(L());
        luabind::globals(L())["EntityService"] = m_service.get();
        ms_manager = m_manager;
        luabind::module(L())[luabind::def("RemoveScriptEntity", &RemoveScriptEntity),
                             luabind::def("ReAddScriptEntity", &ReAddScriptEntity)];
    }
    void TearDown() override
    {
        ms_manager = nullptr;
        LuaScriptFilesTest::TearDown();
        m_service = nullptr;
    }

    // What a wreck activation does from inside a script: the record goes, and
    // the entity may take the same script again.
    static void RemoveScriptEntity(unsigned entity) { ms_manager->RemoveEntity(entity); }
    static void ReAddScriptEntity(unsigned entity, const char* script)
    {
        Tarvik::LuaDescComp desc;
        desc.m_script = Varn::IdString(script);
        ms_manager->AddEntityFromDesc(entity, desc);
    }

    // A scripted entity whose blueprint names the initial state.
    Varn::Entity Spawn(const char* script, const char* initialState)
    {
        const Varn::Entity entity = m_world->CreateEntity();
        Tarvik::LuaDescComp desc;
        desc.m_script = Varn::IdString(script);
        if (initialState != nullptr)
            desc.m_initialState = Varn::IdString(initialState);
        m_manager->AddEntityFromDesc(entity.id, desc);
        return entity;
    }

    void Step(float dt) { m_manager->Update(dt, dt, 0); }

    static Tarvik::LuaManager* ms_manager;
    Varn::IntrusivePtr<Tarvik::EntityService> m_service;
};

Tarvik::LuaManager* ScriptMachinesTest::ms_manager = nullptr;

// "run" counts its own time; "idle" belongs to a machine that lacks "run".
const char* const MACHINE_SCRIPT =
    "local Unit = {}\n"
    "Unit.__index = Unit\n"
    "function Unit:create() record('create') return setmetatable({}, Unit) end\n"
    "function Unit:init()\n"
    "  record('init')\n"
    "  self.m = EntityService:CreateStateMachine(self.entity)\n"
    "  self.m:AddState('run', { enter = 'OnRunEnter', execute = 'OnRun', from = '*' })\n"
    "  self.other = EntityService:CreateStateMachine(self.entity)\n"
    "  self.other:AddState('idle', { enter = 'OnIdle', from = '*' })\n"
    "  self.t = EntityService:CreateSequence(self.entity)\n"
    "  self.t:RegisterInterrupt(0.25, 'OnTimer')\n"
    "  self.t:Start()\n"
    "end\n"
    "function Unit:OnRunEnter(s) record('enter') end\n"
    "function Unit:OnRun(s) record(string.format('run%.1f', s:GetDuration())) end\n"
    "function Unit:OnIdle(s) record('idle') end\n"
    "function Unit:OnTimer(t) record('timer') end\n"
    "return Unit\n";

TEST_F(ScriptMachinesTest, TheInitialStateIsEnteredRightAfterInitAndMachinesStepBeforeTimersWithDt)
{
    const char* const NAME = "scripts/entity/machine.lua";
    m_data.Write(NAME, MACHINE_SCRIPT);
    Varn::LuaScriptManager::CreateScript(NAME);
    const Varn::Entity unit = Spawn(NAME, "run");

    // init, then "run" entered in the same update; "idle" never.
    Step(0.1f);
    EXPECT_EQ("create init enter", TakeCalls());
    Step(0.1f);
    EXPECT_EQ("run0.1", TakeCalls());
    // The timer passes 0.25 s in the third step, after the machine ran.
    Step(0.1f);
    EXPECT_EQ("run0.2 timer", TakeCalls());
    Step(0.2f);
    EXPECT_EQ("run0.4", TakeCalls());
    const Tarvik::LuaInstance* record = m_manager->FindInstance(unit.id);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(2u, record->GetStateMachines().size());
    EXPECT_EQ("", record->GetStateMachines()[1]->GetCurrentState());

    // Without an initial state every machine stays idle until the script chooses.
    Spawn(NAME, nullptr);
    Step(0.1f);
    EXPECT_EQ("create run0.5 init", TakeCalls());
    Step(0.1f);
    EXPECT_EQ("run0.6", TakeCalls());
}

TEST_F(ScriptMachinesTest, ARecordRemovedFromItsOwnTimerGoesWhenTheUpdateEndsAndMayComeBack)
{
    const char* const NAME = "scripts/entity/wreck.lua";
    m_data.Write(NAME,
                 "local Unit = {}\n"
                 "Unit.__index = Unit\n"
                 "function Unit:create() record('create') return setmetatable({}, Unit) end\n"
                 "function Unit:init()\n"
                 "  record('init')\n"
                 "  MsgSystem:RegisterHandler(self.entity, 'OnWaveStarted')\n"
                 "  local first = EntityService:CreateSequence(self.entity)\n"
                 "  first:RegisterInterrupt(0.05, 'OnWreck')\n"
                 "  first:Start()\n"
                 "  local second = EntityService:CreateSequence(self.entity)\n"
                 "  second:RegisterInterrupt(0.05, 'OnLate')\n"
                 "  second:Start()\n"
                 "end\n"
                 "function Unit:OnWreck(t)\n"
                 "  record('wreck')\n"
                 "  RemoveScriptEntity(self.entity)\n"
                 "  if not self.again then ReAddScriptEntity(self.entity, 'scripts/entity/wreck.lua') end\n"
                 "  t:Stop()\n"
                 "end\n"
                 "function Unit:OnLate(t) record('late') end\n"
                 "function Unit:OnWaveStarted(m) record('wave') end\n"
                 "return Unit\n");
    Varn::LuaScriptManager::CreateScript(NAME);
    const Varn::Entity unit = Spawn(NAME, nullptr);
    const Varn::Entity other = Spawn(NAME, nullptr);
    Step(0.0f);
    EXPECT_EQ("create create init init", TakeCalls());

    // Removed inside the update: no failed check (the fixture counts them),
    // its second timer is not stepped, and the other record goes on. The
    // entity took the script again: a new record, made at the next update.
    Step(0.1f);
    EXPECT_EQ("wreck wreck", TakeCalls());
    const Tarvik::LuaInstance* after = m_manager->FindInstance(unit.id);
    ASSERT_NE(nullptr, after);
    EXPECT_FALSE(after->HasScriptObject());
    EXPECT_TRUE(m_manager->GetEntityHandlers().empty()) << "the handlers left with the records";
    Tarvik::WaveStartedMsg wave("w");
    m_manager->HandleMessage(wave);
    EXPECT_EQ("", TakeCalls());
    Step(0.0f);
    EXPECT_EQ("create create init init", TakeCalls());
    EXPECT_NE(nullptr, m_manager->FindInstance(other.id));
}

// Scripts are untrusted: a machine or a sequence a script keeps after its
// entity went is a detached object that still answers, never freed memory.
TEST_F(ScriptMachinesTest, MachinesAndSequencesAScriptKeepsOutliveTheirEntity)
{
    const char* const NAME = "scripts/entity/keeper.lua";
    m_data.Write(NAME, "local Unit = {}\n"
                       "Unit.__index = Unit\n"
                       "function Unit:create() return setmetatable({}, Unit) end\n"
                       "function Unit:init()\n"
                       "  kept_machine = EntityService:CreateStateMachine(self.entity)\n"
                       "  kept_machine:AddState('run', { from = '*' })\n"
                       "  kept_timer = EntityService:CreateSequence(self.entity, true, 1)\n"
                       "end\n"
                       "return Unit\n");
    Varn::LuaScriptManager::CreateScript(NAME);
    const Varn::Entity unit = Spawn(NAME, nullptr);
    Step(0.1f);
    const Tarvik::LuaInstance* record = m_manager->FindInstance(unit.id);
    ASSERT_NE(nullptr, record);
    ASSERT_EQ(1u, record->GetStateMachines().size());
    ASSERT_EQ(1u, record->GetTimers().size());
    // The record and the script's value each hold one reference.
    Varn::LuaStateMachine* machine = record->GetStateMachines()[0].get();
    Varn::LuaTimer* timer = record->GetTimers()[0].get();
    EXPECT_EQ(2, machine->GetRefCount());
    EXPECT_EQ(2, timer->GetRefCount());

    m_manager->RemoveEntity(unit.id);
    Step(0.1f);
    ASSERT_EQ(nullptr, m_manager->FindInstance(unit.id));
    EXPECT_EQ(1, machine->GetRefCount());
    EXPECT_EQ(1, timer->GetRefCount());
    EXPECT_EQ("run", luabind::object_cast<std::string>(
                         Eval("kept_machine:ChangeState('run') kept_timer:Start() kept_timer:Stop()\n"
                              "return kept_machine:GetCurrentState()")));
    Eval("kept_machine, kept_timer = nil, nil collectgarbage()");
}

// The same for the entity's database: the handle the script keeps answers a
// Lua error once the record went, and never writes the freed database.
TEST_F(ScriptMachinesTest, ADatabaseAScriptKeepsAnswersALuaErrorOnceItsEntityWent)
{
    const char* const NAME = "scripts/entity/plain.lua";
    m_data.Write(NAME, "local Unit = {}\n"
                       "Unit.__index = Unit\n"
                       "function Unit:create() return setmetatable({}, Unit) end\n"
                       "return Unit\n");
    Varn::LuaScriptManager::CreateScript(NAME);
    const Varn::Entity unit = Spawn(NAME, nullptr);
    Step(0.1f);
    ASSERT_NE(nullptr, m_manager->FindInstance(unit.id));
    Run("b = " + std::to_string(unit.id) +
        "\n"
        "db = EntityService:GetData(b)\n"
        "db:SetString('k', 'v')\n"
        "EntityService:DestroyEntity(b)\n");
    EXPECT_EQ("v", std::string(m_manager->FindInstance(unit.id)->GetDatabase().GetString("k").c_str()));
    // The step carries the request out: the entity goes, and its record with it.
    m_world->GetHealthManager()->Events(1);
    m_world->RunEnginePass(Tarvik::World::EnginePass::ENTITY_EVENTS, 0.0f);
    m_manager->Events(0);
    Step(0.1f);
    ASSERT_FALSE(m_world->IsEntityAlive(unit));
    ASSERT_EQ(nullptr, m_manager->FindInstance(unit.id));
    for (const char* use : {"db:SetString('k', string.rep('x', 4096))", "return db:GetString('k')",
                            "return tostring(db)", "return db:GetRandomStringList('k')"})
    {
        SCOPED_TRACE(use);
        const luabind::object failed = Eval(
            std::string("local ok, e = pcall(function() ") + use +
            " end)\n"
            "return not ok and tostring(e):find('LuaDatabase used after its owner was destroyed') ~= nil");
        EXPECT_TRUE(luabind::type(failed) == LUA_TBOOLEAN && luabind::object_cast<bool>(failed));
    }
    // A dead entity has no database to give.
    EXPECT_EQ(LUA_TNIL, luabind::type(Eval("return EntityService:GetData(b)")));
    Eval("db = nil collectgarbage()");
}

// A script keeps its machines, states and sequences in its own object (or
// in another it names as their owner), whose registry references they hold:
// once the record is gone nothing but the script holds them, and they are
// collected with it.
TEST_F(ScriptMachinesTest, WhatTheScriptKeptGoesWithItsRecord)
{
    const char* const NAME = "scripts/entity/hoarder.lua";
    m_data.Write(NAME, "local Unit = {}\n"
                       "Unit.__index = Unit\n"
                       "function Unit:create() return setmetatable({}, Unit) end\n"
                       "function Unit:init()\n"
                       "  kept[#kept + 1] = self\n"
                       "  self.m = EntityService:CreateStateMachine(self.entity)\n"
                       "  self.m:AddState('run', { from = '*' })\n"
                       "  self.m:GetState('run'):SetUserData(self)\n"
                       "  self.t = EntityService:CreateSequence(self.entity, true, 1)\n"
                       "  self.own = {}\n"
                       "  kept[#kept + 1] = self.own\n"
                       "  self.own.m = EntityService:CreateStateMachine(self.entity, self.own)\n"
                       "  self.own.t = EntityService:CreateSequence(self.entity, false, 0, self.own)\n"
                       "end\n"
                       "return Unit\n");
    Varn::LuaScriptManager::CreateScript(NAME);
    Run("kept = setmetatable({}, { __mode = 'v' })");
    const Varn::Entity unit = Spawn(NAME, nullptr);
    Step(0.1f);
    lua_gc(L(), LUA_GCCOLLECT, 0);
    ASSERT_EQ(2, luabind::object_cast<int>(Eval("return #kept")));

    m_manager->RemoveEntity(unit.id);
    Step(0.1f);
    ASSERT_EQ(nullptr, m_manager->FindInstance(unit.id));
    lua_gc(L(), LUA_GCCOLLECT, 0);
    EXPECT_EQ(LUA_TNIL, luabind::type(Eval("return next(kept)")));
}

TEST_F(ScriptMachinesTest, AnEntityAddedAgainWhileActiveKeepsItsRecordAndIsSteppedOnce)
{
    const char* const NAME = "scripts/entity/again.lua";
    m_data.Write(NAME, "local Unit = {}\n"
                       "Unit.__index = Unit\n"
                       "local made = 0\n"
                       "function Unit:create() made = made + 1 record('create' .. made) "
                       "return setmetatable({ n = made }, Unit) end\n"
                       "function Unit:init()\n"
                       "  record('init' .. self.n)\n"
                       "  self.t = EntityService:CreateSequence(self.entity, true, 0)\n"
                       "  self.t:RegisterInterrupt(0, 'OnTick')\n"
                       "  self.t:Start()\n"
                       "end\n"
                       "function Unit:OnTick(t) record('tick' .. self.n) end\n"
                       "return Unit\n");
    Varn::LuaScriptManager::CreateScript(NAME);
    const Varn::Entity unit = Spawn(NAME, nullptr);
    Step(0.1f);
    EXPECT_EQ("create1 init1 tick1", TakeCalls());
    const Tarvik::LuaInstance* record = m_manager->FindInstance(unit.id);

    Tarvik::LuaDescComp desc;
    desc.m_script = Varn::IdString(NAME);
    desc.m_initialState = Varn::IdString("late");
    m_manager->AddEntityFromDesc(unit.id, desc);
    m_manager->AddEntityFromDesc(unit.id, desc);
    EXPECT_EQ(record, m_manager->FindInstance(unit.id));
    EXPECT_EQ(Varn::IdString("late").GetValue(), record->GetInitialState().GetValue());
    // A new script object for the same record, which stays started: its
    // timer (made by the first object) is stepped once per update.
    Step(0.1f);
    EXPECT_EQ("create2", TakeCalls());
    EXPECT_EQ(record, m_manager->FindInstance(unit.id));
    Step(0.1f);
    EXPECT_EQ("tick1", TakeCalls());
    Step(0.1f);
    EXPECT_EQ("", TakeCalls());
}

TEST_F(ScriptMachinesTest, ScriptsGetLuaErrorsForBadNamesAndDelaysAndNothingForOthersEntities)
{
    const char* const NAME = "scripts/entity/idle.lua";
    m_data.Write(NAME, "local Unit = {}\nfunction Unit:create() return {} end\nreturn Unit\n");
    Varn::LuaScriptManager::CreateScript(NAME);
    const Varn::Entity unit = Spawn(NAME, nullptr);
    Step(0.0f);
    const std::string id = std::to_string(unit.id);
    const std::string huge = "string.rep('x', 1024 * 1024)";
    const char* const errors[] = {
        "MsgSystem:SendGlobalDelayedMsg('OnPing', 0/0)",
        "MsgSystem:SendGlobalDelayedMsg('OnPing', {}, -1)",
        "MsgSystem:SendGlobalDelayedMsg('OnPing', 1/0)",
        "MsgSystem:SendEntityDelayedMsg('OnPing', ID, -0.5)",
        "MsgSystem:SendGlobalMsg('')",
        "MsgSystem:SendEntityMsg(HUGE, ID)",
        "MsgSystem:RegisterHandler(ID, HUGE)",
        "EntityService:CreateSequence(ID, true, 0/0)",
        "EntityService:CreateSequence(ID, false, -2, {})",
    };
    for (const char* call : errors)
    {
        std::string text = call;
        for (size_t at = text.find("ID"); at != std::string::npos; at = text.find("ID"))
            text.replace(at, 2, id);
        const size_t at = text.find("HUGE");
        if (at != std::string::npos)
            text.replace(at, 4, huge);
        const luabind::object result = Eval("return tostring(pcall(function() " + text + " end))");
        EXPECT_EQ("false", luabind::object_cast<std::string>(result)) << text;
    }
    EXPECT_TRUE(m_manager->GetEntityHandlers().empty());
    EXPECT_TRUE(m_manager->FindInstance(unit.id)->GetTimers().empty());

    // Ids without a script record (absent, stale, INVALID_ID) and owners that
    // are no objects give nil, and nothing is sent or made.
    Varn::Cms::Router router;
    router.RegisterNode(m_manager);
    m_world->DestroyEntity(unit);
    const Varn::Entity reused = m_world->CreateEntity();
    const std::string nils = "return tostring(EntityService:CreateStateMachine(" + std::to_string(reused.id) +
                             ")) .. tostring(EntityService:CreateSequence(4294967295)) .. "
                             "tostring(EntityService:CreateStateMachine(" +
                             id + ", 5)) .. tostring(EntityService:CreateSequence(" + id +
                             ", false, 1, 'text'))";
    EXPECT_EQ("nilnilnilnil", luabind::object_cast<std::string>(Eval(nils)));
    Varn::enable_logs = true;
    const std::string before = VarnTest::LogText();
    Run("MsgSystem:SendEntityMsg('OnPing', " + std::to_string(reused.id) + ")");
    EXPECT_NE(std::string::npos,
              VarnTest::LogSince(before).find("SendEntityMsg OnPing: entity " + std::to_string(reused.id) +
                                              " has no script instance"));
    router.UnregisterNode(m_manager);
}
} // namespace
