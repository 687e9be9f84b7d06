#pragma once
// The game's menu: the engine menu over the 3D scene of its state's world.
// A screen's GUI definition may name the scene it is shown over; switching
// between two screens that name different scenes empties the world so that
// the next scene can be loaded. It also gathers what the menu wants
// precached before it is first shown.
#include "varn/IdString.h"
#include "varn/container/Vector.h"
#include "varn/gui/menu/Menu.h"

namespace Varn
{
class EntityManager;
class GuiGroupDef;
class GuiScene;
} // namespace Varn

namespace Tarvik
{
class Menu : public Varn::Menu
{
public:
    // entities: the owning state's world, whose entities a change of scene
    // removes; null for a menu without a 3D scene.
    Menu(Varn::GuiScene& scene, bool withBackground, Varn::EntityManager* entities);

    void EnterPendingScreen() override;
    // For every registered screen with a GUI definition the definition's
    // materials (each once), then what each screen asks for itself.
    void CollectPrecacheResources(Varn::Vector<Varn::IdString>& out) const;

    Varn::EntityManager* GetEntityManager() const { return m_entities; }

private:
    Varn::EntityManager* m_entities;
};

// The "scene" a GUI definition names; empty without a definition.
Varn::UtfString GetScreenScene(const Varn::UtfString& screen);
// The group definition at the dotted path in a screen's GUI definition (the
// button template of one of its lists); null when either is missing.
const Varn::GuiGroupDef* FindScreenGroupDef(const Varn::UtfString& screen, const Varn::UtfString& path);
} // namespace Tarvik
