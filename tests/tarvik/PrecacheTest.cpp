// labels: unit
// The local server's precache: the level's and the game's precache lists,
// their map paths, the loading markers that follow the loads through the
// resource worker, and the report of what loaded without being precached;
// the sample data's lists hold every material its entities draw with.
#include <gtest/gtest.h>

#include "support/MapData.h"
#include "support/RecordSerialization.h"

#include "tarvik/app/ListenServerState.h"
#include "tarvik/gameplay/LoadingManager.h"
#include "tarvik/gameplay/ScenePrecache.h"

#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/graphics/Mesh.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/physics/physx/PhysxMeshManager.h"
#include "varn/resource/ResourceListener.h"
#include "varn/resource/ResourceLoadWorker.h"
#include "varn/script/lua/LuaLoader.h"

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Tarvik::ListenServerState;
using Tarvik::LoadingManager;
using Tarvik::ScenePrecache;
using VarnTest::MapData;

using Names = std::vector<std::string>;

Names ToNames(const ScenePrecache::NameList& list)
{
    Names names;
    for (const Varn::UtfString& name : list)
        names.push_back(name.c_str());
    return names;
}

ScenePrecache::NameList ToList(const Names& names)
{
    ScenePrecache::NameList list;
    for (const std::string& name : names)
        list.push_back(name.c_str());
    return list;
}

class PrecacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_logs = Varn::enable_logs;
        Varn::enable_logs = true;
        MapData::SetDataVersion("3");
        m_worker = Varn::IntrusivePtr<Varn::ResourceLoadWorker>(new Varn::ResourceLoadWorker(1));
        LoadingManager::CreateInstance(m_worker);
    }
    void TearDown() override
    {
        LoadingManager::DestroyInstance();
        Varn::LuaScriptManager::DestroyInstance();
        m_worker = nullptr;
        Varn::enable_logs = m_logs;
    }

    VarnTest::HeadlessOgre m_ogre;
    MapData m_data{"Precache"};
    Varn::IntrusivePtr<Varn::ResourceLoadWorker> m_worker;
    bool m_logs = false;
};

TEST_F(PrecacheTest, ASavedGamesListComesFromItsVersionFolderAndOnlyLeadingMapPathsOfMeshesAndPhysicsMove)
{
    ScenePrecache level;
    level.m_meshes = ToList({"maps/m/rock.mesh", "units/tank.mesh", "units/maps/odd.mesh"});
    level.m_physics = ToList({"maps/m/rock.nxs", "mapsx/m.nxs"});
    level.m_materials = ToList({"maps/m/rock"});
    level.m_luaScripts = ToList({"maps/m/m.lua"});
    m_data.Write("maps_2/m/game/m.precache", VarnTest::WriteText(level));
    ScenePrecache plain;
    plain.m_meshes = ToList({"maps/m/plain.mesh"});
    m_data.Write("maps/m/game/m.precache", VarnTest::WriteText(plain));
    m_data.Write("maps_2/m/game/m.game", "");
    m_data.Write("maps/m/game/m.game", "");
    ScenePrecache common;
    common.m_meshes = ToList({"maps/shared.mesh"});
    common.m_particles = ToList({"fx/smoke"});
    m_data.Write("scripts/precache/precache.kvp", VarnTest::WriteText(common));

    // A save made with data version 2, loaded by a game of version 3.
    ScenePrecache scene("ScenePrecache");
    ScenePrecache commonRead("CommonPrecache");
    ListenServerState::LoadPrecacheLists("m", scene, commonRead, "2");
    EXPECT_EQ((Names{"maps_2/m/rock.mesh", "units/tank.mesh", "units/maps/odd.mesh"}),
              ToNames(scene.m_meshes));
    EXPECT_EQ((Names{"maps_2/m/rock.nxs", "mapsx/m.nxs"}), ToNames(scene.m_physics));
    EXPECT_EQ((Names{"maps/m/rock"}), ToNames(scene.m_materials));
    EXPECT_EQ((Names{"maps/m/m.lua"}), ToNames(scene.m_luaScripts));
    // The common list's paths stay as written.
    EXPECT_EQ((Names{"maps/shared.mesh"}), ToNames(commonRead.m_meshes));
    EXPECT_EQ((Names{"fx/smoke"}), ToNames(commonRead.m_particles));

    // Version 1 has no folder of its own: the plain maps folder.
    ScenePrecache sceneV1;
    ScenePrecache commonV1;
    ListenServerState::LoadPrecacheLists("m", sceneV1, commonV1, "1");
    EXPECT_EQ((Names{"maps/m/plain.mesh"}), ToNames(sceneV1.m_meshes));
}

TEST_F(PrecacheTest, MissingListsAreSilentAndCutOffOnesKeepWhatWasRead)
{
    std::string before = VarnTest::LogText();
    ScenePrecache scene;
    ScenePrecache common;
    ListenServerState::LoadPrecacheLists("none", scene, common, "3");
    EXPECT_TRUE(scene.m_meshes.empty());
    EXPECT_TRUE(common.m_materials.empty());
    EXPECT_EQ("", VarnTest::LogSince(before));

    // Both cut off in the middle of a block: the reader reports the text,
    // and the lists keep what it could make of it.
    m_data.Write("maps/bad/game/bad.precache",
                 "ScenePrecache\n{\n\tmeshes\n\t{\n\t\tString \"maps/bad/a.mesh\"\n");
    m_data.Write("scripts/precache/precache.kvp",
                 "ScenePrecache\n{\n\tmaterials\n\t{\n\t\tString \"error\"\n");
    before = VarnTest::LogText();
    ListenServerState::LoadPrecacheLists("bad", scene, common, "0");
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos, log.find("Syntax error: missing '}'"));
    EXPECT_EQ((Names{"maps/bad/a.mesh"}), ToNames(scene.m_meshes));
    EXPECT_EQ((Names{"error"}), ToNames(common.m_materials));
}

TEST_F(PrecacheTest, APrecacheWarnsOfUnknownNamesAndFinishesWhenItsClosingMarkerIsReached)
{
    Varn::LuaScriptManager::CreateInstance(m_worker);
    m_data.Write("scripts/known.lua", "return 1\n");
    Varn::LuaScriptManager::CreateScript("scripts/known.lua");

    ScenePrecache unnamed;
    unnamed.m_luaScripts = ToList({"scripts/known.lua", "scripts/unknown.lua"});
    unnamed.m_meshes = ToList({"units/tank.mesh"});
    EXPECT_FALSE(unnamed.IsReady());
    const std::string before = VarnTest::LogText();
    LoadingManager::RequestMarker("#precacheStart");
    unnamed.Precache();
    ASSERT_TRUE(VarnTest::Eventually([&] { return unnamed.IsReady(); }));
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(std::string::npos,
              log.find("Warning : (ScenePrecache) There is no such LuaScript scripts/unknown.lua"));
    EXPECT_NE(std::string::npos, log.find("Warning : (ScenePrecache) There is no such Mesh units/tank.mesh"));
    EXPECT_EQ(std::string::npos, log.find("no such LuaScript scripts/known.lua"));
    // Both markers are reached; the worker's queue orders requests of one
    // priority as its heap gives them, so not necessarily as they were queued.
    EXPECT_NE(std::string::npos, log.find("#loading finished: no_name"));
    EXPECT_TRUE(VarnTest::Eventually(
        [&] {
            return VarnTest::LogSince(before).find("#loading finished: #precacheStart") != std::string::npos;
        }));
    Varn::IntrusivePtr<Varn::Resource> known =
        Varn::LuaScriptManager::Instance()->Find(Varn::IdString("scripts/known.lua").GetValue());
    EXPECT_TRUE(VarnTest::Eventually([&] { return known->IsLoaded(); }));
}

// Every missing name is one warning, kind by kind in the order the steps
// run; a GUI definition that is there names its materials instead.
TEST_F(PrecacheTest, WarningsComeInStepOrderAndGuiDefinitionsWarnOfEachMissingMaterial)
{
    Varn::GuiDatabase::CreateInstance();
    Varn::MemoryStream stream;
    const std::string hud = "GUI { id \"gui/hud/known\" width \"100\" height \"100\" layout { "
                            "a { type \"image\" material \"gui/missing_a\" } "
                            "b { type \"image\" material \"gui/missing_b\" } } }";
    stream.Write(hud.data(), static_cast<int32_t>(hud.size()));
    stream.Seek(0, 0);
    ASSERT_FALSE(Varn::GuiDatabase::Instance()->LoadFromStream(stream).empty());

    ScenePrecache precache("ordered");
    precache.m_particles = ToList({"fx/none"});
    precache.m_blueprints = ToList({"no_blueprint"});
    precache.m_luaScripts = ToList({"scripts/none.lua"});
    precache.m_skeletons = ToList({"none.skeleton"});
    precache.m_meshes = ToList({"none.mesh"});
    precache.m_guiGroups = ToList({"gui/hud/none", "gui/hud/known"});
    precache.m_materials = ToList({"no/material"});
    precache.m_physics = ToList({"none.nxs"});
    Varn::IntrusivePtr<Varn::EntityBlueprints> blueprints(new Varn::EntityBlueprints());
    const std::string before = VarnTest::LogText();
    precache.Precache(blueprints.get());
    const std::string log = VarnTest::LogSince(before);
    const char* const order[] = {
        "Material no/material",       "GuiDef gui/hud/none",    "GuiMaterial gui/missing_",
        "GuiMaterial gui/missing_",   "Mesh none.mesh",         "Skeleton none.skeleton",
        "LuaScript scripts/none.lua", "Blueprint no_blueprint", "Particle fx/none"};
    size_t at = 0;
    for (const char* line : order)
    {
        const size_t found = log.find(std::string("Warning : (ScenePrecache) There is no such ") + line, at);
        ASSERT_NE(std::string::npos, found) << line << " after " << at << " in\n" << log;
        at = found + 1;
    }
    EXPECT_EQ(std::string::npos, log.find("GuiMaterial", at)) << "two materials, two warnings";
    EXPECT_EQ(std::string::npos, log.find("none.nxs")) << "physics meshes are not reported";
    EXPECT_EQ(std::string::npos, log.find("GuiDef gui/hud/known"));
    Varn::GuiDatabase::DestroyInstance();
}

// Pollers on several threads: whichever first finds the marker reached
// runs the synchronous loads, once; none answers true before they are done.
TEST_F(PrecacheTest, TwoThreadsAskingAtOnceRunTheSynchronousLoadsOnce)
{
    ScenePrecache precache("twice");
    EXPECT_FALSE(precache.IsReady()) << "before any precache";
    const std::string before = VarnTest::LogText();
    std::atomic<bool> go{false};
    std::atomic<int> ready{0};
    auto poll = [&]
    {
        while (!go.load())
            std::this_thread::yield();
        while (!precache.IsReady())
            std::this_thread::yield();
        ready.fetch_add(1);
    };
    std::thread first(poll);
    std::thread second(poll);
    go.store(true);
    precache.Precache();
    first.join();
    second.join();
    EXPECT_EQ(2, ready.load());
    EXPECT_TRUE(VarnTest::Eventually(
        [&] {
            return VarnTest::LogSince(before).find("#loading finished: twice_LoadSync") != std::string::npos;
        }));
    EXPECT_TRUE(precache.IsReady());
    const std::string log = VarnTest::LogSince(before);
    const std::string sync = "#loading finished: twice_LoadSync";
    EXPECT_EQ(std::string::npos, log.find(sync, log.find(sync) + 1)) << "one synchronous pass";
}

// Parts are numbered from 1 without gaps: the first missing mesh ends the
// walk, whatever follows it; a hull joins only when it exists.
TEST_F(PrecacheTest, MeshPartsRunFromOneToTheFirstMissingMeshWithTheirHulls)
{
    Varn::MeshManager* meshes = Varn::MeshManager::CreateInstance(m_worker);
    Varn::PhysxMeshManager::CreateInstance(m_worker);
    for (const char* name : {"debris/wall_p1.mesh", "debris/wall_p2.mesh", "debris/wall_p4.mesh"})
        ASSERT_NE(nullptr, meshes->CreateMesh(name));
    ASSERT_NE(nullptr, Varn::PhysxMeshManager::CreateMesh("debris/wall_p2_c1.nxs"));

    ScenePrecache precache;
    precache.m_meshes = ToList({"kept.mesh"});
    precache.AddMeshParts("debris/wall");
    precache.AddMeshParts("debris/none");
    EXPECT_EQ((Names{"kept.mesh", "debris/wall_p1.mesh", "debris/wall_p2.mesh"}), ToNames(precache.m_meshes));
    EXPECT_EQ((Names{"debris/wall_p2_c1.nxs"}), ToNames(precache.m_physics));

    Varn::PhysxMeshManager::DestroyInstance();
    Varn::MeshManager::DestroyInstance();
}

TEST_F(PrecacheTest, AMarkerReachedWhenNotPendingIsASecondCall)
{
    Tarvik::FakeLoadingLoader loader;
    Varn::IntrusivePtr<Varn::Resource> marker(new Varn::Resource(
        LoadingManager::Instance(), "#again", Varn::IdString("#again").GetValue(), nullptr));
    const std::string before = VarnTest::LogText();
    loader.Load(marker);
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("Second load call: #again"));
}

TEST_F(PrecacheTest, TheReportNamesTheKindsLoadedWithoutPrecacheAndStopsTheRecording)
{
    Varn::ResourceManager* scripts = Varn::LuaScriptManager::CreateInstance(m_worker);
    m_data.Write("scripts/late.lua", "return 1\n");
    Varn::LuaScriptManager::CreateScript("scripts/late.lua");
    const std::string header = "\n--- Missing precache: -------------------------------\n";
    const std::string footer(53, '-');

    scripts->SetRecordRequests(true);
    std::string before = VarnTest::LogText();
    ListenServerState::WriteMissingPrecacheReport();
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find(header + footer));
    EXPECT_FALSE(scripts->IsRecordingRequests());

    scripts->SetRecordRequests(true);
    scripts->Load(Varn::IdString("scripts/late.lua").GetValue());
    before = VarnTest::LogText();
    ListenServerState::WriteMissingPrecacheReport();
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find(header + "lua:\n" + footer));

    // With logging off neither the report nor the markers write anything.
    Varn::enable_logs = false;
    before = VarnTest::LogText();
    ListenServerState::WriteMissingPrecacheReport();
    ScenePrecache quiet("quiet");
    quiet.Precache();
    ASSERT_TRUE(VarnTest::Eventually([&] { return quiet.IsReady(); }));
    EXPECT_EQ("", VarnTest::LogSince(before));
}

TEST(PrecacheSampleTest, TheSampleLevelsAndTheGamesListsReadWhole)
{
    VarnTest::HeadlessOgre ogre;
    MapData data("SamplePrecache", MapData::GameData());
    MapData::SetDataVersion("0");
    const std::string before = VarnTest::LogText();
    ScenePrecache scene;
    ScenePrecache common;
    ListenServerState::LoadPrecacheLists("sample", scene, common, "0");
    EXPECT_EQ(std::string::npos, VarnTest::LogSince(before).find("precache"));
    EXPECT_EQ((Names{"sample_cube.mesh", "sample_unit.mesh", "debris/small_buggy_p1.mesh",
                     "debris/small_buggy_p2.mesh", "debris/small_buggy_p3.mesh", "skinned_walker.mesh",
                     "sample_turret.mesh", "meshes/misc/beam.mesh", "meshes/misc/tracer.mesh",
                     "tree_pine.mesh", "tree_pine_trunk.mesh", "tree_pine_root.mesh", "water_plane.mesh",
                     "meshes/buildings/tower_block1.mesh", "meshes/buildings/tower_block2.mesh",
                     "meshes/buildings/tower_block3.mesh", "meshes/buildings/tower_block4.mesh",
                     "meshes/buildings/tower_block5.mesh", "meshes/buildings/tower_block6.mesh"}),
              ToNames(scene.m_meshes));
    EXPECT_EQ((Names{"sample_cube.nxs", "debris/small_buggy_p1_c1.nxs", "debris/small_buggy_p2_c1.nxs",
                     "debris/small_buggy_p3_c1.nxs", "small_drone_wreck.nxs",
                     "meshes/buildings/tower_block1_c1.nxs", "meshes/buildings/tower_block2_c1.nxs",
                     "meshes/buildings/tower_block3_c1.nxs", "meshes/buildings/tower_block4_c1.nxs",
                     "meshes/buildings/tower_block5_c1.nxs", "meshes/buildings/tower_block6_c1.nxs"}),
              ToNames(scene.m_physics));
    EXPECT_EQ((Names{"Sample/LitOrange", "Sample/LitGreen", "Sample/GroundDeferred", "Sample/UnitDeferred",
                     "units/ground/small_buggy", "gbuffer_sample_diffuse", "fx/beam_red", "tree_pine",
                     "tree_pine_burned", "tree_pine_influenced", "tree_pine_dissolve_burned",
                     "tree_pine_dissolve_influenced", "water/surface", "hud/minimaps/sample"}),
              ToNames(scene.m_materials));
    EXPECT_EQ((Names{"error",
                     "gui/base",
                     "units/alien/core",
                     "fx/beam",
                     "fx/lightning",
                     "color/blue",
                     "color/green",
                     "color/yellow",
                     "color/orange",
                     "color/white",
                     "color/red",
                     "color/gray",
                     "decals/scorch",
                     "influence/brick_A",
                     "influence/edge_A",
                     "influence/brick_B",
                     "influence/edge_B",
                     "effects/path_marker_jump",
                     "effects/path_marker_position",
                     "selector/hologram",
                     "selector/hologram_disabled",
                     "selector/marker_active",
                     "selector/marker_disabled",
                     "effects/laser_fence",
                     "effects/laser_fence_preview",
                     "effects/laser_fence_connect",
                     "effects/laser_fence_disconnect",
                     "units_alien/spaceship_blue_ghost_blur",
                     "units_alien/spaceship_green_ghost_blur",
                     "towers/metal",
                     "towers/artillery",
                     "towers/flamer_artillery",
                     "towers/shockwave",
                     "towers/railgun",
                     "towers/air_basic",
                     "towers/air_laser",
                     "towers/air_missile",
                     "base/damage_highlight",
                     "base/damage_highlight_skinned",
                     "Sample/LitOrange"}),
              ToNames(common.m_materials));
    EXPECT_EQ((Names{"meshes/misc/cube.mesh", "meshes/misc/beam.mesh", "sample_spaceship.mesh",
                     "meshes/misc/tower_marker.mesh", "meshes/misc/laser_fence.mesh",
                     "meshes/units/alien/spaceship_plasma_ghost.mesh",
                     "meshes/units/alien/spaceship_rockets_ghost.mesh",
                     "meshes/units/alien/spaceship_laser_ghost.mesh",
                     "meshes/units/alien/spaceship_bombs_ghost.mesh", "tower_artillery.mesh",
                     "tower_flamer_artillery.mesh", "tower_shockwave.mesh", "tower_railgun.mesh",
                     "tower_air_basic.mesh", "tower_air_laser.mesh", "tower_air_missile.mesh"}),
              ToNames(common.m_meshes));
    EXPECT_EQ((Names{"gui/hud/hud", "gui/hud/level_panel"}), ToNames(common.m_guiGroups));
    EXPECT_EQ((Names{"exhaust"}), ToNames(common.m_particles));

    ScenePrecache assault;
    ScenePrecache assaultCommon;
    ListenServerState::LoadPrecacheLists("sample_assault", assault, assaultCommon, "0");
    EXPECT_EQ((Names{"explosions/unit_fire", "explosions/unit_smoke"}), ToNames(assault.m_particles));
    EXPECT_EQ((Names{"scripts/game/sample/buggy.lua", "scripts/game/sample/mission_end.lua",
                     "scripts/game/sample/gunship.lua", "scripts/game/sample/small_drone.lua",
                     "scripts/game/sample/small_drone_wreck.lua", "scripts/game/sample/artillery.lua",
                     "scripts/game/sample/emp_field.lua", "scripts/game/sample/highway_tank.lua"}),
              ToNames(assault.m_luaScripts));
}

std::string FileText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The materials the blueprints of a file draw with (only those named in
// `placed`, or all when it is empty): a blueprint's own material, else those
// its mesh's sub-meshes name (read from the mesh's XML source). A mesh drawn
// with a material nobody loaded falls back to "error", which the G-buffer
// does not draw: only the entity's outline shows, black.
std::set<std::string> MaterialsDrawnBy(const std::string& blueprintFile, const std::set<std::string>& placed)
{
    const std::string data = MapData::GameData();
    const std::string text = FileText(data + "/entities/" + blueprintFile);
    EXPECT_FALSE(text.empty()) << blueprintFile;
    const std::regex nameLine("name \"([^\"]+)\"");
    const std::regex meshLine("mesh \"([^\"]+)\"");
    const std::regex materialLine("material \"([^\"]+)\"");
    const std::regex subMeshMaterial("<submesh material=\"([^\"]+)\"");
    std::set<std::string> materials;
    const std::string marker = "EntityBlueprint";
    for (size_t at = text.find(marker); at != std::string::npos;)
    {
        const size_t next = text.find(marker, at + marker.size());
        const std::string blueprint =
            text.substr(at, next == std::string::npos ? std::string::npos : next - at);
        at = next;
        std::smatch name;
        std::smatch mesh;
        if (!std::regex_search(blueprint, name, nameLine) || !std::regex_search(blueprint, mesh, meshLine))
            continue;
        if (!placed.empty() && placed.count(name[1]) == 0)
            continue;
        std::smatch material;
        if (std::regex_search(blueprint, material, materialLine))
        {
            materials.insert(material[1]);
            continue;
        }
        const std::string source = FileText(data + "/models/" + mesh[1].str() + ".xml");
        EXPECT_FALSE(source.empty()) << "no XML source of " << mesh[1] << " in the models";
        for (std::sregex_iterator it(source.begin(), source.end(), subMeshMaterial), end; it != end; ++it)
            materials.insert((*it)[1]);
    }
    return materials;
}

// The blueprints a level's entities file places.
std::set<std::string> PlacedBlueprints(const std::string& level)
{
    const std::string text =
        FileText(MapData::GameData() + "/maps/" + level + "/game/" + level + ".entities");
    EXPECT_FALSE(text.empty()) << level;
    const std::regex blueprintLine("blueprint \"([^\"]+)\"");
    std::set<std::string> placed;
    for (std::sregex_iterator it(text.begin(), text.end(), blueprintLine), end; it != end; ++it)
        placed.insert((*it)[1]);
    return placed;
}

TEST(PrecacheSampleTest, EveryMaterialTheSampleLevelsAndTheBricksDrawWithIsPrecached)
{
    VarnTest::HeadlessOgre ogre;
    MapData data("SamplePrecache", MapData::GameData());
    MapData::SetDataVersion("0");
    for (const std::string level : {"sample", "sample_assault", "sample_survival"})
    {
        ScenePrecache scene;
        ScenePrecache common;
        ListenServerState::LoadPrecacheLists(level.c_str(), scene, common, "0");
        const Names commonNames = ToNames(common.m_materials);
        const Names sceneNames = ToNames(scene.m_materials);
        const std::set<std::string> everyMission(commonNames.begin(), commonNames.end());
        std::set<std::string> listed = everyMission;
        listed.insert(sceneNames.begin(), sceneNames.end());

        const std::set<std::string> draws = MaterialsDrawnBy("sample_map.ent", PlacedBlueprints(level));
        EXPECT_EQ(1u, draws.count("gbuffer_sample_diffuse"))
            << level << ": the skinned walker's own material";
        for (const std::string& material : draws)
            EXPECT_EQ(1u, listed.count(material))
                << material << " is drawn in " << level << " but not precached";

        // Every mission spawns the players' ships, which fire yellow plasma,
        // a laser beam and grey bombs onto a red target marker, and whose
        // armours strike the enemies' shots with lightning.
        const std::set<std::string> ships = MaterialsDrawnBy("spaceship.ent", {});
        EXPECT_EQ((std::set<std::string>{"color/blue", "color/gray", "color/green", "color/red", "color/yellow",
                                         "fx/beam", "fx/lightning"}),
                  ships);
        for (const std::string& material : ships)
            EXPECT_EQ(1u, everyMission.count(material))
                << material << " is drawn by a ship but not precached";

        // Any mission's basic towers upgrade into the towers and shots of
        // their own file.
        const std::set<std::string> upgraded = MaterialsDrawnBy("towers.ent", {});
        EXPECT_EQ(1u, upgraded.count("towers/air_missile"));
        for (const std::string& material : upgraded)
            EXPECT_EQ(1u, everyMission.count(material))
                << material << " is drawn by an upgraded tower but not precached";

        // Hits leave scorch marks and craters in any level.
        const std::set<std::string> marks =
            MaterialsDrawnBy("effects.ent", {"decals/scorch", "decals/crater"});
        EXPECT_EQ(1u, marks.size());
        for (const std::string& material : marks)
            EXPECT_EQ(1u, everyMission.count(material))
                << material << " is drawn by a hit's decal but not precached";

        // The towers raise influence bricks in any level.
        const std::set<std::string> bricks = MaterialsDrawnBy("influence.ent", {});
        EXPECT_EQ(4u, bricks.size());
        for (const std::string& material : bricks)
            EXPECT_EQ(1u, everyMission.count(material))
                << material << " is drawn by a brick but not precached";
    }
}
// The material scripts of the game's data that declare the material, by
// file name.
Names ScriptsDeclaring(const std::string& material)
{
    const std::string folder = MapData::GameData() + "/materials";
    const std::regex declaration("(^|\\n)material " +
                                 std::regex_replace(material, std::regex("[/.]"), "\\$&") + "[ \\t\\r]*\\n");
    Names files;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return files;
    for (dirent* entry = readdir(dir); entry != nullptr; entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name.size() > 9 && name.compare(name.size() - 9, 9, ".material") == 0 &&
            std::regex_search(FileText(folder + "/" + name), declaration))
            files.push_back(name);
    }
    closedir(dir);
    return files;
}

// A material a blueprint draws with is compiled at start-up, with the
// resource listener's default switches, from some script that declares it;
// a script the listener refuses (a plain decal variant while decal atlases
// are on) leaves the material out of the game's tables.
TEST(PrecacheSampleTest, EveryMaterialScriptABlueprintDrawsWithCompilesWithTheDefaultSwitches)
{
    VarnTest::HeadlessOgre ogre;
    const Varn::ResourceListener listener;
    ASSERT_TRUE(listener.AreDecalAtlasesOn());
    std::set<std::string> drawn;
    for (const char* file :
         {"effects.ent", "misc.ent", "sample_map.ent", "spaceship.ent", "towers.ent", "units.ent"})
    {
        const std::set<std::string> materials = MaterialsDrawnBy(file, {});
        drawn.insert(materials.begin(), materials.end());
    }
    ASSERT_EQ(1u, drawn.count("decals/scorch"));
    for (const std::string& material : drawn)
    {
        const Names scripts = ScriptsDeclaring(material);
        if (scripts.empty())
            continue; // made by the renderer's builders, not by a script
        const bool compiled = std::any_of(scripts.begin(), scripts.end(),
                                          [&listener](const std::string& file)
                                          { return listener.CompilesScript(file.c_str(), "material"); });
        EXPECT_TRUE(compiled) << material << " is only declared in scripts the listener refuses, first "
                              << scripts.front();
    }
    EXPECT_FALSE(ScriptsDeclaring("decals/scorch").empty());
}
} // namespace
