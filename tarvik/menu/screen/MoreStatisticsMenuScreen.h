#pragma once
// The detailed statistics after a won mission: a list of four page buttons
// and the rows of the selected page, each a label and a value; the second
// player's values, when two play, follow the leader's after a slash in
// green. Selecting a page button shows its page at once.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/menu/Menu.h"
#include "varn/gui/navigation/GuiNavNode.h"

namespace Varn
{
class GuiGroupDef;
}

namespace Tarvik
{
class MoreStatisticsMenuScreen;
class Statistics;
class World;

// Shows the page of a page button once it is selected.
class StatsListener : public Varn::GuiButtonEventListener
{
public:
    explicit StatsListener(MoreStatisticsMenuScreen* screen) : m_screen(screen) {}
    void OnSelected(Varn::GuiNavNode& node, bool selected) override { OnSelectionChanged(node, selected); }
    void OnSelectionChanged(Varn::GuiNavNode& node, bool selected);

private:
    MoreStatisticsMenuScreen* m_screen;
};

class MoreStatisticsMenuScreen : public Varn::MenuScreen
{
public:
    static const char* const NAME;
    static const char* const PAGE_REST;
    static const char* const PAGE_TOWER_KILLS;
    static const char* const PAGE_TOWER_BUILDS;
    static const char* const PAGE_WEAPONS;

    explicit MoreStatisticsMenuScreen(World* world);

    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;
    void OnEnter() override;

    // Rebuilds the row list for the page; an unknown page has no rows.
    void ShowPage(const Varn::UtfString& page);
    const Varn::UtfString& GetCurrentPage() const { return m_currentPage; }
    void SetCurrentPage(const Varn::UtfString& page) { m_currentPage = page; }
    const Varn::Vector<Varn::UtfString>& GetLabels() const { return m_labels; }
    const Varn::Vector<Varn::UtfString>& GetValues() const { return m_values; }

    // The page builders: each appends its rows to the label and value lists.
    void AddTowerKillsPage(const Statistics& lead);
    void AddTowerBuildsPage(const Statistics& lead);
    void AddWeaponsPage(const Statistics& lead, const Statistics* second);
    void AddRestPage(const Statistics& lead, const Statistics* second);

protected:
    // The leading player's record and the second player's (null with one
    // player); false without a leading player.
    virtual bool ReadStatistics(const Statistics*& lead, const Statistics*& second) const;
    // Whether the leaderboards can be opened from here.
    virtual bool HasLeaderboards() const;
    // The money a collected debris is worth in this mission.
    virtual float DebrisMoneyFactor() const;

private:
    Varn::Vector<Varn::UtfString> m_values;
    Varn::Vector<Varn::UtfString> m_labels;
    const Varn::GuiGroupDef* m_rowTemplate;
    World* m_world;
    StatsListener m_pageListener;
    Varn::UtfString m_currentPage;
};
} // namespace Tarvik
