// labels: unit
// The save request processor: requests taken from their messages, one at a
// time in the order they came, the reply before the completed message, a
// store without streams removing the package, a store whose data never came
// failing without harm, and stores still queued carried out at destruction.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <boost/thread/future.hpp>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/TestEnv.h"
#include "tarvik/app/SaveRequestMsgs.h"
#include "tarvik/core/save/SaveRequestProcessor.h"
#include "varn/cms/Router.h"
#include "varn/save/win32/HomeDir.h"

namespace
{
using Tarvik::SaveReply;
using Tarvik::SaveRequestProcessor;

// What the processor told every node, in order: "load started <name>",
// "store completed <name> <status>", ... and for each completion whether the
// reply of that request was answered by then.
class Recorder : public Varn::Cms::Node
{
public:
    Recorder()
    {
        RegisterHandler(
            Varn::GetTypeId<Tarvik::SaveLoadStartedMsg>(), [this](Varn::Cms::Message& message)
            { Note("load started", static_cast<Tarvik::SaveLoadStartedMsg&>(message).m_saveName); });
        RegisterHandler(
            Varn::GetTypeId<Tarvik::SaveStoreStartedMsg>(), [this](Varn::Cms::Message& message)
            { Note("store started", static_cast<Tarvik::SaveStoreStartedMsg&>(message).m_saveName); });
        RegisterHandler(Varn::GetTypeId<Tarvik::SaveStoreCompletedMsg>(),
                        [this](Varn::Cms::Message& message)
                        {
                            auto& completed = static_cast<Tarvik::SaveStoreCompletedMsg&>(message);
                            Note("store completed",
                                 completed.m_saveName + " " + std::to_string(completed.m_status).c_str());
                        });
        RegisterHandler(Varn::GetTypeId<Tarvik::SaveLoadCompletedMsg>(),
                        [this](Varn::Cms::Message& message)
                        {
                            auto& completed = static_cast<Tarvik::SaveLoadCompletedMsg&>(message);
                            Note("load completed", completed.m_saveName + " " +
                                                       std::to_string(completed.GetStatus()).c_str() + " " +
                                                       std::to_string(completed.GetPackage().size()).c_str());
                        });
    }
    void Note(const char* what, const Varn::UtfString& detail)
    {
        m_seen.push_back(std::string(what) + " " + detail.c_str());
        if (m_watched != nullptr && std::string(what).find("completed") != std::string::npos)
            m_replyFirst.push_back(m_watched->is_ready());
    }

    std::vector<std::string> m_seen;
    std::vector<bool> m_replyFirst;
    boost::future<boost::shared_future<Varn::SaveResult>>* m_watched = nullptr;
};

Varn::SavePackage OneStream(const char* name, const char* text)
{
    Varn::SavePackage package;
    Varn::NamedMemoryStream* stream = Varn::StreamRegistry::GetOrCreate(package, name);
    stream->Write(text, static_cast<int32_t>(std::strlen(text)));
    return package;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::string PackagePath(const char* name)
{
    return std::string(Varn::GetHomeDirectory().c_str()) + "/" + name;
}

class SaveRequestProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_processor.reset(new SaveRequestProcessor());
        m_router.RegisterNode(m_processor.get());
        m_router.RegisterNode(&m_recorder);
        m_router.RegisterNode(&m_sender);
    }
    void TearDown() override
    {
        m_router.UnregisterNode(&m_sender);
        m_router.UnregisterNode(&m_recorder);
        m_processor.reset();
        for (const char* name : {"processor_a", "processor_b"})
            Varn::SaveInterface::RemovePackage(name, Varn::UserWithAttributes()).get();
    }
    // One tick of the owner: the processor, then the router's queue.
    void Tick()
    {
        m_processor->Update();
        m_router.Update(0.0f);
    }
    bool TickUntil(size_t seen)
    {
        return VarnTest::Eventually(
            [&]
            {
                Tick();
                return m_recorder.m_seen.size() >= seen;
            });
    }
    void SendStore(const char* name, boost::future<Varn::SavePackage> package, SaveReply reply = SaveReply())
    {
        m_sender.Send(SaveRequestProcessor::GetRequestReceiver(),
                      Varn::IntrusivePtr<Varn::Cms::Message>(new Tarvik::StartSaveStoreReqMsg(
                          name, std::move(package), Varn::UserWithAttributes(), std::move(reply))));
    }

    Varn::Cms::Router m_router;
    std::unique_ptr<SaveRequestProcessor> m_processor;
    Recorder m_recorder;
    Varn::Cms::Node m_sender;
};

TEST_F(SaveRequestProcessorTest, RequestsRunOneAtATimeInOrderAndTheReplyComesFirst)
{
    SaveReply reply;
    auto replied = reply.get_future();
    m_recorder.m_watched = &replied;
    SendStore("processor_a", boost::make_ready_future(OneStream("s", "stored")), std::move(reply));
    m_sender.Send(SaveRequestProcessor::GetRequestReceiver(),
                  Varn::IntrusivePtr<Varn::Cms::Message>(
                      new Tarvik::StartSaveLoadReqMsg("processor_a", Varn::UserWithAttributes())));
    EXPECT_EQ(2u, m_processor->GetPendingCount());
    m_router.Update(0.0f);
    ASSERT_TRUE(TickUntil(4));
    const std::vector<std::string> expected{"store started processor_a", "load started processor_a",
                                            "store completed processor_a 0",
                                            "load completed processor_a 0 1"};
    EXPECT_EQ(expected, m_recorder.m_seen) << "the load reads what the store before it wrote";
    ASSERT_FALSE(m_recorder.m_replyFirst.empty());
    EXPECT_TRUE(m_recorder.m_replyFirst.front()) << "the reply is answered before the completed message";
    m_recorder.m_watched = nullptr;

    // A store without streams removes the package.
    SendStore("processor_a", boost::make_ready_future(Varn::SavePackage()));
    ASSERT_TRUE(TickUntil(6));
    EXPECT_EQ("store completed processor_a 0", m_recorder.m_seen.back());
    EXPECT_FALSE(Exists(PackagePath("processor_a")));
}

TEST_F(SaveRequestProcessorTest, AStoreWhoseDataNeverCameFailsAndTheNextOneRuns)
{
    boost::promise<Varn::SavePackage> gathering;
    SaveReply reply;
    auto replied = reply.get_future();
    SendStore("processor_a", gathering.get_future(), std::move(reply));
    SendStore("processor_b", boost::make_ready_future(OneStream("s", "b")));
    for (int tick = 0; tick < 3; ++tick)
        Tick();
    EXPECT_EQ(2u, m_processor->GetPendingCount()) << "the store waits for its data, the next one behind it";
    gathering.set_exception(std::runtime_error("the mission ended"));
    ASSERT_TRUE(TickUntil(4));
    EXPECT_EQ("store completed processor_a 2", m_recorder.m_seen[2]);
    EXPECT_EQ("store completed processor_b 0", m_recorder.m_seen[3]);
    ASSERT_TRUE(replied.is_ready());
    EXPECT_EQ(Varn::SaveResult::STATUS_FAILURE, replied.get().get().status);
    EXPECT_FALSE(Exists(PackagePath("processor_a")));
}

TEST_F(SaveRequestProcessorTest, StoresStillQueuedAtDestructionAreCarriedOut)
{
    SendStore("processor_a", boost::make_ready_future(OneStream("s", "first")));
    SendStore("processor_b", boost::make_ready_future(OneStream("s", "second")));
    Tick();
    m_processor.reset();
    EXPECT_EQ("first", VarnTest::ReadFile(PackagePath("processor_a") + "/s"));
    EXPECT_EQ("second", VarnTest::ReadFile(PackagePath("processor_b") + "/s"));
}
} // namespace
