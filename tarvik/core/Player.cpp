#include "tarvik/core/Player.h"

#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "varn/Allocator.h"
#include "varn/serialization/TypeRegistry.h"

namespace Tarvik
{
Player::Player(const Varn::IntrusivePtr<PlayerControllerCompound>& controller, const PlayerInfo& info)
    : Varn::Player(Varn::IntrusivePtr<Varn::PlayerControllerCompound>(controller.get()), info.GetUser().name,
                   info.GetDevices()),
      m_info(info)
{
}

Player::~Player()
{
    m_statistics.reset();
}

PlayerControllerCompound* Player::GetGameController() const
{
    return static_cast<PlayerControllerCompound*>(m_controller.get());
}

void Player::UpdateInfo(const PlayerInfo& info)
{
    const SingleCampaignProgress* playing = m_info.GetCampaignProgress(m_info.GetCurrentCampaignName());
    if (playing == nullptr)
    {
        m_info = info;
        return;
    }
    const CampaignRewards rewards = playing->rewards;
    m_info = info;
    if (SingleCampaignProgress* updated = m_info.GetCampaignProgress(m_info.GetCurrentCampaignName()))
        updated->rewards = rewards;
}

void Player::CreateStatistics(const Varn::UtfString& missionName)
{
    m_statistics = Varn::MakeUnique<Statistics>(Varn::AllocatorCore::Instance(), missionName);
}
} // namespace Tarvik
