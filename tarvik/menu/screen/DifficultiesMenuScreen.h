#pragma once
// The difficulty of the leading player's campaign: one list entry per
// difficulty definition, the selected one's description beside it. What
// follows the choice depends on the screen that opened this one: from the
// main menu a new story starts (or the two players are set up), from the
// mission selection the choice is kept and the screen goes back, and after
// a lost mission a changed difficulty plays the mission again at once.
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
class DifficultyMenuScreen;

class DifficultyMenuButtonListener : public Varn::GuiButtonEventListener
{
public:
    explicit DifficultyMenuButtonListener(DifficultyMenuScreen& screen) : m_screen(screen) {}
    void OnSelected(Varn::GuiNavNode& node, bool selected) override;
    bool OnAccept(Varn::GuiNavNode& node, int32_t targetState, const Varn::GuiInputDevice& device) override;

private:
    DifficultyMenuScreen& m_screen;
};

class DifficultyMenuScreen : public Varn::MenuScreen
{
public:
    static const char* const NAME;

    // node: the owning state's, from which the screen sends.
    DifficultyMenuScreen(PlayerInfoCollection& players, Varn::Cms::Node& node);
    ~DifficultyMenuScreen() override;

    void OnEnter() override;
    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;

    void ShowDescription(const Varn::UtfString& name);
    // Always false: the pressed entry keeps its look.
    bool ChooseDifficulty(const Varn::UtfString& name);

    const Varn::Vector<Varn::UtfString>& GetNames() const { return m_names; }

private:
    // The screen below this one in the history; empty when none.
    Varn::UtfString PreviousScreen() const;
    // The main menu's last pressed entry; empty without a main menu.
    Varn::UtfString MainMenuLastPressed() const;

    Varn::Vector<Varn::UtfString> m_names;
    std::unique_ptr<DifficultyMenuButtonListener> m_listener;
    PlayerInfoCollection& m_players;
    Varn::Cms::Node& m_node;
};
} // namespace Tarvik
