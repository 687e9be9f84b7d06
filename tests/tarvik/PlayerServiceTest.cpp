// labels: unit
// What scripts do with the players: the nearest ship (ties to the earlier
// player, the one-player shortcut, ranges and modes), ships by index, money,
// input masks, permissions and colours. An entity that is nobody's ship is
// logged and changes nothing; it never fails a check.
#include <gtest/gtest.h>

#include "support/LogCapture.h"
#include "tarvik/ServiceScriptSupport.h"
#include "tarvik/core/PlayerInfo.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/component/PlayerControllerComp.h"

#include <string>
#include <vector>

namespace
{
using Vec3 = Varn::Math::Vector3<float>;

class PlayerServiceTest : public VarnTest::ServiceScriptFixture
{
protected:
    void SetUp() override
    {
        ServiceScriptFixture::SetUp();
        Bind<Tarvik::PlayerService>("PlayerService");
    }
    Varn::Entity At(const char* global, const Vec3& position)
    {
        Varn::Math::Transform transform;
        transform.position = position;
        const Varn::Entity entity = m_world->CreateRootNodeEntity(transform);
        SetId(global, entity.id);
        return entity;
    }
    // A player whose ship stands at the place; the first one leads.
    Tarvik::PlayerControllerCompound& AddPlayer(const char* ship, const Vec3& position)
    {
        Varn::User user;
        user.id = ship;
        Tarvik::Player* player =
            m_world->CreatePlayer(Tarvik::PlayerInfo(user, m_world->GetPlayerCount() == 0));
        player->GetInfo().SetColorIndex(static_cast<int32_t>(m_world->GetPlayerCount() - 1));
        Tarvik::PlayerControllerCompound* controller = player->GetGameController();
        controller->BindEntity(Varn::Entity());
        controller->GetPlayerControllerComp()->m_controlledEnt = At(ship, position);
        SetId((std::string(ship) + "_id").c_str(), static_cast<uint32_t>(player->GetInfo().id));
        return *controller;
    }
    double Id(const char* call) { return Number("PlayerService:" + std::string(call)); }
    double Of(Varn::Entity entity) { return static_cast<double>(entity.id); }
};

TEST_F(PlayerServiceTest, TheNearestShipTiesToTheEarlierPlayerAndKeepsToRangeAndMode)
{
    AddPlayer("anna", Vec3(10, 0, 0));
    Tarvik::PlayerControllerCompound& bert = AddPlayer("bert", Vec3(-10, 0, 0));
    At("middle", Vec3(0, 0, 0));
    At("west", Vec3(-4, 0, 0));
    const Varn::Entity bare = m_world->GetEntityManager()->CreateEntity();
    SetId("bare", bare.id);
    bert.SetModeForState(Tarvik::SHIP_STATE_FIGHT1);
    const struct
    {
        const char* call;
        const char* expected; // a global's id, or "none"
    } cases[] = {
        {"GetNearestSpaceship(middle)", "anna"}, // equally near: the earlier player
        {"GetNearestSpaceship(west)", "bert"},
        {"GetNearestSpaceship(bare)", "none"}, // no node, two players
        {"GetNearestSpaceship(middle + 65536)", "none"},
        {"GetNearestSpaceshipInRange(middle, 10)", "anna"}, // a range reaches as far as it says
        {"GetNearestSpaceshipInRange(middle, 9.9)", "none"},
        {"GetNearestSpaceshipInRange(middle, 0/0)", "none"},
        {"GetNearestSpaceshipMode(middle, FIGHTER_MODE)", "bert"},
        {"GetNearestSpaceshipMode(middle, BUILD_MODE)", "none"},
        {"GetNearestSpaceshipModeInRange(middle, FIGHTER_MODE, 10)", "bert"},
        {"GetNearestSpaceshipModeInRange(west, FIGHTER_MODE, 5)", "none"},
    };
    for (const auto& c : cases)
    {
        const std::string expected = c.expected;
        EXPECT_EQ(expected == "none" ? 4294967295.0 : Number(expected), Id(c.call)) << c.call;
    }
}

TEST_F(PlayerServiceTest, OnePlayerIsTheNearestWithoutAPositionButNotInARange)
{
    AddPlayer("anna", Vec3(10, 0, 0));
    const Varn::Entity bare = m_world->GetEntityManager()->CreateEntity();
    SetId("bare", bare.id);
    At("here", Vec3(0, 0, 0));
    EXPECT_EQ(Number("anna"), Id("GetNearestSpaceship(bare)"));
    EXPECT_EQ(4294967295.0, Id("GetNearestSpaceshipInRange(bare, 1000)"));
    EXPECT_EQ(Number("anna"), Id("GetNearestSpaceshipInRange(here, 10)"));
    EXPECT_EQ(4294967295.0, Id("GetNearestSpaceshipMode(bare, FIGHTER_MODE)"))
        << "the lead is in no mode yet";
    EXPECT_EQ(Number("anna"), Id("GetNearestSpaceshipMode(bare, UNKNOWN_MODE)"));
    // Ships by index: 0 the lead's, any other the first other player's.
    EXPECT_EQ(Number("anna"), Id("GetSpaceship(0)"));
    EXPECT_EQ(4294967295.0, Id("GetSpaceship(1)"));
    EXPECT_EQ(1.0, Id("GetPlayersCount()"));
}

TEST_F(PlayerServiceTest, MoneyInputsPermissionsAndColoursPerPlayerAndForAll)
{
    Tarvik::PlayerControllerCompound& anna = AddPlayer("anna", Vec3(0, 0, 0));
    Tarvik::PlayerControllerCompound& bert = AddPlayer("bert", Vec3(5, 0, 0));
    anna.SetMoney(10.0f);
    bert.SetMoney(20.0f);
    Run("PlayerService:AddMoneyForAll(100)\nPlayerService:AddMoney(bert_id, "
        "5)\nPlayerService:AddMoney(12345, 7)\n"
        "PlayerService:AddMoneyForAll(0/0)\nPlayerService:AddMoney(anna_id, 1/0)");
    EXPECT_EQ(110.0, Id("GetMoney(anna_id)"));
    EXPECT_EQ(125.0, Id("GetMoney(bert_id)"));
    EXPECT_EQ(-1.0, Id("GetMoney(12345)"));
    EXPECT_EQ(Number("bert"), Id("GetSpaceshipEntByPlayerId(bert_id)"));
    EXPECT_EQ(Number("bert_id"), Id("GetPlayerIdBySpaceshipEnt(bert)"));
    EXPECT_EQ(Number("bert"), Id("GetSpaceship(1)"));

    Run("PlayerService:DisablePlayerInput(INPUT_MASK_PAUSE)\nPlayerService:EnablePlayerInputs()");
    EXPECT_EQ(0xFFFFFFFFu, anna.GetInputMask());
    Run("PlayerService:DisablePlayerInputs()\nPlayerService:EnablePlayerInput(INPUT_MASK_BUILD)");
    EXPECT_EQ(128u, bert.GetInputMask());
    Run("PlayerService:EnablePlayerInput(anna, INPUT_MASK_WAVE)");
    EXPECT_EQ(128u | 4096u, anna.GetInputMask());
    EXPECT_EQ(128u, bert.GetInputMask());

    EXPECT_EQ("true", Truth("PlayerService:GetPermission(anna, PP_WEAPON_3)")) << "never set";
    Run("PlayerService:SetPermissions('PP_WEAPON_1|nonsense|PP_MOVEMENT', false)\n"
        "PlayerService:SetPermissions(PP_FIGHTER_MODE, false, 1)");
    for (const char* ship : {"anna", "bert"})
    {
        const std::string s(ship);
        EXPECT_EQ("false", Truth("PlayerService:GetPermission(" + s + ", PP_WEAPON_1)")) << s;
        EXPECT_EQ("false", Truth("PlayerService:GetPermission(" + s + ", PP_MOVEMENT)")) << s;
        EXPECT_EQ("true", Truth("PlayerService:GetPermission(" + s + ", PP_WEAPON_2)")) << s;
    }
    EXPECT_TRUE(anna.HasPermission(4));
    EXPECT_FALSE(bert.HasPermission(4)) << "player index 1: the players that do not lead";

    EXPECT_EQ("blue", Text("PlayerService:GetPlayerColor(anna)"));
    EXPECT_EQ("green", Text("PlayerService:GetPlayerColor(bert)"));
    EXPECT_EQ("blue", Text("PlayerService:GetPlayerColor(12345)"));
}

TEST_F(PlayerServiceTest, AnEntityThatIsNobodysShipIsLoggedAndChangesNothing)
{
    Tarvik::PlayerControllerCompound& anna = AddPlayer("anna", Vec3(0, 0, 0));
    At("rock", Vec3(1, 0, 0));
    LogCapture log;
    Run("PlayerService:DisablePlayerInput(rock, INPUT_MASK_BUILD)\nPlayerService:SetPermission(rock, "
        "PP_MOVEMENT, "
        "false)\nPlayerService:SwitchToBuild(rock)\nPlayerService:RespawnSpaceship(rock)");
    EXPECT_EQ("false", Truth("PlayerService:GetPermission(rock, PP_MOVEMENT)"));
    EXPECT_EQ("false", Truth("PlayerService:IsPlayerMoving(rock)"));
    EXPECT_EQ(0.0, Id("GetSpaceshipMode(rock)"));
    EXPECT_EQ("table", Text("type(PlayerService:GetTowersInRadius(rock, 5))"));
    EXPECT_NE(std::string::npos, log.Take().find("error : there is no player for that ent"));
    EXPECT_EQ(0xFFFFFFFFu, anna.GetInputMask());
    EXPECT_TRUE(anna.HasPermission(1));
}
} // namespace
