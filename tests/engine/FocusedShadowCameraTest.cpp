// labels: unit
// Fitting a light's orthographic shadow camera to the visible part of a view
// camera's shadow casters: declines, light bases, focus regions, texel
// snapping and flat extents, and calls from several threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/FocusedShadowCameraPreparer.h"

using namespace Varn;
using Vec3 = Math::Vector3<float>;

namespace
{
// The view of a camera at the origin looking along -Z (fov 0.785, 16:9,
// near 0.1, far 100) with the given caster box.
ShadowViewInput ViewWithCasters(const Vec3& center, const Vec3& half)
{
    CameraProxy camera(nullptr, Entity(1), UtfString("view"));
    ShadowViewInput view;
    view.frustum = camera.GetFrustum();
    const Vec3* corners = camera.GetFrustumCorners();
    std::copy(corners, corners + 8, view.corners);
    view.casterBox = Math::Aabb<float>(center, half);
    return view;
}

void ExpectReset(const ShadowCamera& camera)
{
    EXPECT_TRUE(camera.orthographic);
    EXPECT_EQ(camera.orientation, Ogre::Quaternion::IDENTITY);
    EXPECT_EQ(camera.position, Ogre::Vector3::ZERO);
    EXPECT_EQ(camera.windowWidth, 10.0f);
    EXPECT_EQ(camera.windowHeight, 10.0f);
    EXPECT_EQ(camera.nearClip, 1.0f);
    EXPECT_EQ(camera.farClip, 1.0f);
}

void ExpectNear(const Ogre::Vector3& actual, const Ogre::Vector3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

const Vec3 DOWN(0.0f, 0.0f, -1.0f);

TEST(FocusedShadowCameraTest, DeclinesWithoutCastersOrWhenTheyAreOutOfView)
{
    FocusedShadowCameraPreparer preparer;
    ShadowCamera camera;
    camera.windowWidth = 3.0f;
    EXPECT_FALSE(
        preparer.PrepareShadowCamera(ViewWithCasters(Vec3(0, 0, -20), Vec3(2, -1, 2)), DOWN, camera));
    ExpectReset(camera);
    // Behind the camera.
    camera.farClip = 7.0f;
    EXPECT_FALSE(preparer.PrepareShadowCamera(ViewWithCasters(Vec3(0, 0, 20), Vec3(2, 2, 2)), DOWN, camera));
    ExpectReset(camera);
}

TEST(FocusedShadowCameraTest, ADownLightLooksAlongItWithYUp)
{
    FocusedShadowCameraPreparer preparer;
    ShadowCamera camera;
    ASSERT_TRUE(preparer.PrepareShadowCamera(ViewWithCasters(Vec3(0, 0, -20), Vec3(2, 2, 2)), DOWN, camera));
    ExpectNear(camera.orientation.zAxis(), Ogre::Vector3(0, 0, 1));
    ExpectNear(camera.orientation.yAxis(), Ogre::Vector3(0, 1, 0));
    ExpectNear(camera.orientation.xAxis(), Ogre::Vector3(1, 0, 0));
    // The box lies wholly in view: it is the body, 4 across and 4 deep.
    EXPECT_FLOAT_EQ(camera.windowWidth, 4.0f);
    EXPECT_FLOAT_EQ(camera.windowHeight, 4.0f);
    ExpectNear(camera.position, Ogre::Vector3(0, 0, -20));
    EXPECT_FLOAT_EQ(camera.nearClip, 1.0f);
    EXPECT_FLOAT_EQ(camera.farClip, 5.0f);
}

TEST(FocusedShadowCameraTest, LightsAlongXTakeTheSecondUpAxis)
{
    FocusedShadowCameraPreparer preparer;
    for (float sign : {1.0f, -1.0f})
    {
        ShadowCamera camera;
        ASSERT_TRUE(preparer.PrepareShadowCamera(ViewWithCasters(Vec3(0, 0, -20), Vec3(2, 2, 2)),
                                                 Vec3(sign, 0.0f, 0.0f), camera));
        ExpectNear(camera.orientation.zAxis(), Ogre::Vector3(-sign, 0, 0));
        ExpectNear(camera.orientation.xAxis(), Ogre::Vector3(0, 1, 0));
        EXPECT_TRUE(std::isfinite(camera.position.x) && std::isfinite(camera.windowWidth));
        EXPECT_FLOAT_EQ(camera.windowWidth, 4.0f);
    }
}

TEST(FocusedShadowCameraTest, ABoxAroundTheWholeViewGivesTheFrustumExtent)
{
    FocusedShadowCameraPreparer preparer;
    const ShadowViewInput view = ViewWithCasters(Vec3(0, 0, 0), Vec3(1000, 1000, 1000));
    ShadowCamera camera;
    ASSERT_TRUE(preparer.PrepareShadowCamera(view, DOWN, camera));
    float low = 1e9f;
    float high = -1e9f;
    for (const Vec3& corner : view.corners)
    {
        low = std::min(low, corner.x);
        high = std::max(high, corner.x);
    }
    // Texel snapping moves each side by less than one texel.
    EXPECT_NEAR(camera.windowWidth, high - low, 2.0f * (high - low) / 1024.0f);
    // Depth runs from the box's far side below to its top.
    EXPECT_FLOAT_EQ(camera.position.z, 1000.0f - 2.0f);
}

TEST(FocusedShadowCameraTest, TheFocusBoxNarrowsOnlyWhatItOverlaps)
{
    const ShadowViewInput view = ViewWithCasters(Vec3(0, 0, -20), Vec3(2, 2, 2));
    ShadowCamera camera;
    FocusedShadowCameraPreparer overlapping;
    overlapping.SetFocusBounds(Vec3(1, 0, -20), Vec3(1, 5, 5));
    ASSERT_TRUE(overlapping.PrepareShadowCamera(view, DOWN, camera));
    EXPECT_FLOAT_EQ(camera.windowWidth, 2.0f);
    EXPECT_FLOAT_EQ(camera.windowHeight, 4.0f);
    // Out of view of the focus: the whole visible caster box is used.
    FocusedShadowCameraPreparer apart;
    apart.SetFocusBounds(Vec3(500, 0, 0), Vec3(1, 1, 1));
    ASSERT_TRUE(apart.PrepareShadowCamera(view, DOWN, camera));
    EXPECT_FLOAT_EQ(camera.windowWidth, 4.0f);
}

TEST(FocusedShadowCameraTest, SnapsToTexelsOfTheShadowMapSize)
{
    FocusedShadowCameraPreparer preparer;
    preparer.SetShadowMapSize(8.0f, 8.0f);
    ShadowCamera first;
    // x spans 0.3..4.3: texels of 0.5 put the window at 0..4.
    ASSERT_TRUE(
        preparer.PrepareShadowCamera(ViewWithCasters(Vec3(2.3f, 0, -20), Vec3(2, 2, 2)), DOWN, first));
    EXPECT_FLOAT_EQ(first.windowWidth, 4.0f);
    EXPECT_NEAR(first.position.x, 2.0f, 1e-5f);
    // A move by less than a texel changes nothing.
    ShadowCamera moved;
    ASSERT_TRUE(
        preparer.PrepareShadowCamera(ViewWithCasters(Vec3(2.4f, 0, -20), Vec3(2, 2, 2)), DOWN, moved));
    EXPECT_FLOAT_EQ(moved.windowWidth, first.windowWidth);
    EXPECT_FLOAT_EQ(moved.position.x, first.position.x);
    EXPECT_FLOAT_EQ(moved.position.y, first.position.y);
    // With the size not given, texels are 1/1024 of the extent.
    FocusedShadowCameraPreparer unsized;
    ASSERT_TRUE(unsized.PrepareShadowCamera(ViewWithCasters(Vec3(2.3f, 0, -20), Vec3(2, 2, 2)), DOWN, first));
    EXPECT_NEAR(first.position.x, 2.3f, 4.0f / 1024.0f);
    EXPECT_GT(std::abs(first.position.x - 2.0f), 0.2f);
}

TEST(FocusedShadowCameraTest, AFlatExtentStaysUnsnappedWithoutNaN)
{
    FocusedShadowCameraPreparer preparer;
    ShadowCamera camera;
    ASSERT_TRUE(
        preparer.PrepareShadowCamera(ViewWithCasters(Vec3(0, 0.25f, -20), Vec3(2, 0, 2)), DOWN, camera));
    EXPECT_EQ(camera.windowHeight, 0.0f);
    EXPECT_FLOAT_EQ(camera.windowWidth, 4.0f);
    EXPECT_FLOAT_EQ(camera.position.y, 0.25f);
    EXPECT_TRUE(std::isfinite(camera.position.x) && std::isfinite(camera.position.z));
}

TEST(FocusedShadowCameraTest, ThreadsFitCamerasAtOnce)
{
    FocusedShadowCameraPreparer preparer;
    preparer.SetFocusBounds(Vec3(0, 0, -20), Vec3(50, 50, 50));
    const ShadowViewInput view = ViewWithCasters(Vec3(0, 0, -30), Vec3(40, 40, 40));
    ShadowCamera expected;
    ASSERT_TRUE(preparer.PrepareShadowCamera(view, Vec3(0.3f, -0.2f, -1.0f), expected));
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 500; ++i)
                {
                    ShadowCamera camera;
                    preparer.PrepareShadowCamera(view, Vec3(0.3f, -0.2f, -1.0f), camera);
                    if (camera.position != expected.position || camera.windowWidth != expected.windowWidth)
                        ++mismatches[t];
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}
} // namespace
