#pragma once
// What the game menu tests share: the live GUI with the fixture definitions
// of tests/data/gui/menu loaded, a fixed step of 1/30 s for the menu and the
// scene, and the GUI tree of a root written as JSON (name, visibility, the
// text of text lines, children in order) so that a test compares what a
// player would see in one string.
#include "engine/GuiItemSupport.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "varn/base/MemoryStream.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/menu/Menu.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace VarnTest
{
inline std::string MenuFixturePath(const std::string& name)
{
    return std::string(VARN_TEST_DATA_DIR) + "/" + name;
}

inline std::string ReadMenuFixture(const std::string& name)
{
    std::ifstream in(MenuFixturePath(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void FillMenuStream(Varn::MemoryStream& stream, const std::string& text)
{
    if (!text.empty())
        stream.Write(text.data(), static_cast<int32_t>(text.size()));
    stream.Seek(0, 0);
}

class MenuHarness : public GuiLiveTest
{
protected:
    static constexpr float DT = 1.0f / 30.0f;

    MenuHarness()
    {
        std::vector<std::string> files;
        if (DIR* dir = opendir(MenuFixturePath("gui/menu").c_str()))
        {
            while (const dirent* entry = readdir(dir))
            {
                const std::string name = entry->d_name;
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".gui") == 0)
                    files.push_back(name);
            }
            closedir(dir);
        }
        std::sort(files.begin(), files.end());
        for (const std::string& file : files)
        {
            Varn::MemoryStream stream;
            FillMenuStream(stream, ReadMenuFixture("gui/menu/" + file));
            EXPECT_FALSE(Varn::GuiDatabase::Instance()->LoadFromStream(stream).empty()) << file;
        }
        m_scene->SetScreenSize(Varn::Math::Vector2<float>(1920.0f, 1080.0f));
    }

    // One tick: the menu's step, then the scene's.
    void Step(Varn::Menu& menu)
    {
        menu.Update(DT, m_scene->GetLastTransforms());
        Frame(DT);
    }
    void Steps(Varn::Menu& menu, int count)
    {
        for (int i = 0; i < count; ++i)
            Step(menu);
    }
    static std::string Current(const Varn::Menu& menu)
    {
        return menu.GetCurrentScreen() != nullptr ? menu.GetCurrentScreen()->GetName().c_str() : "";
    }

    // {"name":..,"visible":..,["text":..,]"children":[..]}
    static std::string Json(const Varn::GuiItem& item)
    {
        std::string out = "{\"name\":\"" + Escape(item.GetName().c_str()) + "\",\"visible\":" +
                          (item.IsVisible() ? "true" : "false");
        if (const auto* text = dynamic_cast<const Varn::GuiTextLine*>(&item))
            out += ",\"text\":\"" + Escape(text->GetContent().c_str()) + "\"";
        if (const auto* group = dynamic_cast<const Varn::GuiGroup*>(&item))
        {
            out += ",\"children\":[";
            bool first = true;
            for (const Varn::GuiItem* child : group->GetChildList())
            {
                out += (first ? "" : ",") + Json(*child);
                first = false;
            }
            out += "]";
        }
        return out + "}";
    }

private:
    static std::string Escape(const std::string& text)
    {
        std::string out;
        for (const char c : text)
        {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        return out;
    }
};
} // namespace VarnTest
