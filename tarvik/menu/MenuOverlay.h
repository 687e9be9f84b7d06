#pragma once
// The header overlay of the menu ("gui/menu/menu_overlay"). The sample
// menu has no header: the overlay shows nothing.
namespace Varn
{
class GuiScene;
class Menu;
} // namespace Varn

namespace Tarvik
{
class MenuOverlay
{
public:
    MenuOverlay(Varn::Menu& menu, Varn::GuiScene& scene) : m_menu(menu), m_scene(scene) {}

    void Update() {}

    Varn::Menu& GetMenu() const { return m_menu; }
    Varn::GuiScene& GetScene() const { return m_scene; }

private:
    Varn::Menu& m_menu;
    Varn::GuiScene& m_scene;
};
} // namespace Tarvik
