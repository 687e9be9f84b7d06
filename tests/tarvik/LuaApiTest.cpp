// labels: unit
// What gameplay scripts see of the game: the message classes they receive,
// the logic clock and the invalid id, and the framework scripts that run
// when a mission's Lua state is set up.
#include <gtest/gtest.h>

#include "engine/LuaScriptTestSupport.h"
#include "support/MapData.h"

#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/LuaApi.h"
#include "tarvik/gameplay/LuaMsgs.h"

#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/script/Lua.h"
#include "varn/script/lua/LuaBinding.h"
#include "varn/script/lua/LuaLoader.h"

#include <luabind/luabind.hpp>

#include <regex>
#include <sstream>
#include <string>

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

    std::ostringstream address;
    address << static_cast<const void*>(&input);
    EXPECT_EQ("Tarvik::InputMsg:" + address.str(), EvalWith(input, "m"));
    EXPECT_TRUE(std::regex_match(EvalWith(wave, "m"), std::regex("Tarvik::WaveStartedMsg:0x[0-9a-f]+")));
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
    EXPECT_TRUE(
        std::regex_match(EvalWith(escape, "m"), std::regex("Tarvik::PlayerAttakersEscapeMsg:0x[0-9a-f]+")));
    EXPECT_EQ("false", EvalWith(escape, "pcall(function() return m:GetTowerId() end)"));
    EXPECT_TRUE(std::regex_match(EvalWith(forced, "m"),
                                 std::regex("Tarvik::PathBlockedForcedLaserFenceMsg:0x[0-9a-f]+")));
}

TEST_F(LuaApiTest, AMessageWithoutDataHasOnlyItsNameAndScriptsCannotMakeOne)
{
    Tarvik::HudControlsClosedMsg::RegisterLua(*m_lua);
    Tarvik::InputMsg::RegisterLua(*m_lua);
    Tarvik::HudControlsClosedMsg closed;
    EXPECT_TRUE(
        std::regex_match(EvalWith(closed, "m"), std::regex("Tarvik::HudControlsClosedMsg:0x[0-9a-f]+")));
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
