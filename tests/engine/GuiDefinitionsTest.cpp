// GUI definitions as data: item kinds, groups, screens and instances,
// navigation, animation timelines, text styles and the GUI database, read
// from the fixtures of tests/data/gui and written back.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "GuiSupport.h"
#include "support/TreeDump.h"
#include "varn/gui/GuiTextStyleDef.h"
#include "varn/gui/animations/GuiTextureAnimationDef.h"
#include "varn/gui/animations/GuiTransformationAnimationDef.h"
#include "varn/gui/definition/GuiRootGroupDef.h"
#include "varn/gui/navigation/GuiNavNodeDef.h"
#include "varn/gui/script/cmd/GuiScriptCommands.h"

namespace
{
using namespace Varn;
using VarnTest::GuiDatabaseTest;
using VarnTest::ParseKvp;
using VarnTest::WriteKvp;

template <class Def>
const Def& Child(GuiDatabase& database, const char* root, const char* path)
{
    GuiRootGroupDef* screen = static_cast<GuiRootGroupDef*>(database.GetDefinition(root));
    const GuiDef* def = screen->GetChildDef(path);
    EXPECT_NE(nullptr, def) << path;
    return *static_cast<const Def*>(def);
}

std::string SavedText(const GuiDef& def)
{
    PTree tree;
    def.Save(tree);
    return WriteKvp(tree);
}

bool Logged(const std::string& log, const std::string& line)
{
    return log.find(line) != std::string::npos;
}

TEST_F(GuiDatabaseTest, ImageBlockDefaults)
{
    GuiImageDef image("icon");
    EXPECT_TRUE(image.Load(ParseKvp("type \"image\"")));
    EXPECT_STREQ("gui/default", image.m_material.c_str());
    EXPECT_EQ(IdString("gui/default"), image.m_materialId);
    for (float c : image.m_color)
        EXPECT_EQ(1.0f, c);
    EXPECT_EQ(0.0f, image.m_zOrder);
    EXPECT_EQ(1.0f, image.m_scale[0]);
    EXPECT_TRUE(image.m_visible);
    EXPECT_EQ(0, image.m_alignment);
    // Only the type, the z order and the material are written for defaults.
    EXPECT_EQ("icon\n{\n\ttype \"image\"\n\tz_order \"0\"\n\tmaterial \"gui/default\"\n}\n\n",
              SavedText(image));
}

TEST_F(GuiDatabaseTest, ColourTexts)
{
    const struct
    {
        const char* text;
        float r, g, b;
    } cases[] = {{"0, 128, 255", 0.0f, 128.0f / 255.0f, 1.0f},
                 {"10,20", 1.0f, 1.0f, 1.0f},
                 {"10,20,30,40", 1.0f, 1.0f, 1.0f},
                 {",255,255", 0.0f, 1.0f, 1.0f},
                 {"510,0,0,", 2.0f, 0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        GuiQuadDef quad("q");
        quad.Load(ParseKvp(std::string("color \"") + c.text + "\""));
        EXPECT_FLOAT_EQ(c.r, quad.m_color[0]) << c.text;
        EXPECT_FLOAT_EQ(c.g, quad.m_color[1]) << c.text;
        EXPECT_FLOAT_EQ(c.b, quad.m_color[2]) << c.text;
        EXPECT_EQ(1.0f, quad.m_color[3]) << c.text;
    }
}

TEST_F(GuiDatabaseTest, EveryKindReadsAndWritesItsKeys)
{
    ASSERT_EQ(UtfString("kinds"), LoadFixture("kinds.gui"));
    GuiDatabase& db = Database();
    const auto& picture = Child<GuiImageDef>(db, "kinds", "picture");
    EXPECT_FLOAT_EQ(128.0f / 255.0f, picture.m_color[1]);
    EXPECT_EQ(0.5f, picture.m_color[3]);
    EXPECT_FALSE(picture.m_visible);
    EXPECT_EQ(8, picture.m_alignment);
    ASSERT_NE(nullptr, picture.FindScript("OnShow"));
    const GuiScriptNodeDef& script = picture.FindScript("OnShow")->GetRoot();
    ASSERT_EQ(1u, script.m_children.size());
    const auto& anim = static_cast<const GuiScriptCommandAnimStartDef&>(*script.m_children[0]->m_command);
    EXPECT_EQ(2, anim.m_times);
    EXPECT_FALSE(anim.m_reverse);
    EXPECT_EQ(0.5f, anim.m_speed);
    EXPECT_EQ(1u, script.m_children[0]->m_children.size());

    const auto& health = Child<GuiBarDef>(db, "kinds", "health");
    EXPECT_EQ(2, health.m_direction);
    EXPECT_EQ(1, health.m_materialType);
    EXPECT_EQ(0, health.m_behavior);
    EXPECT_STREQ("3 1", health.m_data.c_str());

    const auto& intro = Child<GuiMovieDef>(db, "kinds", "intro");
    EXPECT_FALSE(intro.m_repeat);
    EXPECT_TRUE(intro.m_paused);
    EXPECT_TRUE(intro.m_memStream);
    EXPECT_EQ(4, intro.m_precache);

    const auto& trail = Child<GuiPolylineDef>(db, "kinds", "trail");
    // The lone last coordinate has no partner and is dropped.
    ASSERT_EQ(2u, trail.m_points.size());
    EXPECT_EQ(3.0f, trail.m_points[1].x);
    EXPECT_TRUE(trail.m_textureStretch);
    const auto& outline = Child<GuiPolylineNoTextureDef>(db, "kinds", "outline");
    ASSERT_EQ(2u, outline.m_points.size());
    EXPECT_EQ(10.5f, outline.m_points[1].x);
    EXPECT_EQ(0, outline.m_materialMode);

    const auto& title = Child<GuiTextLineDef>(db, "kinds", "title");
    EXPECT_TRUE(title.m_capitals);
    EXPECT_TRUE(title.m_translate);
    ASSERT_TRUE(title.m_style);
    EXPECT_TRUE(title.m_style->m_distanceField);
    EXPECT_EQ(32.0f, title.m_style->m_charHeight);
    const auto& sprite = Child<GuiTextLineDef>(db, "kinds", "sprite");
    EXPECT_STREQ("", sprite.m_content.c_str());

    Vector<UtfString> materials;
    db.GetDefinition("kinds")->CollectMaterials(materials);
    std::vector<std::string> names;
    for (const UtfString& m : materials)
        names.emplace_back(m.c_str());
    EXPECT_EQ((std::vector<std::string>{"gui/default", "gui/bar", "video/intro", "gui/stencil_no_texture",
                                        "gui/no_texture", "gui/logo", "gui/no_texture", "gui/default"}),
              names);

    const std::string saved = SavedText(*db.GetDefinition("kinds"));
    EXPECT_EQ(VarnTest::ExpectedGuiText("kinds.kvp", saved), saved);
}

TEST_F(GuiDatabaseTest, EveryKindClonesAndCopiesWhole)
{
    LoadFixture("kinds.gui");
    const auto* kinds = static_cast<const GuiRootGroupDef*>(Database().GetDefinition("kinds"));
    for (const auto& child : kinds->GetChildren())
    {
        const GuiDef& source = *child.second;
        EXPECT_EQ(SavedText(source), SavedText(*source.Clone())) << child.first.c_str();
        SharedPtr<GuiDef> copy = Database().CreateDefinition("copy_" + child.first, source.GetType());
        ASSERT_TRUE(copy) << source.GetType().c_str();
        copy->CopyFrom(source);
        EXPECT_STREQ(("copy_" + child.first).c_str(), copy->GetName().c_str());
        copy->SetName(source.GetName());
        EXPECT_EQ(SavedText(source), SavedText(*copy)) << child.first.c_str();
    }
    EXPECT_EQ(SavedText(*kinds), SavedText(*kinds->Clone()));
}

TEST_F(GuiDatabaseTest, HudExampleRegistersItsTreeEventsAndShortcuts)
{
    ASSERT_EQ(UtfString("gui/hud/hud"), LoadFixture("hud.gui"));
    auto* hud = static_cast<GuiRootGroupDef*>(Database().GetDefinition("gui/hud/hud"));
    EXPECT_EQ(1920.0f, hud->m_size[0]);
    EXPECT_EQ(10.0f, hud->m_priority);
    EXPECT_FALSE(hud->m_fullScreen);
    ASSERT_NE(nullptr, hud->GetChildDef("common_bottom.health_bar"));
    EXPECT_STREQ("bar", hud->GetChildDef("common_bottom.health_bar")->GetType().c_str());
    EXPECT_STREQ("gui_play_anim common_bottom.health_bar show",
                 hud->GetEvents().at("common_bottom.health_bar").at(GUI_EVENT_ON_SHOW).c_str());
    EXPECT_STREQ("pause", hud->GetShortcuts().at(5).c_str());
    ASSERT_EQ(1u, hud->GetNavigation().GetNodeCount());
    EXPECT_STREQ("gui/popup/popup_template_2buttons",
                 static_cast<const GuiButtonDef&>(*hud->GetNavigation().GetNode(0)).GetPopupGuiId().c_str());

    // Written back, the event key holds the grave accent again and reads back.
    const std::string saved = SavedText(*hud);
    EXPECT_EQ(VarnTest::ExpectedGuiText("hud.kvp", saved), saved);
    EXPECT_TRUE(Logged(saved, "common_bottom`health_bar"));
    GuiRootGroupDef again("");
    again.Load(ParseKvp(saved).GetChild("GUI"));
    EXPECT_EQ(hud->GetEvents(), again.GetEvents());
    EXPECT_EQ(hud->GetShortcuts(), again.GetShortcuts());
}

TEST_F(GuiDatabaseTest, InstanceOverridesOneKeyAndKeepsItsPriorityWhenWritten)
{
    LoadFixture("hud.gui");
    ASSERT_EQ(UtfString("gui/hud/hud_left"), LoadFixture("hud_instance.gvd"));
    auto* instance = static_cast<GuiRootGroupDef*>(Database().GetDefinition("gui/hud/hud_left"));
    EXPECT_STREQ("gui/hud/hud", instance->m_prototypeName.c_str());
    EXPECT_EQ(12.0f, instance->m_priority);
    EXPECT_EQ(0,
              static_cast<const GuiBarDef*>(instance->GetChildDef("common_bottom.health_bar"))->m_direction);
    EXPECT_EQ(1, Child<GuiBarDef>(Database(), "gui/hud/hud", "common_bottom.health_bar").m_direction);
    EXPECT_EQ(1u, instance->GetEvents().size());

    // Written and read again in a fresh database, the instance keeps its
    // priority and its one override.
    const std::string saved = SavedText(*instance);
    EXPECT_EQ(VarnTest::ExpectedGuiText("hud_instance.kvp", saved), saved);
    TearDown();
    SetUp();
    LoadFixture("hud.gui");
    ASSERT_EQ(UtfString("gui/hud/hud_left"), LoadText(saved));
    auto* reread = static_cast<GuiRootGroupDef*>(Database().GetDefinition("gui/hud/hud_left"));
    EXPECT_EQ(12.0f, reread->m_priority);
    EXPECT_EQ(0, static_cast<const GuiBarDef*>(reread->GetChildDef("common_bottom.health_bar"))->m_direction);
}

TEST_F(GuiDatabaseTest, UnchangedInstancesWriteNoOverrides)
{
    LoadFixture("hud.gui");
    LoadText("GUI_Instance { id \"same\" template_id \"gui/hud/hud\" }");
    PTree saved;
    Database().GetDefinition("same")->Save(saved);
    EXPECT_EQ("GUI_Instance=\"\"{id=\"same\" template_id=\"gui/hud/hud\" override=\"\"{layout=\"\" "
              "navigation=\"\"}}",
              VarnTest::DumpTree(saved));

    // A "GUI" block that names a template is written as an instance of it.
    LoadText(
        "GUI { id \"named\" width \"1\" height \"1\" template_id \"gui/hud/hud\" priority \"10\" icon { type "
        "\"image\" } }");
    PTree named;
    Database().GetDefinition("named")->Save(named);
    // Only what differs from the template is written; what the template has
    // beyond it is not.
    EXPECT_STREQ("image", named.GetValue("GUI_Instance.override.layout.icon.type", "").c_str());
    EXPECT_FALSE(named.HasChild("GUI_Instance.override.layout.common_bottom"));
    EXPECT_FALSE(named.HasChild("GUI_Instance.priority"));
}

TEST_F(GuiDatabaseTest, FailuresAreLoggedAndRegisterNothingBroken)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> lines;
        std::string result;
        const char* registered;
    };
    const Case cases[] = {
        {VarnTest::ReadFile(VarnTest::GuiFixturePath("missing_width.gui")),
         {"Corrupted GUI file: Missing requiered field: GUI.width"},
         "",
         nullptr},
        {VarnTest::ReadFile(VarnTest::GuiFixturePath("orphan_instance.gvd")),
         {"Unable to find gui definition by name: gui/not_registered"},
         "",
         nullptr},
        {"Screen { id \"x\" }", {"Warning: Unable to parse GUI data"}, "ERROR:InvalidStream", nullptr},
        {"GUI { id \"s\" width \"1\" height \"1\" shortcuts { cancel \"x\" Cancel \"y\" } navigation { "
         "events { a "
         "{ invalidEvent { script { cmds \"c\" } } OnFly { } } } } }",
         {"Error: Invalid shortcut input: cancel", "Invalid event name: invalidEvent",
          "Invalid event name: OnFly"},
         "s",
         "s"},
        {"GUI { id \"t\" width \"1\" height \"1\" layout { loose { material \"m\" } } }",
         {"Warning: missing type of item loose at t"},
         "t",
         "t"},
    };
    for (const Case& c : cases)
    {
        const std::string before = VarnTest::LogText();
        EXPECT_STREQ(c.result.c_str(), LoadText(c.text).c_str()) << c.text;
        const std::string log = VarnTest::LogSince(before);
        for (const std::string& line : c.lines)
            EXPECT_TRUE(Logged(log, line)) << line;
        if (c.registered != nullptr)
        {
            EXPECT_TRUE(Database().HasDefinition(c.registered));
        }
    }
    EXPECT_FALSE(Database().HasDefinition("broken/missing_width"));
    EXPECT_FALSE(Database().HasDefinition("broken/orphan"));
    EXPECT_FALSE(Logged(VarnTest::LogText(), "Corrupted GUI file: Missing requiered field: GUI.id\n"));
}

TEST_F(GuiDatabaseTest, TwoChildrenOfOneNameKeepTheLaterAndReportIt)
{
    const std::string before = VarnTest::LogText();
    EXPECT_EQ(UtfString("broken/duplicate_children"), LoadFixture("duplicate_children.gui"));
    EXPECT_TRUE(Logged(VarnTest::LogSince(before),
                       "Error: Gui definition name is already taken in requested group."));
    // The layout is read after the screen's direct item blocks.
    EXPECT_STREQ("from_layout",
                 Child<GuiImageDef>(Database(), "broken/duplicate_children", "icon").m_material.c_str());
    GuiRootGroupDef root("");
    EXPECT_FALSE(root.Load(
        ParseKvp(VarnTest::ReadFile(VarnTest::GuiFixturePath("duplicate_children.gui"))).GetChild("GUI")));
}

TEST_F(GuiDatabaseTest, InstanceOfAnInstanceLacksItsSizeAndIsRefused)
{
    LoadFixture("hud.gui");
    LoadFixture("hud_instance.gvd");
    const std::string before = VarnTest::LogText();
    EXPECT_STREQ("", LoadText("GUI_Instance { id \"again\" template_id \"gui/hud/hud_left\" }").c_str());
    const std::string log = VarnTest::LogSince(before);
    EXPECT_TRUE(Logged(log, "Missing requiered field: GUI.width"));
    EXPECT_TRUE(Logged(log, "Missing requiered field: GUI.height"));
    EXPECT_FALSE(Database().HasDefinition("again"));
}

TEST_F(GuiDatabaseTest, DuplicateIdsKeepTheFirst)
{
    LoadText("GUI { id \"d\" width \"1\" height \"1\" priority \"3\" }");
    const std::string before = VarnTest::LogText();
    EXPECT_EQ(UtfString("d"), LoadText("GUI { id \"d\" width \"1\" height \"1\" priority \"4\" }"));
    EXPECT_TRUE(Logged(VarnTest::LogSince(before), "Error: Gui definition name is already taken."));
    EXPECT_EQ(3.0f, static_cast<GuiRootGroupDef*>(Database().GetDefinition("d"))->m_priority);
    EXPECT_FALSE(Database().CreateDefinition("n", "sprite"));
    EXPECT_STREQ("circle_bar", Database().CreateDefinition("n", "circle_bar")->GetType().c_str());
    EXPECT_STREQ("error", Database().CreateDefinition("n", "image")->GetName().c_str());
}

TEST_F(GuiDatabaseTest, GroupsOrderCloneAndFindChildren)
{
    GuiGroupDef group("g");
    group.Load(ParseKvp("allow_overflow \"2\" b { type \"image\" } a { type \"quad\" } a2 { type \"image\" } "
                        "animations { anims { x { } } } c { material \"m\" } img { type \"image\" }"));
    EXPECT_FALSE(group.m_allowOverflow);
    EXPECT_EQ(-1.0f, group.m_size[0]);
    std::vector<std::string> order;
    for (const auto& child : group.GetChildren())
        order.emplace_back(child.first.c_str());
    EXPECT_EQ((std::vector<std::string>{"a", "a2", "b", "img"}), order);

    const std::string before = VarnTest::LogText();
    EXPECT_EQ(nullptr, group.GetChildDef("img.x"));
    EXPECT_FALSE(group.HasChildDef("img.x"));
    const std::string log = VarnTest::LogSince(before);
    EXPECT_TRUE(Logged(log, "Error: 'img' is not a group"));
    EXPECT_TRUE(Logged(log, "Error: img is not a group"));

    SharedPtr<GuiDef> clone = group.Clone();
    static_cast<GuiGroupDef&>(*clone).GetChildDef("a")->m_zOrder = 5.0f;
    static_cast<GuiGroupDef&>(*clone).GetChildDef("b")->RemoveScript("OnShow");
    EXPECT_EQ(0.0f, group.GetChildDef("a")->m_zOrder);
    EXPECT_TRUE(group.RemoveChildDef("b"));
    EXPECT_FALSE(group.RemoveChildDef("b"));
}

TEST_F(GuiDatabaseTest, NavigationSaveOrderDefaultRepairAndRefusedEdges)
{
    GuiNavigation navigation;
    const std::string before = VarnTest::LogText();
    navigation.Load(
        ParseKvp("nodes { b \"button\" a \"slider\" z \"sprocket\" } graph { b { right \"a\" up \"a\" "
                 "Right \"q\" } a { left \"b\" right \"\" } a { down \"b\" } lonely { } } "
                 "default_id \"z\""));
    const std::string log = VarnTest::LogSince(before);
    EXPECT_TRUE(Logged(log, "Error: Incorrect GUI navigation node type: sprocket"));
    EXPECT_TRUE(Logged(log, "ERROR: Incorrect edge direction: Right"));
    EXPECT_TRUE(Logged(log, "WARNING: Navigation graph node \"lonely\" may have no edge attached to!"));
    EXPECT_TRUE(Logged(log, "Error: Navigation edge without target: a right"));
    EXPECT_TRUE(Logged(log, "Warning: default navigation path is invalid. Fixed with: b"));
    EXPECT_STREQ("b", navigation.GetDefaultId().c_str());
    UtfString target;
    EXPECT_FALSE(navigation.GetEdge("a", 0, target));
    EXPECT_TRUE(navigation.GetEdge("a", 1, target));

    PTree saved;
    navigation.Save(saved);
    // A slider node writes its own keys after the base's.
    EXPECT_EQ("default_id=\"b\" nodes=\"\"{b=\"button\" a=\"slider\"{direction=\"vertical\" max=\"1\" "
              "min=\"0\" change=\"0.100000001\" default=\"0\"}} graph=\"\"{b=\"\"{right=\"a\"} "
              "a=\"\"{left=\"b\"} a=\"\"{down=\"b\"} b=\"\"{up=\"a\"}}",
              VarnTest::DumpTree(saved));

    GuiNavigation empty;
    const std::string quiet = VarnTest::LogText();
    empty.Load(ParseKvp("graph { a { right \"b\" } }"));
    EXPECT_FALSE(Logged(VarnTest::LogSince(quiet), "default navigation path"));
    PTree emptySaved;
    empty.Save(emptySaved);
    EXPECT_EQ("default_id=\"\"", VarnTest::DumpTree(emptySaved));

    GuiNavigation unnamed;
    const std::string warned = VarnTest::LogText();
    unnamed.Load(ParseKvp("nodes { first \"exit\" }"));
    EXPECT_TRUE(Logged(VarnTest::LogSince(warned), "Warning: default navigation path is empty!"));
    EXPECT_STREQ("first", unnamed.GetDefaultId().c_str());
}

const GuiTransformationAnimFrame& TransformFrame(const GuiAnimationDef& anim, uint32_t number)
{
    return static_cast<const GuiTransformationAnimFrame&>(*anim.GetFrames().at(number));
}

TEST_F(GuiDatabaseTest, TransformationAnimationCutsItsRangeFromTheKeyFrames)
{
    GuiImageDef image("i");
    image.Load(ParseKvp(
        "scale_x \"2\" animations { transformation { 0 { offset_x \"0\" } 30 { offset_x \"30\" "
        "scale_y \"4\" } 40 { main \"1.0\" offset_x \"5\" } } anims { show { start \"10\" end \"20\" "
        "} early { start \"2\" end \"3\" } } }"));
    const GuiAnimationTimelineDef& timeline = image.GetAnimations();
    const GuiAnimationDef* show = timeline.GetAnimation("show", false);
    ASSERT_NE(nullptr, show);
    EXPECT_EQ(nullptr, timeline.GetAnimation("show", true));
    EXPECT_FLOAT_EQ(10.0f, TransformFrame(*show, 10).m_offset[0]);
    EXPECT_FLOAT_EQ(20.0f, TransformFrame(*show, 20).m_offset[0]);
    // Under frame 30: frame 30 combined with the interpolated start.
    EXPECT_FLOAT_EQ(40.0f, TransformFrame(*show, 30).m_offset[0]);
    EXPECT_EQ(3u, show->GetFrameCount());

    const GuiTransformationAnimFrame& rest = *timeline.m_transformationFrames.at(40);
    EXPECT_TRUE(rest.m_main);
    EXPECT_EQ(0.0f, rest.m_offset[0]);
    EXPECT_EQ(2.0f, rest.m_scale[0]);
    EXPECT_TRUE(rest.m_hasAlpha);

    PTree saved;
    image.Save(saved);
    EXPECT_STREQ("1", saved.GetValue("i.animations.transformation.40.main", "").c_str());
    EXPECT_FALSE(saved.HasChild("i.animations.transformation.40.offset_x"));

    // A copy plays as its source does and shares nothing with it.
    GuiAnimationTimelineDef copy(timeline);
    EXPECT_EQ(20u, copy.GetAnimation("show", false)->m_end);
    EXPECT_NE(timeline.m_transformationFrames.at(0).get(), copy.m_transformationFrames.at(0).get());
}

TEST_F(GuiDatabaseTest, AnimationEndingBeforeTheFirstKeyFrameInterpolatesFromRest)
{
    GuiImageDef image("i");
    image.Load(
        ParseKvp("animations { transformation { 30 { offset_x \"30\" } } anims { a { start \"5\" end \"10\" "
                 "} } }"));
    const GuiAnimationDef* anim = image.GetAnimations().GetAnimation("a", false);
    ASSERT_NE(nullptr, anim);
    // The end at 10 lies between the rest state (as frame -1) and frame 30.
    EXPECT_FLOAT_EQ(30.0f * 11.0f / 31.0f, TransformFrame(*anim, 10).m_offset[0]);
}

TEST_F(GuiDatabaseTest, TextureAnimationsInterpolateAndShareKeyFrames)
{
    GuiImageDef image("i");
    image.Load(
        ParseKvp("animations { texture { 0 { frame \"2\" } 20 { frame \"12\" } } anims { a { type "
                 "\"texture\" start \"0\" end \"10\" } late { type \"tex\" start \"5\" end \"30\" } only { "
                 "start \"1\" } } }"));
    const GuiAnimationTimelineDef& timeline = image.GetAnimations();
    const auto* a = static_cast<const GuiTextureAnimationDef*>(timeline.GetAnimation("a", true));
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(timeline.m_textureFrames.at(0).get(), a->GetFrames().at(0).get());
    EXPECT_EQ(7u, a->GetFrame(10)->m_textureIndex);
    const auto* late = static_cast<const GuiTextureAnimationDef*>(timeline.GetAnimation("late", true));
    ASSERT_NE(nullptr, late);
    EXPECT_EQ(17u, late->GetFrame(30)->m_textureIndex);
    // No transformation key frames: no transformation animation.
    EXPECT_EQ(nullptr, timeline.GetAnimation("only", false));
    EXPECT_TRUE(timeline.HasAnimation("late"));
}

TEST_F(GuiDatabaseTest, StylesLoadSaveAndFeedTheShader)
{
    Varn::MemoryStream stream;
    VarnTest::FillStream(stream, VarnTest::ReadFile(VarnTest::GuiFixturePath("styles.kvp")));
    Database().LoadStylesFromStream(stream);

    IntrusivePtr<GuiTextStyleDef> title = Database().GetTextStyle("title_df");
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->m_distanceField);
    EXPECT_FALSE(title->m_colorEnabled);
    EXPECT_EQ(0.0f, title->m_shadowColor.a);
    EXPECT_EQ(1.0f, title->m_glowColor.a);
    EXPECT_EQ(0, title->m_strokePosition);
    EXPECT_EQ(0.0f, title->m_shadowDistance);

    IntrusivePtr<GuiTextStyleDef> big = Database().GetTextStyle("big");
    EXPECT_EQ(40.0f, big->m_charHeight);

    IntrusivePtr<GuiTextStyleDef> effects = Database().GetTextStyle("effects");
    EXPECT_FLOAT_EQ(128.0f / 255.0f, effects->m_color.g);
    EXPECT_FALSE(effects->m_colorEnabled);
    EXPECT_FLOAT_EQ(40.0f / 255.0f, effects->m_gradientStart.a);

    PTree saved;
    effects->Save(saved);
    EXPECT_EQ(VarnTest::ExpectedGuiText("styles_effects.kvp", WriteKvp(saved)), WriteKvp(saved));
    GuiTextStyleDef again;
    again.Load(saved);
    EXPECT_EQ(1.0f, again.m_gradientStart.a);
    EXPECT_EQ(effects->m_shadowDistance, again.m_shadowDistance);
    EXPECT_EQ(effects->m_strokePosition, again.m_strokePosition);
    EXPECT_TRUE(again.m_glowEnabled);

    struct Recorder : GuiShaderParameterSet
    {
        std::vector<std::pair<uint32_t, float>> set;
        void SetFloatConstant(IdString name, float value) override
        {
            set.emplace_back(name.GetValue(), value);
        }
    } recorder;
    effects->ApplyShaderParameters(recorder);
    const std::vector<std::pair<uint32_t, float>> expected = {{IdString("cGlowEnabled").GetValue(), 1.0f},
                                                              {0x38D3C8E6, 3.0f},
                                                              {IdString("cGlowSpread").GetValue(), 0.0f},
                                                              {0x553EE99C, 32.0f},
                                                              {0x05B010F7, 0.5f},
                                                              {0x5A791733, 0.0f},
                                                              {IdString("cShadowSize").GetValue(), 0.0f}};
    EXPECT_EQ(expected, recorder.set);

    const std::string before = VarnTest::LogText();
    EXPECT_FALSE(Database().GetTextStyle("huge"));
    EXPECT_TRUE(Logged(VarnTest::LogSince(before), "Style with name hugedoesn't exist"));
    EXPECT_FALSE(Database().CreateTextStyle("big"));
    IntrusivePtr<GuiTextStyleDef> copy = Database().CopyTextStyle("big");
    copy->SetFont("big_df");
    Database().SetTextStyle("big_df", copy);
    EXPECT_TRUE(Database().GetTextStyle("big_df")->m_distanceField);
    EXPECT_FALSE(Database().GetTextStyle("big")->m_distanceField);
}

TEST_F(GuiDatabaseTest, TextLinesUseNamedStylesOrTheirOwn)
{
    Database().SetTextStyle("named", IntrusivePtr<GuiTextStyleDef>(new GuiTextStyleDef()));
    GuiTextLineDef named("n");
    named.Load(ParseKvp("style_name \"named\" style { char_height \"99\" } translate \"0\" content \"x\""));
    EXPECT_EQ(Database().GetTextStyle("named").get(), named.m_style.get());
    PTree saved;
    named.Save(saved);
    EXPECT_STREQ("", saved.GetValue("n.content", "?").c_str());
    EXPECT_FALSE(saved.HasChild("n.style"));

    GuiTextLineDef own("o");
    own.Load(ParseKvp("style { char_height \"99\" }"));
    EXPECT_EQ(99.0f, own.m_style->m_charHeight);
    GuiTextLineDef copy("c");
    copy.CopyFrom(own);
    EXPECT_EQ(own.m_style.get(), copy.m_style.get());
    EXPECT_STREQ("c", copy.GetName().c_str());
}
TEST_F(GuiDatabaseTest, ItemAndAnimationProblemsAreLogged)
{
    const struct
    {
        const char* block;
        const char* line;
    } cases[] = {
        {"type \"quad\" material_mode \"glass\"", "Error: Incorrect material mode 'glass'"},
        {"type \"quad\" animations { transformation { 5 { alpha \"1\" } 5 { alpha \"2\" } } }",
         "Item alread have frame number: 5"},
        {"type \"quad\" animations { transformation { 5 { alpha \"1\" } } anims { a { start \"3\" end \"3\" "
         "} } }",
         "a animation, alread have frame number: 3"},
    };
    for (const auto& c : cases)
    {
        const std::string before = VarnTest::LogText();
        GuiQuadDef quad("q");
        quad.Load(ParseKvp(c.block));
        if (c.line != nullptr)
        {
            EXPECT_TRUE(Logged(VarnTest::LogSince(before), c.line)) << c.block;
        }
    }
    GuiQuadDef quad("q");
    quad.Load(ParseKvp("animations { transformation { 5 { alpha \"1\" } 5 { alpha \"2\" } } }"));
    // The first block of a repeated number stands.
    EXPECT_EQ(1.0f, quad.GetAnimations().m_transformationFrames.at(5)->m_alpha);

    GuiTextureAnimationDef texture("t");
    const std::string before = VarnTest::LogText();
    EXPECT_EQ(nullptr, texture.GetFrame(4));
    EXPECT_TRUE(Logged(VarnTest::LogSince(before), "t animation, doesn't have frame number: 4"));
    texture.CreateFrame(9);
    EXPECT_EQ(9u, texture.m_end);
}

TEST_F(GuiDatabaseTest, FilesParsedInParallelAllRegister)
{
    // The resource system may hand several GUI files to the database at once.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [this, t]
            {
                for (int i = 0; i < 50; ++i)
                {
                    const std::string id = "p" + std::to_string(t) + "_" + std::to_string(i);
                    LoadText(
                        "GUI\n{\n\tid \"" + id +
                        "\"\n\twidth \"1\"\n\theight \"1\"\n\tlayout\n\t{\n\t\tt\n\t\t{\n"
                        "\t\t\ttype "
                        "\"text_line\"\n\t\t\tscripts\n\t\t\t{\n\t\t\t\tOnShow\n\t\t\t\t{\n\t\t\t\t\twait "
                        "\"1\"\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n");
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
    {
        for (int i = 0; i < 50; ++i)
            EXPECT_TRUE(
                Database().HasDefinition(("p" + std::to_string(t) + "_" + std::to_string(i)).c_str()));
    }
}
} // namespace
