// labels: unit
// An entity's script instance seen from Lua as "LuaComp": a fixture script
// calls every member, and the instance holds what the calls made.
#include <gtest/gtest.h>

#include "tarvik/LuaBridgeSupport.h"
#include "tarvik/gameplay/LuaMemMgr.h"
#include "tarvik/gameplay/lua/LuaInstance.h"

#include "varn/script/lua/LuaDatabase.h"
#include "varn/script/lua/LuaStateMachine.h"
#include "varn/script/lua/LuaTimer.h"

#include <luabind/luabind.hpp>

#include <string>

namespace
{
class LuaCompTest : public VarnTest::LuaBridgeFixture
{
protected:
    void SetUp() override
    {
        VarnTest::LuaBridgeFixture::SetUp();
        Varn::LuaStateMachine::RegisterLua(L());
        Varn::LuaTimer::RegisterLua(L());
        Varn::LuaDatabase::RegisterLua(L());
        Tarvik::RegisterLuaComp(L());
        m_entity = m_world->CreateRootNodeEntity(Varn::Math::Transform()).id;
        GiveScript(m_entity, "function S:OnAnim(name) record('anim ' .. name) end", "tests/lua/comp.lua");
        m_instance = m_manager->GetInstances().Find(m_entity);
        ASSERT_NE(nullptr, m_instance);
        luabind::globals(L())["comp"] = m_instance;
    }
    std::string Text(const std::string& expression)
    {
        const luabind::object value = Eval("return " + expression);
        return luabind::type(value) == LUA_TSTRING ? luabind::object_cast<std::string>(value)
                                                   : "<not a string>";
    }

    uint32_t m_entity = 0;
    Tarvik::LuaInstance* m_instance = nullptr;
};

TEST_F(LuaCompTest, AScriptReachesEveryMemberOfItsInstance)
{
    EXPECT_EQ(0u, Text("tostring(comp)").find("class Tarvik::LuaInstance:")) << Text("tostring(comp)");
    Run("own = comp:CreateStateMachine()\n"
        "other = comp:CreateStateMachine({})\n"
        "looping = comp:CreateSequence(true, 0.5)\n"
        "once = comp:CreateSequence(false, 2, {})\n"
        "comp:CreateSkeletonListener('OnAnim')\n"
        "comp:DestroySkeletonListener()\n"
        "data = comp:GetData()\n");
    ASSERT_EQ(2u, m_instance->GetStateMachines().size());
    ASSERT_EQ(2u, m_instance->GetTimers().size());
    EXPECT_EQ(nullptr, m_instance->GetAnimationListener()) << "the entity has no skeleton";
    EXPECT_EQ(&m_instance->GetDatabase(),
              luabind::object_cast<Varn::LuaDatabaseHandle*>(luabind::globals(L())["data"])->Get());
    EXPECT_EQ(m_instance->GetStateMachines()[0].get(),
              luabind::object_cast<Varn::LuaStateMachine*>(luabind::globals(L())["own"]));
}

TEST_F(LuaCompTest, TheDatabaseAScriptKeepsAnswersALuaErrorOnceTheInstanceWent)
{
    Run("data = comp:GetData()\n"
        "data:SetInt('lives', 3)\n"
        "comp = nil\n");
    EXPECT_EQ(3, m_instance->GetDatabase().GetInt("lives"));
    m_manager->RemoveEntity(m_entity);
    m_instance = nullptr;
    const luabind::object failed =
        Eval("local ok, e = pcall(function() data:SetString('k', string.rep('x', 4096)) end)\n"
             "return not ok and tostring(e):find('LuaDatabase used after its owner was destroyed') ~= nil");
    EXPECT_TRUE(luabind::type(failed) == LUA_TBOOLEAN && luabind::object_cast<bool>(failed));
    Eval("data = nil collectgarbage()");
}

TEST_F(LuaCompTest, DestroyingASequenceTheInstanceDoesNotHoldChangesNothing)
{
    Run("mine = comp:CreateSequence(false, 1)\n");
    const Varn::IntrusivePtr<Varn::LuaTimer> stranger(new Varn::LuaTimer(Varn::LuaObjectRef{}));
    EXPECT_FALSE(m_instance->DestroySequence(stranger.get()));
    EXPECT_EQ(1u, m_instance->GetTimers().size());
    EXPECT_TRUE(m_instance->DestroySequence(m_instance->GetTimers()[0].get()));
    EXPECT_TRUE(m_instance->GetTimers().empty());
}
} // namespace
