#include "tarvik/core/CoreTypeRegistration.h"

#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/GamePackets.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/core/stats/Statistics.h"
#include "tarvik/sound/SoundMsgs.h"
#include "varn/serialization/TypeRegistry.h"

namespace Tarvik
{
void RegisterCoreTypes()
{
    using Varn::TypeRegistry;
    TypeRegistry::RegisterFields<BaseReward>();
    TypeRegistry::RegisterFields<BiggerCollector>();
    TypeRegistry::RegisterFields<CampaignFlow>();
    TypeRegistry::RegisterFields<CampaignRewards>();
    TypeRegistry::RegisterFields<CmdPck>();
    TypeRegistry::RegisterFields<CoreShieldUpgrade>();
    TypeRegistry::RegisterFields<CoreShockWave>();
    TypeRegistry::RegisterFields<CoreWeapon>();
    TypeRegistry::RegisterFields<DebrisCollector>();
    TypeRegistry::RegisterFields<DefenseLightning>();
    TypeRegistry::RegisterFields<FasterGhost>();
    TypeRegistry::RegisterFields<FasterSpaceshipRegeneration>();
    TypeRegistry::RegisterFields<LongerLaserFence>();
    TypeRegistry::RegisterFields<MissionProgress>();
    TypeRegistry::RegisterFields<MissionRule>();
    TypeRegistry::RegisterFields<MusicPauseMsg>();
    TypeRegistry::RegisterFields<MusicPlaylistChangeMsg>();
    TypeRegistry::RegisterFields<MusicResumeMsg>();
    TypeRegistry::RegisterFields<MusicVolumeMsg>();
    TypeRegistry::RegisterFields<OffensiveDrone>();
    TypeRegistry::RegisterFields<Pck>();
    TypeRegistry::RegisterFields<PckHeader>();
    TypeRegistry::RegisterFields<RecommendedInfo>();
    TypeRegistry::RegisterFields<RenderDebugPrimitivesPck>();
    TypeRegistry::RegisterFields<RequirementInfo>();
    TypeRegistry::RegisterFields<RewardInfo>();
    TypeRegistry::RegisterFields<SingleCampaignProgress>();
    TypeRegistry::RegisterFields<SoundMsg>();
    TypeRegistry::RegisterFields<ThreatInfo>();
    TypeRegistry::RegisterFields<TowerUnlock>();
    TypeRegistry::RegisterFields<WeaponUnlock>();
    // The contents of two records the campaign and progress records hold,
    // so that a reward list and the scoring parameters travel with them.
    TypeRegistry::RegisterFields<Rewards>();
    TypeRegistry::RegisterFields<StatisticsInfo>();
    RegisterStatisticsTypes();
}
} // namespace Tarvik

VARN_STARTUP_REGISTRATION(Tarvik::RegisterCoreTypes)
