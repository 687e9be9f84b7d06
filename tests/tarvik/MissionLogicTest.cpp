// labels: unit
// The mission's logic node: the data objects its start creates, the
// messages that hand them to the systems, their life with the node, and the
// node through the text serializer.
#include <gtest/gtest.h>

#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/logic/MissionLogic.h"
#include "varn/base/MemoryStream.h"
#include "varn/cms/Router.h"
#include "varn/serialization/TextSerializer.h"

#include <string>
#include <vector>

namespace
{
using Tarvik::FormationData;
using Tarvik::MissionLogic;
using Tarvik::MissionSingleData;
using Tarvik::PathPlannerData;

// A system registered under its own type and one that is a plain node:
// each records the register messages that reach it.
class MissionLogicTest : public testing::Test
{
protected:
    struct Receiver
    {
        Varn::IntrusivePtr<Varn::Cms::Node> node;
        std::vector<std::string> received;
        std::vector<const void*> pointers;
    };

    void SetUp() override
    {
        m_router = new Varn::Cms::Router();
        m_plain.node = new Varn::Cms::Node();
        // Any node of a type of its own.
        m_typed.node = new FormationData();
        for (Receiver* receiver : {&m_plain, &m_typed})
        {
            m_router->RegisterNode(receiver->node.get());
            receiver->node->RegisterHandler(
                Varn::GetTypeId<Tarvik::RegisterFormationsMsg>(),
                [receiver](Varn::Cms::Message& message)
                {
                    receiver->received.push_back("RegisterFormationsMsg");
                    receiver->pointers.push_back(
                        static_cast<Tarvik::RegisterFormationsMsg&>(message).m_formations);
                });
            receiver->node->RegisterHandler(
                Varn::GetTypeId<Tarvik::RegisterPathPlannerMsg>(),
                [receiver](Varn::Cms::Message& message)
                {
                    receiver->received.push_back("RegisterPathPlannerMsg");
                    receiver->pointers.push_back(
                        static_cast<Tarvik::RegisterPathPlannerMsg&>(message).m_pathPlanner);
                });
        }
    }

    Varn::IntrusivePtr<Varn::Cms::Router> m_router;
    Receiver m_plain;
    Receiver m_typed;
};

TEST_F(MissionLogicTest, InitCreatesTheStoreThenTheRegistryAndPostsEach)
{
    MissionLogic logic;
    m_router->RegisterNode(&logic);
    // The logic is routed as a plain node, registered under its own name.
    EXPECT_STREQ("Node", logic.GetTypeName());
    EXPECT_STREQ("MissionLogic", Varn::TypeRegistry::Get().GetOrRegister<MissionLogic>()->m_name);
    // Nothing is made or posted before the start (a level with saved data).
    m_router->Update(0.1f);
    EXPECT_TRUE(logic.GetMissionData().empty());
    EXPECT_TRUE(m_plain.received.empty());

    logic.Init();
    const Varn::Vector<MissionSingleData*>& data = logic.GetMissionData();
    ASSERT_EQ(2u, data.size());
    ASSERT_NE(nullptr, dynamic_cast<FormationData*>(data[0]));
    ASSERT_NE(nullptr, dynamic_cast<PathPlannerData*>(data[1]));
    EXPECT_EQ(1, data[0]->GetDataKind());
    EXPECT_EQ(3, data[1]->GetDataKind());
    EXPECT_STREQ("FormationData", data[0]->GetTypeName());
    EXPECT_STREQ("PathPlannerData", data[1]->GetTypeName());

    // Posted: delivered at the router's next update, the store to every
    // node, the registry to the systems registered as "Node".
    EXPECT_TRUE(m_plain.received.empty());
    m_router->Update(0.1f);
    EXPECT_EQ((std::vector<std::string>{"RegisterFormationsMsg", "RegisterPathPlannerMsg"}),
              m_plain.received);
    EXPECT_EQ((std::vector<const void*>{data[0], data[1]}), m_plain.pointers);
    EXPECT_EQ(std::vector<std::string>{"RegisterFormationsMsg"}, m_typed.received);
    m_router->UnregisterNode(&logic);
}

TEST_F(MissionLogicTest, TheDataObjectsLiveExactlyAsLongAsTheLogic)
{
    int delivered = 0;
    {
        MissionLogic logic;
        logic.Init();
        // A data object that is a registered node hears messages only while it exists.
        for (MissionSingleData* data : logic.GetMissionData())
        {
            m_router->RegisterNode(data);
            data->RegisterHandler(Varn::GetTypeId<Tarvik::StopMissionFlowMsg>(),
                                  [&delivered](Varn::Cms::Message&) { ++delivered; });
        }
        Tarvik::StopMissionFlowMsg stop;
        m_router->Route(m_plain.node->GetId(), Varn::Cms::ALL_NODES, stop);
        EXPECT_EQ(2, delivered);

        // A copy owns copies: each list is destroyed once, with its own logic.
        MissionLogic copy(logic);
        ASSERT_EQ(2u, copy.GetMissionData().size());
        EXPECT_NE(logic.GetMissionData()[0], copy.GetMissionData()[0]);
        EXPECT_EQ(1, copy.GetMissionData()[0]->GetDataKind());
        EXPECT_EQ(3, copy.GetMissionData()[1]->GetDataKind());
    }
    Tarvik::StopMissionFlowMsg stop;
    m_router->Route(m_plain.node->GetId(), Varn::Cms::ALL_NODES, stop);
    EXPECT_EQ(2, delivered);
}

TEST_F(MissionLogicTest, TheSerializerBuildsEachDataObjectByItsName)
{
    MissionLogic logic;
    logic.Init();
    const Varn::TypeDesc* type = Varn::TypeRegistry::Get().GetOrRegister<MissionLogic>();
    Varn::MemoryStream stream;
    {
        Varn::TextSerializer writer(stream, Varn::Serializer::MODE_WRITE, false);
        ASSERT_TRUE(writer.Serialize(type, &logic));
    }
    const std::string text(reinterpret_cast<const char*>(stream.GetData()),
                           static_cast<size_t>(stream.GetSize()));
    EXPECT_NE(std::string::npos, text.find("MissionData")) << text;
    EXPECT_NE(std::string::npos, text.find("FormationData")) << text;
    EXPECT_NE(std::string::npos, text.find("PathPlannerData")) << text;

    stream.Seek(0, 0);
    MissionLogic read;
    Varn::TextSerializer reader(stream, Varn::Serializer::MODE_READ, false);
    ASSERT_TRUE(reader.Serialize(type, &read)) << text;
    ASSERT_EQ(2u, read.GetMissionData().size());
    EXPECT_NE(nullptr, dynamic_cast<FormationData*>(read.GetMissionData()[0]));
    EXPECT_NE(nullptr, dynamic_cast<PathPlannerData*>(read.GetMissionData()[1]));
}
} // namespace
