#pragma once
// Campaign rewards: the base record of every reward kind, the kinds the game
// core registers, and the owning list that a campaign's reward lists are.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/serialization/SelfAwareType.h"
#include "varn/serialization/TypeRegistry.h"

#include <cstdint>

namespace Tarvik
{
// A reward; its values are stored with their kind's type name.
class BaseReward : public Varn::SelfAwareType, public Varn::RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("BaseReward")

    // The kind bit of a plain reward; each kind class sets its own.
    static constexpr uint32_t KIND = 1;

    BaseReward() = default;
    BaseReward(const BaseReward&) = default;
    BaseReward& operator=(const BaseReward&) = delete;

    uint32_t GetKind() const noexcept { return m_kind; }

protected:
    explicit BaseReward(uint32_t kind) : m_kind(kind) {}

    // One bit per kind; set by the kind's constructor, never read from data.
    uint32_t m_kind = KIND;

public:
    Varn::UtfString name{"error"};
    bool unlocked = false;
    bool bought = false;
    bool blocked = false;
    int16_t price = 1;
    // A reward that must be active before this one is offered; empty for none.
    Varn::UtfString required_upgrade;
};

// A weapon the player may fire once it is bought.
class WeaponUnlock : public BaseReward
{
public:
    VARN_SELF_AWARE_TYPE("WeaponUnlock")
    static constexpr uint32_t KIND = 2;

    WeaponUnlock() : BaseReward(KIND) {}
    WeaponUnlock(const WeaponUnlock&) = default;
};

// A tower (named by its definition) the player may build once it is bought.
class TowerUnlock : public BaseReward
{
public:
    VARN_SELF_AWARE_TYPE("TowerUnlock")
    static constexpr uint32_t KIND = 4;

    TowerUnlock() : BaseReward(KIND) {}
    TowerUnlock(const TowerUnlock&) = default;
};

class CoreShieldUpgrade : public BaseReward
{
public:
    VARN_SELF_AWARE_TYPE("CoreShieldUpgrade")
    static constexpr uint32_t KIND = 8;

    CoreShieldUpgrade() : BaseReward(KIND) {}
    CoreShieldUpgrade(const CoreShieldUpgrade&) = default;

    float add_health = 0.0f;
};

class CoreWeapon : public BaseReward
{
public:
    VARN_SELF_AWARE_TYPE("CoreWeapon")
    static constexpr uint32_t KIND = 16;

    CoreWeapon() : BaseReward(KIND) {}
    CoreWeapon(const CoreWeapon&) = default;
};

class CoreShockWave : public BaseReward
{
public:
    VARN_SELF_AWARE_TYPE("CoreShockWave")
    static constexpr uint32_t KIND = 32;

    CoreShockWave() : BaseReward(KIND) {}
    CoreShockWave(const CoreShockWave&) = default;
};

class DebrisCollector : public BaseReward
{
public:
    VARN_SELF_AWARE_TYPE("DebrisCollector")
    static constexpr uint32_t KIND = 64;

    DebrisCollector() : BaseReward(KIND) {}
    DebrisCollector(const DebrisCollector&) = default;
};

class LongerLaserFence : public BaseReward
{
public:
    VARN_SELF_AWARE_TYPE("LongerLaserFence")
    static constexpr uint32_t KIND = 128;

    LongerLaserFence() : BaseReward(KIND) {}
    LongerLaserFence(const LongerLaserFence&) = default;

    int16_t add_distance = 0;
};

class OffensiveDrone : public BaseReward
{
public:
    VARN_SELF_AWARE_TYPE("OffensiveDrone")
    static constexpr uint32_t KIND = 256;

    OffensiveDrone() : BaseReward(KIND) {}
    OffensiveDrone(const OffensiveDrone&) = default;

    // The leading player's drone, and the other player's (the first one's
    // when this is empty).
    Varn::IdString blueprint;
    Varn::IdString second_blueprint;
};

class FasterSpaceshipRegeneration : public BaseReward
{
public:
    VARN_SELF_AWARE_TYPE("FasterSpaceshipRegeneration")
    static constexpr uint32_t KIND = 512;

    FasterSpaceshipRegeneration() : BaseReward(KIND) {}
    FasterSpaceshipRegeneration(const FasterSpaceshipRegeneration&) = default;

    float cooldown_modificator = 0.0f;
    float regeneration_modificator = 0.0f;
};

class DefenseLightning : public BaseReward
{
public:
    VARN_SELF_AWARE_TYPE("DefenseLightning")
    static constexpr uint32_t KIND = 1024;

    DefenseLightning() : BaseReward(KIND) {}
    DefenseLightning(const DefenseLightning&) = default;
};

class FasterGhost : public BaseReward
{
public:
    VARN_SELF_AWARE_TYPE("FasterGhost")
    static constexpr uint32_t KIND = 2048;

    FasterGhost() : BaseReward(KIND) {}
    FasterGhost(const FasterGhost&) = default;

    int16_t add_speed = 0;
};

class BiggerCollector : public BaseReward
{
public:
    VARN_SELF_AWARE_TYPE("BiggerCollector")
    static constexpr uint32_t KIND = 4096;

    BiggerCollector() : BaseReward(KIND) {}
    BiggerCollector(const BiggerCollector&) = default;

    int16_t add_size = 0;
    Varn::IdString effect_name;
};

// Every kind bit at once.
constexpr uint32_t ALL_REWARD_KINDS = 8190;
// Whether the kind is one of the twelve reward kinds.
bool IsRewardKind(uint32_t kind);

// An owning list of rewards of mixed kinds. The rewards come from the
// default allocator core (as the serializers make them); a copy copies each
// reward as its own kind.
class Rewards
{
public:
    VARN_TYPE_NAME("Rewards")

    Rewards() = default;
    Rewards(const Rewards& other) { CopyFrom(other); }
    Rewards& operator=(const Rewards& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    ~Rewards() { Clear(); }

    // Replaces the contents by copies of the other's rewards, each as its
    // own kind. A plain reward, or one whose kind is none of the twelve, is
    // left out.
    void CopyFrom(const Rewards& other);
    // Destroys every reward.
    void Clear();
    // Takes the reward, which must come from the default allocator core.
    void Add(BaseReward* reward);
    // The first reward of that name, or null.
    BaseReward* FindReward(const Varn::UtfString& rewardName) const;

    // Saved as the field "Upgrades".
    Varn::Vector<BaseReward*> Upgrades;
};

// A new reward of kind T from the default allocator core, for Rewards::Add.
template <class T>
T* NewReward()
{
    return Varn::MakeUnique<T>(Varn::AllocatorCore::Instance()).release();
}
} // namespace Tarvik

namespace Varn
{
// "BaseReward": self-aware; "name", "unlocked", "bought", "blocked", "price", "required_upgrade".
template <>
void TypeRegistry::RegisterFields<Tarvik::BaseReward>();
// The kinds: self-aware, base "BaseReward", their own fields only.
template <>
void TypeRegistry::RegisterFields<Tarvik::BiggerCollector>();
template <>
void TypeRegistry::RegisterFields<Tarvik::CoreShieldUpgrade>();
template <>
void TypeRegistry::RegisterFields<Tarvik::CoreShockWave>();
template <>
void TypeRegistry::RegisterFields<Tarvik::WeaponUnlock>();
template <>
void TypeRegistry::RegisterFields<Tarvik::TowerUnlock>();
template <>
void TypeRegistry::RegisterFields<Tarvik::CoreWeapon>();
template <>
void TypeRegistry::RegisterFields<Tarvik::DebrisCollector>();
template <>
void TypeRegistry::RegisterFields<Tarvik::LongerLaserFence>();
template <>
void TypeRegistry::RegisterFields<Tarvik::OffensiveDrone>();
template <>
void TypeRegistry::RegisterFields<Tarvik::FasterSpaceshipRegeneration>();
template <>
void TypeRegistry::RegisterFields<Tarvik::DefenseLightning>();
template <>
void TypeRegistry::RegisterFields<Tarvik::FasterGhost>();
// "Rewards": "Upgrades", each reward with its kind.
template <>
void TypeRegistry::RegisterFields<Tarvik::Rewards>();
} // namespace Varn
