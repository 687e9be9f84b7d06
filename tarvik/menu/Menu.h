#pragma once
// The game's menu: the engine menu over the 3D scene of its state's world.
// A screen's GUI definition may name the scene it is shown over; switching
// between two screens that name different scenes empties the world so that
// the next scene can be loaded. It also gathers what the menu wants
// precached before it is first shown.
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/menu/Menu.h"

#include <atomic>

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
    ~Menu() override;

    void EnterPendingScreen() override;
    // For every registered screen with a GUI definition the definition's
    // materials (each once), then what each screen asks for itself.
    void CollectPrecacheResources(Varn::Vector<Varn::IdString>& out) const;

    Varn::EntityManager* GetEntityManager() const { return m_entities; }
    // The name the menu's log lines begin with ("MenuState: screen ...");
    // empty logs nothing.
    void SetLogName(const Varn::UtfString& name) { m_logName = name; }

    // The console command "gui_tree_dump" asks every menu for the GUI tree
    // of its shown screen; the menu writes it on its own thread, here, to
    // the file the configuration key "dev_gui_tree_file" names (a developer's
    // run reads it beside its screenshots).
    void WriteRequestedTree();
    // The shown screen's tree (and its popup's) as JSON: per item its name,
    // visibility, the text of text lines and its children in order.
    Varn::UtfString DescribeShownTree() const;

private:
    Varn::EntityManager* m_entities;
    Varn::UtfString m_logName;
    std::atomic<bool> m_treeRequested;
};

// The "scene" a GUI definition names; empty without a definition.
Varn::UtfString GetScreenScene(const Varn::UtfString& screen);
// The group definition at the dotted path in a screen's GUI definition (the
// button template of one of its lists); null when either is missing.
const Varn::GuiGroupDef* FindScreenGroupDef(const Varn::UtfString& screen, const Varn::UtfString& path);
} // namespace Tarvik
