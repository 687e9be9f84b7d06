#pragma once
// What the tests of the screens into a mission and back share: the main
// menu harness with the game's own definitions of those screens loaded,
// stand-ins of the controller state, the local server and the mission that
// record what reaches them at the router, a difficulty database of three
// definitions, and the six-mission campaign
//
//   m1 -> m2 -> m4 -> m5 (last)      m1 -> m3 (side, leads nowhere)
//   m4 -> m6 (side)
//
// whose orders are 1 to 6 unless a test changes them.
#include "tarvik/MainMenuSupport.h"
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/EnterGameplayStateMsg.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/DifficultyDb.h"
#include "tarvik/core/GameConstants.h"
#include "tarvik/gameplay/mission/MissionMsgs.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiNavMachine.h"
#include "varn/gui/navigation/GuiScrollList.h"

#include <map>
#include <string>
#include <vector>

namespace VarnTest
{
// Records the messages of the given types under a short text each.
class RecordingNode : public Varn::Cms::Node
{
public:
    void Record(std::vector<std::string>& log) { m_log = &log; }

protected:
    template <class M>
    void Listen(const std::function<std::string(M&)>& text)
    {
        RegisterHandler(Varn::GetTypeId<M>(),
                        [this, text](Varn::Cms::Message& message)
                        {
                            if (m_log != nullptr)
                                m_log->push_back(text(static_cast<M&>(message)));
                        });
    }
    std::vector<std::string>* m_log = nullptr;
};

class GameplayStandIn : public RecordingNode
{
public:
    VARN_SELF_AWARE_TYPE("ControllerState")
    GameplayStandIn()
    {
        Listen<Tarvik::EnterGameplayStateMsg>(
            [](Tarvik::EnterGameplayStateMsg& message)
            {
                const Tarvik::MissionUrl& url = message.m_missionUrl;
                return std::string("gameplay ") + (url.IsFromSave() ? "1 " : "0 ") + url.GetMissionName().c_str() +
                       (url.GetCampaignName().empty() ? "" : std::string(" ") + url.GetCampaignName().c_str());
            });
    }
};

// Locks the player collection while it handles a resume, as the local
// server does: a screen that still held the lock would hang here.
class ServerStandIn : public RecordingNode
{
public:
    VARN_SELF_AWARE_TYPE("ListenServerState")
    explicit ServerStandIn(Tarvik::PlayerInfoCollection& players)
    {
        Listen<Tarvik::ResumeGameMsg>(
            [&players](Tarvik::ResumeGameMsg&)
            {
                players.Lock();
                players.Unlock();
                return std::string("resume");
            });
        Listen<Tarvik::ServerCloseMsg>([](Tarvik::ServerCloseMsg& message)
                                       { return std::string("close ") + message.m_screen.c_str(); });
    }
};

class MissionStandIn : public RecordingNode
{
public:
    VARN_SELF_AWARE_TYPE("Mission")
    MissionStandIn()
    {
        Listen<Tarvik::RestartMissionMsg>([](Tarvik::RestartMissionMsg&) { return std::string("restart"); });
    }
};

class MissionMenusHarness : public MainMenuHarness
{
protected:
    MissionMenusHarness() : m_server(m_players)
    {
        for (const char* file :
             {"gui/menu/mission_select.gui", "gui/menu/difficulty.gui", "gui/menu/shop.gui", "gui/menu/pause.gui",
              "gui/menu/mission_failed.gui", "gui/menu/extra_campaign_mission_select.gui",
              "gui/hud/hud_survival_upgrade_info.gui"})
        {
            Varn::MemoryStream stream;
            FillMenuStream(stream, ReadFile(GameDataPath(file)));
            EXPECT_FALSE(Varn::GuiDatabase::Instance()->LoadFromStream(stream).empty()) << file;
        }
        m_config->Set("disable_save", "1");
        // The front end's screens send from the menu state's node.
        m_router.RegisterNode(&m_state);
        for (RecordingNode* node : std::initializer_list<RecordingNode*>{&m_gameplay, &m_server, &m_mission})
        {
            node->Record(m_sent);
            m_router.RegisterNode(node);
        }
        Tarvik::DifficultyDb* difficulties = Tarvik::DifficultyDb::CreateInstance();
        for (const char* name : {"easy", "normal", "hard"})
        {
            Varn::SharedPtr<Tarvik::DifficultyDef> definition = Varn::MakeShared<Tarvik::DifficultyDef>();
            definition->name = name;
            definition->localization = (std::string("DIFFICULTY_") + name).c_str();
            definition->info = (std::string("DIFFICULTY_") + name + "_info").c_str();
            difficulties->AddDifficulty(definition);
        }
    }
    ~MissionMenusHarness() override
    {
        m_menu->CloseAll();
        Steps(*m_menu, 5);
        for (RecordingNode* node : std::initializer_list<RecordingNode*>{&m_gameplay, &m_server, &m_mission})
            m_router.UnregisterNode(node);
        m_router.UnregisterNode(&m_state);
        Tarvik::DifficultyDb::DestroyInstance();
        for (const char* key : {"disable_save", "unlock_all"})
            m_config->Set(key, "");
    }

    // The six-mission campaign; orders may be replaced, by mission index.
    static Tarvik::CampaignFlow SixMissions(const char* name = "six", std::map<int, float> orders = {})
    {
        Tarvik::CampaignFlow flow;
        flow.campaign_name = name;
        const struct
        {
            const char* name;
            const char* requires;
            std::vector<const char*> next;
            bool last;
        } missions[] = {{"m1", "", {"m2", "m3"}, false}, {"m2", "m1", {"m4"}, false}, {"m3", "m1", {}, false},
                        {"m4", "m2", {"m5", "m6"}, false}, {"m5", "m4", {}, true},   {"m6", "m4", {}, false}};
        int index = 0;
        for (const auto& mission : missions)
        {
            Tarvik::MissionRule* rule = Varn::MakeUnique<Tarvik::MissionRule>().release();
            rule->name = mission.name;
            if (*mission.requires != '\0')
                rule->mission_requirement.push_back(mission.requires);
            for (const char* next : mission.next)
                rule->next_mission.push_back(next);
            rule->last_mission = mission.last;
            ++index;
            rule->order = orders.count(index) != 0 ? orders[index] : static_cast<float>(index);
            flow.MissionInfos.push_back(rule);
        }
        return flow;
    }
    static void AddFlow(Tarvik::CampaignFlow flow)
    {
        EXPECT_TRUE(Tarvik::CampaignsDb::Instance()->AddCampaign(flow)) << flow.campaign_name.c_str();
    }

    // A case of a table starts afresh: no players, and with the campaigns
    // emptied when asked.
    void ClearPlayers(bool campaigns = false)
    {
        if (campaigns)
        {
            Tarvik::CampaignsDb::DestroyInstance();
            Tarvik::CampaignsDb::CreateInstance();
        }
        m_players.Lock();
        m_players.Clear();
        m_players.Unlock();
    }
    // The end of a case: the menu closed and settled.
    void CloseMenu()
    {
        m_menu->CloseAll();
        Steps(*m_menu, 5);
    }

    // The leading player on the campaign, with one mission entry per name
    // (finished or not) and the mission in progress.
    void Lead(const char* campaign, const std::vector<std::pair<const char*, bool>>& missions,
              const char* inProgress = nullptr, bool withProgress = true)
    {
        Tarvik::PlayerInfo player = Player("lead", true);
        player.SetCurrentCampaignName(campaign);
        if (withProgress)
        {
            Tarvik::SingleCampaignProgress& progress = player.GetCampaignsProgress().AddCampaign(campaign);
            for (const auto& mission : missions)
                progress.AddMissionProgress(mission.first, mission.second);
            if (inProgress != nullptr)
                progress.SetMissionInProgress(inProgress);
        }
        AddLeadingPlayer(player);
    }
    const Tarvik::SingleCampaignProgress* LeadProgress()
    {
        m_players.Lock();
        const Tarvik::PlayerInfo* lead = m_players.GetLeadingPlayer();
        static Tarvik::SingleCampaignProgress copy;
        const Tarvik::SingleCampaignProgress* found =
            lead != nullptr ? lead->GetCampaignProgress(lead->GetCurrentCampaignName()) : nullptr;
        if (found != nullptr)
        {
            copy.missionsProgress.clear();
            copy.missionInProgress = found->missionInProgress;
            copy.difficulty = found->difficulty;
            copy.rewards = found->rewards;
        }
        m_players.Unlock();
        return found != nullptr ? &copy : nullptr;
    }

    template <class S>
    S& Show(const Varn::SharedPtr<S>& screen)
    {
        if (m_menu->FindScreen(Varn::IdString(screen->GetName())) == nullptr)
            m_menu->AddScreen(screen);
        m_menu->ShowScreen(screen->GetName());
        Steps(*m_menu, 6);
        EXPECT_EQ(Current(*m_menu), screen->GetName().c_str());
        return *screen;
    }
    // A press of the node (Accept while it is selected).
    void Press(Varn::MenuScreen& screen, Varn::GuiNavMachine& machine, const char* node)
    {
        Varn::GuiNavNode* found = machine.FindNode(node);
        ASSERT_NE(found, nullptr) << node;
        machine.SelectNode(found);
        machine.OnInput(Varn::GUI_NAV_INPUT_ACCEPT, Varn::GuiInputDevice{0, 0}, true);
        (void)screen;
        Steps(*m_menu, 2);
        m_router.Update(0.0f);
    }
    static Varn::GuiNavMachine* ListMachine(const Varn::MenuScreen& screen)
    {
        auto* list = dynamic_cast<Varn::GuiScrollList*>(screen.GetNavNode(Varn::IdString("scroll_list_0")));
        return list != nullptr ? list->GetListMachine() : nullptr;
    }
    static bool Visible(const Varn::MenuScreen& screen, const std::string& path)
    {
        const Varn::GuiItem* item = screen.GetRoot() != nullptr ? screen.GetRoot()->GetItem(path.c_str()) : nullptr;
        return item != nullptr && item->IsVisible();
    }

    GameplayStandIn m_gameplay;
    ServerStandIn m_server;
    MissionStandIn m_mission;
    std::vector<std::string> m_sent;
};
} // namespace VarnTest
