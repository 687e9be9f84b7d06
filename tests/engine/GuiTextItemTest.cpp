// labels: unit
// Text lines and boxes as items: what a rebuild leaves (size, bounds,
// batches), the setters, copies, and texts that follow the language.
#include <gtest/gtest.h>

#include <string>

#include "GuiSupport.h"
#include "GuiTextSupport.h"
#include "support/TestEnv.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiScene.h"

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
} // namespace
