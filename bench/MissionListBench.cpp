// The menu's mission list of a 30-mission campaign: building it with its
// flow files read in parallel groups on the task pool, against the same
// entries read one after the other on the calling thread, in the same run.
// Each map's flow has 60 waves of four enemy kinds. Read the ratio, not the
// absolute times: the machines are shared.
#include "BenchMain.h"

#include "tarvik/app/TarvikApp.h"
#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "tarvik/menu/MissionListManager.h"
#include "varn/UniquePtr.h"
#include "varn/base/Errors.h"
#include "varn/base/MemoryStream.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/component/ComponentRecords.h"

#include <OgreLogManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
constexpr int MISSIONS = 30;
constexpr int WAVES = 60;

std::string MissionName(int index)
{
    return "bench_mission_" + std::to_string(index);
}

std::string LogicText()
{
    std::string text = "MissionFlow\n{\n\tMissionChunks\n\t{\n\t\tMissionStart { self_id \"default\" child_id \"w0\" }\n";
    for (int i = 0; i < WAVES; ++i)
    {
        text += "\t\tWaveGround { self_id \"w" + std::to_string(i) + "\" child_id \"w" + std::to_string(i + 1) +
                "\" Enemies { Enemy { blueprint \"unit_tank\" count \"2\" formation \"wedge\" } "
                "Enemy { blueprint \"unit_light\" count \"3\" } Enemy { blueprint \"civilian_car\" count \"1\" } "
                "Enemy { blueprint \"unit_heavy\" count \"1\" } } }\n";
    }
    return text + "\t}\n}\n";
}

// The maps, the campaign (under two names, so that each load builds anew),
// the formation and the unit blueprints, once for the process.
class BenchData
{
public:
    BenchData()
    {
        Varn::enable_logs = false;
        Varn::RegisterEntityTypes();
        Ogre::LogManager* logs = new Ogre::LogManager();
        logs->createLog("bench_mission_list.log", true, false, true);
        new Ogre::Root("", "", "");
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("bench_mission_list_" + std::to_string(::getpid()));
        const std::string logic = LogicText();
        for (int i = 0; i < MISSIONS; ++i)
        {
            const std::filesystem::path game = dir / "maps" / MissionName(i) / "game";
            std::filesystem::create_directories(game);
            std::ofstream(game / (MissionName(i) + ".logic"), std::ios::binary) << logic;
        }
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(dir.string(), "FileSystem", "General", true);
        Ogre::ResourceGroupManager::getSingleton().initialiseResourceGroup("General");

        Tarvik::TarvikApp::SetDataVersion("1");
    Tarvik::CampaignsDb::CreateInstance();
        for (const char* name : {"bench_tour_a", "bench_tour_b"})
        {
            Tarvik::CampaignFlow flow;
            flow.campaign_name = name;
            for (int i = 0; i < MISSIONS; ++i)
            {
                Tarvik::MissionRule* rule = Varn::MakeUnique<Tarvik::MissionRule>().release();
                rule->name = MissionName(i).c_str();
                if (i + 1 < MISSIONS)
                    rule->next_mission.push_back(MissionName(i + 1).c_str());
                if (i > 0)
                    rule->mission_requirement.push_back(MissionName(i - 1).c_str());
                flow.MissionInfos.push_back(rule);
            }
            Tarvik::CampaignsDb::Instance()->SetCampaignFlow(flow);
        }
        Tarvik::FormationDb::CreateInstance()->Add(Varn::MakeShared<Tarvik::FormationDef>(
            "wedge", Varn::Vector<Varn::Math::Vector2<float>>(5, Varn::Math::Vector2<float>(0.0f, 0.0f))));
        m_blueprints = new Varn::EntityBlueprints();
        const std::string units = "EntityBlueprint { name \"unit_tank\" HealthComp { health \"100\" } }\n"
                                  "EntityBlueprint { name \"unit_light\" HealthComp { health \"20\" } }\n"
                                  "EntityBlueprint { name \"unit_heavy\" HealthComp { health \"400\" } }\n";
        Varn::MemoryStream stream;
        stream.Write(units.data(), static_cast<int32_t>(units.size()));
        stream.Seek(0, 0);
        m_blueprints->LoadStream(stream);
    }

    const Varn::EntityBlueprints* GetBlueprints() const { return m_blueprints.get(); }

private:
    Varn::IntrusivePtr<Varn::EntityBlueprints> m_blueprints;
};

BenchData& Data()
{
    static BenchData data;
    return data;
}

void BM_MissionListOnThePool(benchmark::State& state)
{
    Tarvik::MissionListManager missions(Data().GetBlueprints());
    bool second = false;
    for (auto _ : state)
    {
        missions.LoadCampaign(second ? "bench_tour_b" : "bench_tour_a");
        missions.WaitUntilLoaded();
        benchmark::DoNotOptimize(missions.GetEntry(MISSIONS - 1).m_groundUnits.size());
        second = !second;
    }
    state.SetItemsProcessed(state.iterations() * MISSIONS);
}
BENCHMARK(BM_MissionListOnThePool)->UseRealTime();

void BM_MissionListOnOneThread(benchmark::State& state)
{
    Tarvik::MissionListManager missions(Data().GetBlueprints());
    const Tarvik::CampaignFlow* flow = Tarvik::CampaignsDb::Instance()->GetCampaignFlow("bench_tour_a");
    for (auto _ : state)
    {
        missions.FillEntries(*flow);
        for (size_t i = 0; i < missions.GetCount(); ++i)
            missions.GetEntry(i).ReadLogic(Data().GetBlueprints());
        benchmark::DoNotOptimize(missions.GetEntry(MISSIONS - 1).m_groundUnits.size());
    }
    state.SetItemsProcessed(state.iterations() * MISSIONS);
}
BENCHMARK(BM_MissionListOnOneThread)->UseRealTime();
} // namespace

VARN_BENCHMARK_RATIO("BM_MissionListOnThePool", "BM_MissionListOnOneThread");
VARN_BENCHMARK_MAIN();
