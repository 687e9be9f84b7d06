// labels: unit
// The gameplay services and systems as router nodes: handlers registered per
// message type run in their order, messages to the type "Node" reach the
// services and the AI system but not the boss movement system, and the stage
// lets its systems and services go in a fixed order, each leaving the router
// so that nothing still queued reaches it.
#include <gtest/gtest.h>

#include "support/HeadlessOgre.h"
#include "support/MapData.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/HighlightManager.h"

#include "tarvik/app/GameLogicStage.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/system/EntitySystem.h"
#include "tarvik/gameplay/system/MoveSystem.h"
#include "tarvik/gameplay/system/NodeCullerSystem.h"
#include "tarvik/gameplay/system/PathPlannerSystem.h"

#include "varn/HashString.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A node whose handlers are member functions.
class HandlerOrderNode : public Varn::Cms::Node
{
public:
    HandlerOrderNode()
    {
        AddMessageHandler(Varn::GetTypeId<Tarvik::HideDialogMsg>(), &HandlerOrderNode::First);
        AddMessageHandler(Varn::GetTypeId<Tarvik::RemoveSeparationRegionMsg>(), &HandlerOrderNode::Region);
        AddMessageHandler(Varn::GetTypeId<Tarvik::HideDialogMsg>(), &HandlerOrderNode::Second);
        AddMessageHandler(Varn::GetTypeId<Tarvik::HideDialogMsg>(), &HandlerOrderNode::First);
    }
    std::string m_calls;

private:
    void First(Tarvik::HideDialogMsg& message) { m_calls += "first:" + std::string(message.m_dialogId.c_str()) + " "; }
    void Second(Tarvik::HideDialogMsg&) { m_calls += "second "; }
    void Region(Tarvik::RemoveSeparationRegionMsg& message) { m_calls += "region:" + std::to_string(message.m_entity) + " "; }
};

TEST(ServiceFrameTest, HandlersOfOneTypeRunInTheOrderTheyWereAddedAndOthersNot)
{
    Varn::IntrusivePtr<Varn::Cms::Router> router(new Varn::Cms::Router());
    Varn::IntrusivePtr<HandlerOrderNode> node(new HandlerOrderNode());
    router->RegisterNode(node.get());
    router->SendNow(Varn::Cms::INVALID_NODE_ID, node->GetId(),
                    Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::HideDialogMsg("intro")));
    EXPECT_EQ("first:intro second first:intro ", node->m_calls);
    node->m_calls.clear();
    router->SendNow(Varn::Cms::INVALID_NODE_ID, node->GetId(),
                    Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::RemoveSeparationRegionMsg(12)));
    EXPECT_EQ("region:12 ", node->m_calls);
    router->UnregisterNode(node.get());
}

const char* const CRATE_LEVEL = "Entity\n{\n\tPositionComp\n\t{\n\t}\n}\n";

class ServiceFrameStageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VarnTest::MapData::SetDataVersion("1");
        m_world = m_game.Make();
        // The HUD is built for the world's players: a mission has one at least.
        Varn::User user;
        user.id = "anna";
        m_world->CreatePlayer(Tarvik::PlayerInfo(user, true));
        m_router = new Varn::Cms::Router();
        m_data.Write("maps/m/game/m.entities", CRATE_LEVEL);
        m_stage.reset(new Tarvik::GameLogicStage(Tarvik::MissionUrl("m")));
        m_router->RegisterNode(m_stage.get());
        m_stage->InitSystems(m_world.get(), nullptr, &m_game.GetContacts(), {}, nullptr);
    }
    void TearDown() override
    {
        m_stage.reset();
        m_world = nullptr;
    }

    // The stage's services (its own and the world's) and its systems, by name.
    std::vector<std::pair<std::string, Varn::Cms::Node*>> Nodes() const
    {
        const Tarvik::GameLogicStage& s = *m_stage;
        const Tarvik::World& w = *m_world;
        return {{"AnimationService", s.GetAnimationService()},
                {"BehaviorService", s.GetBehaviorService()},
                {"EntityService", s.GetEntityService()},
                {"MoveService", s.GetMoveService()},
                {"FindService", s.GetFindService()},
                {"TeamService", s.GetTeamService()},
                {"BossMovementService", s.GetBossMovementService()},
                {"WeaponService", s.GetWeaponService()},
                {"PlayerService", s.GetPlayerService()},
                {"CameraService", s.GetCameraService()},
                {"SoundService", s.GetSoundService()},
                {"LogService", s.GetLogService()},
                {"GuiService", s.GetGuiService()},
                {"EffectService", w.GetEffectService()},
                {"MissionService", w.GetMissionService()},
                {"AimService", w.GetAimService()},
                {"DamageService", w.GetDamageService()},
                {"NodeCullerSystem", s.GetNodeCullerSystem()},
                {"MoveSystem", s.GetMoveSystem()},
                {"AISystem", s.GetAISystem()},
                {"PathPlannerSystem", s.GetPathPlannerSystem()},
                {"BossMovementSystem", s.GetBossMovementSystem()},
                {"EntitySystem", s.GetEntitySystem()},
                {"SoundServer", s.GetSoundServer()},
                {"PathGraphManager", s.GetPathGraphManager()},
                {"HighlightManager", s.GetHighlightManager()}};
    }

    // Every node records the probe messages it is given; the handler's
    // captured tracker records the node's destruction (the node frees its
    // handlers when it goes).
    struct Tracker
    {
        std::string name;
        std::vector<std::string>* gone;
        ~Tracker() { gone->push_back(name); }
    };
    void Watch()
    {
        for (const auto& entry : Nodes())
        {
            ASSERT_NE(nullptr, entry.second) << entry.first;
            const std::shared_ptr<Tracker> tracker(new Tracker{entry.first, &m_gone});
            std::vector<std::string>* heard = &m_heard;
            entry.second->RegisterHandler(Varn::GetTypeId<Tarvik::RemoveSeparationRegionMsg>(),
                                          [tracker, heard](Varn::Cms::Message&) { heard->push_back(tracker->name); });
        }
    }

    void SendProbe(uint32_t typeId)
    {
        m_stage->Send(typeId, Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::RemoveSeparationRegionMsg(1)));
    }

    static std::string Join(const std::vector<std::string>& names)
    {
        std::string text;
        for (const std::string& name : names)
            text += name + " ";
        return text;
    }

    VarnTest::HeadlessOgre m_ogre;
    VarnTest::MapData m_data{"service_frame"};
    VarnTest::GameWorld m_game;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router;
    std::unique_ptr<Tarvik::GameLogicStage> m_stage;
    std::vector<std::string> m_heard;
    std::vector<std::string> m_gone;
};

TEST_F(ServiceFrameStageTest, TheTypeNodeReachesTheRegisteredServicesAndTheAISystemButNotTheBossMovementSystem)
{
    Watch();
    SendProbe(Varn::HashString("Node"));
    // Every registered service, the AI system and the other systems that keep
    // the node's name (sorted: the router's order is its own). The animation,
    // weapon, sound, log, aim and damage services are never registered.
    std::sort(m_heard.begin(), m_heard.end());
    EXPECT_EQ("AISystem BehaviorService BossMovementService CameraService EffectService EntityService "
              "FindService GuiService HighlightManager MissionService MoveService MoveSystem PathPlannerSystem "
              "PlayerService TeamService ",
              Join(m_heard));
    m_heard.clear();
    SendProbe(Varn::HashString("BossMovementSystem"));
    EXPECT_EQ("BossMovementSystem ", Join(m_heard));
    m_heard.clear();
    // The services answer the node's own name; the boss movement system its own.
    EXPECT_STREQ("Node", m_stage->GetEntityService()->GetTypeName());
    EXPECT_STREQ("Node", m_stage->GetAISystem()->GetTypeName());
    EXPECT_STREQ("BossMovementSystem", m_stage->GetBossMovementSystem()->GetTypeName());
}

TEST_F(ServiceFrameStageTest, TheStageLetsGoInOrderAndItsQueuedMessagesReachNoServiceThatWent)
{
    Watch();
    // Posted, not delivered yet: the router's queue outlives the stage.
    m_router->Post(Varn::Cms::INVALID_NODE_ID, Varn::HashString("Node"),
                   Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::RemoveSeparationRegionMsg(2)), 0.0f);
    m_router->UnregisterNode(m_stage.get());
    m_stage.reset();
    EXPECT_EQ("NodeCullerSystem MoveSystem AISystem PathPlannerSystem BossMovementSystem EntitySystem "
              "AnimationService BehaviorService EntityService MoveService FindService TeamService "
              "BossMovementService WeaponService PlayerService CameraService SoundService LogService GuiService "
              "SoundServer PathGraphManager HighlightManager ",
              Join(m_gone));
    m_router->Update(1.0f);
    // The world's own services are still there and registered: they hear it.
    std::sort(m_heard.begin(), m_heard.end());
    EXPECT_EQ("EffectService MissionService ", Join(m_heard));
}

TEST_F(ServiceFrameStageTest, AServiceHoldsTheEntitiesStateAndASystemDoesNot)
{
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    const int32_t references = state->GetRefCount();
    {
        Varn::IntrusivePtr<Tarvik::WeaponService> service(new Tarvik::WeaponService(m_world.get()));
        Varn::IntrusivePtr<Tarvik::AISystem> system(new Tarvik::AISystem(m_world.get()));
        EXPECT_EQ(references + 1, state->GetRefCount());
        EXPECT_EQ(state.get(), service->GetEntitiesState());
        EXPECT_EQ(state.get(), system->GetEntitiesState());
        EXPECT_EQ(Varn::Cms::INVALID_NODE_ID, service->GetId());
        EXPECT_EQ(nullptr, service->GetRouter());
    }
    EXPECT_EQ(references, state->GetRefCount());
    // Without a world there is nothing to hold.
    Varn::IntrusivePtr<Tarvik::WeaponService> alone(new Tarvik::WeaponService(nullptr));
    EXPECT_EQ(nullptr, alone->GetEntitiesState());
}
} // namespace
