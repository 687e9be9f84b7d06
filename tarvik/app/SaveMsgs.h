#pragma once
// The requests of the save stores and loads, sent to the save request
// processor, and the notifications of how they went, sent to every state's
// nodes for what the player sees of them.
#include "varn/UtfString.h"
#include "varn/cms/Message.h"
#include "varn/save/SaveInterface.h"
#include "varn/user/UserWithAttributes.h"

#include <boost/thread/future.hpp>

#include <cstdint>
#include <utility>

namespace Tarvik
{
// Asks the game logic stage for a checkpoint at its next step.
class SaveGameMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("SaveGameMsg")
};

// The reply a requester may pass with a request: it gets the result before
// the completed message goes out. A promise without a shared state asks for
// no reply.
using SaveReply = boost::promise<boost::shared_future<Varn::SaveResult>>;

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

class SaveStoreStartedMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("SaveStoreStartedMsg")
    explicit SaveStoreStartedMsg(const Varn::UtfString& saveName) : m_saveName(saveName) {}
    Varn::UtfString m_saveName;
};

class SaveStoreCompletedMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("SaveStoreCompletedMsg")
    // Varn::SaveResult::STATUS_FAILURE when the store failed.
    explicit SaveStoreCompletedMsg(int32_t status) : m_saveName(), m_status(status) {}
    SaveStoreCompletedMsg(const Varn::UtfString& saveName, int32_t status)
        : m_saveName(saveName), m_status(status)
    {
    }
    Varn::UtfString m_saveName;
    int32_t m_status;
};

class SaveLoadStartedMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("SaveLoadStartedMsg")
    SaveLoadStartedMsg() = default;
    explicit SaveLoadStartedMsg(const Varn::UtfString& saveName) : m_saveName(saveName) {}
    Varn::UtfString m_saveName;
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
