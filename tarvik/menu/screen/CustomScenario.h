#pragma once
// Custom scenarios: single-mission campaigns other players published as
// workshop items. The screen lists the top rated or newest items of the
// workshop, or the installed scenarios of the chosen mode (one player or
// co-op), shows an entry's description and minimap, downloads an entry that
// is not installed with a progress popup, remembers a difficulty per
// scenario, and starts the chosen one through the shop (one player) or the
// player selection (two). It is a node of the menu state's router: workshop
// callbacks and late answers reach it as messages.
#include "varn/UtfString.h"
#include "varn/cms/Node.h"
#include "varn/container/Vector.h"
#include "varn/gui/PopupManager.h"
#include "varn/menu/Menu.h"
#include "varn/gui/navigation/GuiNavNode.h"

#include <cstdint>
#include <memory>

namespace Varn
{
class GuiButtonNode;
class Workshop;
class WorkshopItemDescription;
} // namespace Varn

namespace Tarvik
{
class CustomScenario;
class MenuState;
class PlayerInfoCollection;
class PopulateScreenMsg;
class SwitchScreenMsg;

// The rows of the scenario list.
class CustomScenarioButtonListener : public Varn::GuiButtonEventListener
{
public:
    explicit CustomScenarioButtonListener(CustomScenario& screen) : m_screen(screen) {}
    void OnSelected(Varn::GuiNavNode& node, bool selected) override;
    bool OnAccept(Varn::GuiNavNode& node, int32_t targetState, const Varn::GuiInputDevice& device) override;

private:
    CustomScenario& m_screen;
};

// The rows of the mode list ("scroll_type") and of the difficulty list.
class CustomScenarioScrolllistEventListener : public Varn::GuiEventListener
{
public:
    explicit CustomScenarioScrolllistEventListener(CustomScenario& screen) : m_screen(screen) {}
    void OnSelected(Varn::GuiNavNode& node, bool selected) override;

private:
    CustomScenario& m_screen;
};

class CustomScenario : public Varn::MenuScreen, public Varn::Cms::Node
{
public:
    static const char* const NAME;
    static const char* const SINGLE_PLAYER_MODE;
    static const char* const COOP_MODE;

    CustomScenario(MenuState& state, PlayerInfoCollection& players);
    ~CustomScenario() override;

    void OnEnter() override;
    void OnUpdate(float dt, const Varn::GuiTransformList& view) override;
    void OnLeave() override;
    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;

    // The workshop item of a scenario's campaign name ("<id>" or
    // "<id>_multiplayer"): installed items first, then those known from
    // searches; null for a name that is no id.
    static Varn::WorkshopItemDescription* FindWorkshopItem(Varn::Workshop* workshop,
                                                           const Varn::UtfString& name);
    // The name cut at its first "_multiplayer".
    static Varn::UtfString BaseName(const Varn::UtfString& name);

    void ShowMissionInfo(const Varn::UtfString& name, const Varn::UtfString& map);
    void ShowSavedDifficulty(const Varn::UtfString& name);
    void SelectDifficulty(const Varn::UtfString& name);
    void SelectScenario(const Varn::UtfString& name);
    void ChooseMode(const Varn::UtfString& mode) { m_chosenMode = mode; }
    void OnDownloaded(uint64_t itemId);

    const Varn::UtfString& GetChosenMode() const { return m_chosenMode; }
    const Varn::UtfString& GetEffectiveMode() const { return m_effectiveMode; }
    const Varn::UtfString& GetChosenDifficulty() const { return m_chosenDifficulty; }
    const Varn::UtfString& GetShownEntry() const { return m_shownEntry; }
    const Varn::UtfString& GetPendingSortType() const { return m_pendingSortType; }
    const Varn::UtfString& GetPendingDownload() const { return m_pendingDownload; }
    // The material the minimap shows, or waits for.
    const Varn::UtfString& GetMinimapMaterial() const { return m_minimapMaterial; }
    bool IsDownloadPopupOpen() const { return m_downloadPopup.m_id != -1; }

protected:
    // The platform's workshop; null when there is none.
    virtual Varn::Workshop* GetWorkshop() const;
    // Makes the minimap material from the item's preview picture: decoded
    // here, the texture and material made on the render thread.
    virtual void MakePreviewMaterial(const Varn::UtfString& material, const Varn::UtfString& texture,
                                     const Varn::WorkshopItemDescription& item);

private:
    void OnSwitchScreen(SwitchScreenMsg& message);
    void OnPopulateScreen(PopulateScreenMsg& message);
    void FillModeList();
    void FillDifficultyList();
    void StartSortType(const Varn::UtfString& sortType);
    void PopulateList(bool keep);
    bool BuildSubscribedList(bool onePlayer);
    bool BuildSearchList();
    void FillRows(const Varn::Vector<Varn::UtfString>& rows, const Varn::Vector<Varn::UtfString>& maps,
                  bool search);
    void UpdateDownload();
    void UpdateMinimap();
    void OpenRestartPopup(bool twoPlayers);
    void UpdateRestartPopup();
    void SelectInList(const char* list, const Varn::UtfString& name);
    Varn::GuiButtonNode* FindToggle(const Varn::UtfString& sortType) const;
    void PostToSelf(Varn::Cms::Message* message);

    MenuState& m_state;
    PlayerInfoCollection& m_players;
    std::unique_ptr<CustomScenarioButtonListener> m_rowListener;
    std::unique_ptr<CustomScenarioScrolllistEventListener> m_listListener;
    Varn::UtfString m_chosenMode;
    Varn::UtfString m_effectiveMode;
    Varn::UtfString m_chosenDifficulty;
    Varn::UtfString m_shownEntry;
    bool m_suppressDifficulty;
    Varn::GuiButtonNode* m_currentToggle;
    Varn::UtfString m_pendingSortType;
    Varn::PopupDesc m_downloadPopup;
    Varn::UtfString m_pendingDownload;
    bool m_downloadFinished;
    // The restart question of a scenario in progress, and whether it leads
    // to the player selection.
    Varn::SharedPtr<Varn::PopupAsyncResult> m_restartAnswer;
    bool m_restartTwoPlayers;
    Varn::UtfString m_restartCampaign;
    Varn::UtfString m_restartMission;
    Varn::UtfString m_minimapMaterial;
    bool m_minimapPending;
    // Lets the workshop's callbacks find out whether the screen is gone.
    std::shared_ptr<CustomScenario*> m_self;
};
} // namespace Tarvik
