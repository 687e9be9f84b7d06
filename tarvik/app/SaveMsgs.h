#pragma once
// The notifications of the save stores and loads, sent to the controller
// watch's router for what the player sees of them.
#include "varn/UtfString.h"
#include "varn/cms/Message.h"
#include "varn/save/SaveInterface.h"
#include "varn/user/UserWithAttributes.h"

#include <boost/thread/future.hpp>

#include <cstdint>

namespace Tarvik
{
// Asks the game logic stage for a checkpoint at its next step.
class SaveGameMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("SaveGameMsg")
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
    explicit SaveStoreCompletedMsg(int32_t status) : m_status(status) {}
    int32_t m_status;
};

class SaveLoadStartedMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("SaveLoadStartedMsg")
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
