#include "tarvik/core/save/SaveRequestProcessor.h"

namespace Tarvik
{
namespace
{
// How the game asks the back end to handle its packages.
constexpr int32_t SAVE_MODE = 2;
} // namespace

SaveRequestProcessor::~SaveRequestProcessor()
{
    if (!m_requests.empty() && m_requests.front().m_result.valid())
        m_requests.front().m_result.wait();
}

void SaveRequestProcessor::Load(const Varn::UtfString& name, const Varn::UserWithAttributes& user,
                                boost::promise<boost::shared_future<Varn::SaveResult>> reply)
{
    Request request;
    request.m_name = name;
    request.m_user = user;
    request.m_reply = std::move(reply);
    m_requests.push_back(std::move(request));
    if (GetRouter() != nullptr)
        Post(ANSWER_RECEIVER, Varn::IntrusivePtr<Varn::Cms::Message>(new SaveLoadStartedMsg()));
}

void SaveRequestProcessor::Update()
{
    if (m_requests.empty())
        return;
    Request& request = m_requests.front();
    if (!request.m_result.valid())
        request.m_result =
            Varn::SaveInterface::LoadPackage(request.m_name, SAVE_MODE, request.m_user).share();
    if (!request.m_result.is_ready())
        return;
    try
    {
        request.m_reply.set_value(request.m_result);
    }
    catch (const boost::promise_already_satisfied&)
    {
    }
    Varn::IntrusivePtr<Varn::Cms::Message> answer(
        new SaveLoadCompletedMsg(request.m_result, request.m_user, request.m_name));
    m_requests.pop_front();
    if (GetRouter() != nullptr)
        Post(ANSWER_RECEIVER, answer);
}
} // namespace Tarvik
