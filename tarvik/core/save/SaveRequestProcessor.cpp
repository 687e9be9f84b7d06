#include "tarvik/core/save/SaveRequestProcessor.h"

#include "tarvik/app/SaveRequestMsgs.h"
#include "varn/base/Errors.h"

#include <boost/chrono.hpp>
#include <boost/thread/future.hpp>

#include <deque>
#include <utility>

namespace Tarvik
{
namespace
{
// How the game asks the back end to handle its packages.
constexpr int32_t SAVE_MODE = 2;

Varn::SaveResult FailedResult()
{
    Varn::SaveResult result;
    result.status = Varn::SaveResult::STATUS_FAILURE;
    return result;
}

boost::shared_future<Varn::SaveResult> ReadyResult(const Varn::SaveResult& result)
{
    boost::promise<Varn::SaveResult> done;
    done.set_value(result);
    return done.get_future().share();
}
} // namespace

struct SaveRequestProcessor::Request
{
    int32_t m_kind = KIND_LOAD;
    Varn::UtfString m_name;
    Varn::UserWithAttributes m_user;
    boost::future<Varn::SavePackage> m_package;
    boost::shared_future<Varn::SaveResult> m_result;
    SaveReply m_reply;
};

struct SaveRequestProcessor::Requests : std::deque<Request>
{
};

SaveRequestProcessor::SaveRequestProcessor() : Varn::Cms::Node(), m_requests(new Requests())
{
    RegisterHandler(Varn::GetTypeId<StartSaveStoreReqMsg>(), [this](Varn::Cms::Message& message)
                    { OnStartSaveStoreReqMsg(static_cast<StartSaveStoreReqMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<StartSaveLoadReqMsg>(), [this](Varn::Cms::Message& message)
                    { OnStartSaveLoadReqMsg(static_cast<StartSaveLoadReqMsg&>(message)); });
}

SaveRequestProcessor::~SaveRequestProcessor()
{
    for (Request& request : *m_requests)
    {
        if (!request.m_result.valid())
        {
            if (request.m_kind == KIND_LOAD)
                continue;
            if (request.m_package.valid() &&
                request.m_package.wait_for(boost::chrono::seconds(SHUTDOWN_PACKAGE_WAIT_SECONDS)) !=
                    boost::future_status::ready)
            {
                Varn::Log(("Error: SaveRequestProcessor: the save " + request.m_name +
                           " was still being gathered at shutdown; it is not stored")
                              .c_str(),
                          VARN_SOURCE, __LINE__);
                continue;
            }
            StartRequest(request);
        }
        // The back end's thread may still be working for the request.
        request.m_result.wait();
        const Varn::SaveResult result = FinishRequest(request);
        if (request.m_kind != KIND_LOAD && result.status != Varn::SaveResult::STATUS_SUCCESS)
            Varn::Log(
                ("Error: SaveRequestProcessor: the save " + request.m_name + " failed at shutdown").c_str(),
                VARN_SOURCE, __LINE__);
    }
}

void SaveRequestProcessor::OnStartSaveLoadReqMsg(StartSaveLoadReqMsg& message)
{
    Load(message.m_name, message.m_user, std::move(message.m_reply));
}

void SaveRequestProcessor::OnStartSaveStoreReqMsg(StartSaveStoreReqMsg& message)
{
    if (message.m_setAside)
    {
        SetAside(message.m_name, message.m_user);
        return;
    }
    Store(message.m_name, std::move(message.m_package), message.m_user, std::move(message.m_reply));
}

void SaveRequestProcessor::Load(const Varn::UtfString& name, const Varn::UserWithAttributes& user)
{
    Load(name, user, SaveReply());
}

void SaveRequestProcessor::Load(const Varn::UtfString& name, const Varn::UserWithAttributes& user,
                                SaveReply reply)
{
    Request request;
    request.m_kind = KIND_LOAD;
    request.m_name = name;
    request.m_user = user;
    request.m_reply = std::move(reply);
    m_requests->push_back(std::move(request));
    if (GetRouter() != nullptr)
        Post(ANSWER_RECEIVER, Varn::IntrusivePtr<Varn::Cms::Message>(new SaveLoadStartedMsg(name)));
}

void SaveRequestProcessor::Store(const Varn::UtfString& name, boost::future<Varn::SavePackage> package,
                                 const Varn::UserWithAttributes& user)
{
    Store(name, std::move(package), user, SaveReply());
}

void SaveRequestProcessor::Store(const Varn::UtfString& name, boost::future<Varn::SavePackage> package,
                                 const Varn::UserWithAttributes& user, SaveReply reply)
{
    Request request;
    request.m_kind = KIND_STORE;
    request.m_name = name;
    request.m_user = user;
    request.m_package = std::move(package);
    request.m_reply = std::move(reply);
    m_requests->push_back(std::move(request));
    if (GetRouter() != nullptr)
        Post(ANSWER_RECEIVER, Varn::IntrusivePtr<Varn::Cms::Message>(new SaveStoreStartedMsg(name)));
}

void SaveRequestProcessor::SetAside(const Varn::UtfString& name, const Varn::UserWithAttributes& user)
{
    Request request;
    request.m_kind = KIND_SET_ASIDE;
    request.m_name = name;
    request.m_user = user;
    m_requests->push_back(std::move(request));
    if (GetRouter() != nullptr)
        Post(ANSWER_RECEIVER, Varn::IntrusivePtr<Varn::Cms::Message>(new SaveStoreStartedMsg(name)));
}

size_t SaveRequestProcessor::GetPendingCount() const
{
    return m_requests->size();
}

bool SaveRequestProcessor::StartRequest(Request& request)
{
    if (request.m_kind == KIND_SET_ASIDE)
    {
        request.m_result = Varn::SaveInterface::SetAsidePackage(request.m_name, request.m_user).share();
        return true;
    }
    if (request.m_kind == KIND_LOAD)
    {
        request.m_result =
            Varn::SaveInterface::LoadPackage(request.m_name, SAVE_MODE, request.m_user).share();
        return true;
    }
    if (!request.m_package.valid())
    {
        Varn::Log(
            ("Error: SaveRequestProcessor: the save " + request.m_name + " came without its data").c_str(),
            VARN_SOURCE, __LINE__);
        request.m_result = ReadyResult(FailedResult());
        return true;
    }
    if (!request.m_package.is_ready())
        return false;
    Varn::SavePackage package;
    try
    {
        package = request.m_package.get();
    }
    catch (const std::exception& error)
    {
        // Whoever gathered the data gave up: nothing is written, and the
        // requester hears of a failed save.
        Varn::Log(("Error: SaveRequestProcessor: the data of the save " + request.m_name +
                   " could not be gathered: " + error.what())
                      .c_str(),
                  VARN_SOURCE, __LINE__);
        request.m_result = ReadyResult(FailedResult());
        return true;
    }
    request.m_result = (package.empty() ? Varn::SaveInterface::RemovePackage(request.m_name, request.m_user)
                                        : Varn::SaveInterface::StorePackage(request.m_name, package,
                                                                            SAVE_MODE, request.m_user))
                           .share();
    return true;
}

Varn::SaveResult SaveRequestProcessor::FinishRequest(Request& request)
{
    Varn::SaveResult result;
    if (request.m_result.has_exception())
    {
        result = FailedResult();
        request.m_result = ReadyResult(result);
    }
    else
        result = request.m_result.get();
    try
    {
        request.m_reply.set_value(request.m_result);
    }
    catch (const boost::promise_already_satisfied&)
    {
    }
    return result;
}

void SaveRequestProcessor::Update()
{
    if (m_requests->empty())
        return;
    Request& request = m_requests->front();
    if (!request.m_result.valid() && !StartRequest(request))
        return;
    if (!request.m_result.is_ready())
        return;
    const Varn::SaveResult result = FinishRequest(request);
    Varn::IntrusivePtr<Varn::Cms::Message> answer;
    if (request.m_kind != KIND_LOAD)
        answer =
            Varn::IntrusivePtr<Varn::Cms::Message>(new SaveStoreCompletedMsg(request.m_name, result.status));
    else
        answer = Varn::IntrusivePtr<Varn::Cms::Message>(
            new SaveLoadCompletedMsg(request.m_result, request.m_user, request.m_name));
    m_requests->pop_front();
    if (GetRouter() != nullptr)
        Post(ANSWER_RECEIVER, answer);
}
} // namespace Tarvik
