#pragma once
// The missions of an extra campaign in a plain list: the unlocked ones,
// then the finished ones, which carry their end mark. A chosen mission
// opens the shop for it.
#include "tarvik/core/PlayerInfo.h"
#include "varn/UtfString.h"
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
class ExtraCampaignMissionSelect;

class ExtraCampaignMissionSelectButtonListener : public Varn::GuiButtonEventListener
{
public:
    explicit ExtraCampaignMissionSelectButtonListener(ExtraCampaignMissionSelect& screen) : m_screen(screen) {}
    bool OnAccept(Varn::GuiNavNode& node, int32_t targetState, const Varn::GuiInputDevice& device) override;

private:
    ExtraCampaignMissionSelect& m_screen;
};

class ExtraCampaignMissionSelect : public Varn::MenuScreen
{
public:
    ExtraCampaignMissionSelect(Varn::Cms::Node& node, PlayerInfoCollection& players);
    ~ExtraCampaignMissionSelect() override;

    void OnEnter() override;
    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;
    void ChooseMission(const Varn::UtfString& name);

    // The labels of the last showing, in list order.
    const Varn::Vector<Varn::UtfString>& GetLabels() const { return m_labels; }

private:
    Varn::Cms::Node& m_node;
    PlayerInfoCollection& m_players;
    std::unique_ptr<ExtraCampaignMissionSelectButtonListener> m_listener;
    Varn::Vector<Varn::UtfString> m_labels;
};
} // namespace Tarvik
