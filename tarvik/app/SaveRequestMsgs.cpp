#include "tarvik/app/SaveRequestMsgs.h"

#include <boost/thread/future.hpp>

#include <utility>

namespace Tarvik
{
// The futures of each message, made with it and gone with it.
struct StartSaveLoadReqMsg::Futures
{
    SaveReply reply;
};

struct StartSaveStoreReqMsg::Futures
{
    boost::future<Varn::SavePackage> package;
    SaveReply reply;
};

struct SaveLoadCompletedMsg::Futures
{
    boost::shared_future<Varn::SaveResult> result;
};

StartSaveLoadReqMsg::StartSaveLoadReqMsg(const Varn::UtfString& name, const Varn::UserWithAttributes& user)
    : StartSaveLoadReqMsg(name, user, SaveReply())
{
}

StartSaveLoadReqMsg::StartSaveLoadReqMsg(const Varn::UtfString& name, const Varn::UserWithAttributes& user,
                                         SaveReply reply)
    : m_futures(new Futures{std::move(reply)}), m_name(name), m_user(user), m_reply(m_futures->reply)
{
}

StartSaveLoadReqMsg::~StartSaveLoadReqMsg() = default;

StartSaveStoreReqMsg::StartSaveStoreReqMsg(const Varn::UtfString& name, boost::future<Varn::SavePackage> package,
                                           const Varn::UserWithAttributes& user)
    : StartSaveStoreReqMsg(name, std::move(package), user, SaveReply())
{
}

StartSaveStoreReqMsg::StartSaveStoreReqMsg(const Varn::UtfString& name, boost::future<Varn::SavePackage> package,
                                           const Varn::UserWithAttributes& user, SaveReply reply)
    : m_futures(new Futures{std::move(package), std::move(reply)}),
      m_name(name),
      m_package(m_futures->package),
      m_user(user),
      m_reply(m_futures->reply)
{
}

StartSaveStoreReqMsg::~StartSaveStoreReqMsg() = default;

SaveLoadCompletedMsg::SaveLoadCompletedMsg(const boost::shared_future<Varn::SaveResult>& result,
                                           const Varn::UserWithAttributes& user, const Varn::UtfString& saveName)
    : m_futures(new Futures{result}), m_result(m_futures->result), m_user(user), m_saveName(saveName)
{
}

SaveLoadCompletedMsg::~SaveLoadCompletedMsg() = default;

int32_t SaveLoadCompletedMsg::GetStatus() const
{
    return m_result.get().status;
}

const Varn::StreamRegistry::StreamList& SaveLoadCompletedMsg::GetPackage() const
{
    return m_result.get().streams;
}
} // namespace Tarvik
