#pragma once
// The header bar that the screens of one menu share ("gui/menu/menu_overlay",
// instance "menu_overlay"). "scripts/menu/menu_overlay.dat" has one block per
// screen name listing the overlay's children that screen shows; its key
// "menu_header" is also the text of the header's label. The overlay follows
// the menu's current screen and rebuilds itself only when that screen
// changes; with no screen shown it is hidden.
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"

namespace Varn
{
class GuiGroup;
class GuiScene;
class Menu;
class SeekableStream;
} // namespace Varn

namespace Tarvik
{
class MenuOverlay
{
public:
    static const char* const DEFINITION;
    static const char* const INSTANCE;
    static const char* const DATA_FILE;
    static const char* const HEADER;

    // Reads the screens' blocks from the data file (none when it is missing).
    MenuOverlay(Varn::Menu& menu, Varn::GuiScene& scene);
    // The same, from the given text (null: no blocks).
    MenuOverlay(Varn::Menu& menu, Varn::GuiScene& scene, Varn::SeekableStream* blocks);
    ~MenuOverlay();
    MenuOverlay(const MenuOverlay&) = delete;
    MenuOverlay& operator=(const MenuOverlay&) = delete;

    // Every tick, before the menu's update.
    void Update();
    // Hides every child; nothing when hidden already.
    void Hide();
    // Shows exactly the children the shown screen's block lists.
    void Refresh();

    Varn::Menu& GetMenu() const { return m_menu; }
    Varn::GuiScene& GetScene() const { return m_scene; }
    Varn::GuiGroup* GetRoot() const { return m_root; }
    const Varn::UtfString& GetShownScreen() const { return m_shownScreen; }
    bool IsHidden() const { return m_hidden; }

private:
    void ReadBlocks(Varn::SeekableStream& stream);

    Varn::Menu& m_menu;
    Varn::GuiScene& m_scene;
    Varn::UtfString m_shownScreen;
    Varn::GuiGroup* m_root;
    bool m_hidden;
    Varn::Map<Varn::UtfString, Varn::Vector<Varn::UtfString>> m_itemsByScreen;
    Varn::Map<Varn::UtfString, Varn::UtfString> m_headerByScreen;
};
} // namespace Tarvik
