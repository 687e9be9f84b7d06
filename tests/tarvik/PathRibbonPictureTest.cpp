// labels: display
// The drawn paths on Ogre's OpenGL 3+ render system with the data's path
// materials and programs: a ground ribbon with a jump arc and an air path,
// written by the path renderable system into its dynamic renderable and
// drawn from above into a picture (kept in the test's temporary directory).
#include <gtest/gtest.h>

#include "support/SampleScene.h"
#include "support/StockGlOgre.h"
#include "support/TestPaths.h"
#include "support/TestEnv.h"

#include "tarvik/gameplay/system/PathEventRecords.h"
#include "tarvik/gameplay/system/path/PathRenderableSystem.h"

#include "varn/graphics/DynamicRenderable.h"
#include "varn/graphics/DynamicRenderableProxy.h"
#include "varn/graphics/GraphicsIncomingState.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/ogre/material/MaterialAttributes.h"

#include <Ogre.h>

#include <cfloat>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace PathRibbonPictureTestLocal
{
using Tarvik::PathVec3;

constexpr int32_t WIDTH = 480;
constexpr int32_t HEIGHT = 360;

class PictureSystem : public Tarvik::PathRenderableSystem
{
public:
    explicit PictureSystem(Varn::DynamicGeometryTarget* target) : Tarvik::PathRenderableSystem(nullptr, target) {}

protected:
    void CollectFrustums(Varn::Vector<Tarvik::PathFrustum>& out) const override
    {
        Tarvik::PathFrustum all{};
        for (auto& plane : all.planes)
            plane[3] = 1.0f;
        out.push_back(all);
    }
    bool FindCore(bool& hasNode, PathVec3& position) const override
    {
        // The core beyond the ground path's end: the ribbon fades towards it.
        hasNode = true;
        position = PathVec3(130.0f, -15.0f, 0.0f);
        return true;
    }
};

class RibbonObject : public Ogre::MovableObject
{
public:
    RibbonObject() : Ogre::MovableObject("ribbons") {}
    void Show(const Varn::Vector<Varn::UniquePtr<Varn::DynamicRenderable>>& renderables)
    {
        m_renderables.clear();
        for (const auto& renderable : renderables)
            m_renderables.push_back(renderable.get());
    }
    const Ogre::String& getMovableType() const override
    {
        static const Ogre::String type = "TestRibbons";
        return type;
    }
    const Ogre::AxisAlignedBox& getBoundingBox() const override { return Ogre::AxisAlignedBox::BOX_INFINITE; }
    Ogre::Real getBoundingRadius() const override { return 0; }
    void _updateRenderQueue(Ogre::RenderQueue* queue) override
    {
        for (Varn::DynamicRenderable* renderable : m_renderables)
            renderable->UpdateRenderQueue(*queue);
    }
    void visitRenderables(Ogre::Renderable::Visitor*, bool) override {}

private:
    std::vector<Varn::DynamicRenderable*> m_renderables;
};

Varn::IntrusivePtr<Tarvik::PathInfoDataMsg> Path(const char* name, int32_t type, int32_t size,
                                                 const std::vector<std::pair<PathVec3, int32_t>>& points)
{
    Varn::Vector<int32_t> widths;
    widths.push_back(size);
    Varn::IntrusivePtr<Tarvik::PathInfoDataMsg> message(
        new Tarvik::PathInfoDataMsg(Varn::UtfString(name), type, 0, widths, Varn::UtfString("air_spline")));
    for (const auto& point : points)
    {
        Tarvik::PointInfo info;
        info.m_point = point.first;
        info.m_type = point.second;
        info.m_edgeSize = 4;
        info.m_predicted = false;
        message->m_pathPoints.push_back(info);
    }
    return message;
}

struct Rgb
{
    int r, g, b;
};

TEST(PathRibbonPicture, GroundRibbonWithJumpAndAirPathAreDrawn)
{
    VarnTest::StockGlOgre ogre("path-ribbons", Ogre::ColourValue(0.05f, 0.05f, 0.08f), WIDTH, HEIGHT);
    Varn::EngineMaterialTranslators translators;
    // The data's path materials and programs, alone in a group of their own.
    const std::string dir = VarnTest::MakeTempDir("path-ribbons");
    const std::string materials = VARN_TEST_DATA_DIR "/../../data/data/materials/";
    for (const char* file : {"path.material", "path.program", "path_vp.glsl", "path_ground_fp.glsl", "path_fp.glsl",
                             "path_marker_vp.glsl", "path_marker_fp.glsl"})
        std::filesystem::copy_file(materials + file, dir + "/" + file);
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.createResourceGroup("path_pictures");
    groups.addResourceLocation(dir, "FileSystem", "path_pictures");
    groups.initialiseResourceGroup("path_pictures");
    ASSERT_TRUE(Ogre::MaterialManager::getSingleton().resourceExists("effects/path_ground_small", "path_pictures"));

    // Looking straight down on the x-y plane.
    Ogre::Camera* camera = ogre.Scene()->getCamera("camera");
    camera->setAspectRatio(float(WIDTH) / float(HEIGHT));
    camera->getParentSceneNode()->setPosition(45.0f, 0.0f, 110.0f);

    Varn::IntrusivePtr<Varn::GraphicsScene> scene = new Varn::GraphicsScene(Varn::Math::Aabb<float>());
    Varn::IntrusivePtr<Varn::GraphicsProxyManager> proxies =
        new Varn::GraphicsProxyManager(nullptr, nullptr, nullptr, nullptr, scene.get());
    scene->SetRenderThreadDriven(true);
    Varn::DynamicRenderableProxy* proxy = Tarvik::PathRenderableSystem::CreateProxy(Varn::Entity(5), *proxies);
    ASSERT_NE(nullptr, proxy);
    PictureSystem system(proxy);
    // Ground: along y = -15 with a jump from x = 30 over an apex to x = 45.
    system.OnPathInfoDataMsg(Path("ground", 2, 3,
                                  {{PathVec3(0, -15, 0), 1},
                                   {PathVec3(15, -15, 0), 1},
                                   {PathVec3(30, -15, 0), 2},
                                   {PathVec3(37.5f, -15, 8), 4},
                                   {PathVec3(45, -15, 0), 8},
                                   {PathVec3(60, -15, 0), 1},
                                   {PathVec3(75, -5, 0), 1},
                                   {PathVec3(90, -15, 0), 1}}));
    // Air: a zig-zag at y = 20, large units.
    system.OnPathInfoDataMsg(Path("air", 1, 6,
                                  {{PathVec3(0, 20, 0), 1},
                                   {PathVec3(30, 28, 0), 1},
                                   {PathVec3(60, 14, 0), 1},
                                   {PathVec3(90, 22, 0), 1}}));
    system.ApplyDisplayRequest(Varn::UtfString("ground"), Tarvik::PATH_SHOWN);
    system.ApplyDisplayRequest(Varn::UtfString("air"), Tarvik::PATH_SHOWN);

    RibbonObject object;
    ogre.Scene()->getRootSceneNode()->attachObject(&object);
    for (int frame = 0; frame < 2; ++frame)
    {
        Varn::GraphicsIncomingState& packet = scene->GetWriteState();
        proxies->BeginIncomingState(packet);
        system.Update(0.033f, 0.033f, 0);
        proxies->FinishIncomingState();
        scene->SwapIncomingState();
        ASSERT_TRUE(scene->ProcessIncomingState());
        if (frame == 1)
        {
            object.Show(scene->GetDynamicRenderables());
            ogre.Root()->renderOneFrame();
        }
        scene->ReleaseIncomingState(packet);
    }
    // The ground ribbon, its jump arc and the air ribbon.
    EXPECT_EQ(3u, proxy->GetRegions().size());

    const std::string picture = dir + "/path_ribbons.png";
    ASSERT_TRUE(VarnTest::SaveWindowPng(*ogre.Window(), picture));
    std::printf("picture: %s\n", picture.c_str());

    std::vector<unsigned char> rgb(WIDTH * HEIGHT * 3);
    Ogre::PixelBox box(WIDTH, HEIGHT, 1, Ogre::PF_BYTE_RGB, rgb.data());
    ogre.Window()->copyContentsToMemory(Ogre::Box(0, 0, WIDTH, HEIGHT), box, Ogre::RenderTarget::FB_BACK);
    const auto at = [&](float x, float y, float z)
    {
        const Ogre::Vector3 ndc =
            camera->getProjectionMatrix() * (camera->getViewMatrix() * Ogre::Vector3(x, y, z));
        const int px = std::min(WIDTH - 1, std::max(0, int((ndc.x * 0.5f + 0.5f) * WIDTH)));
        const int py = std::min(HEIGHT - 1, std::max(0, int((0.5f - ndc.y * 0.5f) * HEIGHT)));
        const unsigned char* p = &rgb[(py * WIDTH + px) * 3];
        return Rgb{p[0], p[1], p[2]};
    };
    // The ground ribbon (small units: cyan) before the jump.
    const Rgb ground = at(20.0f, -15.0f, 1.5f);
    EXPECT_GT(ground.g, 50);
    EXPECT_GT(ground.b, ground.r);
    // The arc over the jump, high up between take-off and landing: white.
    const Rgb arc = at(37.5f, -15.0f, 9.5f);
    EXPECT_GT(arc.r, 60);
    EXPECT_GT(arc.g, 60);
    // The air ribbon (large: deep blue).
    const Rgb air = at(45.0f, 21.0f, 0.0f);
    EXPECT_GT(air.b, 60);
    EXPECT_GT(air.b, air.r);
    // Nothing between them.
    const Rgb empty = at(45.0f, 5.0f, 0.0f);
    EXPECT_LT(empty.r + empty.g + empty.b, 60);
    // Faded out at its end, towards the core.
    const Rgb end = at(89.0f, -15.0f, 1.5f);
    EXPECT_LT(end.g, ground.g / 2);

    ogre.Scene()->getRootSceneNode()->detachObject(&object);
    proxies = nullptr;
    scene = nullptr;
    Ogre::MaterialManager::getSingleton().removeAll();
}
} // namespace PathRibbonPictureTestLocal

