// labels: unit
// The turret frame on the task pool: towers with two turrets each (sharing
// the tower's skeleton) over moving targets give the same reports, in the
// same order, and the same bone poses whether the entities run in one task
// or in many.
#include "tarvik/TurretTestSupport.h"
#include "tarvik/gameplay/TurretMemMgr.h"
#include "varn/entity/component/ArmamentComponents.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
using Vec3 = VarnTest::TurretWorld::Vec3;
using Report = VarnTest::TurretWorld::Report;
using Tarvik::TurretState;

constexpr uint64_t A = uint64_t(1) << 1;
constexpr uint64_t B = uint64_t(1) << 2;
constexpr int32_t TOWERS = 24;
constexpr int32_t UNITS = 40;
constexpr int32_t FRAMES = 30;

struct Trace
{
    std::vector<std::vector<Report>> reports;
    std::vector<std::vector<Report>> resets;
    std::vector<float> poses;
};

// The same scene frame by frame; taskCount 0 is one task per processor.
Trace RunScene(const VarnTest::TurretSkeletons& skeletons, uint32_t taskCount)
{
    VarnTest::TurretWorld scene(skeletons);
    scene.m_turrets->SetTaskCount(taskCount);
    std::vector<Varn::Entity> towers;
    std::vector<TurretState*> states;
    for (int32_t i = 0; i < TOWERS; ++i)
    {
        const Varn::Entity tower = scene.Tower(Vec3(40.0f * (i % 6), 40.0f * (i / 6), 0.0f));
        towers.push_back(tower);
        Varn::SharedPtr<Tarvik::Turret> gun = VarnTest::TurretWorld::Definition("gun", {1, 2}, 0, 60, 90);
        gun->m_aimingTargetTime = 0.5f;
        gun->m_findType = i % 2 == 0 ? Tarvik::Turret::FIND_NEAREST : Tarvik::Turret::FIND_FARTHEST;
        states.push_back(scene.Add(tower, gun, TurretState::MODE_AIMING));
        Varn::SharedPtr<Tarvik::Turret> ring = VarnTest::TurretWorld::Definition("ring", {2, 1}, 10, 50, 80, true);
        ring->m_speed = 45.0f;
        states.push_back(scene.Add(tower, ring, TurretState::MODE_AIMING));
    }
    std::vector<Varn::Entity> units;
    for (int32_t i = 0; i < UNITS; ++i)
        units.push_back(scene.Unit(Vec3(7.0f * i - 40.0f, 5.0f * (i % 9), 3.0f), i % 3 == 0 ? B : A));

    Trace trace;
    for (int32_t frame = 0; frame < FRAMES; ++frame)
    {
        for (int32_t i = 0; i < UNITS; ++i)
        {
            const float t = 0.3f * frame + 0.7f * i;
            scene.Move(units[i], Vec3(100.0f + 110.0f * std::cos(t), 80.0f + 90.0f * std::sin(1.3f * t), 3.0f));
        }
        // Some turrets go back to rest and start again later.
        if (frame == 12)
            for (size_t i = 0; i < states.size(); i += 5)
                states[i]->m_mode = TurretState::MODE_RESETTING;
        if (frame == 22)
            for (size_t i = 0; i < states.size(); i += 5)
                states[i]->m_mode = TurretState::MODE_AIMING;
        scene.Frame(0.1f);
        trace.reports.push_back(scene.m_reports);
        trace.resets.push_back(scene.m_resets);
    }
    for (const Varn::Entity tower : towers)
        for (const char* bone : {"yaw", "pitch"})
        {
            const Varn::Math::Quaternion<float>& q = scene.Bone(tower, bone)->GetOrientation();
            trace.poses.insert(trace.poses.end(), {q.w, q.x, q.y, q.z});
        }
    return trace;
}

TEST(TurretParallelTest, ManyTasksReportAndTurnAsOneTaskDoes)
{
    VarnTest::TurretSkeletons skeletons;
    const Trace single = RunScene(skeletons, 1);
    size_t reports = 0;
    size_t resets = 0;
    for (int32_t frame = 0; frame < FRAMES; ++frame)
    {
        reports += single.reports[frame].size();
        resets += single.resets[frame].size();
    }
    // The scene keeps the turrets busy: switches, aims and resets.
    EXPECT_GT(reports, size_t(4 * TOWERS));
    EXPECT_GT(resets, size_t(0));

    for (const uint32_t tasks : {4u, 16u, 0u})
    {
        const Trace parallel = RunScene(skeletons, tasks);
        for (int32_t frame = 0; frame < FRAMES; ++frame)
        {
            EXPECT_EQ(single.reports[frame], parallel.reports[frame]) << tasks << " tasks, frame " << frame;
            EXPECT_EQ(single.resets[frame], parallel.resets[frame]) << tasks << " tasks, frame " << frame;
        }
        EXPECT_EQ(single.poses, parallel.poses) << tasks << " tasks";
    }
}
} // namespace
