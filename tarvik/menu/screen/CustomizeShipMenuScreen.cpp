#include "tarvik/menu/screen/CustomizeShipMenuScreen.h"

#include "tarvik/app/AppState.h"
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/EnterGameplayStateMsg.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/menu/Menu.h"
#include "tarvik/menu/MenuNames.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/cms/Node.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiBar.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/animations/GuiAnimationsSystem.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiNavMachine.h"
#include "varn/gui/navigation/GuiTab.h"
#include "varn/input/InputEvent.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/resource/ResourceManager.h"
#include "varn/sound/SoundLibrary.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace Tarvik
{
namespace
{
const char* const THREAT_GROUP_SHOP = "threat_info.threat_group";
const char* const POINT_TEXTS_SHOP[4] = {"technology_points.points", "technology_points_inactive.points",
                                    "skill_points.points", "skill_points_inactive.points"};
constexpr int32_t THREATS_PER_COLUMN_SHOP = 5;
constexpr float POSITION_EPSILON_SHOP = 1.1920929e-7f;

int16_t& CurrencyShop(CampaignRewards& rewards, const BaseReward& reward)
{
    return IsTechnologyReward(reward) ? rewards.reward_points : rewards.skill_reward_points;
}

const char* RequirementMarkerShop(const BaseReward& reward)
{
    if (reward.GetKind() == WeaponUnlock::KIND)
        return "tab.buttons.button_top_weapons.requirements";
    if (reward.GetKind() == TowerUnlock::KIND)
        return "tab.buttons.button_top_tower.requirements";
    return "tab.buttons.button_top_core.requirements";
}

void ShowShop(Varn::GuiGroup* root, const Varn::UtfString& path, bool visible)
{
    if (root != nullptr)
        if (Varn::GuiItem* item = root->GetItem(path))
            item->SetVisible(visible);
}

Varn::UtfString DecimalShop(int value)
{
    return Varn::UtfString::Format("%d", value);
}
} // namespace

const char* const CustomizeShipMenuScreen::NAME = "gui/menu/shop";
const char* const CustomizeShipMenuScreen::LINK_FILE = "gui/menu/shop.logic";
const char* const CustomizeShipMenuScreen::NOT_ENOUGH_MONEY_SOUND = "gui/main_menu_not_enough_money";

void ShopListener::OnSelected(Varn::GuiNavNode& node, bool selected)
{
    if (!selected)
        return;
    const Varn::UtfString path = m_screen.PathOf(node);
    m_screen.ShowUpgradeCost(path);
    m_screen.ShowUpgradeInfo(path);
}

bool ShopListener::OnAccept(Varn::GuiNavNode& /*node*/, int32_t targetState, const Varn::GuiInputDevice& /*device*/)
{
    if (targetState != Varn::GUI_NAV_STATE_NEUTRAL_SELECTED && targetState != Varn::GUI_NAV_STATE_ACTIVE_SELECTED)
        return true;
    Varn::UtfString path;
    Varn::GuiNavNode* selected = m_screen.GetSelectedButton(path);
    if (selected == nullptr)
        return true;
    if (m_screen.m_links.IsUnsellable(path))
    {
        m_screen.PlaySound(CustomizeShipMenuScreen::NOT_ENOUGH_MONEY_SOUND);
        return false;
    }
    return !m_screen.ToggleUpgrade(*selected, path);
}

CustomizeShipMenuScreen::CustomizeShipMenuScreen(PlayerInfoCollection& players, Varn::Cms::Node& sender,
                                                 const Varn::ControllerId& lastDevice)
    : Varn::MenuScreen(NAME), m_links(), m_players(players), m_unlockAll("0"), m_listener(), m_sender(sender),
      m_lastDevice(lastDevice),
      m_tab(nullptr), m_lastSubTab("weapons_tree"), m_shownInfo(nullptr), m_populated(false), m_linksLoaded(false),
      m_threatGroup(nullptr), m_points{nullptr, nullptr, nullptr, nullptr}, m_lock(players)
{
}

CustomizeShipMenuScreen::~CustomizeShipMenuScreen() = default;

Varn::IntrusivePtr<Varn::SeekableStream> CustomizeShipMenuScreen::OpenLinkFile() const
{
    return Varn::IntrusivePtr<Varn::SeekableStream>(Varn::OpenResourceStream(LINK_FILE).get());
}

void CustomizeShipMenuScreen::LoadLinks()
{
    m_linksLoaded = true;
    // The resources are mounted after the screens are made: the table is read
    // at the first showing.
    if (Varn::IntrusivePtr<Varn::SeekableStream> stream = OpenLinkFile())
        m_links.Read(*stream, LINK_FILE);
}

void CustomizeShipMenuScreen::PlaySound(const char* sound) const
{
    if (Varn::SoundLibrary* sounds = TarvikApp::GetSoundLibrary())
        sounds->QueuePlay(Varn::IdString(sound), Varn::AudioBus::SFX);
}

Varn::UtfString CustomizeShipMenuScreen::PathOf(const Varn::GuiNavNode& node) const
{
    return node.GetItem().GetPath(GetRoot());
}

void CustomizeShipMenuScreen::OnEnter()
{
    if (!m_linksLoaded)
        LoadLinks();
    Varn::GuiGroup* root = GetRoot();
    m_threatGroup = root != nullptr ? dynamic_cast<Varn::GuiGroup*>(root->GetItem(THREAT_GROUP_SHOP)) : nullptr;
    for (int i = 0; i < 4; ++i)
        m_points[i] = root != nullptr ? dynamic_cast<Varn::GuiTextLine*>(root->GetItem(POINT_TEXTS_SHOP[i])) : nullptr;
    m_populated = false;
}

void CustomizeShipMenuScreen::OnLeave()
{
    // The listener stays until the next showing makes a new one: the nodes
    // that hold it are let go after this, and tell it so.
    m_shownInfo = nullptr;
    m_tab = nullptr;
    m_threatGroup = nullptr;
    for (Varn::GuiTextLine*& text : m_points)
        text = nullptr;
}

const MissionRule* CustomizeShipMenuScreen::FindMissionRule(const PlayerInfo& player) const
{
    const CampaignsDb* campaigns = CampaignsDb::Instance();
    const CampaignFlow* flow = campaigns != nullptr ? campaigns->GetCampaignFlow(player.GetCurrentCampaignName()) : nullptr;
    return flow != nullptr ? flow->FindMissionRule(player.GetCurrentMissionName()) : nullptr;
}

bool CustomizeShipMenuScreen::IsRequired(const MissionRule* rule, const Varn::UtfString& name) const
{
    if (rule != nullptr)
        for (const auto& required : rule->RequirementsInfo)
            if (required && required->name == name)
                return true;
    return false;
}

bool CustomizeShipMenuScreen::IsRecommended(const Varn::UtfString& name) const
{
    for (const Varn::UtfString& recommended : m_recommended)
        if (recommended == name)
            return true;
    return false;
}

void CustomizeShipMenuScreen::Populate()
{
    m_listener.reset(new ShopListener(*this));
    m_tab = dynamic_cast<Varn::GuiTab*>(GetNavNode(Varn::IdString("tab")));
    m_lock.Lock();
    m_unlockAll = "error";
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetString("unlock_all", m_unlockAll, "error");
    const PlayerInfo* found = m_players.GetLeadingPlayer();
    if (found == nullptr)
    {
        m_lock.Unlock();
        return;
    }
    PlayerInfo leading = *found;
    SingleCampaignProgress* progress = leading.GetCampaignProgress(leading.GetCurrentCampaignName());
    if (progress != nullptr && m_unlockAll == "1")
    {
        for (BaseReward* reward : progress->rewards.GetRewards(ALL_REWARD_KINDS))
        {
            reward->unlocked = true;
            reward->bought = true;
        }
        m_players.UpdatePlayer(leading);
    }
    const MissionRule* rule = FindMissionRule(leading);
    m_recommended.clear();
    if (rule != nullptr)
    {
        for (const auto& recommended : rule->RecommendationInfo)
            if (recommended)
                m_recommended.push_back(recommended->name);
        if (progress != nullptr)
        {
            CampaignRewards& rewards = progress->rewards;
            const Varn::Vector<BaseReward*> missing = MissingShopRequirements(rewards, *rule);
            int32_t technology = 0;
            int32_t skill = 0;
            for (const BaseReward* reward : missing)
                (IsTechnologyReward(*reward) ? technology : skill) += reward->price;
            if (rewards.reward_points >= technology && rewards.skill_reward_points >= skill)
                for (BaseReward* reward : missing)
                {
                    reward->bought = true;
                    int16_t& points = CurrencyShop(rewards, *reward);
                    points = static_cast<int16_t>(points - reward->price);
                }
        }
        m_players.UpdatePlayer(leading);
        RefreshButtons();
        UpdatePoints();
    }
    if (GetRoot() != nullptr)
        if (auto* mission = dynamic_cast<Varn::GuiTextLine*>(GetRoot()->GetItem("mission")))
            mission->SetText(leading.GetCurrentMissionName());
    ShowThreats(rule);
    Varn::UtfString path;
    GetSelectedButton(path);
    ShowUpgradeCost(path);
    ShowUpgradeInfo(path);
    m_lock.Unlock();
}

void CustomizeShipMenuScreen::OnUpdate(float /*dt*/, const Varn::GuiTransformList& /*view*/)
{
    if (!m_populated)
    {
        m_populated = true;
        Populate();
        if (m_tab != nullptr)
            m_lastSubTab = m_tab->GetCurrentSubTabId();
        return;
    }
    if (m_tab == nullptr || m_tab->GetCurrentSubTabId() == m_lastSubTab)
        return;
    PlaySound("gui/main_menu_accept");
    m_lastSubTab = m_tab->GetCurrentSubTabId();
    m_lock.Lock();
    RefreshButtons();
    UpdatePoints();
    m_lock.Unlock();
    Varn::UtfString path;
    GetSelectedButton(path);
    ShowUpgradeInfo(path);
}

Varn::GuiNavNode* CustomizeShipMenuScreen::GetSelectedButton(Varn::UtfString& path) const
{
    path.clear();
    Varn::GuiSubTab* sub = m_tab != nullptr ? m_tab->GetCurrentSubTab() : nullptr;
    Varn::GuiNavNode* node = sub != nullptr ? sub->GetMachine().GetSelectedNode() : nullptr;
    if (node != nullptr)
        path = PathOf(*node);
    return node;
}

void CustomizeShipMenuScreen::RefreshButtons()
{
    const PlayerInfo* found = m_players.GetLeadingPlayer();
    if (found == nullptr || found->GetCurrentCampaignName().empty())
        return;
    PlayerInfo leading = *found;
    SingleCampaignProgress* progress = leading.GetCampaignProgress(leading.GetCurrentCampaignName());
    Varn::GuiSubTab* sub = m_tab != nullptr ? m_tab->GetCurrentSubTab() : nullptr;
    if (progress == nullptr || sub == nullptr)
        return;
    CampaignRewards& rewards = progress->rewards;
    const MissionRule* rule = FindMissionRule(leading);
    Varn::GuiGroup* root = GetRoot();
    for (const Varn::SharedPtr<Varn::GuiNavNode>& shared : sub->GetMachine().GetNodes())
    {
        auto* node = dynamic_cast<Varn::GuiButtonNode*>(shared.get());
        if (node == nullptr)
            continue;
        const Varn::UtfString path = PathOf(*node);
        node->SetDefaultEffects(false);
        node->SetListener(m_listener.get());
        if (!m_links.HasLink(path))
        {
            node->SetEnabled(false);
            node->SetActive(false);
            continue;
        }
        BaseReward* reward = rewards.FindReward(m_links.GetUpgradeName(path));
        Varn::GuiItem* connection = root != nullptr ? root->GetItem(m_links.GetConnectionName(path)) : nullptr;
        if (reward == nullptr)
        {
            if (Varn::enable_logs)
                Varn::Log("Reward does not exist in shop link file", VARN_SOURCE, __LINE__);
            if (connection != nullptr)
                connection->SetVisible(false);
            node->SetEnabled(false);
            node->SetActive(false);
            continue;
        }
        const bool available = reward->unlocked &&
                               (reward->required_upgrade.empty() ||
                                IsPrerequisiteChainBought(rewards, reward->required_upgrade));
        Varn::GuiGroup& item = node->GetItem();
        if (auto* cost = dynamic_cast<Varn::GuiTextLine*>(item.GetItem("cost")))
            cost->SetText(DecimalShop(reward->price));
        if (IsRequired(rule, reward->name))
            ShowShop(&item, "required", true);
        if (IsRecommended(reward->name))
            ShowShop(&item, "recommended", true);
        if (available)
        {
            node->SetEnabled(true);
            if (connection != nullptr)
                connection->SetVisible(true);
            node->SetActive(reward->bought);
        }
        else
        {
            node->SetEnabled(false);
            if (connection != nullptr)
                connection->SetVisible(false);
            node->SetActive(false);
            if (reward->bought)
            {
                reward->bought = false;
                int16_t& points = CurrencyShop(rewards, *reward);
                points = static_cast<int16_t>(points + reward->price);
            }
        }
        node->SetDefaultEffects(true);
    }
    m_players.UpdatePlayer(leading);
}

void CustomizeShipMenuScreen::PlayNoMoneyAnimation(bool technology)
{
    Varn::GuiGroup* root = GetRoot();
    if (root == nullptr)
        return;
    const char* panel = technology ? "technology_points" : "skill_points";
    Varn::GuiItem* active = root->GetItem(panel);
    const Varn::UtfString name =
        (active != nullptr && active->IsVisible()) ? Varn::UtfString(panel) : Varn::UtfString(panel) + "_inactive";
    auto* group = dynamic_cast<Varn::GuiGroup*>(root->GetItem(name));
    if (group == nullptr)
        return;
    const char* prefix = technology ? "technology_bg_no_money" : "skill_bg_no_money";
    for (const Varn::UtfString& child : {Varn::UtfString(prefix), Varn::UtfString(prefix) + "_icon"})
        if (Varn::GuiItem* item = group->GetItem(child))
            item->PlayAnimation("show", Varn::GuiAnimationPlayParams());
}

bool CustomizeShipMenuScreen::ToggleUpgrade(Varn::GuiNavNode& node, const Varn::UtfString& path)
{
    m_lock.Lock();
    if (!m_links.HasLink(path))
    {
        RefreshButtons();
        UpdatePoints();
        m_lock.Unlock();
        return false;
    }
    const PlayerInfo* found = m_players.GetLeadingPlayer();
    if (found == nullptr)
    {
        m_lock.Unlock();
        return true;
    }
    PlayerInfo leading = *found;
    SingleCampaignProgress* progress = leading.GetCampaignProgress(leading.GetCurrentCampaignName());
    BaseReward* reward = progress != nullptr ? progress->rewards.FindReward(m_links.GetUpgradeName(path)) : nullptr;
    auto* button = dynamic_cast<Varn::GuiButtonNode*>(&node);
    const bool active = button != nullptr && button->IsActive();
    if (reward != nullptr)
    {
        const MissionRule* rule = FindMissionRule(leading);
        int16_t& points = CurrencyShop(progress->rewards, *reward);
        if (static_cast<int16_t>(points - reward->price) < 0 && !active)
        {
            PlaySound(NOT_ENOUGH_MONEY_SOUND);
            PlayNoMoneyAnimation(IsTechnologyReward(*reward));
            m_lock.Unlock();
            return true;
        }
        if (reward->blocked)
        {
            PlaySound(NOT_ENOUGH_MONEY_SOUND);
            m_lock.Unlock();
            return true;
        }
        if (reward->unlocked && !reward->bought && !active)
        {
            reward->bought = true;
            if (button != nullptr)
                button->SetActive(true);
            points = static_cast<int16_t>(points - reward->price);
        }
        else if (reward->unlocked && reward->bought && active)
        {
            if (IsRequired(rule, reward->name))
            {
                PlaySound(NOT_ENOUGH_MONEY_SOUND);
                m_lock.Unlock();
                return true;
            }
            reward->bought = false;
            if (button != nullptr)
                button->SetActive(false);
            points = static_cast<int16_t>(points + reward->price);
        }
    }
    m_players.UpdatePlayer(leading);
    RefreshButtons();
    UpdatePoints();
    m_lock.Unlock();
    return true;
}

void CustomizeShipMenuScreen::UpdatePoints()
{
    Varn::GuiGroup* root = GetRoot();
    const PlayerInfo* leading = m_players.GetLeadingPlayer();
    const SingleCampaignProgress* progress =
        leading != nullptr && !leading->GetCurrentCampaignName().empty()
            ? leading->GetCampaignProgress(leading->GetCurrentCampaignName())
            : nullptr;
    const int skill = progress != nullptr ? progress->rewards.skill_reward_points : 0;
    const int technology = progress != nullptr ? progress->rewards.reward_points : 0;
    const int values[4] = {technology, technology, skill, skill};
    for (int i = 0; i < 4; ++i)
        if (m_points[i] != nullptr)
            m_points[i]->SetText(DecimalShop(values[i]));
    ShowShop(root, "skill_points", progress != nullptr && skill > 0);
    ShowShop(root, "skill_points_inactive", progress == nullptr || skill <= 0);
    ShowShop(root, "technology_points", progress != nullptr && technology > 0);
    ShowShop(root, "technology_points_inactive", progress == nullptr || technology <= 0);
    UpdateContinuePopup();
}

void CustomizeShipMenuScreen::UpdateContinuePopup()
{
    const PlayerInfo* leading = m_players.GetLeadingPlayer();
    const MissionRule* rule = leading != nullptr ? FindMissionRule(*leading) : nullptr;
    const SingleCampaignProgress* progress =
        leading != nullptr ? leading->GetCampaignProgress(leading->GetCurrentCampaignName()) : nullptr;
    if (rule == nullptr || progress == nullptr)
        return;
    const CampaignRewards& rewards = progress->rewards;
    bool unmet = false;
    std::set<Varn::UtfString> markers;
    for (const auto& required : rule->RequirementsInfo)
    {
        const BaseReward* reward = required ? rewards.FindReward(required->name) : nullptr;
        if (reward != nullptr && !reward->bought)
        {
            unmet = true;
            markers.insert(RequirementMarkerShop(*reward));
        }
    }
    Varn::GuiGroup* root = GetRoot();
    for (const char* marker : {"tab.buttons.button_top_weapons.requirements", "tab.buttons.button_top_tower.requirements",
                               "tab.buttons.button_top_core.requirements"})
        ShowShop(root, marker, markers.count(marker) != 0);
    bool missingRecommendation = false;
    for (const Varn::UtfString& name : m_recommended)
    {
        const BaseReward* reward = rewards.FindReward(name);
        missingRecommendation = missingRecommendation || (reward != nullptr && !reward->bought);
    }
    auto* button = dynamic_cast<Varn::GuiButtonNode*>(GetNavNode(Varn::IdString("button_continue")));
    if (button == nullptr)
        return;
    if (unmet)
        button->SetPopup("gui/popup/popup_template_1button", "button_yes", "gui/popup/shop_requirements");
    else if (missingRecommendation)
        button->SetPopup("gui/popup/popup_template_2buttons", "button_yes", "gui/popup/shop_recommendations");
    else if (static_cast<int16_t>(rewards.reward_points + rewards.skill_reward_points) > 0)
        button->SetPopup("gui/popup/popup_template_2buttons", "button_yes", "gui/popup/shop_bad_setup");
    else
        button->SetPopup(Varn::UtfString(), Varn::UtfString(), Varn::UtfString());
}

void CustomizeShipMenuScreen::ShowUpgradeCost(const Varn::UtfString& path)
{
    if (!m_links.HasLink(path))
        return;
    m_lock.Lock();
    const PlayerInfo* leading = m_players.GetLeadingPlayer();
    const SingleCampaignProgress* progress =
        leading != nullptr ? leading->GetCampaignProgress(leading->GetCurrentCampaignName()) : nullptr;
    const BaseReward* reward = progress != nullptr ? progress->rewards.FindReward(m_links.GetUpgradeName(path)) : nullptr;
    if (reward != nullptr)
        if (Varn::Dictionary* dictionary = Varn::Dictionary::Instance())
            dictionary->SetVariable("upgrade_cost", DecimalShop(reward->price));
    m_lock.Unlock();
}

void CustomizeShipMenuScreen::ShowUpgradeInfo(const Varn::UtfString& path)
{
    Varn::GuiGroup* root = GetRoot();
    if (path.empty() || root == nullptr)
        return;
    if (m_shownInfo != nullptr)
        m_shownInfo->SetVisible(false);
    m_shownInfo = m_links.HasLink(path) ? root->GetItem(m_links.GetInfoName(path)) : nullptr;
    if (m_shownInfo == nullptr)
        return;
    m_shownInfo->SetVisible(true);
    const Varn::UtfString upgrade = m_links.GetUpgradeName(path);
    m_lock.Lock();
    const PlayerInfo* leading = m_players.GetLeadingPlayer();
    const MissionRule* rule = leading != nullptr ? FindMissionRule(*leading) : nullptr;
    m_lock.Unlock();
    ShowShop(root, "required", IsRequired(rule, upgrade));
    ShowShop(root, "recommended", IsRecommended(upgrade));
}

void CustomizeShipMenuScreen::ShowThreats(const MissionRule* rule)
{
    const Varn::GuiGroupDef* group = FindScreenGroupDef(NAME, THREAT_GROUP_SHOP);
    const Varn::GuiDef* row = group != nullptr ? group->GetChildDef("threat") : nullptr;
    if (m_threatGroup == nullptr || row == nullptr)
        return;
    if (m_threatGroup->HasItem("threat"))
        m_threatGroup->RemoveItem("threat");
    if (rule == nullptr)
        return;
    Varn::Math::Vector2<float> at(row->m_offset[0], row->m_offset[1]);
    Varn::Math::Vector2<float> size(-1.0f, -1.0f);
    int32_t index = 0;
    for (const auto& threat : rule->ThreatInfos)
    {
        if (!threat)
            continue;
        if (index++ == THREATS_PER_COLUMN_SHOP)
        {
            at.x += size.x;
            at.y = 0.0f;
        }
        auto* item = dynamic_cast<Varn::GuiGroup*>(m_threatGroup->CreateAutoNamedItem(*row, nullptr));
        if (item == nullptr)
            continue;
        const Varn::Math::Vector2<float> offset = item->GetOffset();
        if (std::fabs(offset.x - at.x) > POSITION_EPSILON_SHOP || std::fabs(offset.y - at.y) > POSITION_EPSILON_SHOP)
            item->SetPosition2D(at);
        if (size.x < 0.0f)
            size = Varn::Math::Vector2<float>(item->GetSize().x * row->m_scale[0], item->GetSize().y * row->m_scale[1]);
        at.y += size.y;
        if (auto* bar = dynamic_cast<Varn::GuiBar*>(item->GetItem("bar")))
            bar->SetValues(Varn::Vector<float>{threat->threat, 5.0f - threat->threat});
        if (auto* unit = dynamic_cast<Varn::GuiTextLine*>(item->GetItem("unit")))
        {
            if (IsAirEnemyCategory(threat->name))
                unit->SetStyle(AIR_ENEMY_SHOP_TEXT_STYLE);
            unit->SetText(threat->name);
        }
    }
}

bool CustomizeShipMenuScreen::OnInput(Varn::GuiInputCode code, const Varn::GuiInputDevice& /*device*/)
{
    if (code != Varn::GUI_NAV_INPUT_LB && code != Varn::GUI_NAV_INPUT_RB)
        return false;
    if (m_tab != nullptr)
        m_tab->SwitchSubTab(code == Varn::GUI_NAV_INPUT_RB, true);
    return true;
}

void CustomizeShipMenuScreen::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    if (item == nullptr || event != Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE)
        return;
    const Varn::UtfString& name = item->GetName();
    if (name == "scroll_button_1" || name == "scroll_button_2")
    {
        if (m_tab != nullptr)
            m_tab->SwitchSubTab(name == "scroll_button_2", true);
        return;
    }
    m_lock.Lock();
    const PlayerInfo* found = m_players.GetLeadingPlayer();
    if (found == nullptr)
    {
        m_lock.Unlock();
        return;
    }
    PlayerInfo leading = *found;
    const Varn::UtfString mission = leading.GetCurrentMissionName();
    const Varn::UtfString campaign = leading.GetCurrentCampaignName();
    if (name == "button_back")
    {
        const CampaignsDb* campaigns = CampaignsDb::Instance();
        const bool builtIn = campaigns != nullptr && campaigns->IsListedCampaign(campaign);
        m_lock.Unlock();
        if (GetMenu() != nullptr)
            GetMenu()->ShowScreen(builtIn ? "gui/menu/mission_select" : "gui/menu/workshop");
        return;
    }
    if (name != "button_continue")
    {
        m_lock.Unlock();
        return;
    }
    SingleCampaignProgress* progress = leading.GetCampaignProgress(campaign);
    if (m_players.GetCount() == 2)
    {
        const PlayerInfo* first = m_players.GetPlayer(0);
        const PlayerInfo* other = first != nullptr && first->GetUserId() == leading.GetUserId() ? m_players.GetPlayer(1)
                                                                                                 : first;
        if (other != nullptr && progress != nullptr)
        {
            PlayerInfo copy = *other;
            if (SingleCampaignProgress* theirs = copy.GetCampaignProgress(copy.GetCurrentCampaignName()))
            {
                theirs->rewards = progress->rewards;
                m_players.UpdatePlayer(copy);
            }
        }
        if (progress != nullptr)
            progress->SetMissionInProgress(mission);
    }
    else
    {
        if (progress != nullptr)
            progress->SetMissionInProgress(mission);
        if (TarvikApp::GetPlatform() <= 2)
            leading.current_controller_preset =
                m_lastDevice.type == Varn::CONTROLLER_PAD ? PAD1 : KEYBOARD;
    }
    m_players.UpdatePlayer(leading);
    m_lock.Unlock();
    TarvikApp::SetMissionFailCount(mission, "0");
    if (Varn::enable_logs)
        Varn::Log(("MenuState: playing " + mission + " of " + campaign).c_str(), VARN_SOURCE, __LINE__);
    m_sender.Send(ALL_STATES_ALL_NODES,
                  Varn::IntrusivePtr<Varn::Cms::Message>(new EnterGameplayStateMsg(MissionUrl(mission))));
}
} // namespace Tarvik
