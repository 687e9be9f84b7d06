// labels: unit
// The messages the services send for scripts: each call's message, its
// fields in order, the node type it goes to, and whether it arrives at once
// or at the router's next update.
#include <gtest/gtest.h>

#include "tarvik/GameWorldSupport.h"

#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"

#include "varn/HashString.h"
#include "varn/cms/NodeHandler.h"
#include "varn/cms/Router.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
// A node registered under any type name, writing down what it is given.
class ProbeNode : public Varn::Cms::Node
{
public:
    ProbeNode(const char* name, std::vector<std::string>* heard) : m_name(name), m_heard(heard) {}
    const char* GetTypeName() const override { return m_name; }
    uint32_t GetTypeId() const override { return Varn::HashString(m_name); }

    template <class Msg>
    void Listen(std::function<std::string(const Msg&)> describe)
    {
        RegisterHandler(Varn::GetTypeId<Msg>(),
                        [this, describe](Varn::Cms::Message& message)
                        {
                            m_heard->push_back(std::string(m_name) + " " + message.GetTypeName() + " " +
                                               describe(static_cast<const Msg&>(message)));
                        });
    }

private:
    const char* m_name;
    std::vector<std::string>* m_heard;
};

std::string Text(const Varn::UtfString& text)
{
    return std::string(text.c_str());
}

std::string Number(float value)
{
    char digits[32];
    std::snprintf(digits, sizeof(digits), "%g", static_cast<double>(value));
    return digits;
}

std::string Parameters(const Tarvik::WaveParameters& p)
{
    return Text(p.waveName) + "," + Text(p.spawnPoint) + "," + Number(p.waveDelay) + "," + Text(p.blueprint) +
           "," + Text(p.secondName) + "," + Text(p.thirdName) + "," + Number(p.entryDelay) + "," +
           std::to_string(p.count);
}

class ServiceMessagesTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        m_world = m_game.Make();
        m_router = new Varn::Cms::Router();
        m_missions = m_world->GetMissionService();
        m_gui = new Tarvik::GuiService(m_world->GetEntitiesState().get(), nullptr);
        m_bosses = new Tarvik::BossMovementService(m_world.get());
        for (Varn::Cms::Node* service : {static_cast<Varn::Cms::Node*>(m_missions), static_cast<Varn::Cms::Node*>(m_gui.get()),
                                         static_cast<Varn::Cms::Node*>(m_bosses.get())})
            m_router->RegisterNode(service);

        Probe("GameLogicKeeper").Listen<Tarvik::AddGameRulesMsg>([](const Tarvik::AddGameRulesMsg& m) { return Text(m.m_ruleName); });
        Probe("GameLogicKeeper").Listen<Tarvik::RemoveGameRulesMsg>([](const Tarvik::RemoveGameRulesMsg& m) { return Text(m.m_ruleName); });
        Probe("MissionFlow").Listen<Tarvik::ChangeDisplayWavePathMsg>(
            [](const Tarvik::ChangeDisplayWavePathMsg& m)
            { return Text(m.m_waveName) + "," + std::to_string(static_cast<int32_t>(m.m_display)); });
        Probe("MissionFlow").Listen<Tarvik::StopMissionFlowMsg>([](const Tarvik::StopMissionFlowMsg&) { return std::string("-"); });
        Probe("WaveAir").Listen<Tarvik::SetAirWaveParametersMsg>(
            [](const Tarvik::SetAirWaveParametersMsg& m) { return Parameters(m.m_parameters); });
        Probe("WaveGround").Listen<Tarvik::SetGroundWaveParametersMsg>(
            [](const Tarvik::SetGroundWaveParametersMsg& m) { return Parameters(m.m_parameters); });
        Probe("Node").Listen<Tarvik::RecordHighlightEventMsg>(
            [](const Tarvik::RecordHighlightEventMsg& m)
            { return Number(m.m_secondsBefore) + "," + Number(m.m_secondsAfter) + "," + Text(m.m_name); });
        Probe("HudDialog").Listen<Tarvik::HideDialogMsg>([](const Tarvik::HideDialogMsg& m) { return Text(m.m_dialogId); });
        Probe("BossMovementSystem").Listen<Tarvik::AcceptPathMsg>([](const Tarvik::AcceptPathMsg& m) { return std::to_string(m.m_boss); });
        Probe("BossMovementSystem").Listen<Tarvik::RejectPathMsg>([](const Tarvik::RejectPathMsg& m) { return std::to_string(m.m_boss); });
    }
    void TearDown() override
    {
        for (const Varn::IntrusivePtr<ProbeNode>& probe : m_probes)
            m_router->UnregisterNode(probe.get());
        m_router->UnregisterNode(m_missions);
        m_gui = nullptr;
        m_bosses = nullptr;
        m_world = nullptr;
    }

    ProbeNode& Probe(const char* type)
    {
        Varn::IntrusivePtr<ProbeNode> probe(new ProbeNode(type, &m_heard));
        m_router->RegisterNode(probe.get());
        m_probes.push_back(probe);
        return *probe;
    }

    std::string Take()
    {
        std::string text;
        for (const std::string& line : m_heard)
            text += line + "|";
        m_heard.clear();
        return text;
    }

    VarnTest::GameWorld m_game;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router;
    Tarvik::MissionService* m_missions = nullptr;
    Varn::IntrusivePtr<Tarvik::GuiService> m_gui;
    Varn::IntrusivePtr<Tarvik::BossMovementService> m_bosses;
    std::vector<Varn::IntrusivePtr<ProbeNode>> m_probes;
    std::vector<std::string> m_heard;
};

TEST_F(ServiceMessagesTest, EachCallSendsItsMessageWithItsFieldsToItsReceiversAtItsTime)
{
    const struct
    {
        const char* call;
        std::function<void(ServiceMessagesTest&)> make;
        const char* atOnce;
        const char* atNextUpdate;
    } cases[] = {
        {"AddGameRule", [](ServiceMessagesTest& t) { t.m_missions->AddGameRule("no_build"); },
         "GameLogicKeeper AddGameRulesMsg no_build|", ""},
        {"RemoveGameRule", [](ServiceMessagesTest& t) { t.m_missions->RemoveGameRule("no_build"); },
         "GameLogicKeeper RemoveGameRulesMsg no_build|", ""},
        {"ShowWavePath", [](ServiceMessagesTest& t) { t.m_missions->ShowWavePath("wave_a"); },
         "MissionFlow ChangeDisplayWavePathMsg wave_a,1|", ""},
        {"HideWavePath", [](ServiceMessagesTest& t) { t.m_missions->HideWavePath("wave_a"); },
         "MissionFlow ChangeDisplayWavePathMsg wave_a,0|", ""},
        {"StopMissionFlow", [](ServiceMessagesTest& t) { t.m_missions->StopMissionFlow(); },
         "MissionFlow StopMissionFlowMsg -|", ""},
        {"SetAirWaveParameters",
         [](ServiceMessagesTest& t)
         { t.m_missions->SetAirWaveParameters("air_1", "spawn", 1.5f, "drone", "spline_a", "vee", 0.25f, 6); },
         "", "WaveAir SetAirWaveParametersMsg air_1,spawn,1.5,drone,spline_a,vee,0.25,6|"},
        {"SetGroundWaveParameters",
         [](ServiceMessagesTest& t)
         { t.m_missions->SetGroundWaveParameters("ground_1", "gate", 2.0f, "buggy", "wedge", "walk", 0.5f, 3); },
         "", "WaveGround SetGroundWaveParametersMsg ground_1,gate,2,buggy,wedge,walk,0.5,3|"},
        {"RecordEvent", [](ServiceMessagesTest& t) { t.m_missions->RecordEvent(4.0f, 1.5f); },
         "Node RecordHighlightEventMsg 4,1.5,Boss destroyed|", ""},
        {"HideDialog", [](ServiceMessagesTest& t) { t.m_gui->HideDialog("dialog_intro"); }, "",
         "HudDialog HideDialogMsg dialog_intro|"},
        {"AcceptPath", [](ServiceMessagesTest& t) { t.m_bosses->AcceptPath(77); },
         "BossMovementSystem AcceptPathMsg 77|", ""},
        {"RejectPath", [](ServiceMessagesTest& t) { t.m_bosses->RejectPath(78); },
         "BossMovementSystem RejectPathMsg 78|", ""},
    };
    for (const auto& c : cases)
    {
        c.make(*this);
        EXPECT_EQ(c.atOnce, Take()) << c.call;
        m_router->Update(0.0f);
        EXPECT_EQ(c.atNextUpdate, Take()) << c.call;
    }
}

TEST_F(ServiceMessagesTest, AFreshMessageHasNoSenderAndEveryIdIsTheHashOfItsName)
{
    const Tarvik::AcceptPathMsg accept(1);
    EXPECT_EQ(Varn::Cms::INVALID_NODE_ID, accept.GetSender());
    EXPECT_EQ(0, accept.GetRefCount());
    EXPECT_EQ(Varn::HashString("AcceptPathMsg"), accept.GetTypeId());
    EXPECT_EQ(Varn::GetTypeId<Tarvik::AcceptPathMsg>(), accept.GetTypeId());
    const Tarvik::RemoveSeparationRegionMsg region(2);
    EXPECT_STREQ("RemoveSeparationRegionMsg", region.GetTypeName());
    EXPECT_EQ(Varn::HashString("RemoveSeparationRegionMsg"), region.GetTypeId());
}
} // namespace
