#include "tarvik/gameplay/AchievementsContainer.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/World.h"
#include "varn/Allocator.h"
#include "varn/user/UserServices.h"

namespace Tarvik
{
AchievementBuildLongLaserFence::AchievementBuildLongLaserFence(const Varn::UtfString& name, int32_t id)
    : Varn::Achievement(name, id, 1, false)
{
}

void AchievementBuildLongLaserFence::Advance(uint32_t count)
{
    Varn::Achievement::Advance(count);
    if (state == STATE_LOCKED && current >= threshold)
        state = STATE_REACHED;
}

AchievementSurvivalWave::AchievementSurvivalWave(const Varn::UtfString& name, int32_t id, uint32_t requiredWave)
    : Varn::Achievement(name, id, 1, false), m_requiredWave(requiredWave)
{
}

void AchievementSurvivalWave::Advance(uint32_t wave)
{
    if (wave > current)
        current = wave;
    if (state == STATE_LOCKED && current >= m_requiredWave)
        state = STATE_REACHED;
}

AchievementsContainer::~AchievementsContainer()
{
    if (Varn::Achievements* achievements = Varn::UserServices::GetAchievements())
        achievements->Clear();
}

AchievementsCommonContainer::AchievementsCommonContainer(World* world) : m_world(world) {}

void AchievementsCommonContainer::CreateAchievements()
{
    Varn::Achievements* achievements = Varn::UserServices::GetAchievements();
    const Player* lead = m_world != nullptr ? m_world->GetLeadPlayer() : nullptr;
    if (achievements == nullptr || lead == nullptr)
        return;
    const Varn::User& user = lead->GetInfo().GetUser();
    // A record the service refuses (the user has one of that name) stays
    // with the caller and goes here.
    const auto add = [&](Varn::UniquePtr<Varn::Achievement> record) { achievements->AddAchievement(user, record); };
    Varn::AllocatorCore* core = Varn::AllocatorCore::Instance();
    add(Varn::MakeUnique<AchievementBuildLongLaserFence>(core, "build_long_laser_fence_canada",
                                                         BUILD_LONG_LASER_FENCE_ID));
    const char* const waveNames[3] = {"survival_wave_lvl1", "survival_wave_lvl2", "survival_wave_lvl3"};
    const uint32_t waves[3] = {5, 10, 15};
    for (int i = 0; i < 3; ++i)
        add(Varn::MakeUnique<AchievementSurvivalWave>(core, waveNames[i], SURVIVAL_WAVE_IDS[i], waves[i]));
    achievements->OnTableRegistered();
}

void AchievementsCommonContainer::UnlockAchievement(int32_t id, int32_t value)
{
    Varn::Achievements* achievements = Varn::UserServices::GetAchievements();
    const Player* lead = m_world != nullptr ? m_world->GetLeadPlayer() : nullptr;
    // A negative value would wrap the unsigned progress into an unlock.
    if (achievements == nullptr || lead == nullptr || value < 0)
        return;
    if (Varn::Achievement* achievement = achievements->FindAchievement(lead->GetInfo().GetUser(), id))
        achievement->Advance(static_cast<uint32_t>(value));
}
} // namespace Tarvik
