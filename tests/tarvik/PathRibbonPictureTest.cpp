// labels: display
// The drawn paths on Ogre's OpenGL 3+ render system with the data's path,
// build grid and damage flash materials and programs: a ground ribbon with a
// jump arc and an air path, written by the path renderable system into its
// dynamic renderable and drawn from above; and the build grid a player's
// selector draws around a tower beside a plateau (cells and walls) with two
// units flashing from hits (channel 109), their overlays' constants driven
// by the damage renderable system, seen from the south. The pictures are
// kept in the tests' temporary directories.
#include <gtest/gtest.h>

#include "support/SampleScene.h"
#include "support/StockGlOgre.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "tarvik/GameWorldSupport.h"
#include "tarvik/GridLattice.h"

#include "tarvik/gameplay/system/DamageRenderableSystem.h"
#include "tarvik/gameplay/system/GridRenderableSystem.h"
#include "tarvik/gameplay/system/PathEventRecords.h"
#include "tarvik/gameplay/system/path/PathRenderableSystem.h"

#include "varn/entity/EventManager.h"
#include "varn/graphics/DynamicRenderable.h"
#include "varn/graphics/DynamicRenderableProxy.h"
#include "varn/graphics/GraphicsIncomingState.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/ogre/material/MaterialAttributes.h"

#include <Ogre.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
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
    explicit PictureSystem(Varn::DynamicGeometryTarget* target)
        : Tarvik::PathRenderableSystem(nullptr, target)
    {
    }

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

// Ogre with the data's materials in a group of their own, a camera, and the
// frames that carry a graphics scene's packets to its dynamic renderables.
class PathRibbonPicture : public testing::Test
{
protected:
    PathRibbonPicture() : m_ogre("path-ribbons", Ogre::ColourValue(0.05f, 0.05f, 0.08f), WIDTH, HEIGHT) {}

    void SetUp() override
    {
        m_dir = VarnTest::MakeTempDir("path-ribbons");
        const std::string materials = VARN_TEST_DATA_DIR "/../../data/data/materials/";
        for (const char* file :
             {"path.material", "path.program", "path_vp.glsl", "path_ground_fp.glsl", "path_fp.glsl",
              "path_marker_vp.glsl", "path_marker_fp.glsl", "selector_grid.material", "selector_grid.program",
              "selector_grid_vp.glsl", "selector_grid_fp.glsl", "damage_highlight.material",
              "damage_highlight.program", "damage_highlight_vp.glsl", "damage_highlight_fp.glsl"})
            std::filesystem::copy_file(materials + file, m_dir + "/" + file);
        Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
        groups.createResourceGroup("path_pictures");
        groups.addResourceLocation(m_dir, "FileSystem", "path_pictures");
        groups.initialiseResourceGroup("path_pictures");
        m_camera = m_ogre.Scene()->getCamera("camera");
        m_camera->setAspectRatio(float(WIDTH) / float(HEIGHT));
        m_ogre.Scene()->getRootSceneNode()->attachObject(&m_object);
    }
    void TearDown() override
    {
        m_ogre.Scene()->getRootSceneNode()->detachObject(&m_object);
        Ogre::MaterialManager::getSingleton().removeAll();
    }

    // Steps the systems, hands the packets to the render side and, on the
    // last of the frames, draws the scene's dynamic renderables and what
    // the Ogre scene holds.
    template <class Step>
    void Frames(Varn::GraphicsScene& scene, Varn::GraphicsProxyManager& proxies, int count, const Step& step)
    {
        scene.SetRenderThreadDriven(true);
        for (int frame = 0; frame < count; ++frame)
        {
            Varn::GraphicsIncomingState& packet = scene.GetWriteState();
            proxies.BeginIncomingState(packet);
            step();
            proxies.FinishIncomingState();
            scene.SwapIncomingState();
            ASSERT_TRUE(scene.ProcessIncomingState());
            if (frame + 1 == count)
            {
                m_object.Show(scene.GetDynamicRenderables());
                m_ogre.Root()->renderOneFrame();
            }
            scene.ReleaseIncomingState(packet);
        }
    }

    // Saves the picture and reads it back.
    void Capture(const char* name)
    {
        const std::string picture = m_dir + "/" + name;
        ASSERT_TRUE(VarnTest::SaveWindowPng(*m_ogre.Window(), picture));
        std::printf("picture: %s\n", picture.c_str());
        m_rgb.assign(WIDTH * HEIGHT * 3, 0);
        Ogre::PixelBox box(WIDTH, HEIGHT, 1, Ogre::PF_BYTE_RGB, m_rgb.data());
        m_ogre.Window()->copyContentsToMemory(Ogre::Box(0, 0, WIDTH, HEIGHT), box,
                                              Ogre::RenderTarget::FB_BACK);
    }

    // The captured colour where the world point shows.
    Rgb At(float x, float y, float z) const
    {
        const Ogre::Vector3 ndc =
            m_camera->getProjectionMatrix() * (m_camera->getViewMatrix() * Ogre::Vector3(x, y, z));
        const int px = std::min(WIDTH - 1, std::max(0, int((ndc.x * 0.5f + 0.5f) * WIDTH)));
        const int py = std::min(HEIGHT - 1, std::max(0, int((0.5f - ndc.y * 0.5f) * HEIGHT)));
        const unsigned char* p = &m_rgb[(py * WIDTH + px) * 3];
        return Rgb{p[0], p[1], p[2]};
    }

    // The proxy's constants of these names on the pass's programs, as the
    // render side hands a renderable's constants to its material.
    static void ApplyConstants(const Varn::RenderableProxy& proxy, Ogre::Pass& pass,
                               std::initializer_list<const char*> names)
    {
        for (const char* name : names)
        {
            uint32_t count = 0;
            const float* values = proxy.GetCustomParams().Find(0xFF, Varn::IdString(name).GetValue(), count);
            ASSERT_NE(nullptr, values) << name;
            for (const Ogre::GpuProgramParametersSharedPtr& params :
                 {pass.getVertexProgramParameters(), pass.getFragmentProgramParameters()})
            {
                if (params->_findNamedConstantDefinition(name) != nullptr)
                    params->setNamedConstant(name, values, count, 1);
            }
        }
    }

    VarnTest::StockGlOgre m_ogre;
    Varn::EngineMaterialTranslators m_translators;
    std::string m_dir;
    Ogre::Camera* m_camera = nullptr;
    RibbonObject m_object;
    std::vector<unsigned char> m_rgb;
};

TEST_F(PathRibbonPicture, GroundRibbonWithJumpAndAirPathAreDrawn)
{
    ASSERT_TRUE(
        Ogre::MaterialManager::getSingleton().resourceExists("effects/path_ground_small", "path_pictures"));

    // Looking straight down on the x-y plane.
    m_camera->getParentSceneNode()->setPosition(45.0f, 0.0f, 110.0f);

    Varn::IntrusivePtr<Varn::GraphicsScene> scene = new Varn::GraphicsScene(Varn::Math::Aabb<float>());
    Varn::IntrusivePtr<Varn::GraphicsProxyManager> proxies =
        new Varn::GraphicsProxyManager(nullptr, nullptr, nullptr, nullptr, scene.get());
    Varn::DynamicRenderableProxy* proxy =
        Tarvik::PathRenderableSystem::CreateProxy(Varn::Entity(5), *proxies);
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

    Frames(*scene, *proxies, 2, [&] { system.Update(0.033f, 0.033f, 0); });
    // The ground ribbon, its jump arc and the air ribbon.
    EXPECT_EQ(3u, proxy->GetRegions().size());
    Capture("path_ribbons.png");

    // The ground ribbon (small units: cyan) before the jump.
    const Rgb ground = At(20.0f, -15.0f, 1.5f);
    EXPECT_GT(ground.g, 50);
    EXPECT_GT(ground.b, ground.r);
    // The arc over the jump, high up between take-off and landing: white.
    const Rgb arc = At(37.5f, -15.0f, 9.5f);
    EXPECT_GT(arc.r, 60);
    EXPECT_GT(arc.g, 60);
    // The air ribbon (large: deep blue).
    const Rgb air = At(45.0f, 21.0f, 0.0f);
    EXPECT_GT(air.b, 60);
    EXPECT_GT(air.b, air.r);
    // Nothing between them.
    const Rgb empty = At(45.0f, 5.0f, 0.0f);
    EXPECT_LT(empty.r + empty.g + empty.b, 60);
    // Faded out at its end, towards the core.
    const Rgb end = At(89.0f, -15.0f, 1.5f);
    EXPECT_LT(end.g, ground.g / 2);

    proxies = nullptr;
    scene = nullptr;
}

// The build grid around a tower and two flashing units, in a game world
// whose graphics scene carries the grid's renderable and the flashes'
// overlays; each unit is drawn as a sphere with its overlay's material and
// constants.
TEST_F(PathRibbonPicture, BuildGridAroundATowerAndFlashingUnitsAreDrawn)
{
    VarnTest::GameWorld maker;
    Varn::IntrusivePtr<Tarvik::World> world = maker.Make();
    // A flat lattice of 4-unit cells with a plateau 8 high south-east of
    // the tower at column (20, 20), the selector's origin.
    const VarnTest::GridLattice lattice(40, 4);
    lattice.Load(*world,
                 [](int32_t i, int32_t j) { return i >= 23 && i <= 24 && j >= 15 && j <= 16 ? 8.0f : 0.0f; });
    lattice.Stand(*world, "tower", 20, 20, Tarvik::NavigationCostTypeBit("tower"));
    const float centre = lattice.At(20);

    Varn::IntrusivePtr<Tarvik::GridSelector> selector =
        new Tarvik::GridSelector(world.get(), new Tarvik::GridRenderable(world.get(), 4));
    Tarvik::DamageRenderableSystem damage(world.get());
    // A strong hit on a unit at a fifth of its health (red), one on a unit
    // at 0.6 (yellow).
    struct Flashing
    {
        float x, y, health;
        uint32_t entity;
    } units[] = {{centre - 22.0f, centre - 6.0f, 0.2f, 0}, {centre + 10.0f, centre + 18.0f, 0.6f, 0}};
    Varn::EventManager& events = *world->GetEventManager();
    for (Flashing& flashing : units)
    {
        Varn::Math::Transform transform;
        transform.position = Varn::Math::Vector3<float>(flashing.x, flashing.y, 3.0f);
        const Varn::Entity entity = world->CreateRootNodeEntity(transform);
        ASSERT_NE(nullptr, world->GetGraphicsProxyManager()->CreateMeshProxy(
                               entity, Varn::IdString("meshes/unit.mesh")));
        flashing.entity = entity.id;
        const Tarvik::DamageFlashEvent hit{entity.id, flashing.health, 0, 400.0f};
        std::memcpy(events.BeginWrite(Tarvik::DamageRenderableSystem::DAMAGE_CHANNEL, sizeof(hit)), &hit,
                    sizeof(hit));
        events.EndWrite(Tarvik::DamageRenderableSystem::DAMAGE_CHANNEL);
    }
    damage.Events(0);

    Frames(*world->GetGraphicsScene(), *world->GetGraphicsProxyManager(), 2,
           [&]
           {
               selector->SnapTo(Varn::Math::Vector3<float>(centre, centre, 0.0f));
               selector->GetRenderable()->Build(selector->GetSnappedOrigin(), selector->GetCells());
               damage.Update(0.01f, 0.01f, 0);
           });
    // The render side made the flashes' resource group.
    EXPECT_TRUE(Ogre::ResourceGroupManager::getSingleton().resourceGroupExists(
        Tarvik::DamageRenderableSystem::RESOURCE_GROUP));

    // The grid's constants, and each unit's overlay as a sphere of radius 3.
    Ogre::MaterialPtr grid =
        Ogre::MaterialManager::getSingleton().getByName("selector/grid", "path_pictures");
    ASSERT_TRUE(grid);
    ApplyConstants(*selector->GetRenderable()->GetProxy(), *grid->getTechnique(0)->getPass(0),
                   {"cSelectorPosition"});
    for (const auto& flashing : units)
    {
        const uint32_t entity = flashing.entity;
        const Varn::RenderableProxy* body =
            world->GetGraphicsProxyManager()->GetRenderableProxy(Varn::Entity(entity));
        ASSERT_NE(nullptr, body);
        const Varn::RenderableProxy* overlay = body->GetNext();
        ASSERT_NE(nullptr, overlay);
        ASSERT_EQ(Varn::IdString(Tarvik::DamageRenderableSystem::HIGHLIGHT),
                  overlay->GetMaterialParam(Varn::RenderableProxy::MATERIAL_PARAM));
        Ogre::MaterialPtr material =
            Ogre::MaterialManager::getSingleton()
                .getByName(Tarvik::DamageRenderableSystem::HIGHLIGHT, "path_pictures")
                ->clone("flash_" + std::to_string(entity));
        ApplyConstants(*overlay, *material->getTechnique(0)->getPass(0),
                       {"cFresnelBias", "cFresnelPower", "cFresnelScale", "cBlendColor1", "cBlendColor2"});
        Ogre::Entity* sphere = m_ogre.Scene()->createEntity(Ogre::SceneManager::PT_SPHERE);
        sphere->setMaterial(material);
        Ogre::SceneNode* node = m_ogre.Scene()->getRootSceneNode()->createChildSceneNode();
        node->setPosition(flashing.x, flashing.y, 3.0f);
        node->setScale(0.06f, 0.06f, 0.06f);
        node->attachObject(sphere);
    }

    // From the south and above, so that the plateau's walls show.
    Ogre::SceneNode* eye = m_camera->getParentSceneNode();
    eye->setPosition(centre, centre - 70.0f, 75.0f);
    eye->setFixedYawAxis(true, Ogre::Vector3::UNIT_Z);
    eye->lookAt(Ogre::Vector3(centre, centre, 0.0f), Ogre::Node::TS_WORLD);
    m_ogre.Root()->renderOneFrame();
    Capture("build_grid.png");

    // Free cells: green; the tower's cells: red (their middles, dimmer than
    // their borders).
    const Rgb free = At(lattice.At(17), lattice.At(23), 0.5f);
    EXPECT_GT(free.g, free.r + 20);
    EXPECT_GT(free.g, free.b + 10);
    const Rgb tower = At(centre, centre, 0.5f);
    EXPECT_GT(tower.r, tower.g + 25);
    // The plateau's top cells (green) and the wall facing the camera (grey).
    const Rgb top = At(lattice.At(23) + 1.0f, lattice.At(16), 8.5f);
    EXPECT_GT(top.g, top.r + 20);
    const Rgb wall = At(lattice.At(23) + 1.0f, lattice.At(15) - 2.0f, 4.5f);
    EXPECT_GT(wall.r, 35);
    EXPECT_GT(wall.b, 35);
    EXPECT_LT(std::abs(wall.r - wall.g), 25);
    // Beyond the grid's reach: the background.
    const Rgb beyond = At(centre + 60.0f, centre + 10.0f, 0.0f);
    EXPECT_LT(beyond.r + beyond.g + beyond.b, 60);
    // The units in their flash colours.
    const Rgb redUnit = At(units[0].x, units[0].y, 3.0f);
    EXPECT_GT(redUnit.r, 200);
    EXPECT_LT(redUnit.g, 60);
    const Rgb yellowUnit = At(units[1].x, units[1].y, 3.0f);
    EXPECT_GT(yellowUnit.r, 180);
    EXPECT_GT(yellowUnit.g, 140);
    EXPECT_LT(yellowUnit.b, 60);

    m_ogre.Scene()->destroyAllEntities();
    selector = nullptr;
    world->GetGrid()->DestroyGraph();
}
} // namespace PathRibbonPictureTestLocal
