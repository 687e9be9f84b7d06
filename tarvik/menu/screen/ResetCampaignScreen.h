#pragma once
// The leading player wipes the progress of chosen campaigns. Each row asks
// first and is only marked when the player says yes; nothing changes until
// the player leaves with back, when every marked campaign starts afresh,
// its checkpoint goes, the player is saved, and the screen goes back once
// that save has finished.
#include "tarvik/core/PlayerInfo.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/menu/Menu.h"
#include "varn/gui/navigation/GuiNavNode.h"

#include <memory>

namespace Varn
{
namespace Cms
{
class Node;
}
} // namespace Varn

namespace Tarvik
{
class ResetCampaignScreen;

// A row's popup was answered with yes.
class ResetCampaignScreenButtonListener : public Varn::GuiButtonEventListener
{
public:
    explicit ResetCampaignScreenButtonListener(ResetCampaignScreen& screen) : m_screen(screen) {}
    bool OnAccept(Varn::GuiNavNode& node, int32_t targetState, const Varn::GuiInputDevice& device) override;

private:
    ResetCampaignScreen& m_screen;
};

class ResetCampaignScreen : public Varn::MenuScreen
{
public:
    static const char* const NAME;

    // stateNode: the menu state's node, which sends the saves.
    ResetCampaignScreen(Varn::Cms::Node& stateNode, PlayerInfoCollection& players);
    ~ResetCampaignScreen() override;

    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;
    void OnEnter() override;
    void OnUpdate(float dt, const Varn::GuiTransformList& view) override;

    // Marks the campaign for the reset; false: the row keeps its look.
    bool ChooseCampaign(const Varn::UtfString& campaign);

    const Varn::Vector<Varn::UtfString>& GetCampaigns() const { return m_campaigns; }
    const Varn::Vector<Varn::UtfString>& GetChosen() const { return m_chosen; }
    // A reset was applied and its save is still running.
    bool IsWaitingForSave() const { return static_cast<bool>(m_saveCompletion); }

private:
    struct SaveCompletion;
    void ApplyReset();
    // The save of the reset record, and whether it has ended
    // (ResetCampaignScreenTasks.cpp: the futures' side).
    void StoreResetRecord(const PlayerInfo& record);
    bool SaveFinished();

    Varn::Vector<Varn::UtfString> m_campaigns;
    Varn::Vector<Varn::UtfString> m_chosen;
    std::unique_ptr<ResetCampaignScreenButtonListener> m_buttonListener;
    PlayerInfoCollection& m_players;
    // Made in ResetCampaignScreenTasks.cpp, which alone names the futures.
    std::shared_ptr<SaveCompletion> m_saveCompletion;
    Varn::Cms::Node& m_stateNode;
    bool m_rebuildRequested;
};
} // namespace Tarvik
