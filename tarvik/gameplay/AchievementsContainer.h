#pragma once
// The mission's achievements: a table of the game's achievement records made
// for every mission and handed to the platform's achievements service (the
// local store on the desktop), and the entry through which scripts and game
// systems report events to an achievement by its id.
#include "varn/cms/Node.h"
#include "varn/user/Achievements.h"

#include <cstdint>

namespace Tarvik
{
class World;

// An achievement reached once its progress comes to its threshold.
class AchievementBuildLongLaserFence : public Varn::Achievement
{
public:
    AchievementBuildLongLaserFence(const Varn::UtfString& name, int32_t id);
    void Evaluate() override {}
    void Advance(uint32_t count) override;
};

// A survival achievement reached once the wave number it is told comes to
// its required wave.
class AchievementSurvivalWave : public Varn::Achievement
{
public:
    AchievementSurvivalWave(const Varn::UtfString& name, int32_t id, uint32_t requiredWave);
    void Evaluate() override {}
    void Advance(uint32_t wave) override;
    uint32_t GetRequiredWave() const noexcept { return m_requiredWave; }

private:
    uint32_t m_requiredWave;
};

class AchievementsContainer : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("AchievementsContainer")

    // Every achievement of every user goes with the container.
    ~AchievementsContainer() override;
    // Builds the table and hands it to the platform's service; once per container.
    virtual void CreateAchievements() = 0;
    // Advances the leading player's achievement of that id by the value; an
    // id the player has no achievement of, or a negative value, does nothing.
    virtual void UnlockAchievement(int32_t id, int32_t value) = 0;
};

class AchievementsCommonContainer : public AchievementsContainer
{
public:
    VARN_SELF_AWARE_TYPE("AchievementsCommonContainer")

    // The world is not owned and outlives the container.
    explicit AchievementsCommonContainer(World* world);
    void CreateAchievements() override;
    void UnlockAchievement(int32_t id, int32_t value) override;

    static constexpr int32_t BUILD_LONG_LASER_FENCE_ID = 14;
    static constexpr int32_t SURVIVAL_WAVE_IDS[3] = {38, 39, 40};

private:
    World* m_world;
};
} // namespace Tarvik
