#include "tarvik/menu/DeveloperGuiListener.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/ControllerState.h"
#include "tarvik/core/CampaignFlow.h"
#include "tarvik/core/CampaignsDb.h"
#include "tarvik/menu/Menu.h"
#include "tarvik/menu/MenuNames.h"
#include "varn/app/config/Config.h"
#include "varn/cms/Node.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/gui/navigation/GuiScrollList.h"

namespace Tarvik
{
namespace
{
const char* const DEVELOPER_MENU_LAYOUT = "gui/menu/main_menu";
} // namespace

const char* const DeveloperGuiListener::INIT_PAGE = "Init";
const char* const DeveloperGuiListener::AUTOPLAY_PAGE = "Autoplay";
const char* const DeveloperGuiListener::ALL_MAPS = "All maps";

DeveloperGuiListener::DeveloperGuiListener(Varn::GuiScrollList& list, Varn::Cms::Node& sender)
    : m_list(&list), m_sender(sender)
{
    BuildPages();
}

void DeveloperGuiListener::BuildPages()
{
    const auto showPage = [this](const Varn::UtfString& label) { ShowPage(label); };
    const auto back = [this](const Varn::UtfString& /*label*/) { ShowPage(m_previousPage); };

    m_pages[INIT_PAGE][AUTOPLAY_PAGE] = Entry{0, showPage};
    Page& autoplay = m_pages[AUTOPLAY_PAGE];
    autoplay[BACK_ENTRY] = Entry{0, back};

    const CampaignsDb* database = CampaignsDb::Instance();
    if (database == nullptr)
        return;
    int32_t campaignIndex = 1;
    for (const CampaignFlow* flow : database->GetFlows())
    {
        if (flow->is_user_content || flow->IsMultiplayer())
            continue;
        const Varn::UtfString campaign = flow->campaign_name;
        autoplay[campaign] = Entry{campaignIndex++, showPage};
        Page& page = m_pages[campaign];
        page[BACK_ENTRY] = Entry{0, back};
        page[ALL_MAPS] = Entry{1, [this, campaign](const Varn::UtfString& /*label*/) { StartAutoplay(campaign, nullptr); }};
        int32_t missionIndex = 2;
        for (const MissionRule* rule : flow->GetMissionsInOrder())
        {
            // A mission listed twice in play order keeps its first place.
            if (page.find(rule->name) != page.end())
                continue;
            page[rule->name] = Entry{missionIndex++, [this, campaign](const Varn::UtfString& mission)
                                     { StartAutoplay(campaign, &mission); }};
        }
    }
}

Varn::Vector<Varn::UtfString> DeveloperGuiListener::GetLabels(const Varn::UtfString& name)
{
    // A page that does not exist is kept, empty.
    const Page& page = m_pages[name];
    Varn::Vector<Varn::UtfString> labels(page.size());
    for (const auto& entry : page)
        if (entry.second.index >= 0 && static_cast<size_t>(entry.second.index) < labels.size())
            labels[static_cast<size_t>(entry.second.index)] = entry.first;
    return labels;
}

void DeveloperGuiListener::ShowPage(const Varn::UtfString& name)
{
    // Copied first: going back passes the previous page itself.
    const Varn::UtfString shown = name;
    m_previousPage = m_currentPage;
    m_currentPage = shown;
    const Varn::Vector<Varn::UtfString> labels = GetLabels(shown);

    const Varn::GuiGroupDef* button = FindScreenGroupDef(DEVELOPER_MENU_LAYOUT, LIST_BUTTON_TEMPLATE);
    if (m_list == nullptr || button == nullptr)
        return;
    m_list->SetItems(labels, labels, Varn::GuiScrollList::Template{0, button});
    if (Varn::GuiNavMachine* machine = m_list->GetListMachine())
        for (const Varn::UtfString& label : labels)
            if (Varn::GuiNavNode* node = machine->FindNode(label))
                node->SetListener(this);
}

bool DeveloperGuiListener::OnAccept(Varn::GuiNavNode& node, int32_t /*targetState*/,
                                    const Varn::GuiInputDevice& /*device*/)
{
    const Varn::UtfString label = node.GetItem().GetName();
    // A name the page does not have adds nothing to the page: it would show
    // as an empty entry the next time.
    const auto page = m_pages.find(m_currentPage);
    if (page == m_pages.end())
        return true;
    const auto entry = page->second.find(label);
    if (entry == page->second.end())
        return true;
    // The action may rebuild the list, and with it the node pressed.
    const std::function<void(const Varn::UtfString&)> action = entry->second.action;
    if (action)
        action(label);
    return true;
}

void DeveloperGuiListener::StartAutoplay(const Varn::UtfString& campaign, const Varn::UtfString* mission)
{
    if (Varn::Config* config = Varn::Config::Instance())
    {
        config->Set("benchmark_autoplay", "1");
        config->Set("campaign_name", campaign);
        if (mission != nullptr)
            config->Set("map", *mission);
    }
    m_sender.Send(Varn::Cms::LINK_ALL | Varn::GetTypeId<ControllerState>(),
                  Varn::IntrusivePtr<Varn::Cms::Message>(new LeaveSignInAndMoveToNextStateMsg()));
}
} // namespace Tarvik
