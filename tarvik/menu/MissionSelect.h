#pragma once
// The mission selection: the missions of the leading player's campaign in
// a scroll list, each marked locked, unlocked or finished and main or side,
// with the medals earned; the earth behind turns the selected mission's
// marker to the camera; the panels show the selected mission's threats and
// enemy units (or, for survival maps, the best result). Choosing a mission
// resumes the one in progress, starts a survival map, or opens the shop.
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/menu/ScreenPlayersLock.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/menu/Menu.h"
#include "varn/gui/navigation/GuiNavNode.h"

#include <cstdint>
#include <map>
#include <memory>

namespace Tarvik
{
class CampaignFlow;
class MenuEarth;
class MenuState;
class MissionListEntry;
class MissionListManager;
class MissionSelect;

class MissionButtonListener : public Varn::GuiButtonEventListener
{
public:
    explicit MissionButtonListener(MissionSelect& screen) : m_screen(screen) {}
    void OnSelected(Varn::GuiNavNode& node, bool selected) override;
    bool OnAccept(Varn::GuiNavNode& node, int32_t targetState, const Varn::GuiInputDevice& device) override;

private:
    MissionSelect& m_screen;
};

class MissionSelect : public Varn::MenuScreen
{
public:
    static const char* const NAME;

    struct OrderEntry
    {
        Varn::UtfString name;
        uint8_t flags = 0;
    };

    // globe: null for a menu without the earth.
    MissionSelect(MenuState& state, MenuEarth* globe, MissionListManager& missions, PlayerInfoCollection& players);
    ~MissionSelect() override;

    void OnPending() override;
    void OnEnter() override;
    void OnUpdate(float dt, const Varn::GuiTransformList& view) override;
    void OnLeave() override;
    void CollectResources(Varn::Vector<Varn::IdString>& out) override;
    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;

    void OnMissionChosen(const Varn::UtfString& name);
    // The mission under the list's cursor: the globe turns its marker to
    // the camera and the panel shows the mission.
    void SelectMission(const Varn::UtfString& name);
    void ShowMissionInfo(const Varn::UtfString& name);
    void SetDifficulty(const Varn::UtfString& name);

    // The missions by order value, as the last showing found them.
    const std::map<float, OrderEntry>& GetMissionOrder() const { return m_missionOrder; }
    const Varn::Vector<Varn::UtfString>& GetFinishedMissions() const { return m_finishedMissions; }
    const Varn::UtfString& GetDifficulty() const { return m_difficulty; }
    bool IsSurvivalList() const { return m_survivalList; }
    bool IsSurvivalLocked() const { return m_survivalLocked; }

private:
    void SetupMissionButton(Varn::GuiNavNode& node, const Varn::UtfString& name, const SingleCampaignProgress& progress,
                            const CampaignFlow& flow, const OrderEntry& entry);
    void BuildMissionPanels(const MissionListEntry& entry, const Varn::UtfString& name, const CampaignFlow& flow);
    // The survival maps stay closed until a story's first mission is won.
    static bool AreSurvivalMapsLocked(const PlayerInfo& leading);
    void UpdateScrollers(float dt);

    MenuState& m_state;
    MenuEarth* m_globe;
    std::unique_ptr<MissionButtonListener> m_listener;
    PlayerInfoCollection& m_players;
    Varn::GuiItem* m_marker;
    MissionListManager& m_missions;
    Varn::GuiGroup* m_infoContainer;
    Varn::GuiGroup* m_threatContainer;
    Varn::GuiItem* m_threatScroller;
    Varn::GuiItem* m_infoScroller;
    Varn::GuiItem* m_previewImage;
    float m_threatTimer;
    float m_infoTimer;
    bool m_threatWrapped;
    bool m_infoReversed;
    float m_infoStep;
    int32_t m_playerCount;
    Varn::UtfString m_missionInProgress;
    Varn::UtfString m_campaignName;
    Varn::UtfString m_selectionToRestore;
    std::map<float, OrderEntry> m_missionOrder;
    bool m_unlockAll;
    bool m_survivalList;
    bool m_survivalLocked;
    Varn::Vector<Varn::UtfString> m_finishedMissions;
    Varn::UtfString m_difficulty;
    ScreenPlayersLock m_lock;
};
} // namespace Tarvik
