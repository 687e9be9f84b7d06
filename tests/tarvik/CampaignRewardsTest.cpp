// labels: unit
// The twelve reward kinds, the owning reward lists with their copies kind by
// kind, and the searches over a campaign's three lists.
#include <gtest/gtest.h>

#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/rewards/Rewards.h"

#include <functional>
#include <memory>
#include <string>

namespace
{
using Tarvik::BaseReward;
using Tarvik::CampaignRewards;
using Tarvik::Rewards;

// A reward whose kind is none of the twelve.
class OddReward : public BaseReward
{
public:
    explicit OddReward(uint32_t kind) : BaseReward(kind) {}
};

template <class T>
T* Add(Rewards& list, const char* name)
{
    T* reward = Tarvik::NewReward<T>();
    reward->name = name;
    list.Add(reward);
    return reward;
}

TEST(CampaignRewardsTest, EveryKindStartsWithItsKindAndTheBaseDefaults)
{
    struct Kind
    {
        const char* typeName;
        uint32_t kind;
        std::function<BaseReward*()> make;
    };
    const Kind kinds[] = {
        {"WeaponUnlock", 2, [] { return Tarvik::NewReward<Tarvik::WeaponUnlock>(); }},
        {"TowerUnlock", 4, [] { return Tarvik::NewReward<Tarvik::TowerUnlock>(); }},
        {"CoreShieldUpgrade", 8, [] { return Tarvik::NewReward<Tarvik::CoreShieldUpgrade>(); }},
        {"CoreWeapon", 16, [] { return Tarvik::NewReward<Tarvik::CoreWeapon>(); }},
        {"CoreShockWave", 32, [] { return Tarvik::NewReward<Tarvik::CoreShockWave>(); }},
        {"DebrisCollector", 64, [] { return Tarvik::NewReward<Tarvik::DebrisCollector>(); }},
        {"LongerLaserFence", 128, [] { return Tarvik::NewReward<Tarvik::LongerLaserFence>(); }},
        {"OffensiveDrone", 256, [] { return Tarvik::NewReward<Tarvik::OffensiveDrone>(); }},
        {"FasterSpaceshipRegeneration", 512,
         [] { return Tarvik::NewReward<Tarvik::FasterSpaceshipRegeneration>(); }},
        {"DefenseLightning", 1024, [] { return Tarvik::NewReward<Tarvik::DefenseLightning>(); }},
        {"FasterGhost", 2048, [] { return Tarvik::NewReward<Tarvik::FasterGhost>(); }},
        {"BiggerCollector", 4096, [] { return Tarvik::NewReward<Tarvik::BiggerCollector>(); }},
    };
    uint32_t all = 0;
    Rewards list;
    for (const Kind& k : kinds)
    {
        SCOPED_TRACE(k.typeName);
        BaseReward* reward = k.make();
        list.Add(reward);
        EXPECT_EQ(k.kind, reward->GetKind());
        EXPECT_STREQ(k.typeName, reward->GetTypeName());
        EXPECT_EQ("error", reward->name);
        EXPECT_EQ(1, reward->price);
        EXPECT_FALSE(reward->unlocked || reward->bought || reward->blocked);
        EXPECT_TRUE(reward->required_upgrade.empty());
        EXPECT_TRUE(Tarvik::IsRewardKind(reward->GetKind()));
        all |= reward->GetKind();
    }
    EXPECT_EQ(Tarvik::ALL_REWARD_KINDS, all);
    const auto* drone = static_cast<const Tarvik::OffensiveDrone*>(list.Upgrades[7]);
    EXPECT_EQ(Varn::IdString(), drone->blueprint);
    EXPECT_EQ(Varn::IdString(), drone->second_blueprint);
    // Every kind survives a copy as its own class.
    const Rewards copy(list);
    ASSERT_EQ(12u, copy.Upgrades.size());
    for (size_t i = 0; i < copy.Upgrades.size(); ++i)
        EXPECT_STREQ(list.Upgrades[i]->GetTypeName(), copy.Upgrades[i]->GetTypeName());
}

TEST(CampaignRewardsTest, ListsCopyDeeplyKindByKindAndDropEverythingElse)
{
    Rewards source;
    Add<Tarvik::FasterGhost>(source, "ghost")->add_speed = 3;
    Add<BaseReward>(source, "plain");
    Tarvik::TowerUnlock* tower = Add<Tarvik::TowerUnlock>(source, "tower");
    tower->unlocked = true;
    tower->price = 6;
    tower->required_upgrade = "ghost";
    for (uint32_t kind : {0u, 6u, 8192u, 3u})
    {
        OddReward* odd = Varn::MakeUnique<OddReward>(Varn::AllocatorCore::Instance(), kind).release();
        odd->name = "odd";
        source.Add(odd);
    }
    auto* bigger = Add<Tarvik::BiggerCollector>(source, "bigger");
    bigger->add_size = 2;
    bigger->effect_name = Varn::IdString("effects/collector");

    Rewards copy;
    Add<Tarvik::CoreWeapon>(copy, "replaced");
    copy = source;
    ASSERT_EQ(3u, copy.Upgrades.size());
    const auto* ghost = dynamic_cast<const Tarvik::FasterGhost*>(copy.Upgrades[0]);
    ASSERT_NE(nullptr, ghost);
    EXPECT_EQ(3, ghost->add_speed);
    const auto* towerCopy = dynamic_cast<const Tarvik::TowerUnlock*>(copy.Upgrades[1]);
    ASSERT_NE(nullptr, towerCopy);
    EXPECT_NE(tower, towerCopy);
    EXPECT_TRUE(towerCopy->unlocked);
    EXPECT_EQ(6, towerCopy->price);
    EXPECT_EQ("ghost", towerCopy->required_upgrade);
    const auto* biggerCopy = dynamic_cast<const Tarvik::BiggerCollector*>(copy.Upgrades[2]);
    ASSERT_NE(nullptr, biggerCopy);
    EXPECT_EQ(Varn::IdString("effects/collector"), biggerCopy->effect_name);
    EXPECT_EQ(nullptr, copy.FindReward("plain"));
    EXPECT_EQ(nullptr, copy.FindReward("odd"));
    EXPECT_EQ(nullptr, copy.FindReward("replaced"));

    copy.FindReward("tower")->bought = true;
    EXPECT_FALSE(tower->bought);
    copy = copy;
    EXPECT_EQ(3u, copy.Upgrades.size());
}

TEST(CampaignRewardsTest, TheThreeListsAreSearchedTowerPlayerCore)
{
    CampaignRewards rewards;
    Add<Tarvik::CoreShieldUpgrade>(rewards.core, "shared");
    Add<Tarvik::CoreShockWave>(rewards.core, "wave");
    Tarvik::TowerUnlock* inTower = Add<Tarvik::TowerUnlock>(rewards.tower, "shared");
    Add<Tarvik::WeaponUnlock>(rewards.tower, "gun");
    Add<Tarvik::TowerUnlock>(rewards.player, "player_tower");
    Add<Tarvik::FasterGhost>(rewards.player, "ghost");

    EXPECT_EQ(inTower, rewards.FindReward("shared"));
    EXPECT_EQ(nullptr, rewards.FindReward("Shared"));

    auto names = [](const Varn::Vector<BaseReward*>& found)
    {
        std::string text;
        for (const BaseReward* reward : found)
            text += std::string(reward->name.c_str()) + " ";
        return text;
    };
    EXPECT_EQ("shared player_tower ", names(rewards.GetRewards(Tarvik::TowerUnlock::KIND)));
    EXPECT_EQ("shared gun player_tower ghost shared wave ",
              names(rewards.GetRewards(Tarvik::ALL_REWARD_KINDS)));
    EXPECT_EQ("gun shared ", names(rewards.GetRewards(2 | 8)));
    EXPECT_EQ("", names(rewards.GetRewards(1)));

    rewards.SetRewardUnlocked("ghost", true);
    EXPECT_TRUE(rewards.FindReward("ghost")->unlocked);
    rewards.SetRewardUnlocked("ghost", false);
    EXPECT_FALSE(rewards.FindReward("ghost")->unlocked);
    rewards.SetRewardUnlocked("nowhere", true);

    // A copy is deep; the counts read zero-extended.
    rewards.reward_points = -1;
    rewards.skill_reward_points = 300;
    const CampaignRewards copy(rewards);
    EXPECT_NE(inTower, copy.FindReward("shared"));
    EXPECT_EQ(65535u, copy.GetRewardPoints());
    EXPECT_EQ(300u, copy.GetSkillRewardPoints());
}
} // namespace
