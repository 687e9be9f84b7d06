#include "tarvik/menu/screen/SettingsMenuScreen.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/EnterGameplayStateMsg.h"
#include "tarvik/app/RenderWindowAccess.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/core/CampaignsProgress.h"
#include "tarvik/core/DifficultyDb.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/core/save/SaveUtils.h"
#include "tarvik/gameplay/mission/MissionMsgs.h"
#include "tarvik/menu/Menu.h"
#include "varn/HashString.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/cms/Node.h"
#include "varn/compat/window/NativeWindow.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiNavNodeDef.h"
#include "varn/gui/navigation/GuiScrollList.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/resource/ResourceManager.h"
#include "varn/sound/SoundLibrary.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Tarvik
{
namespace
{
const char* const SETTINGS_TAB_HEADER = "settings_group";
const char* const SETTINGS_ROW_LIST_NODE = "scroll_list";
const char* const SETTINGS_TAB_TEMPLATE = "settings_group.mask.content_group.button_0";
const char* const SETTINGS_LIST_ROW_TEMPLATE = "scroll_list.mask.content_group.scroll";
const char* const SETTINGS_BUTTON_ROW_TEMPLATE = "scroll_list.mask.content_group.button";
const char* const SETTINGS_SLIDER_ROW_TEMPLATE = "scroll_list.mask.content_group.slider";
const char* const SETTINGS_OPTION_TEMPLATE =
    "scroll_list.mask.content_group.scroll.mask.content_group.button_0";
const char* const SETTINGS_CONFIRM_BUTTON = "button_confirm";
const char* const SETTINGS_BACK_BUTTON = "button_back";
const char* const SETTINGS_PRESET_KEY = "graphic_preset";
const char* const SETTINGS_SENSITIVITY_KEY = "mouse_sensitivity";
const char* const SETTINGS_RESTART_POPUP_TEMPLATE = "gui/popup/popup_template_2buttons";
const char* const SETTINGS_RESTART_POPUP_CONFIRM = "button_yes";
const char* const SETTINGS_RESTART_POPUP_CONTENT = "gui/popup/changing_difficulty";

constexpr Varn::GuiInputCode SETTINGS_INPUT_ALTER_2 = 7;
constexpr Varn::Cms::NodeId SETTINGS_ALL_ROUTERS_ALL_NODES = Varn::Cms::LINK_ALL | Varn::Cms::ALL_NODES;
constexpr Varn::Cms::NodeId SETTINGS_MISSION_NODES = HashString("Mission");
constexpr Varn::Cms::NodeId SETTINGS_LISTEN_SERVER_NODES = HashString("ListenServerState");

// The leading player's bits of the health-bar rows.
struct SettingsHealthBarRow
{
    const char* key;
    uint32_t bit;
};
const SettingsHealthBarRow SETTINGS_HEALTH_BAR_ROWS[] = {{"healthbar_player", HEALTH_BAR_PLAYER},
                                                         {"healthbar_units", HEALTH_BAR_UNITS},
                                                         {"healthbar_towers", HEALTH_BAR_TOWERS},
                                                         {"healthbar_bosses", HEALTH_BAR_BOSSES}};

const SettingsHealthBarRow* FindSettingsHealthBarRow(const Varn::UtfString& key)
{
    for (const SettingsHealthBarRow& row : SETTINGS_HEALTH_BAR_ROWS)
        if (key == row.key)
            return &row;
    return nullptr;
}

// What a button row's key reads as when the configuration lacks it.
float SettingsButtonRowDefault(const Varn::UtfString& key)
{
    return key == "r_screen_size" ? 0.0f : 1.0f;
}

float ReadSettingsFloat(const Varn::UtfString& key, float fallback)
{
    float value = fallback;
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetValue<float>(key, value, fallback);
    return value;
}

Varn::UtfString ReadSettingsString(const Varn::UtfString& key, const Varn::UtfString& fallback)
{
    Varn::UtfString value = fallback;
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetString(key, value, fallback);
    return value;
}

Varn::UtfString CurrentSettingsLanguage()
{
    const Varn::Dictionary* dictionary = Varn::Dictionary::Instance();
    if (dictionary == nullptr)
        return Varn::UtfString();
    const Varn::Vector<Varn::UtfString> languages = dictionary->GetLanguages();
    const uint32_t current = dictionary->GetCurrentLanguage();
    return current < languages.size() ? languages[current] : Varn::UtfString();
}

bool SettingsHaveLanguages(int32_t platform)
{
    return platform == 0 || platform == 1;
}

void LogWritten(const Varn::UtfString& key, const Varn::UtfString& value)
{
    if (Varn::enable_logs)
        Varn::Log(("SettingsMenuScreen: " + key + " set to " + value).c_str(), VARN_SOURCE, __LINE__);
}

template <class Message>
Varn::IntrusivePtr<Varn::Cms::Message> MakeSettingsMsg(Message* message)
{
    return Varn::IntrusivePtr<Varn::Cms::Message>(message);
}
} // namespace

SettingsMenuScreen::SettingsMenuScreen(Varn::GuiScene& scene, Varn::Cms::Node& owner,
                                       PlayerInfoCollection& players, bool inMission,
                                       Varn::SoundLibrary* sounds, DisplayModeSource* modes)
    : Varn::MenuScreen(NAME), m_guiScene(scene),
      m_sounds(sounds != nullptr ? sounds : TarvikApp::GetSoundLibrary()),
      m_modes(modes != nullptr ? modes : &GetSystemDisplayModes()), m_sliderListener(), m_buttonListener(),
      m_listListener(), m_owner(owner), m_players(players), m_inMission(inMission)
{
    m_listListener.reset(new GuiSettingsScrolllistEventListener(scene, *this));
    m_sliderListener.reset(new GuiSettingsSliderEventListener(*this, m_sounds));
    m_buttonListener.reset(new GuiSettingsEventListener(*this));
    CompleteCatalogue();
    LoadGraphicPresets();
}

SettingsMenuScreen::~SettingsMenuScreen()
{
    m_sliderListener.reset();
    m_buttonListener.reset();
    m_listListener.reset();
}

// ---- the catalogue's part of the running game

void SettingsMenuScreen::CompleteCatalogue()
{
    if (m_inMission)
    {
        if (const DifficultyDb* difficulties = DifficultyDb::GetInstance())
        {
            OptionList names;
            OptionList localizations;
            difficulties->CollectNames(names);
            difficulties->CollectLocalizations(localizations);
            CompleteDifficultyEntry(names, localizations, difficulties->GetDifficultyName());
        }
        else
            Varn::Log("Error: SettingsMenuScreen: there are no difficulties to offer", VARN_SOURCE, __LINE__);
    }
    const bool china = ReadSettingsString("variant", Varn::UtfString()) == "china";
    if (SettingsHaveLanguages(TarvikApp::GetPlatform()))
    {
        const Varn::Dictionary* dictionary = Varn::Dictionary::Instance();
        CompleteLanguagesEntry(dictionary != nullptr ? dictionary->GetLanguages() : OptionList(),
                               CurrentSettingsLanguage(), china);
    }
    Varn::Vector<Varn::ScreenMode> modes;
    if (m_modes != nullptr)
    {
        const int32_t output = m_modes->FindOutput(ReadSettingsString("monitor", Varn::UtfString()));
        if (output < 0 || m_modes->GetModeList(output, modes, DisplayModeSource::MAX_MODES) < 0)
            modes.clear();
    }
    CompleteVideoModeEntry(modes);
}

Varn::IntrusivePtr<Varn::SeekableStream> SettingsMenuScreen::OpenPresetFile() const
{
    return Varn::IntrusivePtr<Varn::SeekableStream>(Varn::OpenResourceStream(GRAPHIC_PRESETS_FILE).get());
}

void SettingsMenuScreen::LoadGraphicPresets()
{
    const Varn::IntrusivePtr<Varn::SeekableStream> stream = OpenPresetFile();
    m_graphicPresets = ReadGraphicPresets(stream.get());
}

void SettingsMenuScreen::DetectGraphicPreset()
{
    const Varn::Config* config = Varn::Config::Instance();
    SetPendingValue(SETTINGS_PRESET_KEY, config != nullptr
                                             ? Tarvik::DetectGraphicPreset(m_graphicPresets, *config)
                                             : PRESET_NAMES.back());
}

void SettingsMenuScreen::ApplyGraphicPreset(const Varn::UtfString& name)
{
    const GraphicPresets::const_iterator preset = m_graphicPresets.find(name);
    if (preset == m_graphicPresets.end())
        return;
    for (const auto& pair : preset->second)
        SetPendingValue(pair.first, pair.second);
    SetPendingValue(SETTINGS_PRESET_KEY, name);
}

void SettingsMenuScreen::SetPresetCustom()
{
    SetPendingValue(SETTINGS_PRESET_KEY, PRESET_NAMES.back());
}

// ---- pending values

void SettingsMenuScreen::SetPendingValue(const Varn::UtfString& key, const Varn::UtfString& value)
{
    m_pendingValues[Varn::IdString(key)] = value;
}

void SettingsMenuScreen::SetPendingSliderValue(const Varn::UtfString& key, float value)
{
    m_pendingSliderValues[Varn::IdString(key)] = value;
}

Varn::UtfString SettingsMenuScreen::GetPendingValue(const Varn::UtfString& key) const
{
    const auto found = m_pendingValues.find(Varn::IdString(key));
    return found != m_pendingValues.end() ? found->second : Varn::UtfString();
}

bool SettingsMenuScreen::GetPendingSliderValue(const Varn::UtfString& key, float& value) const
{
    const auto found = m_pendingSliderValues.find(Varn::IdString(key));
    if (found == m_pendingSliderValues.end())
        return false;
    value = found->second;
    return true;
}

bool SettingsMenuScreen::IsSaving() const
{
    return m_saveCompletion != nullptr;
}

void SettingsMenuScreen::SelectTab(Varn::GuiNavNode* tab)
{
    m_selectedTab = tab;
}

// ---- entering and the rows

void SettingsMenuScreen::OnEnter()
{
    const int32_t platform = TarvikApp::GetPlatform();
    if (!m_returningFromSubScreen)
    {
        m_currentTab.clear();
        m_selectedTab = nullptr;
        m_pendingValues.clear();
        m_pendingSliderValues.clear();
        // Button rows compare with what this entry found, not with an
        // earlier visit's value: otherwise every later confirm would save.
        m_buttonValues.clear();
        m_changed = false;
        m_missionRestartNeeded = false;
        m_difficultyChanged = false;
        m_difficultyPopup = false;
        if (SettingsHaveLanguages(platform))
            SetLanguagesDefault(CurrentSettingsLanguage());
    }
    if (Varn::enable_logs)
        Varn::Log(
            Varn::UtfString::Format("SettingsMenuScreen: entered%s", m_returningFromSubScreen ? " again" : "")
                .c_str(),
            VARN_SOURCE, __LINE__);
    m_returningFromSubScreen = false;
    DetectGraphicPreset();
    ClearList();
    BuildTabs();
    OpenTab();
    for (const char* name : {SETTINGS_CONFIRM_BUTTON, SETTINGS_BACK_BUTTON})
        if (Varn::GuiNavNode* button = GetNavNode(Varn::IdString(name)))
            button->SetListener(m_buttonListener.get());
}

void SettingsMenuScreen::OnLeave()
{
    // The tab buttons go with the GUI.
    m_selectedTab = nullptr;
}

Varn::GuiScrollList* SettingsMenuScreen::GetRowList() const
{
    return dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString(SETTINGS_ROW_LIST_NODE)));
}

Varn::GuiScrollList* SettingsMenuScreen::GetTabHeader() const
{
    return dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString(SETTINGS_TAB_HEADER)));
}

void SettingsMenuScreen::ClearList()
{
    Varn::GuiGroup* root = GetRoot();
    auto* content = root != nullptr
                        ? dynamic_cast<Varn::GuiGroup*>(root->GetItem("scroll_list.mask.content_group"))
                        : nullptr;
    if (content == nullptr)
        return;
    while (!content->GetChildList().empty())
        content->RemoveItem(content->GetChildList().front()->GetName());
}

void SettingsMenuScreen::BuildTabs()
{
    Varn::GuiScrollList* header = GetTabHeader();
    const Varn::GuiGroupDef* button = FindScreenGroupDef(NAME, SETTINGS_TAB_TEMPLATE);
    if (header == nullptr || button == nullptr)
    {
        Varn::Log("Error: SettingsMenuScreen: the settings have no tab header", VARN_SOURCE, __LINE__);
        return;
    }
    header->SetItems(SETTINGS_TABS, SETTINGS_TAB_TEXT_IDS, Varn::GuiScrollList::Template{0, button});
    Varn::GuiNavMachine* tabs = header->GetListMachine();
    if (tabs == nullptr)
        return;
    m_selectedTab = tabs->FindNode(SETTINGS_TABS.front());
    if (m_selectedTab != nullptr)
    {
        tabs->SelectNode(m_selectedTab);
        if (auto* tab = dynamic_cast<Varn::GuiButtonNode*>(m_selectedTab))
            tab->SetActive(true);
        header->ScrollTo(SETTINGS_TABS.front());
    }
    for (const Varn::UtfString& name : SETTINGS_TABS)
        if (Varn::GuiNavNode* tab = tabs->FindNode(name))
            tab->SetListener(m_listListener.get());
}

void SettingsMenuScreen::OpenTab()
{
    if (m_selectedTab == nullptr)
        return;
    m_currentTab = m_selectedTab->GetItem().GetName();
    if (Varn::GuiScrollList* header = GetTabHeader())
    {
        for (const Varn::UtfString& name : SETTINGS_TABS)
        {
            Varn::GuiNavMachine* tabs = header->GetListMachine();
            auto* tab = dynamic_cast<Varn::GuiButtonNode*>(tabs != nullptr ? tabs->FindNode(name) : nullptr);
            if (tab != nullptr && name != m_currentTab)
                tab->SetActive(false);
        }
    }
    m_rowKeys.clear();
    m_rowTextIds.clear();
    m_rowKinds.clear();
    if (m_currentTab == "graphics")
        BuildGraphicsTab();
    else if (m_currentTab == "advance_graphics")
        BuildAdvancedGraphicsTab();
    else if (m_currentTab == "gameplay")
        BuildGameplayTab();
    else if (m_currentTab == "sound")
        BuildSoundTab();
    else
        return;
    Varn::GuiScrollList* rows = GetRowList();
    if (rows == nullptr || m_rowKeys.empty())
        return;
    rows->SetItems(m_rowKeys, m_rowTextIds, m_rowKinds);
    SetUpRows();
    PlaceList();
}

Varn::UtfString SettingsMenuScreen::ReadPlayerSwitch(const Varn::UtfString& key)
{
    bool on = true;
    m_players.Lock();
    if (const PlayerInfo* leading = m_players.GetLeadingPlayer())
    {
        if (key == "camera_shake")
            on = leading->camera_shake;
        else if (key == "laser_autoaim")
            on = leading->laser_autoaim;
        else if (const SettingsHealthBarRow* row = FindSettingsHealthBarRow(key))
            on = (leading->health_bars & row->bit) != 0;
    }
    m_players.Unlock();
    return on ? "1" : "0";
}

void SettingsMenuScreen::BuildGameplayTab()
{
    const int32_t platform = TarvikApp::GetPlatform();
    if (m_inMission)
    {
        const DifficultyDb* difficulties = DifficultyDb::GetInstance();
        AddListRow("difficulty",
                   difficulties != nullptr ? difficulties->GetDifficultyName() : Varn::UtfString());
    }
    if (SettingsHaveLanguages(platform))
        AddListRow("languages");
    AddListRow("vibrations");
    for (const char* key : {"camera_shake", "healthbar_player", "healthbar_towers", "healthbar_units",
                            "healthbar_bosses", "laser_autoaim"})
        AddListRow(key, ReadPlayerSwitch(key));
    if (platform >= 0 && platform <= 2)
        AddSliderRow(SETTINGS_SENSITIVITY_KEY,
                     ReadSettingsFloat(SETTINGS_SENSITIVITY_KEY, platform == 1 ? 2.0f : 1.0f));
}

void SettingsMenuScreen::BuildGraphicsTab()
{
    const int32_t platform = TarvikApp::GetPlatform();
    if (platform == 0 || platform == 1)
    {
        for (const char* key : {SETTINGS_PRESET_KEY, "video_mode", "full_screen", "vsync", "g_show_hud"})
            AddListRow(key, GetPendingValue(key));
    }
    if (platform == 0)
        AddListRow("g_shadowplay");
    AddButtonRow("r_gamma");
    if (platform != 5)
        AddButtonRow("r_screen_size");
}

void SettingsMenuScreen::BuildAdvancedGraphicsTab()
{
    for (const char* key :
         {"r_ambient_occlusion", "r_anti_aliasing", "g_water_simulation", "r_shadow_quality",
          "r_textures_quality", "r_textures_filtering", "g_parts_density", "g_effects_density"})
        AddListRow(key);
}

void SettingsMenuScreen::BuildSoundTab()
{
    for (const char* key : {"volume_music", "volume_sfx", "volume_dialog"})
        AddSliderRow(key);
}

void SettingsMenuScreen::AddListRow(const Varn::UtfString& key, const Varn::UtfString& externalValue)
{
    SettingsListEntry entry;
    if (!FindSettingsListEntry(key, entry))
    {
        Varn::Log(("Error: SettingsMenuScreen: no setting " + key).c_str(), VARN_SOURCE, __LINE__);
        return;
    }
    m_rowKeys.push_back(key);
    if (m_pendingValues.find(Varn::IdString(key)) == m_pendingValues.end())
        SetPendingValue(key, entry.m_externalValue ? externalValue
                                                   : ReadSettingsString(key, entry.m_defaultValue));
    m_rowTextIds.push_back(entry.m_textId);
    m_rowKinds.emplace_back(ROW_LIST, FindScreenGroupDef(NAME, SETTINGS_LIST_ROW_TEMPLATE));
}

void SettingsMenuScreen::AddButtonRow(const Varn::UtfString& key)
{
    const SettingsButtonTable::const_iterator entry = SETTINGS_BUTTON_ENTRIES.find(key);
    if (entry == SETTINGS_BUTTON_ENTRIES.end())
        return;
    m_rowKeys.push_back(key);
    if (m_buttonValues.find(Varn::IdString(key)) == m_buttonValues.end())
        m_buttonValues[Varn::IdString(key)] =
            std::make_pair(entry->second.m_screenName, ReadSettingsFloat(key, SettingsButtonRowDefault(key)));
    m_rowTextIds.push_back(entry->second.m_textId);
    m_rowKinds.emplace_back(ROW_BUTTON, FindScreenGroupDef(NAME, SETTINGS_BUTTON_ROW_TEMPLATE));
}

void SettingsMenuScreen::AddSliderRow(const Varn::UtfString& key, float externalValue)
{
    const SettingsSliderTable::const_iterator entry = SETTINGS_SLIDER_ENTRIES.find(key);
    if (entry == SETTINGS_SLIDER_ENTRIES.end())
        return;
    m_rowKeys.push_back(key);
    if (m_pendingSliderValues.find(Varn::IdString(key)) == m_pendingSliderValues.end())
        SetPendingSliderValue(key, entry->second.m_externalValue
                                       ? externalValue
                                       : ReadSettingsFloat(key, entry->second.m_defaultValue));
    m_rowTextIds.push_back(entry->second.m_textId);
    m_rowKinds.emplace_back(ROW_SLIDER, FindScreenGroupDef(NAME, SETTINGS_SLIDER_ROW_TEMPLATE));
}

void SettingsMenuScreen::SetUpRows()
{
    for (const Varn::UtfString& key : m_rowKeys)
    {
        SettingsListEntry list;
        const SettingsSliderTable::const_iterator slider = SETTINGS_SLIDER_ENTRIES.find(key);
        if (FindSettingsListEntry(key, list))
            SetUpListRow(key, list);
        else if (slider != SETTINGS_SLIDER_ENTRIES.end())
            SetUpSliderRow(key, slider->second);
        else
            SetUpButtonRow(key);
    }
}

void SettingsMenuScreen::SetUpListRow(const Varn::UtfString& key, const SettingsListEntry& entry)
{
    Varn::GuiScrollList* rows = GetRowList();
    Varn::GuiNavMachine* rowMachine = rows != nullptr ? rows->GetListMachine() : nullptr;
    auto* row =
        dynamic_cast<Varn::GuiScrollList*>(rowMachine != nullptr ? rowMachine->FindNode(key) : nullptr);
    const Varn::GuiGroupDef* option = FindScreenGroupDef(NAME, SETTINGS_OPTION_TEMPLATE);
    if (row == nullptr || option == nullptr)
        return;
    row->SetListType(Varn::GuiScrollListDef::LIST_BUTTONS);
    row->SetHorizontal(true);
    row->SetLoop(true);
    row->SetItemsPerView(1);
    row->SetSpacing(0.0f);
    row->SetItems(entry.m_values, entry.m_labelIds, Varn::GuiScrollList::Template{0, option});
    Varn::GuiNavMachine* options = row->GetListMachine();
    if (options == nullptr)
        return;
    const Varn::UtfString value = GetPendingValue(key);
    if (m_pendingValues.find(Varn::IdString(key)) == m_pendingValues.end())
        SetPendingValue(key, value);
    // The stored value is shown before the options listen, so showing it
    // reports no change; a value the list lacks leaves the first option.
    if (Varn::GuiNavNode* chosen = value.empty() ? nullptr : options->FindNode(value))
    {
        options->SelectNode(chosen);
        row->ScrollTo(value);
        options->SetActive(false);
    }
    for (const Varn::UtfString& name : row->GetItemNames())
        if (Varn::GuiNavNode* node = options->FindNode(name))
            node->SetListener(m_listListener.get());
}

void SettingsMenuScreen::SetUpSliderRow(const Varn::UtfString& key, const SettingsSliderEntry& entry)
{
    Varn::GuiScrollList* rows = GetRowList();
    Varn::GuiNavMachine* rowMachine = rows != nullptr ? rows->GetListMachine() : nullptr;
    auto* slider =
        dynamic_cast<Varn::GuiSliderNode*>(rowMachine != nullptr ? rowMachine->FindNode(key) : nullptr);
    if (slider == nullptr)
        return;
    slider->SetListener(nullptr);
    slider->SetMin(entry.m_minimum);
    slider->SetMax(entry.m_maximum);
    slider->SetChange(entry.m_step);
    slider->SetHorizontal(true);
    float value = entry.m_defaultValue;
    GetPendingSliderValue(key, value);
    slider->SetValue(value);
    slider->SetListener(m_sliderListener.get());
}

void SettingsMenuScreen::SetUpButtonRow(const Varn::UtfString& key)
{
    Varn::GuiScrollList* rows = GetRowList();
    Varn::GuiNavMachine* rowMachine = rows != nullptr ? rows->GetListMachine() : nullptr;
    if (Varn::GuiNavNode* button = rowMachine != nullptr ? rowMachine->FindNode(key) : nullptr)
        button->SetListener(m_buttonListener.get());
}

void SettingsMenuScreen::PlaceList()
{
    Varn::GuiScrollList* rows = GetRowList();
    Varn::GuiScrollList* header = GetTabHeader();
    if (rows == nullptr || header == nullptr)
        return;
    Varn::GuiGroup& list = rows->GetItem();
    const float height = rows->GetContentGroup().GetSize()[1];
    const float top = header->GetItem().GetOffset()[1];
    const Varn::Math::Vector2<float> position(list.GetOffset()[0],
                                              top - std::min(top - 100.0f, height * 0.5f));
    if (std::fabs(position[0] - list.GetOffset()[0]) > FLT_EPSILON ||
        std::fabs(position[1] - list.GetOffset()[1]) > FLT_EPSILON)
    {
        list.SetPosition2D(position);
        list.UpdateTransform();
    }
}

// ---- input, update

bool SettingsMenuScreen::OnInput(Varn::GuiInputCode code, const Varn::GuiInputDevice& device)
{
    const Varn::SharedPtr<Varn::GuiNavMachine>& machine = GetNavMachine();
    if (!machine)
        return false;
    if (code == SETTINGS_INPUT_ALTER_2)
    {
        // Every machine of the screen offers the input here first: taken
        // once, it confirms once.
        if (SelectNode(SETTINGS_CONFIRM_BUTTON))
            if (Varn::GuiNavNode* confirm = GetNavNode(Varn::IdString(SETTINGS_CONFIRM_BUTTON)))
                confirm->OnInput(Varn::GUI_NAV_INPUT_ACCEPT, device);
        return true;
    }
    if (code != Varn::GUI_NAV_INPUT_CANCEL)
        return false;
    const Varn::GuiNavNode* focused = machine->GetSelectedNode();
    const Varn::UtfString name = focused != nullptr ? focused->GetName() : Varn::UtfString();
    if (name == SETTINGS_ROW_LIST_NODE)
        SelectNode(SETTINGS_TAB_HEADER);
    else if (name == SETTINGS_TAB_HEADER)
        SelectNode(SETTINGS_BACK_BUTTON);
    else if (SelectNode(SETTINGS_BACK_BUTTON) || name == SETTINGS_BACK_BUTTON)
    {
        if (Varn::GuiNavNode* back = GetNavNode(Varn::IdString(SETTINGS_BACK_BUTTON)))
            back->OnInput(Varn::GUI_NAV_INPUT_ACCEPT, device);
    }
    return true;
}

void SettingsMenuScreen::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    if (item != nullptr && event == Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE &&
        item->GetName() == SETTINGS_BACK_BUTTON && GetMenu() != nullptr)
        GetMenu()->Back();
}

void SettingsMenuScreen::OnUpdate(float dt, const Varn::GuiTransformList& view)
{
    (void)dt;
    (void)view;
    if (m_selectedTab != nullptr && m_currentTab != m_selectedTab->GetItem().GetName())
        OpenTab();
    else if (auto* tab = dynamic_cast<Varn::GuiButtonNode*>(m_selectedTab))
    {
        if (!tab->IsActive())
            tab->SetActive(true);
    }
    if (m_focusList)
    {
        SelectNode(SETTINGS_ROW_LIST_NODE);
        m_focusList = false;
    }
    if (SavesFinished())
    {
        m_saveCompletion.reset();
        m_owner.Post(SETTINGS_ALL_ROUTERS_ALL_NODES, MakeSettingsMsg(new SettingsChangedMsg()));
        if (m_missionRestartNeeded && m_inMission)
            RestartMission();
        else if (GetMenu() != nullptr)
            GetMenu()->Back();
    }
    if (auto* confirm =
            dynamic_cast<Varn::GuiButtonNode*>(GetNavNode(Varn::IdString(SETTINGS_CONFIRM_BUTTON))))
    {
        if (m_difficultyPopup)
            confirm->SetPopup(SETTINGS_RESTART_POPUP_TEMPLATE, SETTINGS_RESTART_POPUP_CONFIRM,
                              SETTINGS_RESTART_POPUP_CONTENT);
        else
            confirm->SetPopup(Varn::UtfString(), Varn::UtfString(), Varn::UtfString());
    }
}

// ---- confirm, back, sub-screens

void SettingsMenuScreen::ApplyListSetting(const Varn::UtfString& key, const SettingsListEntry& entry,
                                          Varn::Vector<PlayerInfo>& records,
                                          const Varn::UtfString& leadingUser)
{
    if (m_pendingValues.find(Varn::IdString(key)) == m_pendingValues.end())
        return;
    const Varn::UtfString pending = GetPendingValue(key);
    if (!entry.m_externalValue)
    {
        Varn::Config* config = Varn::Config::Instance();
        if (config == nullptr || ReadSettingsString(key, entry.m_defaultValue) == pending)
            return;
        m_changed = true;
        config->Set(key, pending);
        LogWritten(key, pending);
        m_missionRestartNeeded = m_missionRestartNeeded || entry.m_restartMission;
        return;
    }
    const bool on = pending == "1";
    if (key == "camera_shake" || key == "laser_autoaim")
    {
        for (PlayerInfo& record : records)
        {
            bool& field = key == "camera_shake" ? record.camera_shake : record.laser_autoaim;
            if (field != on)
            {
                field = on;
                m_changed = true;
            }
        }
    }
    else if (const SettingsHealthBarRow* row = FindSettingsHealthBarRow(key))
    {
        for (PlayerInfo& record : records)
        {
            if (((record.health_bars & row->bit) != 0) != on)
            {
                record.SetHealthBarFlag(static_cast<uint8_t>(row->bit), on);
                m_changed = true;
            }
        }
    }
    else if (key == "difficulty")
    {
        // The row starts on the difficulty in play: left there it changes
        // nothing, even where the progress has none recorded (a mission
        // started without the difficulty screen), so it restarts nothing.
        if (pending == entry.m_defaultValue)
            return;
        for (PlayerInfo& record : records)
        {
            if (record.GetUserId() != leadingUser)
                continue;
            SingleCampaignProgress* progress = record.GetCampaignProgress(record.GetCurrentCampaignName());
            if (progress != nullptr && progress->difficulty != pending)
            {
                progress->difficulty = pending;
                m_changed = true;
                m_missionRestartNeeded = true;
                m_difficultyChanged = true;
            }
        }
    }
}

bool SettingsMenuScreen::Confirm()
{
    Varn::Config* config = Varn::Config::Instance();
    Varn::Vector<PlayerInfo> records;
    m_players.Lock();
    for (size_t index = 0; index < m_players.GetCount(); ++index)
        records.push_back(*m_players.GetPlayer(index));
    const PlayerInfo* leading = m_players.GetLeadingPlayer();
    const Varn::UtfString leadingUser = leading != nullptr ? leading->GetUserId() : Varn::UtfString();
    ForEachSettingsListEntry([&](const Varn::UtfString& key, const SettingsListEntry& entry)
                             { ApplyListSetting(key, entry, records, leadingUser); });
    for (const auto& slider : SETTINGS_SLIDER_ENTRIES)
    {
        float pending = 0.0f;
        if (slider.second.m_externalValue || !GetPendingSliderValue(slider.first, pending) ||
            config == nullptr)
            continue;
        if (ReadSettingsFloat(slider.first, slider.second.m_defaultValue) == pending)
            continue;
        config->Set(slider.first, Varn::Config::FormatFloat(pending));
        LogWritten(slider.first, Varn::Config::FormatFloat(pending));
        m_changed = true;
        m_missionRestartNeeded = m_missionRestartNeeded || slider.second.m_restartMission;
    }
    for (const PlayerInfo& record : records)
        m_players.UpdatePlayer(record);
    m_players.Unlock();
    for (const auto& button : m_buttonValues)
    {
        const Varn::UtfString key = button.first.GetString();
        if (ReadSettingsFloat(key, SettingsButtonRowDefault(key)) != button.second.second)
            m_changed = true;
    }
    if (m_changed)
        StartSaves();
    else if (GetMenu() != nullptr)
        GetMenu()->Back();
    return true;
}

bool SettingsMenuScreen::GoBack()
{
    const int32_t platform = TarvikApp::GetPlatform();
    if (m_sounds != nullptr)
        ApplyVolumeSettings(*m_sounds);
    if (SettingsHaveLanguages(platform))
    {
        SettingsListEntry languages;
        Varn::Dictionary* dictionary = Varn::Dictionary::Instance();
        if (dictionary != nullptr && FindSettingsListEntry("languages", languages) &&
            languages.m_defaultValue != CurrentSettingsLanguage())
        {
            dictionary->SetLanguage(languages.m_defaultValue);
            m_guiScene.RefreshTextItems();
        }
    }
    float sensitivity = 0.0f;
    if (platform >= 0 && platform <= 2 && GetPendingSliderValue(SETTINGS_SENSITIVITY_KEY, sensitivity))
        if (Varn::Config* config = Varn::Config::Instance())
            config->SetFloat(SETTINGS_SENSITIVITY_KEY, sensitivity);
    if (m_changed)
    {
        // A confirm's saves may still run: the screen leaves when they end.
        StartSaves();
        return false;
    }
    return true;
}

void SettingsMenuScreen::OpenSubScreen(const Varn::UtfString& key)
{
    const auto found = m_buttonValues.find(Varn::IdString(key));
    if (found == m_buttonValues.end() || GetMenu() == nullptr)
        return;
    m_returningFromSubScreen = true;
    GetMenu()->ShowScreen(found->second.first);
}

void SettingsMenuScreen::RestartMission()
{
    m_players.Lock();
    const PlayerInfo* found = m_players.GetLeadingPlayer();
    const PlayerInfo leading = found != nullptr ? *found : PlayerInfo();
    m_players.Unlock();
    const Varn::UtfString campaign = leading.GetCurrentCampaignName();
    const SingleCampaignProgress* progress = leading.GetCampaignProgress(campaign);
    const Varn::UtfString mission =
        progress != nullptr ? progress->missionInProgress : SingleCampaignProgress::NO_MISSION_IN_PROGRESS;
    if (Varn::enable_logs)
        Varn::Log(("SettingsMenuScreen: the changed settings restart " + mission + " of " + campaign).c_str(),
                  VARN_SOURCE, __LINE__);
    if (mission == SingleCampaignProgress::NO_MISSION_IN_PROGRESS)
    {
        m_owner.Send(SETTINGS_MISSION_NODES, MakeSettingsMsg(new RestartMissionMsg()));
        m_owner.Send(SETTINGS_LISTEN_SERVER_NODES, MakeSettingsMsg(new ResumeGameMsg()));
        return;
    }
    if (m_difficultyChanged)
    {
        // The mission starts afresh at the new difficulty: its checkpoint goes.
        m_owner.Post(SETTINGS_ALL_ROUTERS_ALL_NODES,
                     MakeSettingsMsg(new EnterGameplayStateMsg(MissionUrl(mission))));
        SaveUtils::RemoveSave(m_owner, Varn::UserWithAttributes(leading.GetUser()), campaign);
    }
    else
        m_owner.Post(SETTINGS_ALL_ROUTERS_ALL_NODES,
                     MakeSettingsMsg(new EnterGameplayStateMsg(MissionUrl(mission, campaign))));
    m_owner.Send(SETTINGS_LISTEN_SERVER_NODES, MakeSettingsMsg(new ResumeGameMsg()));
}
} // namespace Tarvik
