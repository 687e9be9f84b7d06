#pragma once
// The notifications of how the save stores and loads went, sent to every
// state's nodes for what the player sees of them, the checkpoint request and
// the reply a requester may pass with a request. The requests and the load's
// result carry futures: they are in SaveRequestMsgs.h.
#include "varn/UtfString.h"
#include "varn/cms/Message.h"
#include "varn/concurrent/FutureFwd.h"
#include "varn/save/SaveInterface.h"

#include <cstdint>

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

} // namespace Tarvik
