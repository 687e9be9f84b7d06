// The GUI's name tables, the upper-case table, and the number texts of GUI
// files.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/TestEnv.h"
#include "varn/data/PTreeValues.h"
#include "varn/gui/GuiUtils.h"

namespace
{
using namespace Varn;

TEST(GuiNames, NavigationInputsAndDirectionsParseExactly)
{
    GuiNavInput input = 99;
    EXPECT_TRUE(ParseGuiNavInput("Cancel", input));
    EXPECT_EQ(5, input);
    EXPECT_TRUE(ParseGuiNavInput("Tap", input));
    EXPECT_EQ(12, input);
    input = 99;
    EXPECT_FALSE(ParseGuiNavInput("cancel", input));
    EXPECT_FALSE(ParseGuiNavInput(" Cancel", input));
    EXPECT_EQ(99, input);
    EXPECT_STREQ("Alter_2", GuiNavInputName(7).c_str());
    EXPECT_STREQ("undefined", GuiNavInputName(13).c_str());
    EXPECT_STREQ("undefined", GuiNavInputName(255).c_str());

    GuiNavDirection direction = 9;
    EXPECT_TRUE(ParseGuiNavDirection("right", direction));
    EXPECT_EQ(0, direction);
    EXPECT_TRUE(ParseGuiNavDirection("up", direction));
    EXPECT_EQ(3, direction);
    EXPECT_FALSE(ParseGuiNavDirection("Right", direction));
}

TEST(GuiNames, BarOptionsFallBackToRightAtlasClamp)
{
    // "right" is navigation direction 0 but bar direction 1.
    EXPECT_EQ(1, ParseGuiBarDirection("right"));
    EXPECT_EQ(0, ParseGuiBarDirection("left"));
    EXPECT_EQ(3, ParseGuiBarDirection("down"));
    EXPECT_EQ(1, ParseGuiBarDirection("sideways"));
    EXPECT_EQ(1, ParseGuiBarMaterialType("single"));
    EXPECT_EQ(0, ParseGuiBarMaterialType("Single"));
    EXPECT_EQ(1, ParseGuiBarBehavior("repeat"));
    EXPECT_EQ(0, ParseGuiBarBehavior("bounce"));
    EXPECT_STREQ("up", GuiBarDirectionName(2).c_str());
}

TEST(GuiNames, StatesEventsAndMaterials)
{
    EXPECT_STREQ("neutral", GuiButtonStateName(1).c_str());
    EXPECT_STREQ("disabled_selected", GuiButtonStateName(32).c_str());
    EXPECT_STREQ("INVALID_STATE", GuiButtonStateName(3).c_str());
    EXPECT_STREQ("INVALID_STATE", GuiButtonStateName(64).c_str());

    GuiEvent event = 0;
    EXPECT_TRUE(ParseGuiEvent("OnHide", event));
    EXPECT_EQ(22, event);
    EXPECT_FALSE(ParseGuiEvent("invalidEvent", event));
    EXPECT_FALSE(ParseGuiEvent("onShow", event));

    EXPECT_EQ(IdString("gui/stencil_no_texture"), GuiNoTextureMaterial(GUI_MATERIAL_MODE_STENCIL));
    EXPECT_EQ(IdString("gui/no_texture"), GuiNoTextureMaterial(GUI_MATERIAL_MODE_NORMAL));
}

TEST(GuiNames, AlignmentOutsideTheTableIsLoggedAndTopLeft)
{
    EXPECT_EQ(8, GuiUtils::ParseAlignment("center"));
    for (const char* name : {"Center", "TOP_LEFT", " top_left", "top_left "})
    {
        const std::string before = VarnTest::LogText();
        EXPECT_EQ(0, GuiUtils::ParseAlignment(name)) << name;
        EXPECT_NE(std::string::npos,
                  VarnTest::LogSince(before).find(std::string("ERROR: Unsupported alignment type: ") + name));
    }
    EXPECT_STREQ("bottom_left", GuiUtils::AlignmentName(6).c_str());
}

TEST(GuiNames, UpperCaseTable)
{
    EXPECT_EQ(666u, GuiTextUpperCaseCount());
    const struct
    {
        uint32_t from, to;
    } cases[] = {{'a', 'A'},       {0x00FF, 0x0178}, {0x0131, 0x0049},  {0x0259, 0x018F},
                 {0x10D0, 0x10A0}, {0x1E03, 0x1E02}, {0xFF5A, 0xFF3A},  {0x00DF, 0x00DF},
                 {0x01C5, 0x01C5}, {'A', 'A'},       {0x1F441, 0x1F441}};
    for (const auto& c : cases)
        EXPECT_EQ(c.to, GuiTextUpperCase(c.from)) << std::hex << c.from;
    EXPECT_TRUE(GuiIsNoLineStart(0x3001));
    EXPECT_TRUE(GuiIsNoLineStart(0x30E7));
    EXPECT_FALSE(GuiIsNoLineStart(0x3000));
}

TEST(GuiNames, NumberTextsAreThoseOfTheCLocale)
{
    EXPECT_STREQ("0.5", FloatToText(0.5f).c_str());
    EXPECT_STREQ("1920", FloatToText(1920.0f).c_str());
    EXPECT_STREQ("0.100000001", FloatToText(0.1f).c_str());
    EXPECT_STREQ("1e+10", FloatToText(1e10f).c_str());
    EXPECT_STREQ("-inf", FloatToText(-std::numeric_limits<float>::infinity()).c_str());
    EXPECT_STREQ("nan", FloatToText(std::numeric_limits<float>::quiet_NaN()).c_str());
    EXPECT_FLOAT_EQ(2.5f, TextToFloat("2.5xyz"));
    EXPECT_FLOAT_EQ(0.0f, TextToFloat("red"));
    EXPECT_FLOAT_EQ(-3.0f, TextToFloat("  -3"));
    EXPECT_EQ(7, TextToInt("+7"));
    EXPECT_EQ(0, TextToInt("true"));
    float rgb[3] = {1.0f, 0.0f, 0.0f};
    EXPECT_STREQ("255,  0,  0", GuiUtils::FormatItemColor(rgb).c_str());
    EXPECT_STREQ("200.000000", GuiUtils::FormatFixed6(200.0f).c_str());
}
} // namespace
