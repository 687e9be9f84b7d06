#include "varn/entity/Player.h"

#include <utility>

namespace Varn
{
Player::Player(const IntrusivePtr<PlayerControllerCompound>& controller, const UtfString& name,
               Vector<ControllerId> devices)
    : m_name(name), m_controller(controller), m_devices(std::move(devices))
{
    if (m_controller)
        m_controller->SetPlayer(this);
}

Player::~Player()
{
    // A controller kept alive elsewhere must not point at a destroyed player.
    if (m_controller && m_controller->GetPlayer() == this)
        m_controller->SetPlayer(nullptr);
}
} // namespace Varn
