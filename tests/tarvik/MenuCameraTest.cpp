// labels: unit
// The menu camera's easing on injected frame times, the anchors' camera
// orientation and the background plane's placement.
#include <gtest/gtest.h>

#include "tarvik/app/MenuCamera.h"

#include <cmath>

namespace
{
using Quat = Varn::Math::Quaternion<float>;
using Vec3 = Varn::Math::Vector3<float>;
namespace MenuCamera = Tarvik::MenuCamera;

constexpr float PI = 3.14159265f;

Quat AboutZ(float degrees)
{
    const float half = degrees * PI / 360.0f;
    return Quat(std::cos(half), 0.0f, 0.0f, std::sin(half));
}

void ExpectNear(const Vec3& expected, const Vec3& actual, float tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

MenuCamera::Target TargetAt(const Vec3& position, const Quat& orientation, float offset)
{
    MenuCamera::Target target;
    target.position = position;
    target.orientation = orientation;
    target.lightDirection = Vec3(0.0f, 0.0f, -1.0f);
    target.offset = offset;
    return target;
}

TEST(MenuCameraTest, EachValueClosesTheShareDtOfItsWayAndSnapsWhenClose)
{
    struct Case
    {
        const char* label;
        float dt;
        Vec3 start;
        float startOffset;
        Vec3 expected;
        float expectedOffset;
    };
    const Case cases[] = {
        {"a tick at 30 per second closes a thirtieth", 1.0f / 30.0f, Vec3(30.0f, 0.0f, 0.0f), -45.0f,
         Vec3(29.0f, 0.0f, 0.0f), -43.5f},
        {"a whole second jumps to the target", 1.0f, Vec3(30.0f, 0.0f, 0.0f), -45.0f, Vec3(0.0f, 0.0f, 0.0f),
         0.0f},
        {"more than a second is limited to one", 5.0f, Vec3(30.0f, 0.0f, 0.0f), -45.0f,
         Vec3(0.0f, 0.0f, 0.0f), 0.0f},
        {"a negative time moves nothing", -1.0f, Vec3(30.0f, 0.0f, 0.0f), -45.0f, Vec3(30.0f, 0.0f, 0.0f),
         -45.0f},
        {"within 0.01 snaps onto the target", 1.0f / 30.0f, Vec3(0.009f, 0.0f, 0.0f), 0.009f,
         Vec3(0.0f, 0.0f, 0.0f), 0.0f},
        {"just beyond 0.01 still eases", 0.5f, Vec3(0.02f, 0.0f, 0.0f), 0.02f, Vec3(0.01f, 0.0f, 0.0f),
         0.01f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        MenuCamera::Pose pose;
        pose.position = c.start;
        pose.lightDirection = Vec3(0.0f, 0.0f, -1.0f) + (c.start * (1.0f / 30.0f));
        pose.offset = c.startOffset;
        const MenuCamera::Pose next =
            MenuCamera::Ease(pose, TargetAt(Vec3(0.0f, 0.0f, 0.0f), Quat(), 0.0f), c.dt);
        ExpectNear(c.expected, next.position);
        EXPECT_NEAR(c.expectedOffset, next.offset, 1e-4f);
    }
}

TEST(MenuCameraTest, SmallTurnsAreNeverCorrectedAndTheShorterArcIsTaken)
{
    struct Case
    {
        const char* label;
        Quat current;
        Quat target;
        float dt;
        Quat expected;
    };
    const Quat flipped(-AboutZ(90.0f).w, -AboutZ(90.0f).x, -AboutZ(90.0f).y, -AboutZ(90.0f).z);
    const Case cases[] = {
        {"2 degrees off stays", AboutZ(2.0f), Quat(), 1.0f, AboutZ(2.0f)},
        {"3 degrees off turns", AboutZ(3.0f), Quat(), 1.0f, Quat()},
        {"half of 90 degrees", AboutZ(90.0f), Quat(), 0.5f, AboutZ(45.0f)},
        {"the same turn of opposite sign stays the same turn", AboutZ(90.0f), flipped, 0.5f, AboutZ(90.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        MenuCamera::Pose pose;
        pose.orientation = c.current;
        const Quat result = MenuCamera::Ease(pose, TargetAt(Vec3(), c.target, 0.0f), c.dt).orientation;
        // q and -q are one rotation.
        const float dot = result.w * c.expected.w + result.x * c.expected.x + result.y * c.expected.y +
                          result.z * c.expected.z;
        EXPECT_NEAR(1.0f, std::fabs(dot), 1e-5f);
    }
}

TEST(MenuCameraTest, TheMissionSelectionBringsItsAnchorLightAndOffset)
{
    Tarvik::MenuCameraTransform center;
    center.position = Vec3(-22.0f, 0.0f, 0.0f);
    Tarvik::MenuCameraTransform right;
    right.position = Vec3(-40.0f, 8.0f, 0.0f);
    const MenuCamera::Target select = MenuCamera::ChooseTarget(true, center, right);
    const MenuCamera::Target main = MenuCamera::ChooseTarget(false, center, right);
    ExpectNear(center.position, select.position);
    ExpectNear(Vec3(0.554f, 0.697f, -0.456f), select.lightDirection);
    EXPECT_EQ(-45.0f, select.offset);
    ExpectNear(right.position, main.position);
    ExpectNear(Vec3(0.806f, -0.126f, -0.578f), main.lightDirection);
    EXPECT_EQ(0.0f, main.offset);
}

TEST(MenuCameraTest, AnAnchorsCameraLooksAlongItsXWithItsZUp)
{
    const Quat anchors[] = {Quat(), AboutZ(90.0f), AboutZ(-30.0f)};
    for (const Quat& anchor : anchors)
    {
        Tarvik::MenuCameraTransform transform;
        transform.orientation = anchor;
        MenuCamera::ToCameraOrientation(transform);
        // A camera looks along its -Z with +Y up.
        ExpectNear(anchor * Vec3(1.0f, 0.0f, 0.0f), transform.orientation * Vec3(0.0f, 0.0f, -1.0f));
        ExpectNear(anchor * Vec3(0.0f, 0.0f, 1.0f), transform.orientation * Vec3(0.0f, 1.0f, 0.0f));
    }
}

TEST(MenuCameraTest, TheBackgroundStandsBeforeTheCameraFacingItUpright)
{
    Tarvik::MenuCameraTransform camera;
    MenuCamera::ToCameraOrientation(camera); // looking along +x, z up
    Vec3 position;
    Quat orientation;
    MenuCamera::PlaceBackground(Vec3(-40.0f, 8.0f, 0.0f), camera.orientation, -45.0f, position, orientation);
    ExpectNear(Vec3(65.0f, 8.0f, 0.0f), position);
    const Vec3 toCamera = Vec3(-40.0f, 8.0f, 0.0f) - position;
    const Vec3 facing = orientation * Vec3(1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(toCamera.x / toCamera.Length(), facing.x, 1e-4f);
    EXPECT_NEAR(toCamera.y / toCamera.Length(), facing.y, 1e-4f);
    EXPECT_GT((orientation * Vec3(0.0f, 0.0f, 1.0f)).z, 0.99f);
}
} // namespace
