// Arbitrary text as the menu's mission list reads it: the part before a line
// "%%" is a map's mission flow (".logic"), read straight into a list entry
// and, as the file of the maps "fuzz_a" and "fuzz_b", through the task pool;
// the rest is a campaign file whose missions the list builds in play order,
// its flow files read in parallel groups, and whose globe flags follow the
// requirements back from its last missions. Flow files come with levels and
// downloaded scenarios, campaigns with downloaded campaigns: nothing of this
// may crash, hang or fail a check.
#include "FuzzSupport.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/gameplay/definition/FormationDb.h"
#include "tarvik/menu/MenuEarth.h"
#include "tarvik/menu/MissionListManager.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/UniquePtr.h"
#include "varn/entity/component/ComponentRecords.h"

#include <OgreLogManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>

#include <string>

namespace
{
std::string g_dir;
Varn::IntrusivePtr<Varn::EntityBlueprints> g_blueprints;

Varn::MemoryStream Text(const uint8_t* data, size_t size)
{
    Varn::MemoryStream stream;
    VarnFuzz::Fill(stream, data, size);
    return stream;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    VarnFuzz::Quiet();
    Varn::RegisterEntityTypes();
    Ogre::LogManager* logs = new Ogre::LogManager();
    logs->createLog("fuzz_mission_list.log", true, false, true);
    new Ogre::Root("", "", "");
    g_dir = VarnFuzz::TempDirectory("fuzz_mission_list");
    for (const char* map : {"fuzz_a", "fuzz_b"})
    {
        std::filesystem::create_directories(g_dir + "/maps/" + map + "/game");
        if (!VarnFuzz::WriteFile(g_dir + "/maps/" + map + "/game/" + map + ".logic", "", 0))
            std::abort();
    }
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.addResourceLocation(g_dir, "FileSystem", "General", true);
    groups.initialiseResourceGroup("General");

    Tarvik::TarvikApp::SetDataVersion("1");
    Tarvik::CampaignsDb::CreateInstance();
    Tarvik::FormationDb::CreateInstance()->Add(Varn::MakeShared<Tarvik::FormationDef>(
        "wedge", Varn::Vector<Varn::Math::Vector2<float>>(5, Varn::Math::Vector2<float>(0.0f, 0.0f))));
    g_blueprints = new Varn::EntityBlueprints();
    const std::string units = "EntityBlueprint { name \"unit_tank\" HealthComp { health \"100\" } }\n"
                              "EntityBlueprint { name \"air_carrier\" }\n";
    Varn::MemoryStream stream;
    VarnFuzz::Fill(stream, reinterpret_cast<const uint8_t*>(units.data()), units.size());
    g_blueprints->LoadStream(stream);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find("%%\n");
    const std::string logic = input.substr(0, split);
    const std::string campaign = split == std::string::npos ? std::string() : input.substr(split + 3);

    {
        Varn::MemoryStream stream = Text(reinterpret_cast<const uint8_t*>(logic.data()), logic.size());
        Tarvik::MissionListEntry entry;
        entry.m_mapPath = "maps/fuzz_a/game/fuzz_a";
        entry.ReadLogic(stream, g_blueprints.get());
        VarnFuzz::Require(entry.m_survival == 0 || (entry.m_groundUnits.empty() && entry.m_airUnits.empty()));
        for (size_t i = 1; i < entry.m_groundUnits.size(); ++i)
            VarnFuzz::Require(!(entry.m_groundUnits[i].health < entry.m_groundUnits[i - 1].health));
    }
    for (const char* map : {"fuzz_a", "fuzz_b"})
        if (!VarnFuzz::WriteFile(g_dir + "/maps/" + map + "/game/" + map + ".logic", logic.data(), logic.size()))
            std::abort();

    Varn::MemoryStream stream = Text(reinterpret_cast<const uint8_t*>(campaign.data()), campaign.size());
    Tarvik::CampaignFlow flow;
    if (!Tarvik::ReadCampaignFile(stream, "fuzz.campaign", flow))
        return 0;
    // The input's missions and two that name the written maps.
    for (const char* map : {"fuzz_a", "fuzz_b"})
    {
        Tarvik::MissionRule* rule = Varn::MakeUnique<Tarvik::MissionRule>().release();
        rule->name = map;
        flow.MissionInfos.push_back(rule);
    }
    // The globe's walk from the last missions back along the requirements
    // ends on any graph: circles, unknown names, shared requirements.
    {
        Tarvik::SingleCampaignProgress progress;
        progress.InitFromCampaign(flow);
        if (!flow.MissionInfos.empty() && size % 2 == 1)
            progress.MarkMissionFinished(flow.MissionInfos.front()->name);
        for (const auto& mission : Tarvik::CampaignMarkerFlags(flow, progress))
        {
            const uint8_t kind = mission.second & (Tarvik::MissionMarkerFlags::MAIN | Tarvik::MissionMarkerFlags::SIDE);
            VarnFuzz::Require(kind == Tarvik::MissionMarkerFlags::MAIN || kind == Tarvik::MissionMarkerFlags::SIDE);
            VarnFuzz::Require(flow.FindMissionRule(mission.first) != nullptr);
        }
    }
    Tarvik::CampaignsDb::Instance()->SetCampaignFlow(flow);
    Tarvik::MissionListManager missions(g_blueprints.get());
    missions.SetHardwareThreads(static_cast<uint32_t>(size % 17));
    missions.LoadCampaign(flow.campaign_name);
    missions.WaitUntilLoaded();
    size_t sized = 0;
    for (const size_t group : missions.GetLastGroupSizes())
        sized += group;
    VarnFuzz::Require(sized == missions.GetCount());
    for (size_t i = 0; i <= missions.GetCount(); ++i)
        (void)missions.GetEntry(i).GetMissionName();
    (void)missions.FindEntry("fuzz_b");
    return 0;
}
