#include "varn/entity/Player.h"

namespace Varn
{
Player::Player(const IntrusivePtr<PlayerControllerCompound>& controller, const UtfString& name)
    : m_name(name), m_controller(controller)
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
