// labels: unit
// Text lines and boxes as items: what a rebuild leaves (size, bounds,
// batches), the setters, copies, and texts that follow the language.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GuiSupport.h"
#include "GuiTextSupport.h"
#include "support/TestEnv.h"
#include "varn/Allocator.h"
#include "varn/app/console/Console.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiSceneState.h"

namespace
{
using namespace Varn;
using VarnTest::GuiTextWorld;

// Glyph quads of the item's batches (four vertices each).
size_t Quads(const GuiItem& item)
{
    size_t vertices = 0;
    for (const GuiRenderBatch& batch : item.GetBatches())
        vertices += batch.m_vertices.size();
    return vertices / 4;
}

class GuiTextItemTest : public ::testing::Test
{
protected:
    GuiTextWorld m_world;
};

// A screen "menu" with one text line "play" reading the localised id
// "menu_play" (English "Play", German "Spielen"), and English chosen.
const GuiDef& LocalisedMenu()
{
    Dictionary& dictionary = GuiTextWorld::Dictionary();
    MemoryStream csv;
    VarnTest::FillStream(csv, "ID;ENGLISH;GERMAN\nmenu_play;Play;Spielen\n");
    EXPECT_EQ(0, dictionary.LoadCsv(csv, ";", "menu_localizations.csv"));
    EXPECT_TRUE(dictionary.SetLanguage("ENGLISH"));
    MemoryStream screen;
    VarnTest::FillStream(screen, "GUI\n{\n\tid \"menu\"\n\twidth \"640\"\n\theight \"360\"\n\tlayout\n\t{\n"
                                 "\t\tplay\n\t\t{\n\t\t\ttype \"text_line\"\n\t\t\tstyle_name \"default\"\n"
                                 "\t\t\tcontent \"menu_play\"\n\t\t}\n\t}\n}\n");
    GuiDatabase& database = *GuiDatabase::Instance();
    const UtfString id = database.LoadFromStream(screen);
    EXPECT_TRUE(database.HasDefinition(id));
    return *database.GetDefinition(id);
}

TEST_F(GuiTextItemTest, LineSizeFollowsItsText)
{
    auto line = GuiTextWorld::Line("Hello");
    line->RebuildGeometry();
    EXPECT_EQ(5u, Quads(*line));
    EXPECT_FLOAT_EQ(50.0f, line->GetSize().x);
    EXPECT_FLOAT_EQ(20.0f, line->GetSize().y);
    Math::Vector2<float> size;
    EXPECT_TRUE(line->GetContentSize(size));
    EXPECT_FLOAT_EQ(50.0f, size.x);

    line->SetText("Hi");
    EXPECT_EQ(2u, Quads(*line));
    EXPECT_FLOAT_EQ(20.0f, line->GetSize().x);
    // An empty text keeps the last size but has no content.
    line->SetText("");
    EXPECT_EQ(0u, Quads(*line));
    EXPECT_FLOAT_EQ(20.0f, line->GetSize().x);
    EXPECT_FALSE(line->GetContentSize(size));
}

TEST_F(GuiTextItemTest, StyleChangesAndUnknownStyles)
{
    auto line = GuiTextWorld::Line("ab");
    line->RebuildGeometry();
    line->SetStyle("small");
    EXPECT_FLOAT_EQ(10.0f, line->GetStyle()->m_charHeight);
    EXPECT_FLOAT_EQ(10.0f, line->GetSize().x);
    const std::string before = VarnTest::LogText();
    line->SetStyle("nonesuch");
    EXPECT_NE(std::string::npos, VarnTest::LogSince(before).find("Text style nonesuch is unknown"));
    EXPECT_FLOAT_EQ(10.0f, line->GetStyle()->m_charHeight);
    EXPECT_EQ(2u, Quads(*line));
}

TEST_F(GuiTextItemTest, CopiesStartWithoutSubscriptions)
{
    GuiTextWorld::Dictionary().AddVariable("score", "12");
    auto line = GuiTextWorld::Line("${score}");
    line->RebuildGeometry();
    GuiItemPtr copy = line->Clone();
    auto& text = static_cast<GuiTextLine&>(*copy);
    EXPECT_TRUE(text.GetVariables().empty());
    EXPECT_EQ(Quads(*line), Quads(text));
    EXPECT_NE(line->GetStyle().get(), text.GetStyle().get());
    text.RebuildGeometry();
    EXPECT_EQ((Vector<UtfString>{"score"}), text.GetVariables());
}

TEST_F(GuiTextItemTest, BoxIsAsLargeAsItsMaximum)
{
    auto box = GuiTextWorld::Box("aaaa bbbbbb");
    box->RebuildGeometry();
    Math::Vector2<float> size;
    EXPECT_TRUE(box->GetContentSize(size));
    EXPECT_EQ(100.0f, size.x);
    EXPECT_EQ(50.0f, size.y);
    EXPECT_EQ(100.0f, box->GetSize().x);
    EXPECT_EQ(60.0f, box->GetMeasuredSize().x);
    EXPECT_EQ(40.0f, box->GetMeasuredSize().y);
    EXPECT_EQ(10u, Quads(*box));

    auto empty = GuiTextWorld::Box("");
    empty->RebuildGeometry();
    EXPECT_TRUE(empty->GetBatches().empty());
    EXPECT_EQ(0.0f, empty->GetSize().x);
    EXPECT_EQ(GUI_EMPTY_BOUNDS_MIN, empty->GetBounds()[0]);
    EXPECT_TRUE(empty->GetContentSize(size));
    EXPECT_EQ(100.0f, size.x);
}

TEST_F(GuiTextItemTest, TextsFollowTheLanguageAtTheNextRefresh)
{
    Dictionary& dictionary = GuiTextWorld::Dictionary();
    MemoryStream csv;
    VarnTest::FillStream(csv, "ID;ENGLISH;GERMAN\nmenu_play;Play;Spielen\n");
    ASSERT_EQ(0, dictionary.LoadCsv(csv, ";", "menu_localizations.csv"));
    MemoryStream screen;
    VarnTest::FillStream(screen, "GUI\n{\n\tid \"menu\"\n\twidth \"640\"\n\theight \"360\"\n\tlayout\n\t{\n"
                                 "\t\tplay\n\t\t{\n\t\t\ttype \"text_line\"\n\t\t\tstyle_name \"default\"\n"
                                 "\t\t\tcontent \"menu_play\"\n\t\t}\n\t}\n}\n");
    GuiDatabase& database = *GuiDatabase::Instance();
    const UtfString id = database.LoadFromStream(screen);
    ASSERT_TRUE(database.HasDefinition(id));
    GuiScene scene(false);
    GuiGroup* root = scene.CreateInstance(*database.GetDefinition(id), "menu", nullptr);
    ASSERT_NE(nullptr, root);
    GuiItem* play = root->GetItem("play");
    ASSERT_NE(nullptr, play);
    EXPECT_EQ(4u, Quads(*play));

    ASSERT_TRUE(dictionary.SetLanguage("GERMAN"));
    EXPECT_EQ(4u, Quads(*play));
    scene.RefreshTextItems();
    EXPECT_EQ(7u, Quads(*play));
}

// The console runs a line on the thread that typed it; the scene's items
// belong to the thread that updates it, so the command only marks the scene
// and its next update refreshes.
TEST_F(GuiTextItemTest, TheConsoleCommandRefreshesAtTheScenesNextUpdate)
{
    const GuiDef& menu = LocalisedMenu();
    GuiScene scene(false);
    GuiItem* play = scene.CreateInstance(menu, "menu", nullptr)->GetItem("play");
    ASSERT_NE(nullptr, play);
    ASSERT_TRUE(GuiTextWorld::Dictionary().SetLanguage("GERMAN"));
    GuiSceneState state(0, AllocatorCore::Instance());
    scene.Update(0.0f, state);
    EXPECT_EQ(4u, Quads(*play));
    Console::Instance().Execute("refresh_gui_text_items");
    EXPECT_EQ(4u, Quads(*play));
    state.Reset();
    scene.Update(0.0f, state);
    EXPECT_EQ(7u, Quads(*play));
}

// Two threads draw a scene each (one of them making its scene anew again and
// again) while a third types the command: every refresh happens on the
// scene's own thread, and a scene goes only once no command call holds it.
TEST_F(GuiTextItemTest, TypingTheRefreshWhileTwoThreadsDrawTouchesNoSceneFromOutside)
{
    const GuiDef& menu = LocalisedMenu();
    ASSERT_TRUE(GuiTextWorld::Dictionary().SetLanguage("GERMAN"));
    std::atomic<bool> stop{false};
    std::atomic<int> refreshed{0};
    std::atomic<int> typed{0};
    const auto draw = [&](bool remake)
    {
        GuiSceneState state(0, AllocatorCore::Instance());
        std::unique_ptr<GuiScene> scene;
        GuiItem* play = nullptr;
        bool counted = false;
        for (int frame = 0; !stop.load(); ++frame)
        {
            if (!scene || (remake && frame % 8 == 0))
            {
                scene.reset();
                scene.reset(new GuiScene(false));
                play = scene->CreateInstance(menu, "menu", nullptr)->GetItem("play");
            }
            state.Reset();
            scene->Update(0.016f, state);
            // A scene made anew is German from the start: only the other
            // one shows the refresh.
            if (!remake && !counted && Quads(*play) == 7u)
            {
                counted = true;
                ++refreshed;
            }
        }
    };
    std::vector<std::thread> threads;
    threads.emplace_back(draw, false);
    threads.emplace_back(draw, true);
    std::thread typing(
        [&]
        {
            while (!stop.load())
            {
                Console::Instance().Execute("refresh_gui_text_items");
                ++typed;
            }
        });
    EXPECT_TRUE(VarnTest::Eventually([&] { return refreshed.load() == 1; }));
    // Some more frames and scenes while the typing goes on.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
    typing.join();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_GT(typed.load(), 0);
}
} // namespace
