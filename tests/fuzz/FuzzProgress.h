#pragma once
// The records of a player's progress that the "playerinfo" and campaign
// readers need registered: the rewards, the campaigns' progress and the
// statistics.
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/core/stats/Statistics.h"
#include "varn/serialization/TypeRegistry.h"

namespace VarnFuzz
{
inline void RegisterProgressTypes()
{
    using Varn::TypeRegistry;
    TypeRegistry::RegisterFields<Tarvik::BaseReward>();
    TypeRegistry::RegisterFields<Tarvik::BiggerCollector>();
    TypeRegistry::RegisterFields<Tarvik::CoreShieldUpgrade>();
    TypeRegistry::RegisterFields<Tarvik::CoreShockWave>();
    TypeRegistry::RegisterFields<Tarvik::CoreWeapon>();
    TypeRegistry::RegisterFields<Tarvik::DebrisCollector>();
    TypeRegistry::RegisterFields<Tarvik::DefenseLightning>();
    TypeRegistry::RegisterFields<Tarvik::FasterGhost>();
    TypeRegistry::RegisterFields<Tarvik::FasterSpaceshipRegeneration>();
    TypeRegistry::RegisterFields<Tarvik::LongerLaserFence>();
    TypeRegistry::RegisterFields<Tarvik::OffensiveDrone>();
    TypeRegistry::RegisterFields<Tarvik::TowerUnlock>();
    TypeRegistry::RegisterFields<Tarvik::WeaponUnlock>();
    TypeRegistry::RegisterFields<Tarvik::Rewards>();
    TypeRegistry::RegisterFields<Tarvik::CampaignRewards>();
    TypeRegistry::RegisterFields<Tarvik::MissionProgress>();
    TypeRegistry::RegisterFields<Tarvik::SingleCampaignProgress>();
    Tarvik::RegisterStatisticsTypes();
}
} // namespace VarnFuzz
