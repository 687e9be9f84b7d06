#pragma once
// The settings: four tabs of rows built from the settings catalogue, a
// confirm and a back button. Nothing but the previews (language, volumes,
// mouse sensitivity) reaches the game until the player confirms; confirm
// writes the changed keys and player settings, saves "config" and
// "playerinfo", tells the game and leaves (in a mission a changed
// difficulty restarts it); back drops the changes and undoes the previews.
// The front end builds one screen, the mission's menu another with the
// difficulty row.
#include "tarvik/menu/screen/SettingsCatalogue.h"
#include "tarvik/menu/screen/SettingsListeners.h"
#include "varn/IdString.h"
#include "varn/UniquePtr.h"
#include "varn/container/Map.h"
#include "varn/menu/Menu.h"

#include "varn/concurrent/FutureFwd.h"

#include <memory>

namespace Varn
{
class GuiButtonNode;
class GuiGroupDef;
class GuiScene;
class GuiScrollList;
class SeekableStream;
class SoundLibrary;
namespace Cms
{
class Node;
}
} // namespace Varn

namespace Tarvik
{
class DisplayModeSource;
class PlayerInfo;
class PlayerInfoCollection;

class SettingsMenuScreen : public Varn::MenuScreen
{
public:
    static constexpr const char* NAME = "gui/menu/settings";

    // The owner node sends the screen's messages and saves. Without a
    // sound library or a display-mode source the application's are used.
    SettingsMenuScreen(Varn::GuiScene& scene, Varn::Cms::Node& owner, PlayerInfoCollection& players,
                       bool inMission, Varn::SoundLibrary* sounds = nullptr,
                       DisplayModeSource* modes = nullptr);
    ~SettingsMenuScreen() override;

    bool OnInput(Varn::GuiInputCode code, const Varn::GuiInputDevice& device) override;
    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;
    void OnEnter() override;
    void OnLeave() override;
    void OnUpdate(float dt, const Varn::GuiTransformList& view) override;

    // ---- the catalogue's part of the running game
    void CompleteCatalogue();
    void LoadGraphicPresets();
    void DetectGraphicPreset();
    void ApplyGraphicPreset(const Varn::UtfString& name);
    void SetPresetCustom();

    // ---- what the listeners and the sub-screens change
    void SetPendingValue(const Varn::UtfString& key, const Varn::UtfString& value);
    void SetPendingSliderValue(const Varn::UtfString& key, float value);
    // The value shown for the key; empty / false when the screen has none.
    Varn::UtfString GetPendingValue(const Varn::UtfString& key) const;
    bool GetPendingSliderValue(const Varn::UtfString& key, float& value) const;
    void SetDifficultyPopup(bool popup) { m_difficultyPopup = popup; }
    void SetChanged() { m_changed = true; }
    void SelectTab(Varn::GuiNavNode* tab);
    void RequestListFocus() { m_focusList = true; }

    bool IsInMission() const { return m_inMission; }
    bool IsChanged() const { return m_changed; }
    bool IsDifficultyPopup() const { return m_difficultyPopup; }
    bool IsSaving() const;
    const Varn::UtfString& GetCurrentTab() const { return m_currentTab; }
    const Varn::Vector<Varn::UtfString>& GetRowKeys() const { return m_rowKeys; }
    const GraphicPresets& GetGraphicPresets() const { return m_graphicPresets; }
    Varn::GuiScene& GetGuiScene() const { return m_guiScene; }
    Varn::SoundLibrary* GetSoundLibrary() const { return m_sounds; }

    // ---- confirm, back and the button rows (the button listener)
    // True when the press goes on to the button's pressed event.
    bool Confirm();
    bool GoBack();
    void OpenSubScreen(const Varn::UtfString& key);

protected:
    // The presets file; a test gives its own.
    virtual Varn::IntrusivePtr<Varn::SeekableStream> OpenPresetFile() const;

private:
    // The kinds of rows, as node kinds of the row list.
    static constexpr int32_t ROW_BUTTON = 0;
    static constexpr int32_t ROW_LIST = 1;
    static constexpr int32_t ROW_SLIDER = 2;

    void ClearList();
    void BuildTabs();
    void OpenTab();
    void BuildGameplayTab();
    void BuildGraphicsTab();
    void BuildAdvancedGraphicsTab();
    void BuildSoundTab();
    void AddListRow(const Varn::UtfString& key, const Varn::UtfString& externalValue = Varn::UtfString());
    void AddButtonRow(const Varn::UtfString& key);
    void AddSliderRow(const Varn::UtfString& key, float externalValue = 0.0f);
    void SetUpRows();
    void SetUpListRow(const Varn::UtfString& key, const SettingsListEntry& entry);
    void SetUpSliderRow(const Varn::UtfString& key, const SettingsSliderEntry& entry);
    void SetUpButtonRow(const Varn::UtfString& key);
    void PlaceList();
    // Writes a changed list setting to the configuration or to the copied
    // records (the leading player's is the one named).
    void ApplyListSetting(const Varn::UtfString& key, const SettingsListEntry& entry,
                          Varn::Vector<PlayerInfo>& records, const Varn::UtfString& leadingUser);
    // The saves of a confirmed change, and whether they have finished
    // (SettingsMenuScreenTasks.cpp: the futures' side).
    void StartSaves();
    bool SavesFinished() const;
    void RestartMission();
    Varn::GuiScrollList* GetRowList() const;
    Varn::GuiScrollList* GetTabHeader() const;
    // The leading player's record flag for an external switch row, as "1"/"0".
    Varn::UtfString ReadPlayerSwitch(const Varn::UtfString& key);

    Varn::GuiScene& m_guiScene;
    Varn::SoundLibrary* m_sounds;
    DisplayModeSource* m_modes;
    Varn::UniquePtr<GuiSettingsSliderEventListener> m_sliderListener;
    Varn::UniquePtr<GuiSettingsEventListener> m_buttonListener;
    Varn::UniquePtr<GuiSettingsScrolllistEventListener> m_listListener;
    Varn::Cms::Node& m_owner;
    PlayerInfoCollection& m_players;
    bool m_changed = false;
    bool m_missionRestartNeeded = false;
    bool m_difficultyChanged = false;
    bool m_inMission;
    bool m_difficultyPopup = false;
    Varn::Vector<Varn::UtfString> m_rowKeys;
    Varn::Vector<Varn::UtfString> m_rowTextIds;
    Varn::Vector<std::pair<int32_t, const Varn::GuiGroupDef*>> m_rowKinds;
    Varn::UtfString m_currentTab;
    Varn::GuiNavNode* m_selectedTab = nullptr;
    Varn::Map<Varn::IdString, Varn::UtfString> m_pendingValues;
    Varn::Map<Varn::IdString, float> m_pendingSliderValues;
    Varn::Map<Varn::IdString, std::pair<Varn::UtfString, float>> m_buttonValues;
    // Made in SettingsMenuScreenTasks.cpp, which alone names the future's members.
    std::shared_ptr<boost::shared_future<void>> m_saveCompletion;
    bool m_returningFromSubScreen = false;
    GraphicPresets m_graphicPresets;
    bool m_focusList = false;
};
} // namespace Tarvik
