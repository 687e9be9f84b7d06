#pragma once
// The requests of the save stores and loads, sent to the save request
// processor, and the completed load with its result. They carry boost's
// futures, whose header is costly to compile: the many users of the other
// save messages include SaveMsgs.h alone.
#include "tarvik/app/SaveMsgs.h"
#include "varn/UtfString.h"
#include "varn/cms/Message.h"
#include "varn/save/SaveInterface.h"
#include "varn/user/UserWithAttributes.h"

#include <boost/thread/future.hpp>

#include <cstdint>
#include <utility>

namespace Tarvik
{
// Asks the save request processor for the load of a user's package.
class StartSaveLoadReqMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("StartSaveLoadReqMsg")
    StartSaveLoadReqMsg(const Varn::UtfString& name, const Varn::UserWithAttributes& user)
        : m_name(name), m_user(user), m_reply()
    {
    }
    StartSaveLoadReqMsg(const Varn::UtfString& name, const Varn::UserWithAttributes& user, SaveReply reply)
        : m_name(name), m_user(user), m_reply(std::move(reply))
    {
    }
    Varn::UtfString m_name;
    Varn::UserWithAttributes m_user;
    // Moved out by the processor.
    SaveReply m_reply;
};

// Asks the save request processor to store a user's package once the
// package's future is ready; a package without streams removes the package.
class StartSaveStoreReqMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("StartSaveStoreReqMsg")
    StartSaveStoreReqMsg(const Varn::UtfString& name, boost::future<Varn::SavePackage> package,
                         const Varn::UserWithAttributes& user)
        : m_name(name), m_package(std::move(package)), m_user(user), m_reply()
    {
    }
    StartSaveStoreReqMsg(const Varn::UtfString& name, boost::future<Varn::SavePackage> package,
                         const Varn::UserWithAttributes& user, SaveReply reply)
        : m_name(name), m_package(std::move(package)), m_user(user), m_reply(std::move(reply))
    {
    }
    Varn::UtfString m_name;
    // Moved out by the processor, like the reply.
    boost::future<Varn::SavePackage> m_package;
    Varn::UserWithAttributes m_user;
    SaveReply m_reply;
    // A removal that keeps the stored package aside under another name
    // (an unreadable one is not thrown away); the package is not read.
    bool m_setAside = false;
};

class SaveLoadCompletedMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("SaveLoadCompletedMsg")
    SaveLoadCompletedMsg(const boost::shared_future<Varn::SaveResult>& result,
                         const Varn::UserWithAttributes& user, const Varn::UtfString& saveName)
        : m_result(result), m_user(user), m_saveName(saveName)
    {
    }
    // The load's status and streams; the result must be ready.
    int32_t GetStatus() const { return m_result.get().status; }
    const Varn::StreamRegistry::StreamList& GetPackage() const { return m_result.get().streams; }

    boost::shared_future<Varn::SaveResult> m_result;
    Varn::UserWithAttributes m_user;
    Varn::UtfString m_saveName;
};
} // namespace Tarvik
