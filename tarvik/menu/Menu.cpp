#include "tarvik/menu/Menu.h"

#include "varn/app/config/Config.h"
#include "varn/app/console/Console.h"
#include "varn/base/Errors.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiTextLine.h"

#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityManager.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/gui/definition/GuiRootGroupDef.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>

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

namespace
{
// The live menus and the one console command that asks each for its tree;
// the command is there while a menu is.
struct TreeDumpRegistry
{
    std::mutex mutex;
    std::set<Menu*> menus;
    std::unique_ptr<Varn::ConsoleCommandHandle> command;
};

TreeDumpRegistry& TreeDumps()
{
    static TreeDumpRegistry* registry = new TreeDumpRegistry();
    return *registry;
}

std::string EscapeJson(const Varn::UtfString& text)
{
    std::string out;
    for (const char c : std::string(text.c_str(), text.size()))
    {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) < 0x20)
            continue;
        out += c;
    }
    return out;
}

std::string DescribeItem(const Varn::GuiItem& item)
{
    std::string out = "{\"name\":\"" + EscapeJson(item.GetName()) + "\",\"visible\":" + (item.IsVisible() ? "true" : "false");
    if (const auto* text = dynamic_cast<const Varn::GuiTextLine*>(&item))
        out += ",\"text\":\"" + EscapeJson(text->GetContent()) + "\"";
    if (const auto* group = dynamic_cast<const Varn::GuiGroup*>(&item))
    {
        out += ",\"children\":[";
        bool first = true;
        for (const Varn::GuiItem* child : group->GetChildList())
        {
            out += (first ? "" : ",") + DescribeItem(*child);
            first = false;
        }
        out += "]";
    }
    return out + "}";
}
} // namespace

Menu::Menu(Varn::GuiScene& scene, bool withBackground, Varn::EntityManager* entities)
    : Varn::Menu(scene, withBackground), m_entities(entities), m_treeRequested(false)
{
    TreeDumpRegistry& registry = TreeDumps();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.menus.insert(this);
    if (!registry.command)
        registry.command.reset(new Varn::ConsoleCommandHandle(
            "gui_tree_dump",
            [](const Varn::Cmd*, const Varn::Vector<Varn::UtfString>&)
            {
                TreeDumpRegistry& live = TreeDumps();
                std::lock_guard<std::mutex> held(live.mutex);
                for (Menu* menu : live.menus)
                    menu->m_treeRequested.store(true, std::memory_order_release);
            }));
}

Menu::~Menu()
{
    TreeDumpRegistry& registry = TreeDumps();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.menus.erase(this);
    if (registry.menus.empty())
        registry.command.reset();
}

Varn::UtfString Menu::DescribeShownTree() const
{
    const Varn::MenuScreen* screen = GetCurrentScreen();
    std::string out = "{\"screen\":\"" + (screen != nullptr ? EscapeJson(screen->GetName()) : std::string()) + "\"";
    if (screen != nullptr && screen->GetRoot() != nullptr)
        out += ",\"tree\":" + DescribeItem(*screen->GetRoot());
    const Varn::Menu* popups = screen != nullptr ? screen->GetPopupMenu() : nullptr;
    const Varn::MenuScreen* popup = popups != nullptr ? popups->GetCurrentScreen() : nullptr;
    if (popup != nullptr && popup->GetRoot() != nullptr)
        out += ",\"popup\":" + DescribeItem(*popup->GetRoot());
    return Varn::UtfString((out + "}\n").c_str());
}

void Menu::WriteRequestedTree()
{
    if (!m_treeRequested.exchange(false, std::memory_order_acq_rel) || GetCurrentScreen() == nullptr)
        return;
    Varn::UtfString path;
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetString("dev_gui_tree_file", path, Varn::UtfString());
    if (path.empty())
    {
        Varn::Log("gui_tree_dump: no file named by dev_gui_tree_file", VARN_SOURCE, __LINE__);
        return;
    }
    // Written beside and moved over: a reader never sees half a tree.
    const std::string target(path.c_str(), path.size());
    const std::string temporary = target + ".part";
    const Varn::UtfString text = DescribeShownTree();
    FILE* file = std::fopen(temporary.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(text.c_str(), 1, text.size(), file) == text.size();
    if (file != nullptr && std::fclose(file) != 0)
        written = false;
    if (!written || std::rename(temporary.c_str(), target.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        Varn::Log(("gui_tree_dump: cannot write " + path).c_str(), VARN_SOURCE, __LINE__);
        return;
    }
    Varn::Log(("GUI tree of " + GetCurrentScreen()->GetName() + " written").c_str(), VARN_SOURCE, __LINE__);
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
    const Varn::UtfString entered = pending != nullptr ? pending->GetName() : Varn::UtfString();
    Varn::Menu::EnterPendingScreen();
    // Every screen shown is logged under its state's name: the developer's
    // runs follow the player's way through the menus by these lines.
    if (Varn::enable_logs && !entered.empty() && !m_logName.empty())
        Varn::Log((m_logName + ": screen " + entered).c_str(), VARN_SOURCE, __LINE__);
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
