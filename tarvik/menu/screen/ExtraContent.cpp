#include "tarvik/menu/screen/ExtraContent.h"

#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/menu/MainMenuScreen.h"
#include "tarvik/menu/Menu.h"
#include "tarvik/menu/MenuNames.h"
#include "tarvik/menu/screen/CampaignList.h"
#include "varn/base/Errors.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/gui/navigation/GuiScrollList.h"

#include <algorithm>

namespace Tarvik
{
namespace
{
const char* const EXTRA_CONTENT_LIST = "scroll_list_0";
const char* const MAIN_CAMPAIGNS[] = {"main_story", "main_story_multiplayer", "main_survival",
                                      "main_survival_multiplayer"};
} // namespace

ExtraContent::ExtraContent(MenuState& state, PlayerInfoCollection& players)
    : Varn::MenuScreen(EXTRA_CONTENT_LAYOUT), m_state(state), m_players(players), m_selected()
{
}

Varn::Vector<Varn::UtfString> ExtraContent::CollectLabels(const CampaignsDb* database)
{
    Varn::Vector<Varn::UtfString> labels{WORKSHOP_ENTRY};
    if (database != nullptr)
    {
        // The players' own campaigns of several missions are reached
        // through their list, offered while there is one to pick.
        if (!CampaignList::CollectLabels(*database, false).empty())
            labels.push_back(CAMPAIGN_LIST_ENTRY);
        const Varn::Vector<Varn::UtfString>& listed = database->GetBuiltInNames();
        for (const CampaignFlow* flow : database->GetFlows())
        {
            const Varn::UtfString& name = flow->campaign_name;
            if (std::find(listed.begin(), listed.end(), name) == listed.end())
                continue;
            if (std::any_of(std::begin(MAIN_CAMPAIGNS), std::end(MAIN_CAMPAIGNS),
                            [&name](const char* main) { return name == main; }))
                continue;
            labels.push_back(name);
        }
    }
    labels.push_back(BACK_ENTRY);
    return labels;
}

void ExtraContent::OnEnter()
{
    auto* list = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString(EXTRA_CONTENT_LIST)));
    const Varn::GuiGroupDef* button = FindScreenGroupDef(EXTRA_CONTENT_LAYOUT, LIST_BUTTON_TEMPLATE);
    if (list == nullptr || button == nullptr)
    {
        Varn::Log("Error: the extra content screen has no list or button template", VARN_SOURCE, __LINE__);
        return;
    }
    const Varn::Vector<Varn::UtfString> labels = CollectLabels(CampaignsDb::Instance());
    list->SetItems(labels, labels, Varn::GuiScrollList::Template{0, button});
}

void ExtraContent::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    Varn::Menu* menu = GetMenu();
    if (item == nullptr || event != Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE || menu == nullptr)
        return;
    m_selected = item->GetName();
    if (m_selected == BACK_ENTRY)
    {
        menu->ShowScreen(MainMenuScreen::NAME);
        return;
    }
    if (m_selected == WORKSHOP_ENTRY)
    {
        menu->ShowScreen(WORKSHOP_LAYOUT);
        return;
    }
    if (m_selected == CAMPAIGN_LIST_ENTRY)
    {
        menu->ShowScreen(CAMPAIGN_LIST_LAYOUT);
        return;
    }
    SetLeadingPlayerCampaign(m_players, m_selected, false, true, IsMenuPadPlayer(menu, m_state));
    const bool twoPlayers = m_selected.find("multiplayer") != Varn::UtfString::npos;
    menu->ShowScreen(twoPlayers ? "gui/menu/player_select" : "gui/menu/mission_select");
}
} // namespace Tarvik
