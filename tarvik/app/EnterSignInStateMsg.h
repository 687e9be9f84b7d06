#pragma once
// The message that sends the controller to the sign-in state. Apart from the
// other state messages because it carries a future: the header only names
// boost's future and the message keeps it in a record made in its source, so
// that its senders do not pay for boost.thread's headers.
#include "varn/cms/Message.h"
#include "varn/concurrent/FutureFwd.h"
#include "varn/input/InputEvent.h"

#include <memory>

namespace Tarvik
{
class EnterSignInStateMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("EnterSignInStateMsg")
    // With a ready future unless the sender has something the sign-in must wait for.
    explicit EnterSignInStateMsg(const Varn::ControllerId& device);
    EnterSignInStateMsg(const boost::shared_future<void>& future, const Varn::ControllerId& device);
    EnterSignInStateMsg(const EnterSignInStateMsg&) = delete;
    EnterSignInStateMsg& operator=(const EnterSignInStateMsg&) = delete;
    ~EnterSignInStateMsg();

private:
    struct Futures;
    std::unique_ptr<Futures> m_futures;

public:
    // Lives in m_futures.
    boost::shared_future<void>& m_future;
    Varn::ControllerId m_device;
};
} // namespace Tarvik
