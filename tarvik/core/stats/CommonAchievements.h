#pragma once
// The mission's achievements: the game's achievement kinds, the table of the
// game's achievements made for every mission and handed to the platform's
// achievements service (the local store on the desktop), and the entry
// through which scripts and game systems report events to an achievement by
// its id. The service checks every achievement once per simulation step.
#include "varn/cms/Node.h"
#include "varn/user/Achievements.h"

#include <cstdint>

namespace Tarvik
{
class World;

// The game's achievement: the world of the mission it watches (not owned).
class Achievement : public Varn::Achievement
{
public:
    Achievement(const Varn::UtfString& name, int32_t id, World* world, bool hasStat, uint32_t threshold);

protected:
    World* m_world;
};

// ---- Plain kinds: met once their condition holds ----
#define TARVIK_PLAIN_ACHIEVEMENT(Kind)                                                                       \
    class Kind final : public Achievement                                                                    \
    {                                                                                                        \
    public:                                                                                                  \
        Kind(const Varn::UtfString& name, int32_t id, World* world) : Achievement(name, id, world, false, 1) \
        {                                                                                                    \
        }                                                                                                    \
        void Check() override;                                                                               \
    };
TARVIK_PLAIN_ACHIEVEMENT(AchievementAllTowersType)
TARVIK_PLAIN_ACHIEVEMENT(AchievementAllWeaponsType)
TARVIK_PLAIN_ACHIEVEMENT(AchievementFinishOneSideMission)
TARVIK_PLAIN_ACHIEVEMENT(AchievementFinishAllSideMissions)
TARVIK_PLAIN_ACHIEVEMENT(AchievementFinishMissionWithCoreHealthLess)
TARVIK_PLAIN_ACHIEVEMENT(AchievementFinishMissionWithCoreMaxHealth)
TARVIK_PLAIN_ACHIEVEMENT(AchievementFinishMissionWithNoDeath)
TARVIK_PLAIN_ACHIEVEMENT(AchievementFinishAllMissionSilver)
TARVIK_PLAIN_ACHIEVEMENT(AchievementFinishAllMissionGold)
TARVIK_PLAIN_ACHIEVEMENT(AchievementSurvivalFirstMedal)
#undef TARVIK_PLAIN_ACHIEVEMENT

// ---- Kinds met by events: each notification counts one ----
#define TARVIK_EVENT_ACHIEVEMENT(Kind)                                                                       \
    class Kind final : public Achievement                                                                    \
    {                                                                                                        \
    public:                                                                                                  \
        Kind(const Varn::UtfString& name, int32_t id, World* world) : Achievement(name, id, world, false, 1) \
        {                                                                                                    \
        }                                                                                                    \
        void Check() override {}                                                                             \
        void Notify(int32_t value) override;                                                                 \
    };
TARVIK_EVENT_ACHIEVEMENT(AchievementDestroyBunker)
TARVIK_EVENT_ACHIEVEMENT(AchievementDestroyConvoy)
TARVIK_EVENT_ACHIEVEMENT(AchievementBuildLongLaserFence)
TARVIK_EVENT_ACHIEVEMENT(AchievementBossKillFourLegMech)
TARVIK_EVENT_ACHIEVEMENT(AchievementBossKillTank)
TARVIK_EVENT_ACHIEVEMENT(AchievementBossKillGunship)
TARVIK_EVENT_ACHIEVEMENT(AchievementBossKillMinotaur)
#undef TARVIK_EVENT_ACHIEVEMENT

// ---- Campaign kinds: the campaign finished ----
class AchievementFinishCampaign : public Achievement
{
public:
    AchievementFinishCampaign(const Varn::UtfString& name, int32_t id, const Varn::UtfString& campaign,
                              World* world);
    void Check() override;

protected:
    Varn::UtfString m_campaignName;
};

class AchievementFinishCampaignSp final : public AchievementFinishCampaign
{
public:
    using AchievementFinishCampaign::AchievementFinishCampaign;
};

class AchievementFinishCampaignCp final : public AchievementFinishCampaign
{
public:
    using AchievementFinishCampaign::AchievementFinishCampaign;
};

// ---- Kinds with a required count ----
// A survival campaign's missions counted by their medal.
class AchievementSurvivalMedals : public Achievement
{
public:
    // medal: 0 bronze, 1 silver, 2 gold.
    AchievementSurvivalMedals(const Varn::UtfString& name, int32_t id, World* world, int32_t count,
                              int32_t medal);
    void Check() override;

protected:
    int32_t m_requiredCount;
    int32_t m_medal;
};

#define TARVIK_MEDAL_ACHIEVEMENT(Kind, Medal)                                                                \
    class Kind final : public AchievementSurvivalMedals                                                      \
    {                                                                                                        \
    public:                                                                                                  \
        Kind(const Varn::UtfString& name, int32_t id, World* world, int32_t count)                           \
            : AchievementSurvivalMedals(name, id, world, count, Medal)                                       \
        {                                                                                                    \
        }                                                                                                    \
    };
TARVIK_MEDAL_ACHIEVEMENT(AchievementSurvivalBronzeMedals, 0)
TARVIK_MEDAL_ACHIEVEMENT(AchievementSurvivalSilverMedals, 1)
TARVIK_MEDAL_ACHIEVEMENT(AchievementSurvivalGoldMedals, 2)
#undef TARVIK_MEDAL_ACHIEVEMENT

// A survival wave reached; told by the survival intermissions.
class AchievementSurvivalWave final : public Achievement
{
public:
    AchievementSurvivalWave(const Varn::UtfString& name, int32_t id, World* world, int32_t count);
    void Check() override {}
    void Notify(int32_t value) override;
    int32_t GetRequiredCount() const noexcept { return m_requiredCount; }

private:
    int32_t m_requiredCount;
};

// ---- Counting kinds: progress kept as a platform statistic ----
// Adds the growth of its count since the mission was loaded, at most once
// per CHECK_INTERVAL seconds of game-logic time; a count that drops is not
// counted until it grows past the highest gain seen.
class AchievementCounting : public Achievement
{
public:
    static constexpr float CHECK_INTERVAL = 5.0f;

    void Check() override;
    int32_t GetBaseline() const noexcept { return m_baseline; }
    int32_t GetHighestGain() const noexcept { return m_highestGain; }

protected:
    // Takes the count's baseline now: call Start from the kind's constructor.
    AchievementCounting(const Varn::UtfString& name, int32_t id, World* world, uint32_t threshold,
                        const char* logMessage);
    void Start();
    virtual int32_t Count() const = 0;
    // Whether the count may be taken this time (the survival kind's campaign).
    virtual bool IsCounted() const { return true; }

private:
    const char* m_logMessage;
    int32_t m_highestGain = 0;
    float m_lastCheckTime = 0.0f;
    float m_nextCheckTime = 0.0f;
    int32_t m_baseline = 0;
};

#define TARVIK_COUNTING_ACHIEVEMENT(Kind, Message)                                                           \
    class Kind final : public AchievementCounting                                                            \
    {                                                                                                        \
    public:                                                                                                  \
        Kind(const Varn::UtfString& name, int32_t id, World* world, uint32_t threshold)                      \
            : AchievementCounting(name, id, world, threshold, Message)                                       \
        {                                                                                                    \
            Start();                                                                                         \
        }                                                                                                    \
                                                                                                             \
    protected:                                                                                               \
        int32_t Count() const override;                                                                      \
    };
TARVIK_COUNTING_ACHIEVEMENT(AchievementKillUnitsGroundSP, "Increment Sp Ground")
TARVIK_COUNTING_ACHIEVEMENT(AchievementKillUnitsGroundCP, "Increment Cp Ground")
TARVIK_COUNTING_ACHIEVEMENT(AchievementKillUnitsAirSP, "Increment Sp Air")
TARVIK_COUNTING_ACHIEVEMENT(AchievementKillUnitsAirCP, "Increment Cp Air")
TARVIK_COUNTING_ACHIEVEMENT(AchievementDestroyPropsSP, "Increment Sp Props")
TARVIK_COUNTING_ACHIEVEMENT(AchievementDestroyPropsCP, "Increment Cp Props")
#undef TARVIK_COUNTING_ACHIEVEMENT

class AchievementSurvivalKillUnits final : public AchievementCounting
{
public:
    AchievementSurvivalKillUnits(const Varn::UtfString& name, int32_t id, World* world, uint32_t threshold)
        : AchievementCounting(name, id, world, threshold, "Increment SurvivalKillUnits ")
    {
        Start();
    }

protected:
    int32_t Count() const override;
    bool IsCounted() const override;
};

// Plays the unlock sound once the platform has the unlocks.
class AchievementEvent final : public Varn::RewardListener
{
public:
    static const char* const UNLOCK_SOUND;
    void Notify() override;
};

class AchievementsContainer : public Varn::Cms::Node
{
public:
    // A last check and store of what the mission counted and unlocked,
    // then every achievement of every user goes with the container.
    ~AchievementsContainer() override;
    // Builds the table and hands it to the platform's service; once per container.
    virtual void CreateAchievements() = 0;
    // Notifies the leading player's achievement of that id with the value;
    // an id the player has no achievement of does nothing.
    virtual void UnlockAchievement(int32_t id, int32_t value) = 0;
};

class AchievementsCommonContainer : public AchievementsContainer
{
public:
    // The world is not owned and outlives the container.
    explicit AchievementsCommonContainer(World* world);
    // The unlock listener goes first.
    ~AchievementsCommonContainer() override;
    void CreateAchievements() override;
    void UnlockAchievement(int32_t id, int32_t value) override;

    // The ids the game itself notifies; scripts name the others.
    static constexpr int32_t BUILD_LONG_LASER_FENCE_ID = 14;
    static constexpr int32_t SURVIVAL_WAVE_IDS[3] = {38, 39, 40};

private:
    // Hands the achievement to the service for the user when that user is
    // signed in; otherwise it is destroyed.
    void RegisterAchievement(Varn::UniquePtr<Varn::Achievement> achievement, const Varn::User& user);

    World* m_world;
};
} // namespace Tarvik
