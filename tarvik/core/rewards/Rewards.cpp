#include "tarvik/core/rewards/Rewards.h"

#include "tarvik/core/OwnedRecords.h"

namespace Tarvik
{
bool IsRewardKind(uint32_t kind)
{
    // One bit, and one of the twelve kinds: a plain reward (1) is none.
    return (kind & ALL_REWARD_KINDS) != 0 && (kind & (kind - 1)) == 0 && (kind & ~ALL_REWARD_KINDS) == 0;
}

void Rewards::CopyFrom(const Rewards& other)
{
    if (this == &other)
        return;
    Varn::Vector<BaseReward*> kinds;
    for (BaseReward* reward : other.Upgrades)
    {
        if (reward != nullptr && IsRewardKind(reward->GetKind()))
            kinds.push_back(reward);
    }
    CopyOwned(Upgrades, kinds);
}

void Rewards::Clear()
{
    DestroyOwned(Upgrades);
}

void Rewards::Add(BaseReward* reward)
{
    if (reward != nullptr)
        Upgrades.push_back(reward);
}

BaseReward* Rewards::FindReward(const Varn::UtfString& rewardName) const
{
    for (BaseReward* reward : Upgrades)
    {
        if (reward != nullptr && reward->name == rewardName)
            return reward;
    }
    return nullptr;
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::BaseReward>()
{
    TypeDesc* type = Get().GetOrRegister<Tarvik::BaseReward>();
    type->m_flags |= TYPE_SELF_AWARE;
    type->AddField("name", &Tarvik::BaseReward::name);
    type->AddField("unlocked", &Tarvik::BaseReward::unlocked);
    type->AddField("bought", &Tarvik::BaseReward::bought);
    type->AddField("blocked", &Tarvik::BaseReward::blocked);
    type->AddField("price", &Tarvik::BaseReward::price);
    type->AddField("required_upgrade", &Tarvik::BaseReward::required_upgrade);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::BiggerCollector>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::BiggerCollector, Tarvik::BaseReward>();
    type->AddField("add_size", &Tarvik::BiggerCollector::add_size);
    type->AddField("effect_name", &Tarvik::BiggerCollector::effect_name);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::CoreShieldUpgrade>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::CoreShieldUpgrade, Tarvik::BaseReward>();
    type->AddField("add_health", &Tarvik::CoreShieldUpgrade::add_health);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::CoreShockWave>()
{
    Get().GetOrRegisterDerived<Tarvik::CoreShockWave, Tarvik::BaseReward>();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::WeaponUnlock>()
{
    Get().GetOrRegisterDerived<Tarvik::WeaponUnlock, Tarvik::BaseReward>();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::TowerUnlock>()
{
    Get().GetOrRegisterDerived<Tarvik::TowerUnlock, Tarvik::BaseReward>();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::CoreWeapon>()
{
    Get().GetOrRegisterDerived<Tarvik::CoreWeapon, Tarvik::BaseReward>();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::DebrisCollector>()
{
    Get().GetOrRegisterDerived<Tarvik::DebrisCollector, Tarvik::BaseReward>();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::LongerLaserFence>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::LongerLaserFence, Tarvik::BaseReward>();
    type->AddField("add_distance", &Tarvik::LongerLaserFence::add_distance);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::OffensiveDrone>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::OffensiveDrone, Tarvik::BaseReward>();
    type->AddField("blueprint", &Tarvik::OffensiveDrone::blueprint);
    type->AddField("second_blueprint", &Tarvik::OffensiveDrone::second_blueprint);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::FasterSpaceshipRegeneration>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::FasterSpaceshipRegeneration, Tarvik::BaseReward>();
    type->AddField("cooldown_modificator", &Tarvik::FasterSpaceshipRegeneration::cooldown_modificator);
    type->AddField("regeneration_modificator",
                   &Tarvik::FasterSpaceshipRegeneration::regeneration_modificator);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::DefenseLightning>()
{
    Get().GetOrRegisterDerived<Tarvik::DefenseLightning, Tarvik::BaseReward>();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::FasterGhost>()
{
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::FasterGhost, Tarvik::BaseReward>();
    type->AddField("add_speed", &Tarvik::FasterGhost::add_speed);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::Rewards>()
{
    TypeDesc* type = Get().GetOrRegister<Tarvik::Rewards>();
    type->AddField("Upgrades", &Tarvik::Rewards::Upgrades).m_function =
        &Tarvik::SerializeOwnedList<Tarvik::BaseReward>;
    type->UpdateCompoundFlag();
}
} // namespace Varn
