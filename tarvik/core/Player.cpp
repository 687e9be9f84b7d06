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

void Statistics::RegisterType()
{
    Varn::TypeDesc* type = Varn::TypeRegistry::Get().GetOrRegister<Statistics>();
    if (!type->m_fields.empty())
        return;
    type->AddField("mission_name", &Statistics::m_missionName);
    type->AddField("score_multiplier", &Statistics::m_scoreMultiplier);
    type->AddField("core_regeneration", &Statistics::m_coreRegeneration);
    type->AddField("mission_score", &Statistics::m_missionScore);
    type->AddField("core_health_share", &Statistics::m_coreHealthShare);
    type->AddField("last_intermission", &Statistics::m_lastIntermission);
    type->AddField("intermission_survival_time_skip", &Statistics::m_intermissionSurvivalTimeSkip);
    type->UpdateCompoundFlag();
}

void Statistics::AddTowerSold(uint32_t amount)
{
    if (!m_stopped)
        m_buildings.Add(Varn::UtfString("tower_sold"), amount);
}

void Statistics::AddTowerMoved(uint32_t amount)
{
    if (!m_stopped)
        m_buildings.Add(Varn::UtfString("tower_moved"), amount);
}

void Statistics::AddTimeInFighter(float seconds)
{
    if (!m_stopped)
        m_timeInFighter += seconds;
}

void Statistics::AddTimeInGhost(float seconds)
{
    if (!m_stopped)
        m_timeInGhost += seconds;
}

void Player::CreateStatistics(const Varn::UtfString& missionName)
{
    m_statistics = Varn::MakeUnique<Statistics>(Varn::AllocatorCore::Instance(), missionName);
}
} // namespace Tarvik
