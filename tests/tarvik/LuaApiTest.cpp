// labels: unit
// What gameplay scripts see of the game: the message classes they receive,
// the logic clock and the invalid id, and the framework scripts that run
// when a mission's Lua state is set up.
#include <gtest/gtest.h>

#include "engine/LuaScriptTestSupport.h"
#include "support/MapData.h"

#include "LuaApiRows.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayCallTrace.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/LuaApi.h"
#include "tarvik/gameplay/LuaApiServices.h"
#include "tarvik/gameplay/LuaBindingSupport.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/LuaMsgs.h"

#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/script/Lua.h"
#include "varn/script/lua/LuaBinding.h"
#include "varn/script/lua/LuaLoader.h"

#include <luabind/class_info.hpp>
#include <luabind/luabind.hpp>

#include <cinttypes>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string Text(const luabind::object& value)
{
    return luabind::type(value) == LUA_TSTRING ? luabind::object_cast<std::string>(value) : "<not a string>";
}

class LuaApiTest : public VarnTest::LuaScriptTest
{
protected:
    // The text of the expression with the message bound as "m".
    template <class T>
    std::string EvalWith(T& message, const std::string& expression)
    {
        SetGlobal("m", &message);
        return Text(Eval("return tostring(" + expression + ")"));
    }
};

TEST_F(LuaApiTest, MessageClassesGiveTheirFieldsAndNameThemselvesWithTheirAddress)
{
    Tarvik::CameraAnimationEndedMsg::RegisterLua(*m_lua);
    Tarvik::CameraSplineEndedMsg::RegisterLua(*m_lua);
    Tarvik::DialogEndMsg::RegisterLua(*m_lua);
    Tarvik::InputMsg::RegisterLua(*m_lua);
    Tarvik::LuaEntityMsg::RegisterLua(*m_lua);
    Tarvik::TowerBuildNoMoneyMsg::RegisterLua(*m_lua);
    Tarvik::WaveStartedMsg::RegisterLua(*m_lua);

    Tarvik::CameraAnimationEndedMsg animation("fly_in");
    Tarvik::CameraSplineEndedMsg spline("path_1");
    Tarvik::DialogEndMsg dialog("intro");
    Tarvik::InputMsg input(17);
    Tarvik::LuaEntityMsg entity("hit", 4000000000u);
    Tarvik::TowerBuildNoMoneyMsg noMoney(uint64_t(1) << 40);
    Tarvik::WaveStartedMsg wave("wave_3");
    EXPECT_EQ("fly_in", EvalWith(animation, "m:GetNodeAnimationName()"));
    EXPECT_EQ("path_1", EvalWith(spline, "m:GetSplineName()"));
    EXPECT_EQ("intro", EvalWith(dialog, "m:GetDialogId()"));
    EXPECT_EQ("17", EvalWith(input, "m:GetInput()"));
    EXPECT_EQ("hit 4000000000",
              EvalWith(entity, "m:GetMsgName() .. ' ' .. string.format('%d', m:GetEntityId())"));
    EXPECT_EQ("1099511627776", EvalWith(noMoney, "string.format('%.0f', m:GetPlayerId())"));
    EXPECT_EQ("wave_3", EvalWith(wave, "m:GetWaveName()"));

    char address[24];
    std::snprintf(address, sizeof(address), "%016" PRIXPTR, reinterpret_cast<uintptr_t>(&input));
    EXPECT_EQ(std::string("class Tarvik::InputMsg:") + address, EvalWith(input, "m"));
    EXPECT_TRUE(
        std::regex_match(EvalWith(wave, "m"), std::regex("class Tarvik::WaveStartedMsg:[0-9A-F]{16}")));
}

TEST_F(LuaApiTest, PathAndWaveEndMessagesGiveTheirFieldsWithTheirSigns)
{
    Tarvik::WaveEndedMsg::RegisterLua(*m_lua);
    Tarvik::PathBlockedLaserFenceMsg::RegisterLua(*m_lua);
    Tarvik::PathBlockedForcedLaserFenceMsg::RegisterLua(*m_lua);
    Tarvik::PathBlockedTowerMsg::RegisterLua(*m_lua);
    Tarvik::PathLengthMsg::RegisterLua(*m_lua);
    Tarvik::PlayerAttakersEscapeMsg::RegisterLua(*m_lua);

    Tarvik::WaveEndedMsg wave("wave_9");
    EXPECT_EQ("wave_9", EvalWith(wave, "m:GetWaveName()"));
    // Tower ids are unsigned, the place's coordinates signed.
    Tarvik::PathBlockedLaserFenceMsg fence(4000000000u, 7, -3, 0, 12);
    Tarvik::PathBlockedForcedLaserFenceMsg forced(5, 4000000001u, 1, -2147483647 - 1, -1);
    const std::string fields = "string.format('%d %d %d %d %d', m:GetFirstTowerId(), m:GetSecondTowerId(), "
                               "m:GetX(), m:GetY(), m:GetZ())";
    EXPECT_EQ("4000000000 7 -3 0 12", EvalWith(fence, fields));
    EXPECT_EQ("5 4000000001 1 -2147483648 -1", EvalWith(forced, fields));
    Tarvik::PathBlockedTowerMsg tower(4294967295u);
    EXPECT_EQ("4294967295", EvalWith(tower, "string.format('%d', m:GetTowerId())"));
    Tarvik::PathLengthMsg length("north", 12.5f);
    EXPECT_EQ("north 12.5", EvalWith(length, "m:GetPathName() .. ' ' .. m:GetLength()"));

    // The escape message has only its name; the fence messages are distinct classes.
    Tarvik::PlayerAttakersEscapeMsg escape;
    EXPECT_TRUE(std::regex_match(EvalWith(escape, "m"),
                                 std::regex("class Tarvik::PlayerAttakersEscapeMsg:[0-9A-F]{16}")));
    EXPECT_EQ("false", EvalWith(escape, "pcall(function() return m:GetTowerId() end)"));
    EXPECT_TRUE(std::regex_match(EvalWith(forced, "m"),
                                 std::regex("class Tarvik::PathBlockedForcedLaserFenceMsg:[0-9A-F]{16}")));
}

TEST_F(LuaApiTest, AMessageWithoutDataHasOnlyItsNameAndScriptsCannotMakeOne)
{
    Tarvik::HudControlsClosedMsg::RegisterLua(*m_lua);
    Tarvik::InputMsg::RegisterLua(*m_lua);
    Tarvik::HudControlsClosedMsg closed;
    EXPECT_TRUE(std::regex_match(EvalWith(closed, "m"),
                                 std::regex("class Tarvik::HudControlsClosedMsg:[0-9A-F]{16}")));
    // A getter of another class does not apply, and there is no constructor.
    EXPECT_EQ("false", EvalWith(closed, "pcall(function() return m:GetInput() end)"));
    EXPECT_EQ("false", EvalWith(closed, "pcall(function() return HudControlsClosedMsg() end)"));
    EXPECT_EQ("false", EvalWith(closed, "pcall(function() return InputMsg(3) end)"));
}

TEST_F(LuaApiTest, AGlobalMessageHandsBackTheVeryLuaValueItCarries)
{
    Tarvik::LuaGlobalMsg::RegisterLua(*m_lua);
    ASSERT_EQ(0, Run("payload = { answer = 42 }"));
    Tarvik::LuaGlobalMsg message("ping", luabind::globals(L())["payload"]);
    EXPECT_EQ("true", EvalWith(message, "rawequal(m:GetObject(), payload)"));
    EXPECT_EQ("ping 42", EvalWith(message, "m:GetMsgName() .. ' ' .. m:GetObject().answer"));
}

TEST_F(LuaApiTest, InvalidIdIsTheUnsignedAllOnesNumberAndTheClockIsTheLogicTime)
{
    Tarvik::LuaApi::BindClockAndInvalidId(*m_lua);
    Tarvik::SetLogicTime(2.5f);
    EXPECT_EQ("true false 2.5", Text(Eval("return tostring(INVALID_ID == 4294967295) .. ' ' .. "
                                          "tostring(INVALID_ID == -1) .. ' ' .. tostring(GetLogicTime())")));
    Tarvik::SetLogicTime(0.0f);
}

TEST_F(LuaApiTest, OnlyScriptsInAFrameworkFolderBelowTheTopAreFrameworkScripts)
{
    const struct
    {
        const char* name;
        bool framework;
    } cases[] = {{"scripts/framework/a.lua", true},    {"scripts/ai/framework/deep.lua", true},
                 {"framework/top.lua", false},         {"scripts/frameworks/b.lua", false},
                 {"scripts/myframework/c.lua", false}, {"scripts/framework.lua", false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.framework, Tarvik::LuaApi::IsFrameworkScript(c.name)) << c.name;
}

TEST_F(LuaApiTest, FrameworkScriptsRunUnderTheirNamesAndOneThatFailsStopsNoOther)
{
    VarnTest::HeadlessOgre ogre;
    VarnTest::MapData data("LuaApi");
    Varn::IntrusivePtr<Varn::ResourceLoadWorker> worker(new Varn::ResourceLoadWorker(2));
    // Without any script manager, and with one that holds no framework
    // script, nothing runs and nothing fails.
    Tarvik::LuaApi::RunFrameworkScripts(*m_lua);
    Varn::LuaScriptManager::CreateInstance(worker);
    Tarvik::LuaApi::RunFrameworkScripts(*m_lua);

    const char* const names[] = {"scripts/framework/a.lua", "scripts/ai/framework/deep.lua",
                                 "framework/top.lua", "scripts/frameworks/b.lua",
                                 "scripts/framework/broken.lua"};
    for (const char* name : names)
    {
        const std::string text = std::string(name) == "scripts/framework/broken.lua"
                                     ? "error('broken on purpose')\n"
                                     : std::string("ran = (ran or '') .. '[") + name + "]'\n";
        data.Write(name, text);
        Varn::LuaScriptManager::CreateScript(name);
    }
    const std::string before = VarnTest::LogText();
    Tarvik::LuaApi::RunFrameworkScripts(*m_lua);
    const std::string ran = Text(Eval("return ran"));
    EXPECT_NE(std::string::npos, ran.find("[scripts/framework/a.lua]"));
    EXPECT_NE(std::string::npos, ran.find("[scripts/ai/framework/deep.lua]"));
    EXPECT_EQ(std::string::npos, ran.find("top.lua"));
    EXPECT_EQ(std::string::npos, ran.find("frameworks"));
    // The chunk carries the resource's name as a file name does.
    EXPECT_NE(std::string::npos,
              VarnTest::LogSince(before).find("scripts/framework/broken.lua:1: broken on purpose"));
    Varn::LuaScriptManager::DestroyInstance();
}

TEST_F(LuaApiTest, TheGamesFrameworkScriptRunsAfterTheGlobalsAreBound)
{
    VarnTest::HeadlessOgre ogre;
    VarnTest::MapData data("LuaApiSample", VarnTest::MapData::GameData());
    Varn::IntrusivePtr<Varn::ResourceLoadWorker> worker(new Varn::ResourceLoadWorker(1));
    Varn::LuaScriptManager::CreateInstance(worker);
    Varn::LuaScriptManager::CreateScript("scripts/game/framework/framework.lua");
    Tarvik::LuaApi::BindClockAndInvalidId(*m_lua);
    Tarvik::LuaApi::RunFrameworkScripts(*m_lua);
    EXPECT_EQ("false true true", Text(Eval("return tostring(Framework.IsValidId(INVALID_ID)) .. ' ' .. "
                                           "tostring(Framework.IsValidId(3)) .. ' ' .. "
                                           "tostring(Framework.Since(0) >= 0)")));
    Varn::LuaScriptManager::DestroyInstance();
}
} // namespace

namespace
{
// The Lua argument a check passes for a parameter type at a position, and
// the text the service's record gives for it.
struct Argument
{
    std::string lua;
    std::string recorded;
};

Argument ArgumentFor(const std::string& type, size_t position)
{
    const std::string n = std::to_string(position);
    if (type == "unsigned" || type == "const unsigned&")
        return {std::to_string(1000 + position), std::to_string(1000 + position)};
    if (type == "float" || type == "const float&")
        return {n + ".5", n + ".5"};
    if (type == "int" || type == "const int&")
        return {"-" + n, "-" + n};
    if (type == "bool" || type == "const bool&")
        return position % 2 == 1 ? Argument{"true", "true"} : Argument{"false", "false"};
    if (type == "const char*" || type == "UtfString" || type == "const UtfString&")
        return {"'s" + n + "'", "\"s" + n + "\""};
    if (type == "const object&")
        return {"{}", "<table>"};
    if (type == "LuaTimer*")
        return {"nil", "nil"};
    if (type == "Vector3" || type == "const Vector3&")
        return {"{1, 2, 3}", "{1,2,3}"};
    if (type == "const Quaternion&")
        return {"{w = 1, x = 0, y = 0.5, z = 0}", "{1,0,0.5,0}"};
    if (type == "TeamMask")
        return {"4", "4"};
    if (type == "PlayerModeType")
        return {"2", "2"};
    if (type == "unsigned long long")
        return {"5000000000", "5000000000"};
    ADD_FAILURE() << "no argument for the type " << type;
    return {"nil", "?"};
}

std::string LuaTypeOf(const std::string& result)
{
    if (result == "none" || result == "object" || result.back() == '*')
        return "nil";
    if (result == "bool")
        return "boolean";
    if (result == "UtfString" || result == "const UtfString&")
        return "string";
    if (result.compare(0, 7, "Vector<") == 0)
        return "table";
    return "number";
}

std::vector<std::string> SplitTypes(const std::string& parameters)
{
    std::vector<std::string> types;
    size_t start = 0;
    while (start < parameters.size())
    {
        const size_t comma = parameters.find(", ", start);
        types.push_back(parameters.substr(start, comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 2;
    }
    return types;
}

std::string& LastCall()
{
    static std::string last;
    return last;
}

std::string TakeLastCall()
{
    std::string last;
    last.swap(LastCall());
    return last;
}

// The check script: each row's method called through its service global
// with arguments of the row's types; the service must record exactly that
// overload with those arguments and answer with a value of the row's Lua
// type. Failures are collected in the global "failures".
std::string CheckScript()
{
    std::string script =
        "failures = {}\n"
        "local function check(label, ok, result, want_type, want_call)\n"
        "  local call = last_call()\n"
        "  if not ok then failures[#failures + 1] = label .. ' raised ' .. tostring(result)\n"
        "  elseif call ~= want_call then\n"
        "    failures[#failures + 1] = label .. ' recorded [' .. call .. ']'\n"
        "  elseif type(result) ~= want_type then\n"
        "    failures[#failures + 1] = label .. ' gave a ' .. type(result)\n"
        "  end\n"
        "end\n";
    for (const LuaApiRows::Row& row : LuaApiRows::SERVICE_ROWS)
    {
        std::string lua;
        std::string recorded;
        size_t position = 1;
        for (const std::string& type : SplitTypes(row.parameters))
        {
            // The behaviour service takes only the names of behaviour event classes.
            const Argument argument = std::string(row.service) == "BehaviorService" && type == "const char*"
                                          ? Argument{"'WindEvent'", "\"WindEvent\""}
                                          : ArgumentFor(type, position++);
            lua += ", " + argument.lua;
            recorded += " " + argument.recorded;
        }
        const std::string call = std::string(row.service) + "." + row.method + "(" + row.parameters + ")";
        script += "do local ok, result = pcall(" + std::string(row.service) + "." + row.method + ", " +
                  row.service + lua + ") check('" + call + "', ok, result, '" + LuaTypeOf(row.result) +
                  "', '" + call + recorded + "') end\n";
    }
    return script;
}

class LuaServicesApiTest : public LuaApiTest
{
protected:
    void SetUp() override
    {
        LuaApiTest::SetUp();
        Tarvik::GameplayCallTrace::SetListener([](const Varn::UtfString& call)
                                               { LastCall() = call.c_str(); });
        luabind::bind_class_info(L());
        luabind::module(L())[luabind::def("last_call", &TakeLastCall)];
        Tarvik::LuaApi::RegisterServiceClasses(*m_lua);
    }

    void TearDown() override
    {
        m_services.clear();
        Tarvik::GameplayCallTrace::SetListener(nullptr);
        LuaApiTest::TearDown();
    }

    template <class T>
    void Bind(const char* name, T* service)
    {
        m_services.emplace_back(service);
        SetGlobal(name, service);
    }

    // Every service's instance under its class's name, as the game binds them.
    void BindServices()
    {
        Bind("AimService", new Tarvik::AimService(nullptr));
        Bind("AnimationService", new Tarvik::AnimationService(nullptr));
        Bind("BehaviorService", new Tarvik::BehaviorService(nullptr));
        Bind("DamageService", new Tarvik::DamageService(nullptr));
        Bind("EffectService", new Tarvik::EffectService(nullptr));
        Bind("MissionService", new Tarvik::MissionService(nullptr));
        Bind("PlayerService", new Tarvik::PlayerService(nullptr));
        Bind("CameraService", new Tarvik::CameraService(nullptr));
        Bind("EntityService", new Tarvik::EntityService(nullptr));
        Bind("MoveService", new Tarvik::MoveService(nullptr));
        Bind("FindService", new Tarvik::FindService(nullptr));
        Bind("TeamService", new Tarvik::TeamService(nullptr));
        Bind("BossMovementService", new Tarvik::BossMovementService(nullptr));
        Bind("WeaponService", new Tarvik::WeaponService(nullptr));
        Bind("SoundService", new Tarvik::SoundService(nullptr, nullptr, nullptr));
        Bind("LogService", new Tarvik::LogService(nullptr));
        Bind("GuiService", new Tarvik::GuiService(nullptr, nullptr));
    }

    // The recorded call of a Lua call statement ("" when it failed or
    // recorded nothing).
    std::string CallOf(const std::string& call)
    {
        TakeLastCall();
        if (Run(call) != 0)
            return "";
        return TakeLastCall();
    }

    // "<class name> <count of data properties> <method names sorted, each
    // followed by a blank>" of a class or an instance, "__tostring" left out.
    std::string ClassListing(const std::string& object)
    {
        return Text(Eval("local info = class_info(" + object +
                         ")\n"
                         "local names = {}\n"
                         "for name in pairs(info.methods) do\n"
                         "  if name ~= '__tostring' then names[#names + 1] = name end\n"
                         "end\n"
                         "table.sort(names)\n"
                         "return info.name .. ' ' .. #info.attributes .. ' ' .. "
                         "(#names > 0 and table.concat(names, ' ') .. ' ' or '')"));
    }

    std::vector<Varn::IntrusivePtr<Varn::RefCounter>> m_services;
};

TEST_F(LuaServicesApiTest, EveryMethodAndOverloadReachesItsOwnMemberWithItsArgumentsAndResultType)
{
    BindServices();
    ASSERT_EQ(0, Run(CheckScript()));
    EXPECT_EQ("", Text(Eval("return table.concat(failures, '\\n')")));
    EXPECT_EQ(429u, std::size(LuaApiRows::SERVICE_ROWS));
}

TEST_F(LuaServicesApiTest, EachClassHasExactlyItsMethodsAndNoDataPropertiesOrConstructor)
{
    std::map<std::string, std::set<std::string>> expected;
    for (const LuaApiRows::Row& row : LuaApiRows::SERVICE_ROWS)
        expected[row.service].insert(row.method);
    ASSERT_EQ(17u, expected.size());
    // Scripts cannot make a service: no class has a constructor.
    for (const auto& service : expected)
        EXPECT_EQ("false", Text(Eval("return tostring(pcall(" + service.first + "))"))) << service.first;

    BindServices();
    for (const auto& service : expected)
    {
        std::string names;
        for (const std::string& name : service.second)
            names += name + " ";
        EXPECT_EQ(service.first + " 0 " + names, ClassListing(service.first));
        // The instance names its class, qualified, with a 16-digit address.
        EXPECT_TRUE(std::regex_match(Text(Eval("return tostring(" + service.first + ")")),
                                     std::regex("class Tarvik::" + service.first + ":[0-9A-F]{16}")))
            << service.first;
    }
}

TEST_F(LuaServicesApiTest, SameArityOverloadsAreChosenByTheLuaTypeOfEachArgument)
{
    BindServices();
    const struct
    {
        const char* call;
        const char* recorded;
    } cases[] = {
        {"EntityService:SetGraphicsUniform(5, 'n', 1, 2)",
         "EntityService.SetGraphicsUniform(unsigned, const UtfString&, float, float) 5 \"n\" 1 2"},
        {"EntityService:SetGraphicsUniform(5, 3, 'n', 1, 2)",
         "EntityService.SetGraphicsUniform(unsigned, unsigned, const UtfString&, float, float) 5 3 \"n\" 1 "
         "2"},
        {"EntityService:SpawnEntity('bp', 7, 'x')",
         "EntityService.SpawnEntity(const UtfString&, unsigned, const UtfString&) \"bp\" 7 \"x\""},
        {"EntityService:SpawnEntity('bp', 'a', 'x')", "EntityService.SpawnEntity(const UtfString&, const "
                                                      "UtfString&, const UtfString&) \"bp\" \"a\" \"x\""},
        {"EntityService:DestroyEntity(9, true)", "EntityService.DestroyEntity(unsigned, bool) 9 true"},
        {"PlayerService:SetPermission(11, 3, true)",
         "PlayerService.SetPermission(unsigned, unsigned, bool) 11 3 true"},
        {"PlayerService:SetPermission(11, 'PP_MOVEMENT' .. '|' .. 'PP_BUILD_MODE', true)",
         "PlayerService.SetPermission(unsigned, const UtfString&, bool) 11 \"PP_MOVEMENT|PP_BUILD_MODE\" "
         "true"},
        {"PlayerService:SetPermissions('PP_MOVEMENT', false)",
         "PlayerService.SetPermissions(const UtfString&, bool) \"PP_MOVEMENT\" false"},
        {"MoveService:MoveTo(4, 8)", "MoveService.MoveTo(const unsigned&, const unsigned&) 4 8"},
        {"MoveService:MoveTo(4, 'gate')", "MoveService.MoveTo(const unsigned&, const UtfString&) 4 \"gate\""},
        {"MoveService:MoveTo(4, 'gate', 2)",
         "MoveService.MoveTo(const unsigned&, const UtfString&, float) 4 \"gate\" 2"},
        {"BossMovementService:InitBossMovement(1, 2, 'a', 'b', 3, 4)",
         "BossMovementService.InitBossMovement(unsigned, unsigned, UtfString, UtfString, int, int) 1 2 \"a\" "
         "\"b\" 3 "
         "4"},
        {"BossMovementService:InitBossMovement(1, 2, 'a', 'b', 3, 4, 5)",
         "BossMovementService.InitBossMovement(unsigned, unsigned, UtfString, UtfString, int, int, int) 1 2 "
         "\"a\" "
         "\"b\" 3 4 5"},
        {"FindService:FindEntityByName('x')", "FindService.FindEntityByName(const char*) \"x\""},
        {"FindService:FindEntityByName(2, 'x')",
         "FindService.FindEntityByName(unsigned, const char*) 2 \"x\""},
        {"CameraService:FollowEntity(3, 0.5)", ""}, // (unsigned, float) is no form of its own
        {"CameraService:FollowEntity(3, 'boss')",
         "CameraService.FollowEntity(unsigned, const UtfString&) 3 \"boss\""},
        {"SoundService:Play('boom', 6)", "SoundService.Play(const char*, unsigned) \"boom\" 6"},
        {"SoundService:Stop('boom', 6)", "SoundService.Stop(const char*, unsigned) \"boom\" 6"},
        {"MoveService:IsMoving(4294967295)", "MoveService.IsMoving(const unsigned&) 4294967295"},
        // Positions and rotations are tables of numbers, by index or by name.
        {"EntityService:SpawnAirFormation({x = 1, y = 2, z = 3}, {1, 0, 0, 0}, 'a', 'b', 'c')",
         "EntityService.SpawnAirFormation(const Vector3&, const Quaternion&, const UtfString&, const "
         "UtfString&, "
         "const UtfString&) {1,2,3} {1,0,0,0} \"a\" \"b\" \"c\""},
        // A name parameter of the C kind takes nil as no name.
        {"FindService:FindEntitiesByName(nil)", "FindService.FindEntitiesByName(const char*) nil"},
        {"PlayerService:GetMoney(2^53)", "PlayerService.GetMoney(unsigned long long) 9007199254740992"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.recorded, CallOf(c.call)) << c.call;
}

TEST_F(LuaServicesApiTest, ArgumentsOfNoFormRaiseTheNoMatchingOverloadError)
{
    BindServices();
    const char* const calls[] = {
        "EntityService:SetPosition(1, 2, 3)",                      // too few
        "BossMovementService:InitBossMovement(1, 2, 'a', 'b', 3)", // five arguments
        "EntityService:GetEntityByName(5)",                        // a number is no name
        "LogService:Log(5)",
        "EntityService:GetName('5')",     // a text is no entity id
        "EntityService:SetVisible(1, 1)", // a number is no flag
        "PlayerService:GetMoney(-1)",     // player ids are whole numbers 0 to 2^64
        "PlayerService:GetMoney(0.5)",
        "PlayerService:GetMoney(0/0)",
        "PlayerService:GetMoney(2^64)",
        "EntityService:SpawnAirFormation({1, 2}, {1, 0, 0, 0}, 'a', 'b', 'c')", // a short vector
        "EntityService:SpawnAirFormation(setmetatable({}, {__index = function() error('x') end}), {1, 0, 0, "
        "0}, "
        "'a', 'b', 'c')",
        "EntityService.GetHealth(MoveService, 1)", // a method of another class
        "EntityService.GetHealth(nil, 1)",
        "EntityService:ResetPathPlanner(1)",
    };
    for (const char* call : calls)
        EXPECT_TRUE(RaisesNoMatchingOverload(call)) << call;
}

TEST_F(LuaServicesApiTest, BehaviourEventsAreFiredOnlyByTheNamesOfBehaviourEventClasses)
{
    BindServices();
    EXPECT_EQ("true", Text(Eval("return tostring(pcall(function() BehaviorService:FireEvent(1, 'WindEvent') "
                                "BehaviorService:FireBroadcastEvent('SpreadFireEvent') end))")));
    // A wrong name is the script's mistake: the service logs its line and the
    // script goes on.
    const bool logs = Varn::enable_logs;
    Varn::enable_logs = true;
    for (const char* refused : {"'HealthComp'", "'TriggerMsg'", "'Message'", "''"})
    {
        const std::string call = std::string("BehaviorService:FireEvent(1, ") + refused + ")";
        testing::internal::CaptureStdout();
        const std::string result = Text(Eval("return tostring(pcall(function() " + call + " end))"));
        const std::string text = testing::internal::GetCapturedStdout();
        EXPECT_EQ("true", result) << call;
        EXPECT_NE(std::string::npos, text.find("FireEvent : There is no such behaviour event class")) << call;
    }
    Varn::enable_logs = logs;
}

TEST_F(LuaServicesApiTest, AnEntityThatIsNotThereHasAnEmptyWeaponListAndTheNeutralTeam)
{
    BindServices();
    const struct
    {
        const char* expression;
        const char* text;
    } cases[] = {
        {"type(WeaponService:GetWeaponNames(1))", "table"},
        {"TeamService:GetTeam(1) == NEUTRAL_TEAM", "true"},
    };
    Tarvik::LuaApi::BindClockAndInvalidId(*m_lua);
    for (const auto& c : cases)
        EXPECT_EQ(c.text, Text(Eval(std::string("return tostring(") + c.expression + ")"))) << c.expression;
}

TEST_F(LuaServicesApiTest, ConstantsHaveTheirValues)
{
    const std::string constants =
        "ACH_DESTROY_BUNKER_ID=3 ACH_DESTROY_CONVOY_ID=4 ACH_KILL_FOUR_LEG_MECH_ID=15 ACH_KILL_TANK_ID=16 "
        "ACH_KILL_GUNSHIP_ID=17 ACH_KILL_MINOTAUR_ID=18 M_NONE=0 M_BRONZE=1 M_SILVER=2 M_GOLD=3 "
        "PP_MOVEMENT=1 "
        "PP_BUILD_MODE=2 PP_FIGHTER_MODE=4 PP_INTERMISSION=8 PP_ACTION_MENU=16 PP_WEAPON_1=32 PP_WEAPON_2=64 "
        "PP_WEAPON_3=128 PP_WEAPON_4=256 PP_CHARGE_WEAPON_1=512 PP_CHARGE_WEAPON_2=1024 "
        "PP_CHARGE_WEAPON_3=2048 "
        "PP_CHARGE_WEAPON_4=4096 PP_CHARGE_WEAPON_UPGRADE_1=65536 PP_CHARGE_WEAPON_UPGRADE_2=131072 "
        "PP_CHARGE_WEAPON_UPGRADE_3=262144 PP_CHARGE_WEAPON_UPGRADE_4=524288 PP_CHARGE_COLLECT=8192 "
        "PP_BUILD_TOWER=16384 PP_SHOW_GHOST_TOWER=32768 INPUT_MASK_BUILD=128 INPUT_MASK_CHARGE=256 "
        "INPUT_MASK_CANCEL=1024 INPUT_MASK_SWITCH=2048 INPUT_MASK_WAVE=4096 INPUT_MASK_PAUSE=8192 "
        "FIGHTER_MODE=1 "
        "BUILD_MODE=2 UNKNOWN_MODE=0 UNDEFINED=1 FORWARD=2 BACKWARD=4 LEFT=8 RIGHT=16 BOSS_SYSTEM_UPDATE=1 "
        "BOSS_MANUAL_UPDATE=2 AREA_DAMAGE=2 DAMAGE=1 UNKNOWN_TEAM=0 NEUTRAL_TEAM=1 PLAYER_TEAM=2 "
        "ENEMY_TEAM=4";
    const std::string check = "local wrong = {}\n"
                              "for name, value in string.gmatch('" +
                              constants +
                              "', '(%S+)=(%S+)') do\n"
                              "  local v = _G[name]\n"
                              "  if type(v) ~= 'number' or v ~= tonumber(value) then\n"
                              "    wrong[#wrong + 1] = name .. '=' .. tostring(v)\n"
                              "  end\n"
                              "end\n"
                              "for _, name in ipairs({'WAS_SAVE_ON_INTERMISSION', 'NO_SAVE_ON_INTERMISSION', "
                              "'SAVE_CHECK_INTERMISSION'}) do\n"
                              "  if _G[name] ~= name then wrong[#wrong + 1] = name end\n"
                              "end\n"
                              "return table.concat(wrong, ' ')";
    EXPECT_EQ("", Text(Eval(check)));
}

TEST_F(LuaServicesApiTest, ScriptsStillReachNoFilesNativeCodeOrBytecode)
{
    BindServices();
    Tarvik::LuaApi::BindClockAndInvalidId(*m_lua);
    EXPECT_EQ(
        "true true true true",
        Text(Eval("local f = function() return 1 end\n"
                  "local dumped = string.dump and pcall(string.dump, f) and string.dump(f)\n"
                  "local loaded = dumped and loadstring(dumped)\n"
                  "return tostring(io == nil) .. ' ' .. tostring(not pcall(require, 'ffi')) .. ' ' .. "
                  "tostring(package == nil or package.loaded.ffi == nil) .. ' ' .. tostring(not loaded)")));
}

TEST_F(LuaServicesApiTest, ObjectTextIsTheQualifiedClassNameAndSixteenUpperCaseDigits)
{
    EXPECT_EQ(
        "class Tarvik::LuaManager:00000000DEADBEEF",
        Tarvik::ClassObjectText("Tarvik::LuaManager", reinterpret_cast<const void*>(uintptr_t(0xDEADBEEF))));
    EXPECT_EQ("class Tarvik::X:0000000000000000", Tarvik::ClassObjectText("Tarvik::X", nullptr));
}

TEST_F(LuaServicesApiTest, AGuardedCallTurnsEveryLuabindFailureIntoAReportedFalse)
{
    ASSERT_EQ(0, Run("function fails() error('on purpose') end\n"
                     "function gives_text() return 'text' end\n"
                     "function works() worked = true end"));
    const int top = lua_gettop(L());
    EXPECT_FALSE(Tarvik::GuardedLuaCall(L(), "fails", [&] { luabind::call_function<void>(L(), "fails"); }));
    EXPECT_EQ(top, lua_gettop(L()));
    EXPECT_FALSE(Tarvik::GuardedLuaCall(L(), "gives_text",
                                        [&]
                                        {
                                            const int number = luabind::call_function<int>(L(), "gives_text");
                                            (void)number;
                                        }));
    EXPECT_EQ(top, lua_gettop(L()));
    EXPECT_FALSE(
        Tarvik::GuardedLuaCall(L(), "missing", [&] { luabind::call_function<void>(L(), "missing"); }));
    EXPECT_FALSE(Tarvik::GuardedLuaCall(L(), "throws", [] { throw std::runtime_error("thrown"); }));
    EXPECT_EQ(top, lua_gettop(L()));
    EXPECT_TRUE(Tarvik::GuardedLuaCall(L(), "works", [&] { luabind::call_function<void>(L(), "works"); }));
    EXPECT_EQ("true", Text(Eval("return tostring(worked)")));
}

TEST_F(LuaServicesApiTest, TheLogServiceWritesTheScriptsLinesToTheLog)
{
    BindServices();
    const std::string before = VarnTest::LogText();
    ASSERT_EQ(0, Run("LogService:Log('wave two begins') LogService:Log(12, 'turret ready')"));
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos, log.find("LuaMsg : wave two begins"));
    EXPECT_NE(std::string::npos, log.find("LuaMsg ( 12 ) : turret ready"));

    // A script that logs in a loop gets a bounded share of the log.
    const std::string loop = VarnTest::LogText();
    ASSERT_EQ(0, Run("for i = 1, 5000 do LogService:Log('again ' .. i) end"));
    const std::string looped = VarnTest::LogSince(loop);
    size_t lines = 0;
    for (size_t at = looped.find("LuaMsg : again "); at != std::string::npos;
         at = looped.find("LuaMsg : again ", at + 1))
        ++lines;
    EXPECT_GE(lines, 1u);
    EXPECT_LE(lines, 500u);
}
} // namespace

namespace
{
TEST_F(LuaServicesApiTest, MessageBridgeClassesHaveExactlyTheirMethodsAndNoConstructors)
{
    Tarvik::LuaManager::RegisterLuaApi(*m_lua);
    for (const LuaApiRows::BridgeClass& bridge : LuaApiRows::BRIDGE_CLASSES)
    {
        std::set<std::string> methods;
        std::istringstream words(bridge.methods);
        for (std::string word; words >> word;)
            methods.insert(word);
        std::string names;
        for (const std::string& name : methods)
            names += name + " ";
        EXPECT_EQ(std::string(bridge.luaName) + " 0 " + names, ClassListing(bridge.luaName));
        EXPECT_EQ("false", Text(Eval(std::string("return tostring(pcall(") + bridge.luaName + "))")))
            << bridge.luaName;
    }
    // The manager's class is known to scripts only as "UpdateLuaSystem".
    EXPECT_EQ("true", Text(Eval("return tostring(LuaManager == nil)")));
}

TEST_F(LuaServicesApiTest, EventRecordsNameTheirOwnClassAlsoUnderAnotherLuaName)
{
    Tarvik::LuaManager::RegisterLuaApi(*m_lua);
    Tarvik::DestroyMsg destroy{};
    SetGlobal("m", &destroy);
    EXPECT_TRUE(std::regex_match(Text(Eval("return tostring(m)")),
                                 std::regex("class Tarvik::DestroyMsg:[0-9A-F]{16}")));
}
} // namespace
