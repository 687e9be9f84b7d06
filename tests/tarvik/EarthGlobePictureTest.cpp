// labels: display
// The menu's globe drawn by the render thread: the earth of the menu level
// (its mesh and the fragment program of "Menu/Earth") with the influence data a globe
// wrote for three markers the main menu puts on it, a finished mission, an
// open one and one of the story's extra points, and the marker effects of
// the menu level's blueprints at the markers. The finished marker and the
// extra point glow around their projected points; the open one shows its
// green marker there and no glow. The picture is kept as earth_globe.png
// in the build's test folder.
#include <gtest/gtest.h>

#include <Ogre.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "../engine/GuiDataMaterials.h"
#include "../engine/GuiSupport.h"
#include "EarthGlobeSupport.h"
#include "GuiFrameWriter.h"
#include "GuiPictureRenderer.h"
#include "RenderThreadWindow.h"
#include "support/TestEnv.h"
#include "tarvik/app/AppState.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/menu/MenuEarth.h"
#include "tarvik/menu/MissionListManager.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/RenderableDescComp.h"
#include "varn/graphics/GuiRenderPass.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/input/win32/InputContextWin32.h"

namespace
{
using Tarvik::MenuEarth;
namespace Flags = Tarvik::MissionMarkerFlags;

constexpr unsigned WIDTH = 1280;
constexpr unsigned HEIGHT = 720;
const char* const GROUP = "EarthGlobePicture";
const std::string DATA = std::string(VARN_TEST_DATA_DIR) + "/../../data/data";

class Owner : public Tarvik::AppState
{
};

struct Marker
{
    const char* name;
    Ogre::Vector3 position;
    uint8_t flags;
};

// Pixels in the square of half side `reach` around (x, y) that pass the test.
template <typename Test>
int CountAround(const VarnTest::GuiPictureRenderer& picture, int x, int y, int reach, Test test)
{
    int count = 0;
    for (int py = std::max(0, y - reach); py < std::min<int>(HEIGHT, y + reach); ++py)
        for (int px = std::max(0, x - reach); px < std::min<int>(WIDTH, x + reach); ++px)
        {
            const std::vector<int> p = picture.Pixel(static_cast<unsigned>(px), static_cast<unsigned>(py));
            if (test(p[0], p[1], p[2]))
                ++count;
        }
    return count;
}

// The glow's warm light, added over sea and land alike.
bool Glowing(int r, int g, int b)
{
    return r > 150 && g > 110 && r > b + 40;
}

// The open marker's green, brighter than the lit land.
bool MarkerGreen(int r, int g, int b)
{
    return g > 170 && g > r + 110 && g > b + 110;
}

TEST(EarthGlobePicture, TheFinishedMarkerAndTheExtraPointGlowAndTheOpenOneShowsItsMarker)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X server";
    unsetenv("SDL_VIDEODRIVER");

    // The globe over a world with the earth and the menu level's marker
    // effects, with markers as the main menu adds them.
    VarnTest::EarthGlobeWorld world(VarnTest::ReadFile(DATA + "/entities/menu_main.ent"));
    world.MakeScene();
    MenuEarth globe(*world.m_world);
    globe.Initialise();
    globe.AddMarker("finished", Tarvik::MissionListEntry::GlobePosition(25.0f, -25.0f), 1.0f,
                    Flags::FINISHED | Flags::MAIN, true);
    globe.AddMarker("open", Tarvik::MissionListEntry::GlobePosition(-25.0f, 25.0f), 2.0f,
                    Flags::UNLOCKED | Flags::MAIN, true);
    globe.AddAttachmentMarker("extra", {-20.0f, -30.0f});
    globe.Update(0.0f);
    ASSERT_EQ(globe.GetMarkers().size(), 3u);
    const MenuEarth::InfluenceData influence = globe.GetInfluenceData();
    std::vector<Marker> markers;
    for (size_t i = 0; i < globe.GetMarkers().size(); ++i)
        markers.push_back(Marker{globe.GetMarkerNames()[i].c_str(),
                                 Ogre::Vector3(influence[i * 4], influence[i * 4 + 1], influence[i * 4 + 2]),
                                 globe.GetMarkers()[i].flags});
    // The effects the globe played, with the materials their blueprints give.
    const struct
    {
        const char* effect;
        const char* material;
        uint8_t flags;
    } effects[] = {{MenuEarth::FINISHED_EFFECT, "color/yellow", Flags::FINISHED},
                   {MenuEarth::UNLOCKED_EFFECT, "color/green", Flags::UNLOCKED}};
    for (const auto& effect : effects)
    {
        EXPECT_EQ(world.Effects(effect.effect), 1u) << effect.effect;
        const Varn::EntityBlueprint* blueprint = world.m_game.GetBlueprints()->Find(effect.effect);
        ASSERT_NE(blueprint, nullptr) << effect.effect;
        const auto* renderable = blueprint->FindComponent<Varn::RenderableDescComp>();
        ASSERT_NE(renderable, nullptr) << effect.effect;
        EXPECT_EQ(renderable->m_material, Varn::IdString(effect.material)) << effect.effect;
    }

    Varn::IntrusivePtr<VarnTest::RenderThreadWindowApp> app(new VarnTest::RenderThreadWindowApp());
    ASSERT_TRUE(app->Init(Varn::Vector<Varn::UtfString>()));
    Ogre::Root& root = *app->GetRoot();
    Ogre::RenderWindow& window = *app->GetRenderWindow();
    std::vector<Ogre::Vector2> points;
    {
        // The menu scene as its level sets it up (up is +z): the earth at
        // the origin, lit by the sun from the camera's side.
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.createResourceGroup(GROUP);
        for (const char* folder : {"/models", "/materials", "/meshes/misc"})
            groups.addResourceLocation(DATA + folder, "FileSystem", GROUP);
        groups.addResourceLocation(VARN_TEST_DATA_DIR "/materials/earth_picture", "FileSystem", GROUP);
        groups.initialiseResourceGroup(GROUP);
        groups.loadResourceGroup(GROUP);
        Ogre::SceneManager* scene = root.createSceneManager();
        scene->setAmbientLight(Ogre::ColourValue(0.25f, 0.25f, 0.25f));
        Ogre::Light* sun = scene->createLight("sun");
        sun->setType(Ogre::Light::LT_DIRECTIONAL);
        sun->setDiffuseColour(Ogre::ColourValue(1.0f, 0.95f, 0.85f));
        Ogre::SceneNode* sunNode = scene->getRootSceneNode()->createChildSceneNode();
        sunNode->setDirection(Ogre::Vector3(0.806f, -0.126f, -0.578f).normalisedCopy(), Ogre::Node::TS_WORLD);
        sunNode->attachObject(sun);
        Ogre::Camera* camera = scene->createCamera("camera_0");
        camera->setFOVy(Ogre::Radian(0.9f));
        camera->setNearClipDistance(0.5f);
        camera->setFarClipDistance(400.0f);
        camera->setAutoAspectRatio(true);
        Ogre::SceneNode* cameraNode =
            scene->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(-20.0f, 0.0f, 0.0f));
        cameraNode->setFixedYawAxis(true, Ogre::Vector3::UNIT_Z);
        cameraNode->lookAt(Ogre::Vector3::ZERO, Ogre::Node::TS_WORLD);
        cameraNode->attachObject(camera);
        Ogre::Viewport* viewport = window.addViewport(camera);
        viewport->setBackgroundColour(Ogre::ColourValue::Black);

        // The earth's material with its own fragment program, which draws
        // the glows; the vertex program places the sphere without skinning.
        Ogre::MaterialPtr earthMaterial =
            Ogre::MaterialManager::getSingleton().getByName("Menu/Earth", GROUP);
        ASSERT_TRUE(earthMaterial);
        Ogre::MaterialPtr material = earthMaterial->clone("Test/EarthPicture");
        Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
        ASSERT_TRUE(pass->hasFragmentProgram());
        EXPECT_EQ(pass->getFragmentProgramName(), "Menu/EarthFS");
        pass->setVertexProgram("Test/EarthPictureVS");
        material->load();
        // The globe's block of 40 four-float entries, as the renderable
        // hands it to the earth's programs.
        pass->getFragmentProgramParameters()->setNamedConstant("cInfluenceData", influence.data(),
                                                               MenuEarth::INFLUENCE_COUNT, 4);
        Ogre::Entity* earth = scene->createEntity("earth", "earth.mesh", GROUP);
        earth->setMaterial(material);
        scene->getRootSceneNode()->createChildSceneNode()->attachObject(earth);
        for (const Marker& marker : markers)
        {
            const char* effectMaterial = nullptr;
            for (const auto& effect : effects)
                if ((marker.flags & effect.flags) != 0)
                    effectMaterial = effect.material;
            if (effectMaterial == nullptr)
                continue;
            Ogre::Entity* cube =
                scene->createEntity(std::string("marker_") + marker.name, "cube.mesh", GROUP);
            cube->setMaterialName(effectMaterial, GROUP);
            Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode(marker.position);
            node->setScale(0.3f, 0.3f, 0.3f);
            node->attachObject(cube);
        }
        for (const Marker& marker : markers)
        {
            const Ogre::Vector4 clip =
                camera->getProjectionMatrix() * camera->getViewMatrix() * Ogre::Vector4(marker.position);
            points.emplace_back((clip.x / clip.w * 0.5f + 0.5f) * WIDTH,
                                (0.5f - clip.y / clip.w * 0.5f) * HEIGHT);
        }

        {
            VarnTest::GuiDataMaterials materials(root);
            VarnTest::LoadGuiBasics(materials, DATA);
            Varn::GuiRenderPass gamePass(scene);
            Varn::GuiRenderPass renderPass(scene);
            VarnTest::GuiPictureRenderer picture(root, window, gamePass, renderPass, WIDTH, HEIGHT,
                                                 std::string(VARN_TEST_BINARY_DIR) + "/earth_globe.png");
            {
                Tarvik::RenderingState rendering;
                app->GetRenderSystem()->preExtraThreadsStarted();
                rendering.HandOverContext(&picture);
                Varn::IntrusivePtr<Owner> owner(new Owner());
                ASSERT_EQ(Tarvik::RenderingState::Acquire(owner.get()), &rendering);
                rendering.SetScene(Tarvik::SceneParams(), "one_player", nullptr);
                ASSERT_TRUE(VarnTest::Eventually([&] { return rendering.IsInitialized(); }));
                {
                    VarnTest::GuiFrameWriter game(rendering);
                    ASSERT_TRUE(VarnTest::Eventually([&] { return picture.Frames() >= 3; }));
                    picture.Take();
                    ASSERT_TRUE(VarnTest::Eventually([&] { return picture.Taken(); }));
                }
                rendering.WithdrawGuiFrames();
                Tarvik::RenderingState::Release(owner.get());
            }
            app->GetRenderSystem()->postExtraThreadsStarted();
            Varn::GuiManager::DestroyInstance();

            const struct
            {
                const char* name;
                bool glows;
                bool green;
            } expected[] = {{"finished", true, false}, {"open", false, true}, {"extra", true, false}};
            for (size_t i = 0; i < markers.size(); ++i)
            {
                SCOPED_TRACE(markers[i].name);
                EXPECT_STREQ(markers[i].name, expected[i].name);
                const int x = static_cast<int>(points[i].x);
                const int y = static_cast<int>(points[i].y);
                const int glow = CountAround(picture, x, y, 30, Glowing);
                const int green = CountAround(picture, x, y, 12, MarkerGreen);
                std::cout << markers[i].name << " at (" << x << ", " << y << "): " << glow << " glowing, "
                          << green << " marker green\n";
                if (expected[i].glows)
                    EXPECT_GT(glow, 600);
                else
                    EXPECT_LT(glow, 40);
                if (expected[i].green)
                    EXPECT_GT(green, 20);
                else
                    EXPECT_EQ(green, 0);
            }
            // The globe's middle, away from every marker, does not glow.
            EXPECT_EQ(CountAround(picture, WIDTH / 2, HEIGHT / 2, 20, Glowing), 0);
        }
        scene->destroyAllEntities();
        window.removeAllViewports();
        root.destroySceneManager(scene);
        groups.destroyResourceGroup(GROUP);
    }
    app->Shutdown();
    app = nullptr;
    Varn::InputContextWin32::Destroy();
}
} // namespace
