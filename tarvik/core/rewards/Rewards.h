#pragma once
// Campaign rewards: the base record of every reward kind, the kinds the game
// core registers, and the owning list that a campaign's reward lists are.
#include "varn/Containers.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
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

class CoreShieldUpgrade : public BaseReward
{
public:
    VARN_SELF_AWARE_TYPE("CoreShieldUpgrade")
    static constexpr uint32_t KIND = 8;

    CoreShieldUpgrade() : BaseReward(KIND) {}
    CoreShieldUpgrade(const CoreShieldUpgrade&) = default;

    float add_health = 0.0f;
};

class CoreShockWave : public BaseReward
{
public:
    VARN_SELF_AWARE_TYPE("CoreShockWave")
    static constexpr uint32_t KIND = 32;

    CoreShockWave() : BaseReward(KIND) {}
    CoreShockWave(const CoreShockWave&) = default;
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

    // Replaces the contents by copies of the other's rewards. A reward whose
    // kind the type registry does not know is left out.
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
// "Rewards": "Upgrades", each reward with its kind.
template <>
void TypeRegistry::RegisterFields<Tarvik::Rewards>();
} // namespace Varn
