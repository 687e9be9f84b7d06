#include "tarvik/menu/MenuOverlay.h"

#include "tarvik/gameplay/MapFiles.h"
#include "varn/IdString.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/menu/Menu.h"
#include "varn/ogre/OgreDataStream.h"

#include <algorithm>

namespace Tarvik
{
const char* const MenuOverlay::DEFINITION = "gui/menu/menu_overlay";
const char* const MenuOverlay::INSTANCE = "menu_overlay";
const char* const MenuOverlay::DATA_FILE = "scripts/menu/menu_overlay.dat";
const char* const MenuOverlay::HEADER = "menu_header";

MenuOverlay::MenuOverlay(Varn::Menu& menu, Varn::GuiScene& scene)
    : MenuOverlay(menu, scene, OpenResourceIfPresent(DATA_FILE).get())
{
}

MenuOverlay::MenuOverlay(Varn::Menu& menu, Varn::GuiScene& scene, Varn::SeekableStream* blocks)
    : m_menu(menu), m_scene(scene), m_shownScreen(), m_root(nullptr), m_hidden(true)
{
    Varn::GuiDatabase* database = Varn::GuiDatabase::Instance();
    if (database != nullptr && database->HasDefinition(DEFINITION))
        m_root = m_scene.CreateInstance(*database->GetDefinition(DEFINITION), INSTANCE, nullptr);
    if (blocks != nullptr)
        ReadBlocks(*blocks);
}

MenuOverlay::~MenuOverlay()
{
    if (m_root != nullptr && m_scene.HasInstance(INSTANCE))
        m_scene.RemoveInstance(Varn::IdString(INSTANCE));
}

void MenuOverlay::ReadBlocks(Varn::SeekableStream& stream)
{
    Varn::PTree tree;
    Varn::PTreeReaderKvp reader(tree);
    if (!reader.Read(stream))
        return;
    for (const auto& block : tree)
    {
        Varn::Vector<Varn::UtfString>& items = m_itemsByScreen[block.first];
        for (const auto& key : block.second)
        {
            items.push_back(key.first);
            if (key.first == HEADER)
                m_headerByScreen[block.first] = key.second.Value();
        }
    }
}

void MenuOverlay::Update()
{
    const Varn::MenuScreen* screen = m_menu.GetCurrentScreen();
    if (screen == nullptr)
    {
        Hide();
        return;
    }
    if (screen->GetName() != m_shownScreen)
    {
        m_shownScreen = screen->GetName();
        Refresh();
    }
}

void MenuOverlay::Refresh()
{
    if (m_root != nullptr)
    {
        const auto items = m_itemsByScreen.find(m_shownScreen);
        const auto header = m_headerByScreen.find(m_shownScreen);
        for (Varn::GuiItem* child : m_root->GetChildList())
        {
            const bool listed = items != m_itemsByScreen.end() &&
                                std::find(items->second.begin(), items->second.end(), child->GetName()) !=
                                    items->second.end();
            child->SetVisible(listed);
            if (!listed || child->GetName() != HEADER || header == m_headerByScreen.end())
                continue;
            Varn::GuiGroup* group = dynamic_cast<Varn::GuiGroup*>(child);
            Varn::GuiItem* label = group != nullptr ? group->GetItem("label") : nullptr;
            if (Varn::GuiTextLine* text = dynamic_cast<Varn::GuiTextLine*>(label))
                text->SetText(header->second);
        }
    }
    m_hidden = false;
}

void MenuOverlay::Hide()
{
    if (m_hidden)
        return;
    m_shownScreen.clear();
    if (m_root != nullptr)
        for (Varn::GuiItem* child : m_root->GetChildList())
            child->SetVisible(false);
    m_hidden = true;
}
} // namespace Tarvik
