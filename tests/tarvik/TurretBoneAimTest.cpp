// labels: unit
// A turret's aim bones turned towards a point a limited angle per call: a
// yaw bone with a pitch bone under it, or one bone doing both, within the
// per-bone limits of a constraint set.
#include <gtest/gtest.h>

#include "tarvik/gameplay/weapon/BoneAim.h"

#include "varn/Allocator.h"
#include "varn/graphics/Skeleton.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/graphics/skeleton/BoneHierarchyDef.h"
#include "varn/graphics/skeleton/SkeletonConstraintDesc.h"

#include <cmath>
#include <string>

namespace
{
using Vec3 = Varn::Math::Vector3<float>;
using Quat = Varn::Math::Quaternion<float>;

constexpr float PI = 3.14159265358979f;
constexpr float TOLERANCE = 1e-3f;

Quat AboutZ(float radians)
{
    return Quat(std::cos(radians / 2.0f), 0.0f, 0.0f, std::sin(radians / 2.0f));
}

Quat AboutY(float radians)
{
    return Quat(std::cos(radians / 2.0f), 0.0f, std::sin(radians / 2.0f), 0.0f);
}

// The heading of a rotation about Z.
float Yaw(const Quat& q)
{
    return 2.0f * std::atan2(q.z, q.w);
}

// A skeleton of three bones: "turret" (the yaw bone) with "barrel" 1 along
// its x (the pitch bone), and "head", alone, for a bone that does both. The
// skeleton hangs on an owner node at the origin unless a test moves it.
class TurretBoneAimTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_skeleton = Varn::IntrusivePtr<Varn::Skeleton>(
            new Varn::Skeleton(nullptr, "turret", Varn::IdString("turret").GetValue(), nullptr));
        Varn::BoneHierarchyDef hierarchy;
        Varn::Math::Transform barrel;
        barrel.position = Vec3(1.0f, 0.0f, 0.0f);
        hierarchy.AddRootBone("turret", Varn::Math::Transform())->AddChildBone("barrel", barrel);
        hierarchy.AddRootBone("head", Varn::Math::Transform());
        m_skeleton->SetHierarchy(hierarchy);
        m_instance = Varn::IntrusivePtr<Varn::SkeletonInstance>(
            new Varn::SkeletonInstance(Varn::AllocatorCore::Instance(), m_skeleton));
        m_instance->UpdatePose();
        m_turret = m_instance->FindBone(Varn::IdString("turret"));
        m_barrel = m_instance->FindBone(Varn::IdString("barrel"));
        m_head = m_instance->FindBone(Varn::IdString("head"));
        ASSERT_TRUE(m_turret != nullptr && m_barrel != nullptr && m_head != nullptr);
    }

    // The bone's aim axis in the world.
    Vec3 AimAxis(const Varn::Bone& bone) const
    {
        return m_owner.orientation * (bone.GetDerivedTransform().orientation * Vec3(1.0f, 0.0f, 0.0f));
    }
    Vec3 WorldPosition(const Varn::Bone& bone) const
    {
        return m_owner.position + m_owner.orientation * bone.GetDerivedTransform().position;
    }
    // A yaw limit of [-limit, limit] radians on the turret, as a file gives
    // it: the bounds sign-inverted, so the larger comes first.
    void LimitTurretYaw(float limit)
    {
        m_limits = Varn::SkeletonConstraintDesc("turret");
        Varn::SkeletonConstraintDesc::BoneConstraint yaw;
        yaw.min[Varn::SkeletonConstraintDesc::YAW] = limit;
        yaw.max[Varn::SkeletonConstraintDesc::YAW] = -limit;
        yaw.limited[Varn::SkeletonConstraintDesc::YAW] = 1;
        ASSERT_TRUE(m_limits.AddBoneConstraint(Varn::IdString("turret").GetValue(), yaw));
    }

    Varn::IntrusivePtr<Varn::Skeleton> m_skeleton;
    Varn::IntrusivePtr<Varn::SkeletonInstance> m_instance;
    Varn::Bone* m_turret = nullptr;
    Varn::Bone* m_barrel = nullptr;
    Varn::Bone* m_head = nullptr;
    Varn::Math::Transform m_owner;
    Varn::SkeletonConstraintDesc m_limits{"turret"};
};

TEST_F(TurretBoneAimTest, FreeBonesOfATurnedOwnerPointAtTheTargetInOneLargeStep)
{
    // The owner stands raised and turned a quarter: the target is measured
    // in the bones' own frames, not the world's.
    m_owner.position = Vec3(0.0f, 0.0f, 10.0f);
    m_owner.orientation = AboutZ(PI / 2.0f);
    const Vec3 target(-20.0f, 30.0f, 25.0f);
    Tarvik::BoneAimResult result;
    EXPECT_TRUE(Tarvik::AimBonesTowards(m_barrel, m_turret, 180.0f, nullptr, m_owner, target, &result));
    EXPECT_TRUE(result.aimed);
    EXPECT_FALSE(result.limited);
    Vec3 wanted = target - WorldPosition(*m_barrel);
    wanted = wanted * (1.0f / wanted.Length());
    const Vec3 axis = AimAxis(*m_barrel);
    EXPECT_NEAR(1.0f, axis.Dot(wanted), 1e-4f) << axis.x << " " << axis.y << " " << axis.z;
}

TEST_F(TurretBoneAimTest, ATargetBehindCountsAsARightAngle)
{
    // 45 degrees a call against a right angle: half of the half turn, then
    // half of what is left, then the last 45 degrees.
    const Vec3 behind(-100.0f, 0.0f, 0.0f);
    const float expectedX[] = {0.0f, -std::sqrt(0.5f), -1.0f};
    const bool expectedAimed[] = {false, false, true};
    for (int call = 0; call < 3; ++call)
    {
        EXPECT_EQ(expectedAimed[call],
                  Tarvik::AimBonesTowards(m_head, m_head, 45.0f, nullptr, m_owner, behind))
            << "call " << call;
        EXPECT_NEAR(expectedX[call], AimAxis(*m_head).x, TOLERANCE) << "call " << call;
    }
}

TEST_F(TurretBoneAimTest, AStepOfZeroMovesNothingUnlessAlreadyOnTarget)
{
    m_turret->SetOrientation(AboutZ(0.3f));
    m_barrel->SetOrientation(AboutY(-0.2f));
    m_turret->UpdateDerived();
    m_barrel->UpdateDerived();
    const Quat turret = m_turret->GetOrientation();
    const Quat barrel = m_barrel->GetOrientation();
    EXPECT_FALSE(
        Tarvik::AimBonesTowards(m_barrel, m_turret, 0.0f, nullptr, m_owner, Vec3(50.0f, -30.0f, 20.0f)));
    EXPECT_NEAR(turret.w, m_turret->GetOrientation().w, 1e-6f);
    EXPECT_NEAR(turret.z, m_turret->GetOrientation().z, 1e-6f);
    EXPECT_NEAR(barrel.w, m_barrel->GetOrientation().w, 1e-6f);
    EXPECT_NEAR(barrel.y, m_barrel->GetOrientation().y, 1e-6f);

    // Straight along both bones' axes: there already.
    m_turret->SetOrientation(Quat());
    m_barrel->SetOrientation(Quat());
    m_turret->UpdateDerived();
    m_barrel->UpdateDerived();
    EXPECT_TRUE(
        Tarvik::AimBonesTowards(m_barrel, m_turret, 0.0f, nullptr, m_owner, Vec3(100.0f, 0.0f, 0.0f)));
}

TEST_F(TurretBoneAimTest, AYawLimitSendsTheTurretTheLongWayRoundByTheShortWaysShare)
{
    // 30 degrees a call, against a right angle for these far targets: a
    // third of the way each call, whichever way the turret turns. From 1.9
    // rad to a target at -1.9 rad the short way (up through the half turn)
    // is free, but leaves a [-2, 2] arc: the turret turns down through 0
    // instead, a third of that long way in one call, and ends on the target.
    struct Case
    {
        const char* what;
        float limit;
        float yawAfterOneCall;
    };
    const float start = 1.9f;
    const float targetYaw = -1.9f;
    const Case cases[] = {
        {"free: the short way", 0.0f, start + (2.0f * PI - 3.8f) / 3.0f},
        {"[-2, 2]: the long way", 2.0f, start - 3.8f / 3.0f},
    };
    const Vec3 target(100.0f * std::cos(targetYaw), 100.0f * std::sin(targetYaw), 0.0f);
    for (const Case& c : cases)
    {
        SetUp();
        if (c.limit > 0.0f)
            LimitTurretYaw(c.limit);
        const Varn::SkeletonConstraintDesc* limits = c.limit > 0.0f ? &m_limits : nullptr;
        m_turret->SetOrientation(AboutZ(start));
        m_turret->UpdateDerived();
        Tarvik::BoneAimResult result;
        EXPECT_FALSE(Tarvik::AimBonesTowards(m_barrel, m_turret, 30.0f, limits, m_owner, target, &result))
            << c.what;
        EXPECT_FALSE(result.limited) << c.what;
        EXPECT_NEAR(c.yawAfterOneCall, Yaw(m_turret->GetOrientation()), TOLERANCE) << c.what;

        bool aimed = false;
        for (int call = 0; call < 20 && !aimed; ++call)
            aimed = Tarvik::AimBonesTowards(m_barrel, m_turret, 30.0f, limits, m_owner, target, &result);
        EXPECT_TRUE(aimed) << c.what;
        EXPECT_FALSE(result.limited) << c.what;
        const Quat expected = AboutZ(targetYaw);
        EXPECT_NEAR(
            1.0f,
            std::fabs(expected.w * m_turret->GetOrientation().w + expected.z * m_turret->GetOrientation().z),
            1e-5f)
            << c.what;
    }
}

TEST_F(TurretBoneAimTest, ATargetBeyondALimitIsTurnedToAndTheLimitHoldsTheTurret)
{
    // A [-1, 1] arc and a target at -2.5 rad: the turret aims at the target
    // itself, not at the nearer end. Its short way (up through the half
    // turn) leaves the arc, so it turns down, a third of 3.4 rad; from
    // there the short way down leaves the arc too, and a third of the long
    // way up overshoots the upper end, where the limit holds it.
    LimitTurretYaw(1.0f);
    m_turret->SetOrientation(AboutZ(0.9f));
    m_turret->UpdateDerived();
    const float targetYaw = -2.5f;
    const Vec3 target(100.0f * std::cos(targetYaw), 100.0f * std::sin(targetYaw), 0.0f);
    Tarvik::BoneAimResult result;
    EXPECT_FALSE(Tarvik::AimBonesTowards(m_barrel, m_turret, 30.0f, &m_limits, m_owner, target, &result));
    EXPECT_FALSE(result.limited);
    const float first = 0.9f - 3.4f / 3.0f;
    EXPECT_NEAR(first, Yaw(m_turret->GetOrientation()), TOLERANCE);

    EXPECT_FALSE(Tarvik::AimBonesTowards(m_barrel, m_turret, 30.0f, &m_limits, m_owner, target, &result));
    EXPECT_TRUE(result.limited);
    EXPECT_FALSE(result.aimed);
    EXPECT_NEAR(1.0f, Yaw(m_turret->GetOrientation()), 1e-3f);
}

TEST_F(TurretBoneAimTest, OneBoneForYawAndPitchKeepsItsPitchWhileItTurns)
{
    // Raised 80 degrees, towards a target behind at that elevation: while it
    // swings round, the bone never drops below 80 degrees, and it ends on
    // the target.
    const float elevation = 80.0f * PI / 180.0f;
    m_head->SetOrientation(AboutY(-elevation));
    m_head->UpdateDerived();
    ASSERT_NEAR(std::sin(elevation), AimAxis(*m_head).z, TOLERANCE);
    const Vec3 direction(-std::cos(elevation), 0.0f, std::sin(elevation));
    bool aimed = false;
    for (int call = 0; call < 4 && !aimed; ++call)
    {
        aimed = Tarvik::AimBonesTowards(m_head, m_head, 45.0f, nullptr, m_owner, direction * 100.0f);
        EXPECT_GE(AimAxis(*m_head).z, std::sin(elevation) - TOLERANCE) << "call " << call;
    }
    EXPECT_TRUE(aimed);
    EXPECT_NEAR(1.0f, AimAxis(*m_head).Dot(direction), 1e-4f);
}
} // namespace
