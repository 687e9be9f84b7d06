// labels: unit
// The menu's globe on a world with an "earth" (its spin and anchor bones)
// and a "marker_point": markers as attachments at their latitude and
// longitude with the effect of their state, the glow radii of the influence
// data, the idle spin per update, the turn to a selected marker that ends
// on the 22nd update with the selection effect, and a globe without earth.
#include <gtest/gtest.h>

#include "tarvik/EarthGlobeSupport.h"
#include "tarvik/menu/MenuEarth.h"
#include "tarvik/menu/MissionListManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/math/Orientation.h"

#include <cmath>

namespace
{
using Tarvik::MenuEarth;
using Vec3 = Varn::Math::Vector3<float>;
using Quat = Varn::Math::Quaternion<float>;
namespace Flags = Tarvik::MissionMarkerFlags;

const char* const SPIN_BONE = VarnTest::EARTH_SPIN_BONE;
const char* const ANCHOR_BONE = VarnTest::EARTH_ANCHOR_BONE;

void ExpectNear(const Vec3& actual, const Vec3& expected, const char* what, float tolerance = 1e-3f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

class EarthGlobeTest : public testing::Test, protected VarnTest::EarthGlobeWorld
{
protected:
    EarthGlobeTest() : VarnTest::EarthGlobeWorld(R"(
EntityBlueprint { name "effects/misc/earth_marker_inactive" }
EntityBlueprint { name "effects/misc/earth_marker_finished" }
EntityBlueprint { name "effects/misc/earth_marker_unlocked" }
EntityBlueprint { name "effects/misc/earth_marker_selected" }
)")
    {
    }
};

TEST_F(EarthGlobeTest, BoneNamesHashToTheGlobesBones)
{
    EXPECT_EQ(Varn::IdString(SPIN_BONE).GetValue(), MenuEarth::SPIN_BONE_HASH);
    EXPECT_EQ(Varn::IdString(ANCHOR_BONE).GetValue(), MenuEarth::ANCHOR_BONE_HASH);
}

TEST_F(EarthGlobeTest, GlowRadiiFollowTheMarkersState)
{
    const struct
    {
        uint8_t flags;
        float value;
        float radius;
    } CASES[] = {
        {Flags::FINISHED | Flags::MAIN, 4.0f, 24.0f}, // the largest finished value
        {Flags::FINISHED | Flags::MAIN, 2.0f, 32.0f},
        {Flags::FINISHED | Flags::MAIN, 0.0f, 40.0f},
        {Flags::FINISHED | Flags::MAIN, -3.0f, 40.0f}, // clamped
        {Flags::FINISHED | Flags::SIDE, 1.0f, 18.0f},
        {Flags::ATTACHMENT, 0.0f, 40.0f},
        {Flags::UNLOCKED | Flags::MAIN, 1.0f, 0.0f},
        {Flags::LOCKED, 1.0f, 0.0f},
    };
    for (const auto& c : CASES)
        EXPECT_EQ(MenuEarth::InfluenceRadius(c.flags, c.value, 4.0f), c.radius)
            << int(c.flags) << " " << c.value;
}

TEST_F(EarthGlobeTest, MarkersSitOnTheGlobeWithTheEffectOfTheirState)
{
    MakeScene();
    MenuEarth globe(*m_world);
    globe.Initialise();
    ASSERT_TRUE(globe.FindEarth() == m_earth);
    ASSERT_NE(globe.GetAnchorBone(), nullptr);
    ASSERT_NE(globe.GetSpinBone(), nullptr);

    globe.AddMarker("done", Tarvik::MissionListEntry::GlobePosition(0.0f, 0.0f), 3.0f, Flags::FINISHED | Flags::MAIN,
                    true);
    globe.AddMarker("open", Tarvik::MissionListEntry::GlobePosition(90.0f, 0.0f), 4.0f, Flags::UNLOCKED | Flags::MAIN,
                    true);
    globe.AddMarker("shut", Vec3(0.0f, 5.01f, 0.0f), 5.0f, Flags::LOCKED, true);
    globe.AddAttachmentMarker("extra", {0.0f, 90.0f});
    globe.AddMarker("quiet", Vec3(0.0f, -5.01f, 0.0f), 1.0f, Flags::UNLOCKED, false);
    EXPECT_EQ(Effects(MenuEarth::FINISHED_EFFECT), 1u);
    EXPECT_EQ(Effects(MenuEarth::UNLOCKED_EFFECT), 1u);
    EXPECT_EQ(Effects(MenuEarth::INACTIVE_EFFECT), 1u);

    // The same name again: the attachment is reused, the record and the
    // effect come twice.
    globe.AddMarker("open", Vec3(1.0f, 1.0f, 1.0f), 4.0f, Flags::UNLOCKED | Flags::MAIN, true);
    ASSERT_EQ(globe.GetMarkers().size(), 6u);
    EXPECT_EQ(globe.GetMarkers()[1].attachment, globe.GetMarkers()[5].attachment);
    EXPECT_EQ(Effects(MenuEarth::UNLOCKED_EFFECT), 2u);

    globe.Update(0.0f);
    // The anchor starts half a turn about Z (and spins a little): the
    // marker at latitude 0, longitude 0 lies at about (-5.01, 0, 0).
    const MenuEarth::InfluenceData& data = globe.GetInfluenceData();
    ExpectNear(Vec3(data[0], data[1], data[2]), Vec3(-5.01f, 0.0f, 0.0f), "done", 0.01f);
    ExpectNear(Vec3(data[4], data[5], data[6]), Vec3(0.0f, 0.0f, 5.01f), "open", 0.01f);
    EXPECT_EQ(data[3], 24.0f);  // finished, the largest finished value
    EXPECT_EQ(data[7], 0.0f);   // unlocked
    EXPECT_EQ(data[15], 40.0f); // attachment
    for (size_t i = 6 * 4; i < data.size(); ++i)
        EXPECT_EQ(data[i], 0.0f) << i;

    globe.RemoveMarker("open");
    EXPECT_EQ(globe.GetMarkers().size(), 5u);
    EXPECT_EQ(Effects(MenuEarth::UNLOCKED_EFFECT), 0u);
    globe.RemoveMarker("never_added");
    globe.RemoveAllMarkers();
    EXPECT_TRUE(globe.GetMarkers().empty());
    EXPECT_EQ(Effects(MenuEarth::FINISHED_EFFECT), 0u);
}

TEST_F(EarthGlobeTest, TheIdleSpinIsPerUpdateAndATurnEndsOnThe22ndUpdate)
{
    MakeScene();
    MenuEarth globe(*m_world);
    globe.Initialise();
    globe.AddMarker("target", Tarvik::MissionListEntry::GlobePosition(30.0f, 0.0f), 1.0f, Flags::UNLOCKED, true);
    const Quat start = globe.GetAnchorBone()->GetOrientation();
    for (int i = 0; i < 10; ++i)
        globe.Update(5.0f); // the frame time changes nothing
    const Quat expected = Varn::Math::AxisAngleDegrees(Vec3(0.0f, 0.0f, 1.0f), 0.16f) * start;
    EXPECT_TRUE(Varn::Math::WithinAngle(globe.GetAnchorBone()->GetOrientation(), expected, 1e-5f));

    globe.SelectMarker("target");
    EXPECT_EQ(globe.GetMode(), MenuEarth::MODE_TURNING);
    int updates = 0;
    while (!globe.HasArrived() && updates < 100)
    {
        globe.Update(0.0f);
        ++updates;
        if (!globe.HasArrived())
        {
            EXPECT_EQ(Effects(MenuEarth::SELECTED_EFFECT), 0u) << updates;
        }
    }
    EXPECT_EQ(updates, 22);
    EXPECT_EQ(Effects(MenuEarth::SELECTED_EFFECT), 1u);
    EXPECT_TRUE(Varn::Math::WithinAngle(globe.GetAnchorBone()->GetOrientation(), globe.GetTargetOrientation(), 1e-4f));

    // The marker now faces "marker_point": straight along +Y from the earth.
    m_world->GetSkeleton(m_earth)->UpdatePose();
    const Vec3 facing = Varn::Math::Normalised(globe.GetSelectedMarkerPosition());
    ExpectNear(facing, Vec3(0.0f, 1.0f, 0.0f), "facing");

    // The same selection again neither restarts the turn nor drops the effect.
    globe.SelectMarker("target");
    EXPECT_TRUE(globe.HasArrived());
    EXPECT_EQ(Effects(MenuEarth::SELECTED_EFFECT), 1u);

    // Leaving the mission selection releases the globe: it spins again from
    // where it stands and the selection effect goes.
    globe.Release();
    EXPECT_EQ(globe.GetMode(), MenuEarth::MODE_IDLE);
    EXPECT_FALSE(globe.HasArrived());
    EXPECT_EQ(Effects(MenuEarth::SELECTED_EFFECT), 0u);
    EXPECT_EQ(globe.GetSelectedMarkerPosition().Length(), 0.0f);
}

TEST_F(EarthGlobeTest, WithoutAnEarthNothingTurns)
{
    Named("marker_point", Vec3(0.0f, 20.0f, 0.0f));
    MenuEarth globe(*m_world);
    globe.Initialise();
    globe.AddMarker("lost", Vec3(5.01f, 0.0f, 0.0f), 1.0f, Flags::UNLOCKED, true);
    globe.SelectMarker("lost");
    globe.Update(0.0f);
    EXPECT_FALSE(globe.FindEarth().IsValid());
    EXPECT_EQ(globe.GetMode(), MenuEarth::MODE_IDLE);
    EXPECT_TRUE(globe.GetSelection().empty());
    for (const float value : globe.GetInfluenceData())
        EXPECT_EQ(value, 0.0f);
}
} // namespace
