#include "tarvik/menu/screen/CustomScenario.h"

#include "tarvik/app/AppState.h"
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/EnterGameplayStateMsg.h"
#include "tarvik/app/MenuState.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/app/SceneFiles.h"
#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/DifficultyDb.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/MapFiles.h"
#include "tarvik/gameplay/hud/HudMinimap.h"
#include "tarvik/menu/Menu.h"
#include "tarvik/menu/MenuNames.h"
#include "tarvik/menu/WorkshopPreview.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/graphics/material/Material.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiBar.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiImage.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiNavMachine.h"
#include "varn/gui/navigation/GuiScrollList.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/user/UserServices.h"
#include "varn/user/Workshop.h"

#include <OgreImage.h>
#include <OgreMaterial.h>
#include <OgrePass.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>

#include <cerrno>
#include <cstdlib>

namespace Tarvik
{
namespace
{
const char* const MULTIPLAYER_SUFFIX = "_multiplayer";
const char* const SEARCH_TAG = "Maps";
const char* const MODE_LIST = "scroll_type";
const char* const DIFFICULTY_LIST = "scroll_difficulty";
const char* const MAIN_LIST = "scroll_main_list";
const char* const RESTART_POPUP = "gui/popup/custom_content_restart";
const char* const DOWNLOAD_POPUP = "gui/popup/workshop_downloading";
const char* const CANCEL_TEMPLATE = "gui/popup/popup_template_1button_cancel";
const char* const TWO_BUTTONS_TEMPLATE = "gui/popup/popup_template_2buttons";
const char* const SHOP_SCREEN = "gui/menu/shop";
const char* const PLAYER_SELECT_SCREEN = "gui/menu/player_select";

// The sort types, their toggle groups and where their list comes from.
struct SortType
{
    const char* name;
    const char* group;
    // The workshop search kind; -1 for the installed scenarios.
    int32_t searchKind;
};
const SortType SORT_TYPES[] = {{"top", "b1", 0}, {"newest", "b2", 1}, {"subscribed", "b3", -1}};

bool InProgress(const Varn::UtfString& mission)
{
    return !mission.empty() && mission != SingleCampaignProgress::NO_MISSION_IN_PROGRESS;
}

// A decimal 64-bit id and nothing else; 0 when the text is none.
uint64_t ParseItemId(const Varn::UtfString& text)
{
    if (text.empty() || text.size() > 20 || text[0] < '0' || text[0] > '9')
        return 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long long id = std::strtoull(text.c_str(), &end, 10);
    return errno == 0 && end != nullptr && *end == 0 ? static_cast<uint64_t>(id) : 0;
}

Varn::UtfString IdText(uint64_t id)
{
    return Varn::UtfString::Format("%llu", static_cast<unsigned long long>(id));
}

Varn::UtfString Megabytes(double bytes)
{
    return Varn::UtfString::Format("%.2f", bytes / 1024.0 / 1024.0);
}

void SetRowText(Varn::GuiGroup* row, const char* child, const Varn::UtfString& text)
{
    if (auto* line = row != nullptr ? dynamic_cast<Varn::GuiTextLine*>(row->GetItem(child)) : nullptr)
        line->SetText(text);
}

void SetRowVisible(Varn::GuiGroup* row, const char* child, bool visible)
{
    if (Varn::GuiItem* item = row != nullptr ? row->GetItem(child) : nullptr)
        item->SetVisible(visible);
}

void LogScenario(const Varn::UtfString& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

// The leading player's progress of that campaign; null without either.
SingleCampaignProgress* LeadProgress(PlayerInfo* lead, const Varn::UtfString& campaign)
{
    return lead != nullptr ? lead->GetCampaignProgress(campaign) : nullptr;
}

// Render thread: the preview as a texture named after the entry and a copy
// of the GUI's default material that draws it whole.
void MakePreviewOnRenderThread(const Varn::UtfString& material, const Varn::UtfString& texture,
                               const std::shared_ptr<Ogre::Image>& image)
{
    Varn::MaterialManager* materials = Varn::MaterialManager::GetInstance();
    if (materials == nullptr)
        return;
    try
    {
        Ogre::TextureManager& textures = Ogre::TextureManager::getSingleton();
        if (!textures.resourceExists(texture.c_str(),
                                     Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME))
            textures.loadImage(texture.c_str(), Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME,
                               *image);
        Varn::IntrusivePtr<Varn::Material> base = materials->Create("gui/default");
        Varn::IntrusivePtr<Varn::Material> copy =
            base ? base->Clone(material) : Varn::IntrusivePtr<Varn::Material>();
        if (!copy)
            return;
        const Ogre::MaterialPtr& ogre = copy->GetOgreResource();
        Ogre::Pass* pass = ogre && ogre->getNumTechniques() > 0 && ogre->getTechnique(0)->getNumPasses() > 0
                               ? ogre->getTechnique(0)->getPass(0)
                               : nullptr;
        if (pass != nullptr)
        {
            Ogre::TextureUnitState* unit = pass->getTextureUnitState("diffuse");
            if (unit == nullptr && pass->getNumTextureUnitStates() > 0)
                unit = pass->getTextureUnitState(0);
            if (unit == nullptr)
                unit = pass->createTextureUnitState();
            unit->setTextureName(texture.c_str());
            // The default material maps one cell of the GUI atlas; the preview is drawn whole.
            unit->setTextureScale(1.0f, 1.0f);
            unit->setTextureScroll(0.0f, 0.0f);
        }
        ogre->load();
        copy->PublishSnapshot();
    }
    catch (const Ogre::Exception& error)
    {
        Varn::Log(
            ("The preview " + texture + " could not be made: " + error.getDescription().c_str()).c_str(),
            VARN_SOURCE, __LINE__);
    }
}
} // namespace

const char* const CustomScenario::NAME = "gui/menu/workshop";
const char* const CustomScenario::SINGLE_PLAYER_MODE = "COMMON_singleplayer";
const char* const CustomScenario::COOP_MODE = "COMMON_coop";

void CustomScenarioButtonListener::OnSelected(Varn::GuiNavNode& node, bool selected)
{
    if (!selected)
        return;
    const Varn::UtfString& name = node.GetItem().GetName();
    m_screen.ShowMissionInfo(name, name);
    m_screen.ShowSavedDifficulty(name);
}

bool CustomScenarioButtonListener::OnAccept(Varn::GuiNavNode& node, int32_t /*targetState*/,
                                            const Varn::GuiInputDevice& /*device*/)
{
    m_screen.SelectScenario(node.GetItem().GetName());
    return false;
}

void CustomScenarioScrolllistEventListener::OnSelected(Varn::GuiNavNode& node, bool selected)
{
    if (!selected)
        return;
    // The row sits in the list's mask.content_group: the list is its third ancestor.
    const Varn::GuiItem* list = &node.GetItem();
    for (int32_t up = 0; up < 3 && list != nullptr; ++up)
        list = list->GetParent();
    if (list != nullptr && list->GetName() == MODE_LIST)
        m_screen.ChooseMode(node.GetItem().GetName());
    else
        m_screen.SelectDifficulty(node.GetItem().GetName());
}

CustomScenario::CustomScenario(MenuState& state, PlayerInfoCollection& players)
    : Varn::MenuScreen(NAME), m_state(state), m_players(players),
      m_rowListener(new CustomScenarioButtonListener(*this)),
      m_listListener(new CustomScenarioScrolllistEventListener(*this)), m_chosenMode(SINGLE_PLAYER_MODE),
      m_suppressDifficulty(false), m_currentToggle(nullptr), m_pendingSortType("top"),
      m_downloadFinished(false), m_restartTwoPlayers(false), m_minimapPending(false),
      m_self(std::make_shared<CustomScenario*>(this))
{
    AddMessageHandler(Varn::GetTypeId<SwitchScreenMsg>(), &CustomScenario::OnSwitchScreen);
}

CustomScenario::~CustomScenario() = default;

Varn::Workshop* CustomScenario::GetWorkshop() const
{
    return Varn::UserServices::GetWorkshop();
}

Varn::UtfString CustomScenario::BaseName(const Varn::UtfString& name)
{
    const size_t suffix = name.find(MULTIPLAYER_SUFFIX);
    return suffix == Varn::UtfString::npos ? name : name.substr(0, suffix);
}

Varn::WorkshopItemDescription* CustomScenario::FindWorkshopItem(Varn::Workshop* workshop,
                                                                const Varn::UtfString& name)
{
    const uint64_t id = ParseItemId(BaseName(name));
    if (workshop == nullptr || id == 0)
        return nullptr;
    Varn::WorkshopItemDescription* item = workshop->FindItem(id);
    return item != nullptr ? item : workshop->FindSearchResult(id);
}

void CustomScenario::PostToSelf(Varn::Cms::Message* message)
{
    Post(GetId(), Varn::IntrusivePtr<Varn::Cms::Message>(message));
}

void CustomScenario::OnEnter()
{
    m_players.Lock();
    bool removed = false;
    if (const PlayerInfo* lead = m_players.GetLeadingPlayer())
    {
        const Varn::UtfString leader = lead->GetUserId();
        Varn::Vector<Varn::UtfString> others;
        for (uint64_t i = 0; i < m_players.GetCount(); ++i)
            if (m_players.GetPlayer(i)->GetUserId() != leader)
                others.push_back(m_players.GetPlayer(i)->GetUserId());
        for (const Varn::UtfString& id : others)
            removed = m_players.RemovePlayer(id) || removed;
    }
    m_players.Unlock();
    m_effectiveMode.clear();
    m_chosenMode = removed ? COOP_MODE : SINGLE_PLAYER_MODE;
    FillModeList();
    FillDifficultyList();
    m_currentToggle = nullptr;
    AddMessageHandler(Varn::GetTypeId<PopulateScreenMsg>(), &CustomScenario::OnPopulateScreen);
}

void CustomScenario::OnLeave()
{
    UnregisterHandlers(Varn::GetTypeId<PopulateScreenMsg>());
    m_currentToggle = nullptr;
}

void CustomScenario::FillModeList()
{
    auto* list = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString(MODE_LIST)));
    const Varn::GuiGroupDef* button = FindScreenGroupDef(NAME, "scroll_type.mask.content_group.button_0");
    if (list == nullptr || button == nullptr)
    {
        Varn::Log("The workshop screen has no mode list or its button", VARN_SOURCE, __LINE__);
        return;
    }
    const Varn::Vector<Varn::UtfString> modes{SINGLE_PLAYER_MODE, COOP_MODE};
    list->SetItems(modes, modes, Varn::GuiScrollList::Template{0, button});
    SelectInList(MODE_LIST, m_chosenMode);
}

void CustomScenario::FillDifficultyList()
{
    auto* list = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString(DIFFICULTY_LIST)));
    const Varn::GuiGroupDef* button =
        FindScreenGroupDef(NAME, "scroll_difficulty.mask.content_group.button_0");
    if (list == nullptr || button == nullptr)
    {
        Varn::Log("The workshop screen has no difficulty list or its button", VARN_SOURCE, __LINE__);
        return;
    }
    Varn::Vector<Varn::UtfString> names;
    Varn::Vector<Varn::UtfString> labels;
    if (const DifficultyDb* difficulties = DifficultyDb::GetInstance())
    {
        difficulties->CollectNames(names);
        difficulties->CollectLocalizations(labels);
        m_chosenDifficulty = difficulties->GetDifficultyName();
    }
    list->SetItems(names, labels, Varn::GuiScrollList::Template{0, button});
    SelectInList(DIFFICULTY_LIST, m_chosenDifficulty);
}

void CustomScenario::SelectInList(const char* listName, const Varn::UtfString& name)
{
    auto* list = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString(listName)));
    Varn::GuiNavMachine* machine = list != nullptr ? list->GetListMachine() : nullptr;
    if (machine == nullptr)
        return;
    // Selected without telling the listeners: they are (re)attached after.
    for (const Varn::SharedPtr<Varn::GuiNavNode>& node : machine->GetNodes())
        node->SetListener(nullptr);
    if (Varn::GuiNavNode* node = machine->FindNode(name))
    {
        machine->SelectNode(node);
        list->ScrollTo(name);
    }
    // The list's own navigation stays inactive until the player enters it.
    machine->SetActive(false);
    for (const Varn::SharedPtr<Varn::GuiNavNode>& node : machine->GetNodes())
        node->SetListener(m_listListener.get());
}

Varn::GuiButtonNode* CustomScenario::FindToggle(const Varn::UtfString& sortType) const
{
    for (const SortType& type : SORT_TYPES)
        if (sortType == type.name)
            return dynamic_cast<Varn::GuiButtonNode*>(
                GetNavNode(Varn::IdString(Varn::UtfString(type.group) + "." + type.name)));
    return nullptr;
}

void CustomScenario::OnUpdate(float /*dt*/, const Varn::GuiTransformList& /*view*/)
{
    UpdateDownload();
    UpdateRestartPopup();
    UpdateMinimap();
    if (m_effectiveMode != m_chosenMode)
        m_effectiveMode = m_chosenMode;
    if (m_currentToggle != nullptr)
    {
        if (!m_currentToggle->IsActive())
            m_currentToggle->SetActive(true);
        return;
    }
    for (const SortType& type : SORT_TYPES)
    {
        if (m_pendingSortType != type.name)
            continue;
        m_pendingSortType.clear();
        Varn::GuiButtonNode* toggle = FindToggle(type.name);
        if (toggle == nullptr)
            break;
        // The activation's event starts the sort type.
        if (!toggle->SetActive(true))
            StartSortType(type.name);
        break;
    }
}

void CustomScenario::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    if (item == nullptr)
        return;
    const Varn::UtfString& name = item->GetName();
    if (event == Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE && name == "button_back")
    {
        if (GetMenu() != nullptr)
            GetMenu()->ShowScreen("gui/menu/main_menu");
        return;
    }
    if (event == Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_POSITIVE)
        for (const SortType& type : SORT_TYPES)
            if (name == type.name)
            {
                StartSortType(name);
                return;
            }
}

void CustomScenario::StartSortType(const Varn::UtfString& sortType)
{
    const SortType* started = nullptr;
    for (const SortType& type : SORT_TYPES)
        if (sortType == type.name)
            started = &type;
    if (started == nullptr)
        return;
    if (sortType != m_pendingSortType)
    {
        m_pendingSortType = sortType;
        const bool search = started->searchKind >= 0;
        if (search)
            if (Varn::Workshop* workshop = GetWorkshop())
            {
                const std::weak_ptr<CustomScenario*> self = m_self;
                workshop->SearchItems(SEARCH_TAG, static_cast<uint32_t>(started->searchKind),
                                      [self]()
                                      {
                                          if (const std::shared_ptr<CustomScenario*> screen = self.lock())
                                              (*screen)->PostToSelf(new PopulateScreenMsg());
                                      });
            }
        if (Varn::GuiItem* sync = GetRoot() != nullptr ? GetRoot()->GetItem("sync") : nullptr)
            sync->SetVisible(search);
        PopulateList(search);
    }
    for (const SortType& type : SORT_TYPES)
    {
        Varn::GuiButtonNode* toggle = FindToggle(type.name);
        if (toggle == nullptr)
            continue;
        if (sortType == type.name)
            m_currentToggle = toggle;
        else
            toggle->SetActive(false);
    }
}

void CustomScenario::OnPopulateScreen(PopulateScreenMsg& /*message*/)
{
    if (Varn::GuiItem* sync = GetRoot() != nullptr ? GetRoot()->GetItem("sync") : nullptr)
        sync->SetVisible(false);
    PopulateList(false);
}

void CustomScenario::PopulateList(bool keep)
{
    auto* list = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString(MAIN_LIST)));
    if (list == nullptr)
        return;
    if (!keep)
    {
        const bool built = m_pendingSortType == "subscribed"
                               ? BuildSubscribedList(m_effectiveMode == SINGLE_PLAYER_MODE)
                               : BuildSearchList();
        if (built)
            return;
    }
    Varn::GuiGroup& item = static_cast<Varn::GuiGroup&>(list->GetItem());
    if (!keep)
        if (Varn::GuiItem* empty = item.GetItem("background.no_items"))
            empty->SetVisible(true);
    // The rows go through the list, so that its navigation forgets them too.
    if (const Varn::GuiGroupDef* button =
            FindScreenGroupDef(NAME, "scroll_main_list.mask.content_group.button_0"))
        list->SetItems(Varn::Vector<Varn::UtfString>(), Varn::GuiScrollList::Template{0, button});
    list->SetEnabled(false);
    ShowMissionInfo(Varn::UtfString(), Varn::UtfString());
}

void CustomScenario::FillRows(const Varn::Vector<Varn::UtfString>& rows,
                              const Varn::Vector<Varn::UtfString>& maps, bool search)
{
    auto* list = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString(MAIN_LIST)));
    const Varn::GuiGroupDef* button =
        FindScreenGroupDef(NAME, "scroll_main_list.mask.content_group.button_0");
    if (list == nullptr || button == nullptr)
        return;
    list->SetEnabled(true);
    list->SetItems(rows, rows, Varn::GuiScrollList::Template{0, button});
    if (Varn::GuiItem* empty = static_cast<Varn::GuiGroup&>(list->GetItem()).GetItem("background.no_items"))
        empty->SetVisible(false);
    Varn::Workshop* workshop = GetWorkshop();
    const CampaignsDb* database = CampaignsDb::Instance();
    Varn::GuiNavMachine* machine = list->GetListMachine();
    m_players.Lock();
    const PlayerInfo* lead = m_players.GetLeadingPlayer();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const Varn::UtfString& name = rows[i];
        if (Varn::GuiNavNode* node = machine != nullptr ? machine->FindNode(name) : nullptr)
            node->SetListener(m_rowListener.get());
        auto* row = dynamic_cast<Varn::GuiGroup*>(list->GetContentGroup().GetItem(name));
        const SingleCampaignProgress* progress = lead != nullptr ? lead->GetCampaignProgress(name) : nullptr;
        SetRowVisible(row, "in_progress", progress != nullptr && InProgress(progress->missionInProgress));
        SetRowText(row, "map", maps[i]);
        const Varn::WorkshopItemDescription* item = FindWorkshopItem(workshop, name);
        if (item != nullptr)
        {
            // Another player's name and numbers: shown as they stand.
            SetRowText(row, "author", item->authorName);
            SetRowText(
                row, "size",
                Varn::UtfString::Format("%.2fMB", static_cast<double>(item->fileSize) / 1024.0 / 1024.0));
            SetRowText(row, "downloads",
                       Varn::UtfString::Format("%i", static_cast<int32_t>(item->subscriptions)));
            if (auto* bar = row != nullptr ? dynamic_cast<Varn::GuiBar*>(row->GetItem("bar")) : nullptr)
                bar->SetValues(Varn::Vector<float>{item->score, 1.0f - item->score});
        }
        if (search)
            SetRowVisible(row, "subscribed",
                          database != nullptr && database->FindCampaignFlow(name) != nullptr);
    }
    m_players.Unlock();
    ShowMissionInfo(rows.front(), rows.front());
}

bool CustomScenario::BuildSubscribedList(bool onePlayer)
{
    const CampaignsDb* database = CampaignsDb::Instance();
    if (database == nullptr)
        return false;
    Varn::Workshop* workshop = GetWorkshop();
    Varn::Vector<Varn::UtfString> rows;
    Varn::Vector<Varn::UtfString> maps;
    for (const CampaignFlow* flow : database->GetFlows())
    {
        if (!flow->is_user_content || flow->MissionInfos.size() != 1 ||
            database->IsListedCampaign(flow->campaign_name) ||
            FindWorkshopItem(workshop, flow->campaign_name) == nullptr || flow->IsMultiplayer() == onePlayer)
            continue;
        rows.push_back(flow->campaign_name);
        maps.push_back(BaseName(flow->campaign_name));
    }
    if (rows.empty())
        return false;
    FillRows(rows, maps, false);
    return true;
}

bool CustomScenario::BuildSearchList()
{
    Varn::Workshop* workshop = GetWorkshop();
    if (workshop == nullptr)
        return false;
    Varn::Vector<Varn::UtfString> rows;
    Varn::Vector<Varn::UtfString> maps;
    for (const Varn::WorkshopItemDescription* item = workshop->GetFirstSearchResult(); item->id != 0;
         item = workshop->GetNextSearchResult())
    {
        rows.push_back(IdText(item->id));
        maps.push_back(BaseName(item->title));
    }
    if (rows.empty())
        return false;
    FillRows(rows, maps, true);
    return true;
}

void CustomScenario::ShowMissionInfo(const Varn::UtfString& name, const Varn::UtfString& map)
{
    m_shownEntry = name;
    Varn::GuiGroup* root = GetRoot();
    auto* info = root != nullptr
                     ? dynamic_cast<Varn::GuiTextLine*>(root->GetItem("scroll_main_list.mission_info.info"))
                     : nullptr;
    const Varn::UtfString base = BaseName(name);
    const Varn::WorkshopItemDescription* item =
        base.empty() ? nullptr : FindWorkshopItem(GetWorkshop(), name);
    if (item == nullptr)
    {
        if (info != nullptr)
            info->SetText(Varn::UtfString());
        return;
    }
    if (info != nullptr)
        info->SetText(item->description);

    const Varn::UtfString mapName = BaseName(map);
    const Varn::UtfString minimapBase = "hud/minimaps/" + mapName;
    const Varn::UtfString levelFile = "maps/" + mapName + "/game/" + mapName + ".game";
    Varn::UtfString material;
    if (Varn::IntrusivePtr<Varn::OgreDataStream> stream = OpenResourceIfPresent(levelFile))
    {
        SceneParams params;
        if (!SceneFiles::ReadSceneParams(*stream, params))
        {
            LogScenario("Loading scene params " + levelFile + " failed.", __LINE__);
            params = SceneParams();
        }
        material = MinimapMaterialName(minimapBase, params.m_levelHash);
    }
    else
    {
        material = minimapBase;
        Varn::MaterialManager* materials = Varn::MaterialManager::GetInstance();
        const bool loaded = materials != nullptr &&
                            materials->FindMaterial(Varn::ResourceManager::MakeHandle(material)) != nullptr;
        if (!loaded)
            MakePreviewMaterial(material, base, *item);
    }
    m_minimapMaterial = material;
    m_minimapPending = true;
    UpdateMinimap();
}

void CustomScenario::MakePreviewMaterial(const Varn::UtfString& material, const Varn::UtfString& texture,
                                         const Varn::WorkshopItemDescription& item)
{
    const std::shared_ptr<Ogre::Image> image = std::make_shared<Ogre::Image>();
    Varn::UtfString reason;
    if (!WorkshopPreview::Decode(item.previewData, item.previewSize, *image, reason))
    {
        LogScenario("The preview of workshop item " + IdText(item.id) + " is not shown: " + reason, __LINE__);
        return;
    }
    Post(ALL_STATES_ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new QueueRenderCommandMsg(
                                   [material, texture, image](RenderingState&)
                                   { MakePreviewOnRenderThread(material, texture, image); })));
}

void CustomScenario::UpdateMinimap()
{
    if (!m_minimapPending || GetRoot() == nullptr)
        return;
    auto* image =
        dynamic_cast<Varn::GuiImage*>(GetRoot()->GetItem("scroll_main_list.mission_info.minimap.image"));
    if (image == nullptr)
    {
        m_minimapPending = false;
        return;
    }
    // A material made on the render thread is taken once it is there.
    if (!image->SetMaterial(Varn::IdString(m_minimapMaterial)))
        return;
    m_minimapPending = false;
    // The picture, whatever its own size, fills the panel that holds it.
    const Varn::GuiItem* parent = image->GetParent();
    const Varn::Math::Vector2<float>& size = image->GetSize();
    if (parent != nullptr && size.x > 0.0f && size.y > 0.0f)
    {
        image->m_scale = Varn::Math::Vector2<float>(parent->GetSize().x / size.x, parent->GetSize().y / size.y);
        image->UpdateTransform();
    }
}

void CustomScenario::ShowSavedDifficulty(const Varn::UtfString& name)
{
    m_players.Lock();
    const SingleCampaignProgress* progress = LeadProgress(m_players.GetLeadingPlayer(), name);
    Varn::UtfString difficulty;
    if (progress != nullptr && progress->missionInProgress != SingleCampaignProgress::NO_MISSION_IN_PROGRESS)
    {
        difficulty = progress->difficulty;
        if (difficulty.empty())
            if (const Varn::Config* config = Varn::Config::Instance())
                config->GetString("difficulty", difficulty, Varn::UtfString("normal"));
        if (difficulty.empty())
            difficulty = "normal";
    }
    m_players.Unlock();
    if (difficulty.empty())
        return;
    m_chosenDifficulty = difficulty;
    m_suppressDifficulty = true;
    SelectInList(DIFFICULTY_LIST, difficulty);
    m_suppressDifficulty = false;
}

void CustomScenario::SelectDifficulty(const Varn::UtfString& name)
{
    if (m_suppressDifficulty)
        return;
    m_chosenDifficulty = name;
    m_players.Lock();
    PlayerInfo* lead = m_players.GetLeadingPlayer();
    if (LeadProgress(lead, m_shownEntry) != nullptr)
    {
        PlayerInfo copy = *lead;
        copy.GetCampaignProgress(m_shownEntry)->difficulty = name;
        m_players.UpdatePlayer(copy);
    }
    m_players.Unlock();
}

void CustomScenario::SelectScenario(const Varn::UtfString& name)
{
    m_players.Lock();
    PlayerInfo* lead = m_players.GetLeadingPlayer();
    if (lead == nullptr)
    {
        m_players.Unlock();
        return;
    }
    const CampaignsDb* database = CampaignsDb::Instance();
    const CampaignFlow* flow = database != nullptr ? database->FindCampaignFlow(name) : nullptr;
    if (flow == nullptr)
    {
        // Not installed: downloaded first, with its progress in a popup.
        m_players.Unlock();
        const uint64_t id = ParseItemId(BaseName(name));
        Varn::Workshop* workshop = GetWorkshop();
        if (id == 0 || workshop == nullptr)
            return;
        const std::weak_ptr<CustomScenario*> self = m_self;
        workshop->DownloadItem(id,
                               [self](uint64_t itemId)
                               {
                                   if (const std::shared_ptr<CustomScenario*> screen = self.lock())
                                       (*screen)->OnDownloaded(itemId);
                               });
        m_downloadFinished = false;
        m_pendingDownload = name;
        if (Varn::GuiManager* gui = Varn::GuiManager::Instance())
            m_downloadPopup = gui->ShowPopup(CANCEL_TEMPLATE, DOWNLOAD_POPUP, true);
        return;
    }
    const Varn::UtfString first = flow->GetFirstMissionName();
    PlayerInfo copy = *lead;
    copy.SetCurrentCampaignName(name);
    copy.PatchCampaignsProgress();
    copy.SetCurrentMissionName(first);
    Varn::UtfString inProgress;
    if (SingleCampaignProgress* progress = copy.GetCampaignProgress(name))
    {
        inProgress = progress->missionInProgress;
        progress->difficulty = m_chosenDifficulty;
    }
    m_players.UpdatePlayer(copy);
    for (uint64_t i = 0; i < m_players.GetCount(); ++i)
    {
        PlayerInfo* other = m_players.GetPlayer(i);
        if (other == nullptr || other->GetUserId() == copy.GetUserId())
            continue;
        PlayerInfo second = *other;
        second.SetCurrentCampaignName(name);
        second.SetCurrentMissionName(first);
        m_players.UpdatePlayer(second);
        break;
    }
    m_players.Unlock();

    const bool twoPlayers = m_effectiveMode != SINGLE_PLAYER_MODE;
    if (InProgress(inProgress))
    {
        m_restartCampaign = name;
        m_restartMission = first;
        OpenRestartPopup(twoPlayers);
        return;
    }
    if (GetMenu() != nullptr)
        GetMenu()->ShowScreen(twoPlayers ? PLAYER_SELECT_SCREEN : SHOP_SCREEN);
}

void CustomScenario::OpenRestartPopup(bool twoPlayers)
{
    Varn::GuiManager* gui = Varn::GuiManager::Instance();
    if (gui == nullptr)
        return;
    m_restartTwoPlayers = twoPlayers;
    m_restartAnswer = gui->ShowPopup(TWO_BUTTONS_TEMPLATE, RESTART_POPUP, true).GetAsyncResult();
}

void CustomScenario::UpdateRestartPopup()
{
    if (!m_restartAnswer || m_restartAnswer->GetState() != Varn::PopupAsyncResult::STATE_ANSWERED)
        return;
    const bool yes = m_restartAnswer->GetAnswer() == Varn::IdString("button_yes").GetValue();
    m_restartAnswer.Reset();
    if (m_restartTwoPlayers)
    {
        PostToSelf(new SwitchScreenMsg(PLAYER_SELECT_SCREEN, !yes));
        return;
    }
    if (!yes)
    {
        PostToSelf(new SwitchScreenMsg(SHOP_SCREEN, false));
        return;
    }
    // Yes: the scenario goes on from its checkpoint.
    MissionUrl url(m_restartMission, m_restartCampaign);
    url.SetFromSave(true);
    Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new EnterGameplayStateMsg(url)));
}

void CustomScenario::OnSwitchScreen(SwitchScreenMsg& message)
{
    if (message.m_reset)
    {
        m_players.Lock();
        PlayerInfo* lead = m_players.GetLeadingPlayer();
        if (lead == nullptr)
        {
            m_players.Unlock();
            return;
        }
        PlayerInfo copy = *lead;
        SingleCampaignProgress* progress = copy.GetCampaignProgress(copy.GetCurrentCampaignName());
        if (progress != nullptr && InProgress(progress->missionInProgress))
            progress->ResetMissionInProgress();
        m_players.UpdatePlayer(copy);
        m_players.Unlock();
    }
    if (GetMenu() != nullptr)
        GetMenu()->ShowScreen(message.m_screen);
}

void CustomScenario::UpdateDownload()
{
    if (m_downloadPopup.m_id == -1)
        return;
    const uint64_t id = ParseItemId(BaseName(m_pendingDownload));
    Varn::Workshop* workshop = GetWorkshop();
    const Varn::SharedPtr<Varn::PopupAsyncResult> answer = m_downloadPopup.GetAsyncResult();
    if (answer && answer->GetState() == Varn::PopupAsyncResult::STATE_ANSWERED &&
        answer->GetAnswer() == Varn::IdString("button_ok").GetValue())
    {
        // Cancelled: the item is let go, nothing else changes.
        m_downloadPopup = Varn::PopupDesc();
        if (workshop != nullptr && id != 0)
            workshop->UnsubscribeItem(id);
        m_pendingDownload.clear();
        return;
    }
    const CampaignsDb* database = CampaignsDb::Instance();
    if (m_downloadFinished)
    {
        if (database == nullptr || database->FindCampaignFlow(m_pendingDownload) == nullptr)
            return;
        m_players.Lock();
        if (PlayerInfo* lead = m_players.GetLeadingPlayer())
        {
            PlayerInfo copy = *lead;
            copy.PatchCampaignsProgress();
            m_players.UpdatePlayer(copy);
        }
        m_players.Unlock();
        const Varn::UtfString pending = m_pendingDownload;
        if (Varn::GuiManager* gui = Varn::GuiManager::Instance())
            gui->ClosePopup(m_downloadPopup.m_id);
        m_downloadPopup = Varn::PopupDesc();
        m_pendingDownload.clear();
        SelectScenario(pending);
        return;
    }
    uint64_t downloaded = 0;
    uint64_t total = 0;
    const bool finished =
        workshop != nullptr && id != 0 && workshop->GetDownloadProgress(id, &downloaded, &total);
    LogScenario("Downloaded: " + IdText(downloaded) + ", Total: " + IdText(total), __LINE__);
    if (finished)
    {
        m_downloadFinished = true;
        return;
    }
    if (Varn::Dictionary* dictionary = Varn::Dictionary::Instance())
    {
        dictionary->SetOrAddVariable("downloading_current", Megabytes(static_cast<double>(downloaded)));
        dictionary->SetOrAddVariable("downloading_total", Megabytes(static_cast<double>(total)));
    }
}

void CustomScenario::OnDownloaded(uint64_t itemId)
{
    const CampaignsDb* database = CampaignsDb::Instance();
    if (m_downloadPopup.m_id == -1 || database == nullptr ||
        database->FindCampaignFlow(IdText(itemId)) == nullptr)
        return;
    const Varn::UtfString pending = m_pendingDownload;
    if (Varn::GuiManager* gui = Varn::GuiManager::Instance())
        gui->ClosePopup(m_downloadPopup.m_id);
    m_downloadPopup = Varn::PopupDesc();
    m_pendingDownload.clear();
    m_downloadFinished = true;
    SelectScenario(pending);
}
} // namespace Tarvik
