// Arbitrary text as the menus' data files: the part before a line "%%" as
// the shop's link table ("gui/menu/shop.logic"), the rest as the pause
// menu's entries ("scripts/menu/pause_menu.dat"). The links are looked up,
// and the rewards they name (each requiring the next link's upgrade, the
// last the first's: chains and circles) go through the shop's purchase
// rules; the entries are read under each platform's filter. Then both
// screens are built from the texts over the game's own GUI definitions and
// used: the shop for a leading player whose campaign holds those rewards
// and whose mission requires and recommends some of them (the purchase on
// entry, every button of every sub-tab pressed, the continue button and its
// popup), the pause menu with its entries laid out and each entry's action
// run, and on both a run of presses taken from the input's last bytes. What
// they send is taken by stand-ins of the local server, the mission and the
// controller state. Both files come with the game's data and its mods:
// nothing of this may crash or hang.
#include "FuzzProgress.h"
#include "FuzzSupport.h"
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/EnterGameplayStateMsg.h"
#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/rewards/Rewards.h"
#include "tarvik/gameplay/mission/MissionMsgs.h"
#include "tarvik/menu/Menu.h"
#include "tarvik/menu/ShopLinks.h"
#include "tarvik/menu/screen/CustomizeShipMenuScreen.h"
#include "tarvik/menu/screen/PauseMenuEntries.h"
#include "tarvik/menu/screen/PauseMenuScreen.h"
#include "varn/SharedPtr.h"
#include "varn/UniquePtr.h"
#include "varn/app/config/Config.h"
#include "varn/cms/Node.h"
#include "varn/cms/Router.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiInputQueue.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiSceneState.h"
#include "varn/gui/GuiUtils.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiNavMachine.h"
#include "varn/gui/navigation/GuiTab.h"
#include "varn/input/InputEvent.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
void Links(Varn::MemoryStream& stream)
{
    Tarvik::ShopRewardLinks links;
    if (!links.Read(stream, "fuzz.logic"))
    {
        VarnFuzz::Require(links.ShopLinks.empty());
        return;
    }
    Tarvik::CampaignRewards rewards;
    Tarvik::MissionRule rule;
    const size_t count = links.ShopLinks.size();
    for (size_t i = 0; i < count; ++i)
    {
        const Tarvik::ShopLink* link = links.ShopLinks[i];
        if (link == nullptr)
            continue;
        VarnFuzz::Require(links.HasLink(link->button_name));
        links.GetUpgradeName(link->button_name);
        links.GetInfoName(link->button_name);
        links.GetConnectionName(link->button_name);
        links.IsUnsellable(link->button_name);
        Tarvik::BaseReward* reward = (i % 2 == 0)
                                         ? static_cast<Tarvik::BaseReward*>(Tarvik::NewReward<Tarvik::WeaponUnlock>())
                                         : static_cast<Tarvik::BaseReward*>(Tarvik::NewReward<Tarvik::FasterGhost>());
        reward->name = link->upgrade_name;
        reward->bought = i % 3 == 0;
        const Tarvik::ShopLink* next = links.ShopLinks[(i + 1) % count];
        reward->required_upgrade = next != nullptr ? next->upgrade_name : Varn::UtfString();
        (i % 2 == 0 ? rewards.player : rewards.core).Add(reward);
        Varn::SharedPtr<Tarvik::RequirementInfo> required = Varn::MakeShared<Tarvik::RequirementInfo>();
        required->name = link->connection_name;
        rule.RequirementsInfo.push_back(required);
        Varn::SharedPtr<Tarvik::RequirementInfo> upgrade = Varn::MakeShared<Tarvik::RequirementInfo>();
        upgrade->name = link->upgrade_name;
        rule.RequirementsInfo.push_back(upgrade);
    }
    for (const Tarvik::ShopLink* link : links.ShopLinks)
        if (link != nullptr)
            Tarvik::IsPrerequisiteChainBought(rewards, link->upgrade_name);
    for (const Tarvik::BaseReward* reward : Tarvik::MissingShopRequirements(rewards, rule))
        VarnFuzz::Require(reward != nullptr && !reward->bought);
}

void Entries(Varn::MemoryStream& stream)
{
    for (const char* platform : {"win32", "ps4", "xbone"})
    {
        Tarvik::PauseMenuEntryFilter filter;
        filter.platform = platform;
        filter.leaderboards = filter.achievements = platform[0] != 'w';
        filter.china = platform[0] == 'x';
        Varn::Vector<Varn::UtfString> labels;
        Varn::Map<Varn::UtfString, Varn::UtfString> actions;
        stream.Seek(0, 0);
        Tarvik::ReadPauseMenuEntries(stream, filter, labels, actions);
        for (const Varn::UtfString& label : labels)
            VarnFuzz::Require(actions.find(label) != actions.end() && Tarvik::KeepPauseMenuEntry(label, filter));
    }
}

// The screens' GUI definitions and the popups they open, from the game's data.
const char* const GUI_FILES[] = {"gui/menu/shop.gui", "gui/menu/pause.gui", "gui/popup/popup_template_1button.gui",
                                 "gui/popup/popup_template_2buttons.gui"};
constexpr float STEP = 1.0f / 30.0f;

void LoadGameGui()
{
    for (const char* file : GUI_FILES)
    {
        const std::string path = VarnFuzz::SourceTreeFile(std::string("data/data/") + file);
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const std::string bytes = text.str();
        Varn::MemoryStream stream;
        // Without the definitions the screens would stay empty and the run
        // would test nothing of them.
        if (path.empty() || bytes.empty() ||
            !VarnFuzz::Fill(stream, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) ||
            Varn::GuiDatabase::Instance()->LoadFromStream(stream).empty())
        {
            std::fprintf(stderr, "fuzz_menu_data: cannot load %s\n", file);
            std::abort();
        }
    }
}

// Takes what the screens send where the local server, the mission and the
// controller state would. The server's resume locks the player collection,
// as the real one does: a screen that still held it would hang here.
class ServerStandIn : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("ListenServerState")
    explicit ServerStandIn(Tarvik::PlayerInfoCollection& players)
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::ResumeGameMsg>(),
                        [&players](Varn::Cms::Message&)
                        {
                            players.Lock();
                            players.Unlock();
                        });
        RegisterHandler(Varn::GetTypeId<Tarvik::ServerCloseMsg>(), [](Varn::Cms::Message&) {});
    }
};

class MissionStandIn : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("Mission")
    MissionStandIn() { RegisterHandler(Varn::GetTypeId<Tarvik::RestartMissionMsg>(), [](Varn::Cms::Message&) {}); }
};

class ControllerStandIn : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("ControllerState")
    ControllerStandIn()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::EnterGameplayStateMsg>(), [](Varn::Cms::Message&) {});
    }
};

class FuzzShop : public Tarvik::CustomizeShipMenuScreen
{
public:
    FuzzShop(Tarvik::PlayerInfoCollection& players, Varn::Cms::Node& sender, const Varn::ControllerId& device,
             const std::string& links)
        : Tarvik::CustomizeShipMenuScreen(players, sender, device), m_text(links)
    {
    }

protected:
    Varn::IntrusivePtr<Varn::SeekableStream> OpenLinkFile() const override { return Stream(m_text); }

private:
    static Varn::IntrusivePtr<Varn::SeekableStream> Stream(const std::string& text)
    {
        auto* stream = new Varn::MemoryStream();
        VarnFuzz::Fill(*stream, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        return Varn::IntrusivePtr<Varn::SeekableStream>(stream);
    }
    std::string m_text;
};

class FuzzPause : public Tarvik::PauseMenuScreen
{
public:
    FuzzPause(Tarvik::PlayerInfoCollection& players, const std::string& entries, bool survival)
        : Tarvik::PauseMenuScreen(players, nullptr), m_text(entries), m_survivalMission(survival)
    {
    }

protected:
    Varn::IntrusivePtr<Varn::SeekableStream> OpenEntryFile() const override
    {
        auto* stream = new Varn::MemoryStream();
        VarnFuzz::Fill(*stream, reinterpret_cast<const uint8_t*>(m_text.data()), m_text.size());
        return Varn::IntrusivePtr<Varn::SeekableStream>(stream);
    }
    EntryFilter MakeEntryFilter() const override
    {
        EntryFilter filter;
        filter.platform = "win32";
        filter.leaderboards = filter.achievements = true;
        return filter;
    }
    bool IsSurvivalMission() const override { return m_survivalMission; }

private:
    std::string m_text;
    bool m_survivalMission;
};

// The menu over its own scene, stepped as the menu state steps it.
class MenuRig
{
public:
    MenuRig() : m_scene(true), m_state(0, Varn::AllocatorCore::Instance())
    {
        m_scene.SetScreenSize(Varn::Math::Vector2<float>(1920.0f, 1080.0f));
        m_menu = new Tarvik::Menu(m_scene, true, nullptr);
    }
    ~MenuRig()
    {
        m_menu->CloseAll();
        Steps(5);
        m_menu = nullptr;
    }
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            m_menu->Update(STEP, m_scene.GetLastTransforms());
            m_state.Reset();
            m_scene.Update(STEP, m_state);
        }
    }
    // A press and release as the player's keyboard gives them.
    void Press(Varn::GuiInputCode code)
    {
        Varn::GuiInputQueue* queue = Varn::GuiManager::Instance()->GetInputQueue();
        if (queue == nullptr)
            return;
        const Varn::GuiInputDevice keyboard{0, 0};
        queue->PushButton(code, keyboard, true);
        queue->PushButton(code, keyboard, false);
        Steps(2);
    }
    void Presses(const std::string& script)
    {
        for (const char byte : script)
            Press(static_cast<Varn::GuiInputCode>(static_cast<uint8_t>(byte) % Varn::GUI_NAV_INPUT_COUNT));
    }
    Tarvik::Menu& GetMenu() { return *m_menu; }

private:
    Varn::GuiScene m_scene;
    Varn::GuiSceneState m_state;
    Varn::IntrusivePtr<Tarvik::Menu> m_menu;
};

// The campaign "main_story" whose first mission "raid" requires the first
// two links' upgrades and recommends the third's; the leading player's
// progress holds a reward per link with the given points.
void SetUpCampaign(const Tarvik::ShopRewardLinks& links, Tarvik::PlayerInfoCollection& players, uint8_t seed)
{
    Tarvik::CampaignFlow flow;
    flow.campaign_name = "main_story";
    Tarvik::MissionRule* rule = Varn::MakeUnique<Tarvik::MissionRule>().release();
    rule->name = "raid";
    Varn::User user;
    user.id = "lead";
    Tarvik::PlayerInfo player(user, true);
    player.SetCurrentCampaignName("main_story");
    player.SetCurrentMissionName("raid");
    Tarvik::SingleCampaignProgress& progress = player.GetCampaignsProgress().AddCampaign("main_story");
    progress.rewards.reward_points = static_cast<int16_t>(seed % 12);
    progress.rewards.skill_reward_points = static_cast<int16_t>(seed / 12 % 8);
    if ((seed & 0x80) != 0)
        progress.SetMissionInProgress("raid");
    const size_t count = links.ShopLinks.size();
    for (size_t i = 0; i < count; ++i)
    {
        const Tarvik::ShopLink* link = links.ShopLinks[i];
        if (link == nullptr)
            continue;
        if (i < 3)
        {
            Varn::SharedPtr<Tarvik::RequirementInfo> required = Varn::MakeShared<Tarvik::RequirementInfo>();
            required->name = link->upgrade_name;
            if (i < 2)
                rule->RequirementsInfo.push_back(required);
            else
            {
                Varn::SharedPtr<Tarvik::RecommendedInfo> recommended = Varn::MakeShared<Tarvik::RecommendedInfo>();
                recommended->name = link->upgrade_name;
                rule->RecommendationInfo.push_back(recommended);
            }
        }
        Tarvik::BaseReward* reward = (i % 2 == 0)
                                         ? static_cast<Tarvik::BaseReward*>(Tarvik::NewReward<Tarvik::WeaponUnlock>())
                                         : static_cast<Tarvik::BaseReward*>(Tarvik::NewReward<Tarvik::FasterGhost>());
        reward->name = link->upgrade_name;
        reward->price = static_cast<int16_t>(1 + (i + seed) % 4);
        reward->bought = (i + seed) % 3 == 0;
        reward->unlocked = (i + seed) % 5 != 0;
        const Tarvik::ShopLink* next = links.ShopLinks[(i + 1) % count];
        reward->required_upgrade = next != nullptr && i % 2 == 1 ? next->upgrade_name : Varn::UtfString();
        (i % 2 == 0 ? progress.rewards.player : progress.rewards.core).Add(reward);
    }
    flow.MissionInfos.push_back(rule);
    Tarvik::MissionRule* next = Varn::MakeUnique<Tarvik::MissionRule>().release();
    next->name = "next";
    next->mission_requirement.push_back("raid");
    rule->next_mission.push_back("next");
    flow.MissionInfos.push_back(next);
    Tarvik::CampaignsDb::Instance()->AddCampaign(flow);
    players.Lock();
    players.UpdatePlayer(player);
    players.Unlock();
}

// Every button of each sub-tab pressed in turn, the sub-tabs switched by
// the shoulder buttons, then the continue button.
void UseShop(MenuRig& rig, Tarvik::CustomizeShipMenuScreen& shop)
{
    const Varn::GuiInputDevice keyboard{0, 0};
    for (int tab = 0; tab < 3; ++tab)
    {
        auto* tabs = dynamic_cast<Varn::GuiTab*>(shop.GetNavNode(Varn::IdString("tab")));
        Varn::GuiSubTab* sub = tabs != nullptr ? tabs->GetCurrentSubTab() : nullptr;
        if (sub != nullptr)
        {
            // The node list may change under the presses: walk a copy.
            const Varn::Vector<Varn::SharedPtr<Varn::GuiNavNode>> nodes = sub->GetMachine().GetNodes();
            for (const Varn::SharedPtr<Varn::GuiNavNode>& node : nodes)
            {
                if (sub->GetMachine().SelectNode(node.get()))
                    sub->GetMachine().OnInput(Varn::GUI_NAV_INPUT_ACCEPT, keyboard, true);
                rig.Steps(1);
            }
        }
        rig.Press(Varn::GUI_NAV_INPUT_RB);
    }
    if (shop.SelectNode("button_continue"))
    {
        rig.Press(Varn::GUI_NAV_INPUT_ACCEPT);
        // Into the popup, if the shop asked: its default answer.
        rig.Press(Varn::GUI_NAV_INPUT_ACCEPT);
    }
}

std::string Text(Varn::MemoryStream& stream)
{
    return stream.GetSize() > 0 ? std::string(reinterpret_cast<const char*>(stream.GetData()),
                                              static_cast<size_t>(stream.GetSize()))
                                : std::string();
}

void Screens(const std::string& links, const std::string& entries, const std::string& script, uint8_t seed)
{
    Tarvik::CampaignsDb::CreateInstance();
    {
        Tarvik::PlayerInfoCollection players;
        Tarvik::ShopRewardLinks table;
        {
            Varn::MemoryStream stream;
            VarnFuzz::Fill(stream, reinterpret_cast<const uint8_t*>(links.data()), links.size());
            table.Read(stream, "fuzz.logic");
        }
        SetUpCampaign(table, players, seed);

        Varn::Cms::Router router;
        Varn::Cms::Node root;
        ServerStandIn server(players);
        MissionStandIn mission;
        ControllerStandIn controller;
        for (Varn::Cms::Node* node : std::initializer_list<Varn::Cms::Node*>{&root, &server, &mission, &controller})
            router.RegisterNode(node);
        const Varn::ControllerId device = Varn::ControllerId::Invalid();
        {
            MenuRig rig;
            auto shop = Varn::MakeShared<FuzzShop>(players, root, device, links);
            auto pause = Varn::MakeShared<FuzzPause>(players, entries, (seed & 1) != 0);
            root.RegisterNode(pause.get());
            rig.GetMenu().AddScreen(shop);
            rig.GetMenu().AddScreen(pause);

            rig.GetMenu().ShowScreen(Tarvik::CustomizeShipMenuScreen::NAME);
            rig.Steps(8);
            // The shop is shown and filled, whatever the links say.
            VarnFuzz::Require(rig.GetMenu().GetCurrentScreen() == shop.get() && shop->IsPopulated());
            UseShop(rig, *shop);
            rig.Presses(script);
            router.Update(0.0f);

            rig.GetMenu().ShowScreen(Tarvik::PauseMenuScreen::NAME);
            rig.Steps(8);
            VarnFuzz::Require(rig.GetMenu().GetCurrentScreen() == pause.get());
            const Varn::Vector<Varn::UtfString> labels = pause->GetEntryLabels();
            for (const Varn::UtfString& label : labels)
            {
                VarnFuzz::Require(pause->GetEntryActions().count(label) == 1);
                pause->ExecuteEntry(label);
                rig.Steps(2);
                router.Update(0.0f);
            }
            rig.GetMenu().ShowScreen(Tarvik::PauseMenuScreen::NAME);
            rig.Steps(8);
            rig.Presses(script);
            router.Update(0.0f);
            rig.GetMenu().CloseAll();
            rig.Steps(5);
            root.UnregisterNode(pause.get());
        }
        for (Varn::Cms::Node* node : std::initializer_list<Varn::Cms::Node*>{&controller, &mission, &server, &root})
            router.UnregisterNode(node);
    }
    Tarvik::CampaignsDb::DestroyInstance();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    VarnFuzz::RegisterProgressTypes();
    Tarvik::RegisterShopLinkTypes();
    Varn::GuiManager::CreateInstance();
    LoadGameGui();
    // The restart removes the campaign's save: none is written here.
    static Varn::IntrusivePtr<Varn::Config> config = Varn::Config::Acquire();
    config->Set("disable_save", "1");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 14)
        return 0;
    Varn::MemoryStream links;
    Varn::MemoryStream entries;
    if (!VarnFuzz::SplitInput(data, size, links, entries))
        return 0;
    Links(links);
    Entries(entries);
    // The presses: up to the input's last 24 bytes.
    const size_t scriptSize = size < 24 ? size : 24;
    const std::string script(reinterpret_cast<const char*>(data) + size - scriptSize, scriptSize);
    Screens(Text(links), Text(entries), script, size > 0 ? data[size / 2] : 0);
    return 0;
}
