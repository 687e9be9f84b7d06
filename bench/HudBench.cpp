// One HUD update of the elements that follow the world, for two players:
// 200 health bars and 50 world markers each, and the minimap with the same
// 50 marks, against a plain loop that projects the same points through the
// same camera proxies, in the same run. Read the ratio, not the absolute
// times.
//
// The bare projection takes its points from a copied list; the HUD finds
// each of them in the world first (a bar: the unit's health record and its
// bounds' box; a marker: its node and its bounds). A second plain loop,
// BM_PlainLookupProjection, does those same look-ups per point before it
// projects, and keeps the pixels in a plain array: the same work without the
// HUD's own records and items.
#include <benchmark/benchmark.h>

#include "BenchMain.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/HudManager.h"
#include "varn/entity/component/GameComponents.h"

#include "BenchWorld.h"
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/hud/HudMarkers.h"
#include "tarvik/gameplay/hud/HudMinimap.h"
#include "tarvik/gameplay/hud/HudUnitHealthBar.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/BoundsManager.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/BoundsSegmentMemMgr.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/math/Transform.h"
#include "varn/sound/SoundLibrary.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int UNITS = 200;
constexpr int MARKS = 50;

// The templates the three elements take, as the HUD design gives them.
const char* const HUD = R"(GUI
{
	id "gui/hud/hud"
	width "1920"
	height "1080"
	layout
	{
		common_bottom
		{
			type "group"
			width "1920"
			height "200"
			health_bar
			{
				type "group"
				width "60"
				height "8"
				bar
				{
					type "bar"
					material "gui/default"
					direction "right"
					data "1 0 0"
				}
			}
			alien_health_bar
			{
				type "group"
				width "60"
				height "8"
			}
			marker_wave_ground
			{
				type "image"
				material "gui/default"
			}
		}
		coop
		{
			type "group"
			width "1920"
			height "1080"
			minimap_small
			{
				type "group"
				width "256"
				height "256"
				minimap_group
				{
					type "group"
					width "256"
					height "256"
					group
					{
						type "group"
						width "256"
						height "256"
						minimap_map
						{
							type "image"
							material "gui/default"
						}
					}
				}
				marker_target
				{
					type "image"
					material "gui/default"
				}
			}
		}
	}
}
)";

struct HudBenchWorld
{
    HudBenchWorld()
    {
        Varn::enable_logs = false;
        Varn::RegisterEntityTypes();
        config = Varn::Config::Acquire();
        Varn::GuiManager::CreateInstance();
        Varn::MemoryStream stream;
        stream.Write(HUD, static_cast<int32_t>(std::strlen(HUD)));
        stream.Seek(0, 0);
        Varn::GuiDatabase::Instance()->LoadFromStream(stream);
        scene.reset(new Varn::GuiScene(false));
        scene->SetScreenSize(Varn::Math::Vector2<float>(1920.0f, 1080.0f));
        root = scene->CreateEmptyInstance("hud", Varn::Math::Vector2<float>(1920.0f, 1080.0f), 10.0f);
        world = GameBench::MakeBenchWorld(blueprints.get(), &library, &contacts);
        world->GetSceneParams().m_currentCameraLimits =
            Varn::Math::Aabb<float>(Varn::Math::Vector3<float>(100, 100, 0), Varn::Math::Vector3<float>(100, 100, 50));
        Tarvik::HudManager* hud = world->GetHudManager();
        hud->SetWorld(world.get());
        for (int p = 0; p < 2; ++p)
        {
            Varn::User user;
            user.id = p == 0 ? "one" : "two";
            user.name = user.id;
            Tarvik::Player* player = world->CreatePlayer(Tarvik::PlayerInfo(user, p == 0));
            player->GetInfo().health_bars = Tarvik::HudUnitHealthBar::BAR_UNITS;
            Tarvik::PlayerControllerCompound* controller = player->GetGameController();
            controller->BindEntity(Varn::Entity());
            Varn::Math::Transform eye;
            eye.position = Varn::Math::Vector3<float>(60.0f + 80.0f * static_cast<float>(p), 100.0f, 60.0f);
            const Varn::Entity camera = world->CreateRootNodeEntity(eye);
            controller->SetCameraEntity(camera);
            Varn::CameraProxy* proxy = world->GetGraphicsProxyManager()->CreateCameraProxy(
                camera, Varn::UtfString(p == 0 ? "bench_camera_0" : "bench_camera_1"));
            proxy->SetFarClip(1000.0f);
            proxy->Update();
            cameras.push_back(proxy);
            Varn::GuiGroupDef area(p == 0 ? "p0" : "p1");
            area.m_size[0] = 1920.0f;
            area.m_size[1] = 1080.0f;
            groups.push_back(static_cast<Varn::GuiGroup*>(root->CreateItem(area, area.GetName(), nullptr)));
        }
        for (int i = 0; i < UNITS + MARKS; ++i)
        {
            Varn::Math::Transform at;
            at.position = Varn::Math::Vector3<float>(static_cast<float>(i % 25) * 8.0f, static_cast<float>(i / 25) * 8.0f, 0.0f);
            const Varn::Entity unit = world->CreateRootNodeEntity(at);
            world->GetBoundsMemMgr()->GetOrCreateBounds(unit).SetLocalAabb(
                Varn::Math::Aabb<float>(Varn::Math::Vector3<float>(0, 0, 0), Varn::Math::Vector3<float>(1, 1, 1)));
            points.push_back(at.position);
            if (i < UNITS)
            {
                Tarvik::HealthComp health;
                health.m_health = 50.0f;
                health.m_maxHealth = 100.0f;
                world->GetHealthManager()->CreateRecord(unit, health)->m_health = 50.0f;
                units.push_back(unit.id);
            }
            else
            {
                Tarvik::MarkerComp marker;
                marker.m_markerMaterial = Varn::IdString("gui/default");
                marker.m_iconPath = "marker_target";
                marker.m_markerCount = 0;
                hud->RegisterMarkerInfo(unit.id, marker);
            }
        }
        world->GetBoundsManager()->Update();
        for (int p = 0; p < 2; ++p)
        {
            Tarvik::PlayerControllerCompound* controller = world->GetPlayers()[p]->GetGameController();
            bars.emplace_back(new Tarvik::HudUnitHealthBar(hud, groups[p], world.get(), controller));
            markers.emplace_back(new Tarvik::HudMarkers(hud, groups[p], world.get(), controller));
            bars.back()->Update(0.0f, 0.0f);
            for (uint32_t unit : units)
                bars.back()->OnDamage(unit, 10.0f);
        }
        minimap = new Tarvik::HudMinimap(hud, root, world.get());
    }

    Varn::IntrusivePtr<Varn::Config> config;
    std::unique_ptr<Varn::GuiScene> scene;
    Varn::GuiGroup* root = nullptr;
    std::vector<Varn::GuiGroup*> groups;
    Varn::IntrusivePtr<Varn::EntityBlueprints> blueprints{new Varn::EntityBlueprints()};
    Varn::SoundLibrary library;
    Tarvik::TarvikContactNotify contacts;
    Varn::IntrusivePtr<Tarvik::World> world;
    std::vector<Varn::CameraProxy*> cameras;
    std::vector<Varn::Math::Vector3<float>> points;
    std::vector<uint32_t> units;
    std::vector<Varn::IntrusivePtr<Tarvik::HudUnitHealthBar>> bars;
    std::vector<Varn::IntrusivePtr<Tarvik::HudMarkers>> markers;
    Varn::IntrusivePtr<Tarvik::HudMinimap> minimap;
};

HudBenchWorld& Bench()
{
    static HudBenchWorld* bench = new HudBenchWorld();
    return *bench;
}

void BM_HudWorldElementsUpdate(benchmark::State& state)
{
    HudBenchWorld& bench = Bench();
    for (auto _ : state)
    {
        for (size_t p = 0; p < bench.bars.size(); ++p)
        {
            bench.bars[p]->Update(0.0f, 0.0f);
            bench.markers[p]->Update(0.0f, 0.0f);
        }
        bench.minimap->Update(0.0f, 0.0f);
    }
    state.counters["bars"] = static_cast<double>(bench.bars[0]->GetUnitBars().size() + bench.bars[1]->GetUnitBars().size());
}
BENCHMARK(BM_HudWorldElementsUpdate)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_PlainProjection(benchmark::State& state)
{
    HudBenchWorld& bench = Bench();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (Varn::CameraProxy* camera : bench.cameras)
        {
            camera->Update();
            for (const Varn::Math::Vector3<float>& point : bench.points)
            {
                Varn::Math::Vector2<float> screen;
                if (camera->WorldToScreen(screen, point))
                    sum += screen.x * 1920.0f + screen.y * 1080.0f;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainProjection)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_PlainLookupProjection(benchmark::State& state)
{
    HudBenchWorld& bench = Bench();
    Tarvik::World& world = *bench.world;
    std::vector<uint32_t> marks;
    for (const Tarvik::HudManager::MarkerRecord& record : world.GetHudManager()->GetMarkerRecords())
        marks.push_back(record.entity);
    std::vector<Varn::Math::Vector2<float>> pixels(bench.units.size() + marks.size());
    const auto project = [&pixels](const Varn::CameraProxy& camera, size_t slot, const Varn::Math::Vector3<float>& at)
    {
        Varn::Math::Vector2<float> screen;
        if (camera.WorldToScreen(screen, at))
            pixels[slot] = Varn::Math::Vector2<float>(screen.x * 1920.0f, screen.y * 1080.0f);
    };
    for (auto _ : state)
    {
        for (Varn::CameraProxy* camera : bench.cameras)
        {
            camera->Update();
            for (size_t i = 0; i < bench.units.size(); ++i)
            {
                const Varn::Entity unit(bench.units[i]);
                const Tarvik::HealthInstance* health = world.FindHealth(unit);
                const Varn::BoundsHandle bounds = world.GetBounds(unit);
                if (health == nullptr || health->m_maxHealth == 0.0f || bounds.IsNull())
                    continue;
                Varn::Math::Aabb<float> box;
                bounds.GetWorldAabb(box);
                project(*camera, i, box.center);
            }
            for (size_t i = 0; i < marks.size(); ++i)
            {
                const Varn::Entity mark(marks[i]);
                const Varn::Node* node = world.GetNode(mark);
                const Varn::BoundsHandle bounds = world.GetBounds(mark);
                if (node == nullptr || bounds.IsNull())
                    continue;
                Varn::Math::Aabb<float> box;
                bounds.GetWorldAabb(box);
                benchmark::DoNotOptimize(box.halfExtent.Length());
                project(*camera, bench.units.size() + i, node->GetDerivedPosition());
            }
        }
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_PlainLookupProjection)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
} // namespace

VARN_BENCHMARK_RATIO("BM_HudWorldElementsUpdate", "BM_PlainProjection");
VARN_BENCHMARK_RATIO("BM_HudWorldElementsUpdate", "BM_PlainLookupProjection");
VARN_BENCHMARK_MAIN();
