#pragma once
// The message that sends the controller to the sign-in state. Apart from the
// other state messages because it carries a future, and boost's future header
// is costly to compile for the many users of those.
#include "varn/cms/Message.h"
#include "varn/input/InputEvent.h"

#include <boost/thread/future.hpp>

namespace Tarvik
{
class EnterSignInStateMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("EnterSignInStateMsg")
    // With a ready future unless the sender has something the sign-in must wait for.
    explicit EnterSignInStateMsg(const Varn::ControllerId& device);
    EnterSignInStateMsg(const boost::shared_future<void>& future, const Varn::ControllerId& device)
        : m_future(future), m_device(device)
    {
    }
    boost::shared_future<void> m_future;
    Varn::ControllerId m_device;
};
} // namespace Tarvik
