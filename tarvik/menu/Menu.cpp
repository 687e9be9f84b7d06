#include "tarvik/menu/Menu.h"

#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityManager.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/gui/definition/GuiRootGroupDef.h"

#include <algorithm>

namespace Tarvik
{
Varn::UtfString GetScreenScene(const Varn::UtfString& screen)
{
    Varn::GuiDatabase* database = Varn::GuiDatabase::Instance();
    if (database == nullptr || !database->HasDefinition(screen))
        return Varn::UtfString();
    const Varn::GuiRootGroupDef* root =
        dynamic_cast<const Varn::GuiRootGroupDef*>(database->GetDefinition(screen));
    return root != nullptr ? root->m_scene : Varn::UtfString();
}

const Varn::GuiGroupDef* FindScreenGroupDef(const Varn::UtfString& screen, const Varn::UtfString& path)
{
    Varn::GuiDatabase* database = Varn::GuiDatabase::Instance();
    if (database == nullptr || !database->HasDefinition(screen))
        return nullptr;
    const auto* layout = dynamic_cast<const Varn::GuiGroupDef*>(database->GetDefinition(screen));
    return layout != nullptr ? dynamic_cast<const Varn::GuiGroupDef*>(layout->GetChildDef(path)) : nullptr;
}

Menu::Menu(Varn::GuiScene& scene, bool withBackground, Varn::EntityManager* entities)
    : Varn::Menu(scene, withBackground), m_entities(entities)
{
}

void Menu::EnterPendingScreen()
{
    const Varn::MenuScreen* pending = GetPendingScreen();
    const Varn::MenuScreen* current = GetCurrentScreen();
    if (pending != nullptr && current != nullptr && m_entities != nullptr)
    {
        // Only a screen that names a scene of its own leaves a scene behind.
        const Varn::UtfString from = GetScreenScene(current->GetName());
        if (!from.empty() && from != GetScreenScene(pending->GetName()))
            m_entities->GetEntitiesState()->Clear();
    }
    Varn::Menu::EnterPendingScreen();
}

void Menu::CollectPrecacheResources(Varn::Vector<Varn::IdString>& out) const
{
    Varn::Vector<Varn::UtfString> materials;
    CollectMaterials(materials);
    for (const Varn::UtfString& name : materials)
    {
        const Varn::IdString id(name);
        if (std::find(out.begin(), out.end(), id) == out.end())
            out.push_back(id);
    }
    for (const auto& entry : GetScreens())
        entry.second->CollectResources(out);
}
} // namespace Tarvik
