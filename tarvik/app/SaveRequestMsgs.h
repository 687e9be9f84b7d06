#pragma once
// The requests of the save stores and loads, sent to the save request
// processor, and the completed load with its result. They carry boost's
// futures, whose header is costly to compile: the messages only name them
// here and keep them in records made in SaveRequestMsgs.cpp, so that only the
// sources that wait on or fulfil the futures include boost.thread.
#include "tarvik/app/SaveMsgs.h"
#include "varn/UtfString.h"
#include "varn/cms/Message.h"
#include "varn/concurrent/FutureFwd.h"
#include "varn/save/SaveInterface.h"
#include "varn/user/UserWithAttributes.h"

#include <cstdint>
#include <memory>

namespace Tarvik
{
// Asks the save request processor for the load of a user's package.
class StartSaveLoadReqMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("StartSaveLoadReqMsg")
    StartSaveLoadReqMsg(const Varn::UtfString& name, const Varn::UserWithAttributes& user);
    StartSaveLoadReqMsg(const Varn::UtfString& name, const Varn::UserWithAttributes& user, SaveReply reply);
    StartSaveLoadReqMsg(const StartSaveLoadReqMsg&) = delete;
    StartSaveLoadReqMsg& operator=(const StartSaveLoadReqMsg&) = delete;
    ~StartSaveLoadReqMsg();

private:
    struct Futures;
    std::unique_ptr<Futures> m_futures;

public:
    Varn::UtfString m_name;
    Varn::UserWithAttributes m_user;
    // Moved out by the processor. Lives in m_futures.
    SaveReply& m_reply;
};

// Asks the save request processor to store a user's package once the
// package's future is ready; a package without streams removes the package.
class StartSaveStoreReqMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("StartSaveStoreReqMsg")
    StartSaveStoreReqMsg(const Varn::UtfString& name, boost::future<Varn::SavePackage> package,
                         const Varn::UserWithAttributes& user);
    StartSaveStoreReqMsg(const Varn::UtfString& name, boost::future<Varn::SavePackage> package,
                         const Varn::UserWithAttributes& user, SaveReply reply);
    StartSaveStoreReqMsg(const StartSaveStoreReqMsg&) = delete;
    StartSaveStoreReqMsg& operator=(const StartSaveStoreReqMsg&) = delete;
    ~StartSaveStoreReqMsg();

private:
    struct Futures;
    std::unique_ptr<Futures> m_futures;

public:
    Varn::UtfString m_name;
    // Moved out by the processor, like the reply. Both live in m_futures.
    boost::future<Varn::SavePackage>& m_package;
    Varn::UserWithAttributes m_user;
    SaveReply& m_reply;
    // A removal that keeps the stored package aside under another name
    // (an unreadable one is not thrown away); the package is not read.
    bool m_setAside = false;
};

class SaveLoadCompletedMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("SaveLoadCompletedMsg")
    SaveLoadCompletedMsg(const boost::shared_future<Varn::SaveResult>& result,
                         const Varn::UserWithAttributes& user, const Varn::UtfString& saveName);
    SaveLoadCompletedMsg(const SaveLoadCompletedMsg&) = delete;
    SaveLoadCompletedMsg& operator=(const SaveLoadCompletedMsg&) = delete;
    ~SaveLoadCompletedMsg();
    // The load's status and streams; the result must be ready.
    int32_t GetStatus() const;
    const Varn::StreamRegistry::StreamList& GetPackage() const;

private:
    struct Futures;
    std::unique_ptr<Futures> m_futures;

public:
    // Lives in m_futures.
    boost::shared_future<Varn::SaveResult>& m_result;
    Varn::UserWithAttributes m_user;
    Varn::UtfString m_saveName;
};
} // namespace Tarvik
