#pragma once
// The developer list of the main menu ("scroll_list_1", shown with
// "developer_gui"): pages of entries that open other pages, go back one page
// or start an autoplay run of a whole campaign or of one of its missions.
// The pages are built once, from the campaigns of the campaign database that
// come with the game or were made for it and are played by one player.
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/gui/navigation/GuiNavNode.h"

#include <functional>

namespace Varn
{
class GuiScrollList;
namespace Cms
{
class Node;
}
} // namespace Varn

namespace Tarvik
{
class DeveloperGuiListener : public Varn::GuiButtonEventListener
{
public:
    struct Entry
    {
        int32_t index = 0;
        std::function<void(const Varn::UtfString&)> action;
    };
    using Page = Varn::Map<Varn::UtfString, Entry>;

    static const char* const INIT_PAGE;
    static const char* const AUTOPLAY_PAGE;
    static const char* const ALL_MAPS;

    // list: the main menu's developer list; sender: the node the autoplay
    // request leaves from (the main menu).
    DeveloperGuiListener(Varn::GuiScrollList& list, Varn::Cms::Node& sender);

    // Fills the list with the page's entries in their order; a page that
    // does not exist shows empty.
    void ShowPage(const Varn::UtfString& name);
    // Runs the action of the current page's entry named like the node.
    bool OnAccept(Varn::GuiNavNode& node, int32_t targetState, const Varn::GuiInputDevice& device) override;

    const Varn::UtfString& GetCurrentPage() const { return m_currentPage; }
    const Varn::UtfString& GetPreviousPage() const { return m_previousPage; }
    // The labels of a page in their order.
    Varn::Vector<Varn::UtfString> GetLabels(const Varn::UtfString& page);

private:
    void BuildPages();
    void StartAutoplay(const Varn::UtfString& campaign, const Varn::UtfString* mission);

    Varn::UtfString m_currentPage;
    Varn::UtfString m_previousPage;
    Varn::Map<Varn::UtfString, Page> m_pages;
    Varn::GuiScrollList* m_list;
    Varn::Cms::Node& m_sender;
};
} // namespace Tarvik
