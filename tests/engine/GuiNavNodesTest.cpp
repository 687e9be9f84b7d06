// labels: unit
// The scroll list, slider and tab nodes on screens built from GUI text:
// list layout and scrolling, looping, delayed item scripts, the wheel,
// reselection and refills; slider steps, bounds and pointer taps; tab
// switching, header states and the sub-tabs' remembered nodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <OgreMaterial.h>

#include "GuiNavSupport.h"
#include "support/InstantLoader.h"
#include "varn/graphics/material/Material.h"
#include "varn/gui/GuiBar.h"
#include "varn/gui/GuiMetaCache.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/gui/navigation/GuiNavNodeDef.h"
#include "varn/gui/navigation/GuiScrollList.h"
#include "varn/gui/navigation/GuiSliderNode.h"
#include "varn/gui/navigation/GuiTab.h"
#include "varn/resource/ResourceLoadWorker.h"

namespace
{
using namespace Varn;
using namespace VarnTest;

const GuiInputCode RIGHT = 0, DOWN = 1, LEFT = 2, UP = 3, LB = 8, RB = 9;
// Scroll buttons grey out.
const Strings SCROLL_BUTTON = {"neutral", "neutral_selected", "disabled"};

std::string Group(const std::string& name, int x, int y, int w, int h, const std::string& children = "",
                  const std::string& extra = "")
{
    return name + " { type \"group\" width \"" + std::to_string(w) + "\" height \"" + std::to_string(h) +
           "\" offset_x \"" + std::to_string(x) + "\" offset_y \"" + std::to_string(y) + "\" " + extra + " " +
           children + " } ";
}

// The four-state children of a node of w x h.
std::string FourStates(int w, int h)
{
    return Group("neutral", 0, 0, w, h) + Group("neutral_selected", 0, 0, w, h);
}

class GuiNavNodesTest : public GuiNavigationTest
{
protected:
    // The item template of the lists: a group of 100 x 50 with a label in
    // each state and, when script, a hidden "mark" its "OnShow" shows.
    const GuiGroupDef& ItemTemplate(bool script = false)
    {
        const std::string id = std::string("templates") + (script ? "_script" : "");
        if (!GuiDatabase::Instance()->HasDefinition(id.c_str()))
        {
            const std::string label = "label { type \"text_line\" } ";
            std::string item = Group("neutral", 0, 0, 100, 50, label) +
                               Group("neutral_selected", 0, 0, 100, 50, label) +
                               Group("mark", 0, 0, 10, 10, "", "visible \"0\"");
            const std::string scripts = script ? "scripts { OnShow { set_visible \"mark 1\" } }" : "";
            const std::string text = "GUI { id \"" + id + "\" width \"100\" height \"100\" layout { " +
                                     Group("item", 0, 0, 100, 50, item, scripts) + " } }";
            MemoryStream stream;
            FillStream(stream, text);
            GuiDatabase::Instance()->LoadFromStream(stream);
        }
        auto* root = dynamic_cast<GuiGroupDef*>(GuiDatabase::Instance()->GetDefinition(id.c_str()));
        EXPECT_NE(root, nullptr);
        return *dynamic_cast<const GuiGroupDef*>(root->GetChildDef("item"));
    }

    // A vertical "buttons" list of three visible items at the top, its two
    // scroll buttons beside it and a button "after" below it.
    GuiScrollList& ShowList(const std::string& keys = "", const char* type = "buttons")
    {
        const std::string list = Group(
            "list", 0, 0, 100, 150,
            FourStates(100, 150) + Group("mask", 0, 0, 100, 150, Group("content_group", 0, 0, 100, 150)) +
                Button("scroll_button_1", 200, 0, SCROLL_BUTTON) +
                Button("scroll_button_2", 200, 100, SCROLL_BUTTON));
        Show(list + Button("after", 0, 600, SELECTABLE),
             "nodes { list \"scroll_list\" { list_type \"" + std::string(type) + "\" items_number \"3\" " +
                 keys +
                 " } list.scroll_button_1 \"button\" list.scroll_button_2 \"button\" after \"button\" } "
                 "graph { list { down \"after\" } after { up \"list\" } } default_id \"list\"",
             "", false);
        auto* node = dynamic_cast<GuiScrollList*>(m_machine->FindNode("list"));
        EXPECT_NE(node, nullptr);
        return *node;
    }
    void Start()
    {
        m_machine->RefreshNodes();
        m_machine->SetActive(true);
        Frame();
        m_owner.Take();
    }
    static Vector<UtfString> Names(std::initializer_list<const char*> names)
    {
        Vector<UtfString> out;
        for (const char* name : names)
            out.push_back(name);
        return out;
    }
    std::string InnerSelected(GuiScrollList& list)
    {
        GuiNavNode* node = list.GetListMachine() ? list.GetListMachine()->GetSelectedNode() : nullptr;
        return node != nullptr ? S(node->GetName()) : "";
    }
    static float ContentY(GuiScrollList& list) { return list.GetContentGroup().GetOffset().y; }
};

TEST_F(GuiNavNodesTest, AListCentresTheSelectedItemClampedAtBothEnds)
{
    GuiScrollList& list = ShowList();
    list.SetItems(Names({"a", "b", "c", "d", "e"}), {0, &ItemTemplate()});
    Start();
    EXPECT_FLOAT_EQ(list.GetMaskGroup().GetSize().y, 150.0f);
    EXPECT_FLOAT_EQ(list.GetContentGroup().GetSize().y, 250.0f);
    EXPECT_FLOAT_EQ(list.GetContentGroup().GetSize().x, 100.0f);
    EXPECT_EQ(Selected(), "list");
    EXPECT_EQ(InnerSelected(list), "a");
    EXPECT_FLOAT_EQ(m_root->GetItem("list.mask.content_group.c")->GetOffset().y, 100.0f);

    const std::pair<const char*, float> steps[] = {
        {"b", 0.0f}, {"c", -50.0f}, {"d", -100.0f}, {"e", -100.0f}};
    for (const auto& step : steps)
    {
        EXPECT_TRUE(Press(DOWN));
        EXPECT_EQ(InnerSelected(list), step.first);
        EXPECT_FLOAT_EQ(ContentY(list), step.second) << step.first;
        EXPECT_EQ(S(list.GetFocusItem()), step.first);
    }
    EXPECT_TRUE(list.GetPrevButton()->IsEnabled());
    EXPECT_TRUE(list.GetNextButton()->IsEnabled());

    // Not looping: Down on the last item leaves the list by its own edge.
    EXPECT_TRUE(Press(DOWN));
    EXPECT_EQ(Selected(), "after");
    EXPECT_EQ(InnerSelected(list), "");
    // Back in, the list returns to the item it had.
    EXPECT_TRUE(Press(UP));
    EXPECT_EQ(Selected(), "list");
    EXPECT_EQ(InnerSelected(list), "e");

    // Three names fit: the scroll buttons are greyed out.
    list.SetItems(Names({"x", "y", "z"}), {0, &ItemTemplate()});
    EXPECT_FALSE(list.GetPrevButton()->IsEnabled());
    EXPECT_FALSE(list.GetNextButton()->IsEnabled());
    EXPECT_EQ(m_root->GetItem("list.mask.content_group.a"), nullptr);
    EXPECT_NE(m_root->GetItem("list.mask.content_group.z"), nullptr);
    EXPECT_FLOAT_EQ(ContentY(list), 0.0f);
    // The list was selected: the new first item is.
    EXPECT_EQ(InnerSelected(list), "x");
}

TEST_F(GuiNavNodesTest, ALoopingListGoesRoundAndTheScrollButtonsStepTheView)
{
    GuiScrollList& list = ShowList("loop \"1\"");
    list.SetItems(Names({"a", "b", "c", "d"}), {0, &ItemTemplate()});
    Start();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Press(DOWN));
    EXPECT_EQ(InnerSelected(list), "d");
    EXPECT_TRUE(Press(DOWN));
    EXPECT_EQ(InnerSelected(list), "a");
    EXPECT_EQ(Selected(), "list");
    EXPECT_FLOAT_EQ(ContentY(list), 0.0f);
    EXPECT_TRUE(Press(UP));
    EXPECT_EQ(InnerSelected(list), "d");
    EXPECT_FLOAT_EQ(ContentY(list), -50.0f);

    // The next scroll button moves the view, not the selection.
    EXPECT_TRUE(Press(UP));
    EXPECT_TRUE(Press(UP));
    EXPECT_EQ(InnerSelected(list), "b");
    EXPECT_FLOAT_EQ(ContentY(list), 0.0f);
    m_machine->SelectNode(m_machine->FindNode("list.scroll_button_2"));
    EXPECT_TRUE(Press(GUI_NAV_INPUT_ACCEPT));
    EXPECT_EQ(S(list.GetFocusItem()), "c");
    EXPECT_FLOAT_EQ(ContentY(list), -50.0f);
    EXPECT_EQ(InnerSelected(list), "");
    // Selected again, the list goes on from the item in view.
    m_machine->SelectNode(&list);
    EXPECT_EQ(InnerSelected(list), "c");
    // Side edges leave the list.
    EXPECT_FALSE(list.OnInput(RIGHT, PAD));
}

TEST_F(GuiNavNodesTest, ItemsShowOneAfterAnotherAndKeepTheirOwnLabels)
{
    GuiScrollList& list = ShowList("button_delay \"0.1\"");
    // "a" twice in a row makes one item; "b" keeps the third label.
    list.SetItems(Names({"a", "a", "b", "c", "d"}), Names({"A1", "A2", "B", "C", "D"}),
                  GuiScrollList::Template{0, &ItemTemplate(true)});
    Start();
    EXPECT_EQ(list.GetItemNames().size(), 4u);
    auto label = [&](const char* item)
    {
        const std::string path = std::string("list.mask.content_group.") + item + ".neutral.label";
        auto* line = dynamic_cast<GuiTextLine*>(m_root->GetItem(path.c_str()));
        return line != nullptr ? S(line->GetContent()) : "<none>";
    };
    EXPECT_EQ(label("a"), "A1");
    EXPECT_EQ(label("b"), "B");
    EXPECT_EQ(label("d"), "D");

    // The items' show scripts wait 0, 0.1, 0.2 and 0.3 seconds.
    auto marks = [&]()
    {
        std::string shown;
        for (const char* item : {"a", "b", "c", "d"})
            shown += Visible((std::string("list.mask.content_group.") + item + ".mark").c_str()) ? "1" : "0";
        return shown;
    };
    const std::pair<float, const char*> times[] = {
        {0.0f, "1000"}, {0.05f, "1000"}, {0.1f, "1100"}, {0.1f, "1110"}, {0.1f, "1111"}};
    for (const auto& t : times)
    {
        Frame(t.first);
        EXPECT_EQ(marks(), t.second) << t.first;
    }
    // Labels shorter than the names are refused.
    list.SetItems(Names({"p", "q"}), Names({"P"}), GuiScrollList::Template{0, &ItemTemplate()});
    EXPECT_EQ(list.GetItemNames().size(), 4u);
}

TEST_F(GuiNavNodesTest, EmptyNamesClearTheListAndOtherListsRefuseItems)
{
    GuiScrollList& list = ShowList();
    list.SetItems(Names({"a", "b", "c", "d"}), {0, &ItemTemplate()});
    Start();
    // Emptied while selected (a screen waiting for its rows): its navigation
    // has nothing to select and is not started on nothing.
    const bool logsWere = Varn::enable_logs;
    Varn::enable_logs = true;
    const std::string emptied = LogText();
    list.SetItems(Vector<UtfString>(), {0, &ItemTemplate()});
    Varn::enable_logs = logsWere;
    EXPECT_EQ(LogSince(emptied).find("Unable to select any navigation node!"), std::string::npos)
        << LogSince(emptied);
    EXPECT_TRUE(list.GetItemNames().empty());
    EXPECT_EQ(m_root->GetItem("list.mask.content_group.a"), nullptr);
    EXPECT_EQ(S(list.GetFocusItem()), "");
    EXPECT_FLOAT_EQ(list.GetContentGroup().GetSize().y, 0.0f);
    EXPECT_FALSE(list.GetNextButton()->IsEnabled());
    ASSERT_NE(list.GetListMachine(), nullptr);
    EXPECT_EQ(InnerSelected(list), "");
    // With nothing to select inside, Down leaves the list.
    EXPECT_TRUE(Press(DOWN));
    EXPECT_EQ(Selected(), "after");

    GuiScrollList& custom = ShowList("", "custom");
    const std::string before = LogText();
    custom.SetItems(Names({"a"}), {0, &ItemTemplate()});
    EXPECT_NE(LogSince(before).find("Invalid scrolllist type, scroll list needs to be button type!!!"),
              std::string::npos);
    EXPECT_TRUE(custom.GetItemNames().empty());
}

TEST_F(GuiNavNodesTest, TheWheelScrollsAListButNotATicker)
{
    GuiScrollList& list = ShowList();
    list.SetItems(Names({"a", "b", "c", "d", "e"}), {0, &ItemTemplate()});
    Start();
    // The focus moves down by 100 and the view centres the span it moved over.
    EXPECT_TRUE(list.OnWheel(-100, m_scene->GetLastTransforms()));
    EXPECT_FLOAT_EQ(ContentY(list), -75.0f);
    EXPECT_TRUE(list.OnWheel(-500, m_scene->GetLastTransforms()));
    EXPECT_FLOAT_EQ(ContentY(list), -100.0f);

    // A ticker leaves the wheel to the machine, which makes it Up or Down.
    const std::string ticker =
        Group("ticker", 0, 0, 300, 50,
              FourStates(300, 50) + Group("mask", 0, 0, 300, 50, Group("content_group", 0, 0, 600, 50)));
    Show(ticker, "nodes { ticker \"scroll_list\" { list_type \"auto\" direction \"horizontal\" frames_number "
                 "\"30\" } } default_id \"ticker\"");
    auto* auto_list = dynamic_cast<GuiScrollList*>(m_machine->FindNode("ticker"));
    ASSERT_NE(auto_list, nullptr);
    EXPECT_FALSE(auto_list->OnWheel(120, m_scene->GetLastTransforms()));
    // It runs from the far edge of the mask until the content has left it.
    GuiGroup& content = auto_list->GetContentGroup();
    EXPECT_FLOAT_EQ(content.m_animOffset.x, 300.0f);
    Frame(0.5f);
    EXPECT_NEAR(content.m_animOffset.x, 300.0f - 0.5f * 900.0f, 1e-3f);
}

TEST_F(GuiNavNodesTest, ListsAndTabsWithoutTheirPartsAreLoggedAndMakeNoNode)
{
    const std::string before = LogText();
    ContinueAfterFailedChecks checks;
    Show(Group("nomask", 0, 0, 100, 100, FourStates(100, 100)) +
             Group("nocontent", 0, 200, 100, 100, FourStates(100, 100) + Group("mask", 0, 0, 100, 100)) +
             Group("nobuttons", 0, 400, 100, 100, FourStates(100, 100) + Group("subtabs", 0, 0, 100, 100)) +
             Group("nosubtabs", 0, 600, 100, 100, FourStates(100, 100) + Group("buttons", 0, 0, 100, 100)) +
             Button("b", 500, 0, SELECTABLE),
         "nodes { nomask \"scroll_list\" nocontent \"scroll_list\" nobuttons \"tab\" nosubtabs \"tab\" b "
         "\"button\" "
         "} default_id \"b\"");
    EXPECT_EQ(ContinueAfterFailedChecks::Count(), 0);
    const std::string log = LogSince(before);
    for (const char* line :
         {"Error: Scroll list nomask has no mask group",
          "Error: Scroll list nocontent has no mask.content_group group",
          "Error: Tab nobuttons has no buttons group", "Error: Tab nosubtabs has no subtabs group"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_EQ(m_machine->GetNodes().size(), 1u);
    EXPECT_EQ(Selected(), "b");
}

class ValueListener : public GuiSliderEventListener
{
public:
    void OnValueChanged(GuiSliderNode& slider) override { m_values.push_back(slider.GetValue()); }
    std::vector<float> m_values;
};

class GuiSliderTest : public GuiNavNodesTest
{
protected:
    // The bar's material is 200 x 20.
    GuiSliderTest() : m_worker(new ResourceLoadWorker(1))
    {
        MaterialManager* materials = MaterialManager::CreateInstance(m_worker, new VarnTest::InstantLoader());
        IntrusivePtr<Material> material =
            materials->CreateResourceOfKind<Material>("gui/slider_bar", nullptr, Ogre::MaterialPtr());
        materials->LoadAsync(IntrusivePtr<Resource>(material.get()));
        EXPECT_TRUE(Eventually([&] { return material->IsLoaded(); }));
        GuiManager::Instance()->GetMetaCache().Set(IdString("gui/slider_bar"), Math::Vector2<float>(200, 20));
    }
    ~GuiSliderTest() override
    {
        // The items let go of their materials first.
        m_machine.reset();
        m_scene.reset();
        MaterialManager::DestroyInstance();
        m_worker = nullptr;
    }

    // A horizontal 0..1 slider by 0.1 whose bar is 200 wide, with scroll buttons.
    GuiSliderNode& ShowSlider(const std::string& keys = "default \"0.95\"")
    {
        const std::string bar = "bar { type \"bar\" material \"gui/slider_bar\" direction \"right\" } ";
        Show(Group("slider", 100, 100, 200, 50,
                   FourStates(200, 50) + bar + Button("scroll_button_1", 0, 100, SELECTABLE) +
                       Button("scroll_button_2", 150, 100, SELECTABLE)),
             "nodes { slider \"slider\" { direction \"horizontal\" " + keys +
                 " } slider.scroll_button_1 \"button\" slider.scroll_button_2 \"button\" } default_id "
                 "\"slider\"");
        auto* slider = dynamic_cast<GuiSliderNode*>(m_machine->FindNode("slider"));
        EXPECT_NE(slider, nullptr);
        slider->SetListener(&m_values);
        return *slider;
    }
    IntrusivePtr<ResourceLoadWorker> m_worker;
    ValueListener m_values;
};

TEST_F(GuiSliderTest, StepsStopAtTheBoundsAndStillNotify)
{
    GuiSliderNode& slider = ShowSlider();
    EXPECT_FLOAT_EQ(slider.GetValue(), 0.95f);
    EXPECT_TRUE(Press(RIGHT));
    EXPECT_FLOAT_EQ(slider.GetValue(), 1.0f);
    EXPECT_EQ(m_owner.Take(), Strings{"slider:OnNeutralActivateNegative"});
    EXPECT_TRUE(Press(RIGHT));
    EXPECT_FLOAT_EQ(slider.GetValue(), 1.0f);
    EXPECT_EQ(m_owner.Take(), Strings{"slider:OnNeutralActivateNegative"});
    EXPECT_EQ(m_values.m_values.size(), 2u);
    EXPECT_TRUE(Press(LEFT));
    EXPECT_FLOAT_EQ(slider.GetValue(), 0.9f);
    // Up and Down are not a horizontal slider's.
    EXPECT_FALSE(slider.OnInput(UP, PAD));
    ASSERT_NE(slider.GetBar(), nullptr);
    EXPECT_FLOAT_EQ(slider.GetBar()->GetValues()[0], 0.9f);
    EXPECT_FLOAT_EQ(slider.GetBar()->GetValues()[1], 0.1f);

    // The next scroll button steps the value.
    m_machine->SelectNode(m_machine->FindNode("slider.scroll_button_2"));
    EXPECT_TRUE(Press(GUI_NAV_INPUT_ACCEPT));
    EXPECT_FLOAT_EQ(slider.GetValue(), 1.0f);

    // A definition without "default" starts at its minimum.
    EXPECT_FLOAT_EQ(ShowSlider("min \"0.25\"").GetValue(), 0.25f);
}

TEST_F(GuiSliderTest, SetValueClampsAndTheBoundsDragTheValue)
{
    GuiSliderNode& slider = ShowSlider("default \"0.8\"");
    std::string before = LogText();
    slider.SetValue(2.0f);
    EXPECT_FLOAT_EQ(slider.GetValue(), 1.0f);
    EXPECT_NE(LogSince(before).find("Exceeding bar maximum value: 2.000000 changing to max: 1.000000"),
              std::string::npos);
    before = LogText();
    slider.SetValue(-1.0f);
    EXPECT_FLOAT_EQ(slider.GetValue(), 0.0f);
    EXPECT_NE(LogSince(before).find("Exceeding bar minimum value: -1.000000 changing to min: 0.000000"),
              std::string::npos);
    slider.SetValue(0.8f);
    slider.SetMax(0.5f);
    EXPECT_FLOAT_EQ(slider.GetValue(), 0.5f);
    slider.SetMin(0.6f);
    EXPECT_FLOAT_EQ(slider.GetValue(), 0.6f);
    EXPECT_EQ(m_values.m_values.back(), 0.6f);
}

TEST_F(GuiSliderTest, ATapTakesTheValueUnderThePointer)
{
    GuiSliderNode& slider = ShowSlider();
    Frame();
    const float width = slider.GetBar()->GetBounds()[2] - slider.GetBar()->GetBounds()[0];
    ASSERT_GT(width, 0.0f);
    PointAt(100.0f + width * 0.5f, 101.0f);
    Handle(GuiInputButton(GUI_NAV_INPUT_TAP, MOUSE, true));
    EXPECT_FLOAT_EQ(slider.GetValue(), 0.5f);
    EXPECT_EQ(Selected(), "slider");

    // A tap on the previous scroll button steps once and is consumed.
    Frame();
    PointAt(150.0f, 225.0f);
    Handle(GuiInputPointer(150.0f / 500.0f - 1.0f, 1.0f - 225.0f / 500.0f));
    EXPECT_TRUE(slider.OnInput(GUI_NAV_INPUT_TAP, MOUSE));
    EXPECT_FLOAT_EQ(slider.GetValue(), 0.4f);
}

class GuiTabTest : public GuiNavNodesTest
{
protected:
    // Three headers a, b, c in a row without wrap edges, each opening its
    // sub-tab of two buttons x and y; a button "out" below the tab.
    GuiTab& ShowTab()
    {
        const Strings header = {"neutral", "neutral_selected", "active", "active_selected"};
        std::string headers, subTabs, subTabDefs;
        for (const char* name : {"a", "b", "c"})
        {
            const int i = name[0] - 'a';
            headers += Button(name, i * 100, 0, header);
            subTabs += Group(name, 0, 100, 300, 200,
                             Button("x", 0, 0, SELECTABLE) + Button("y", 0, 100, SELECTABLE));
            subTabDefs +=
                std::string(name) +
                " \"subtab\" { navigation { nodes { x \"button\" y \"button\" #EXIT# \"exit\" } graph { x "
                "{ down \"y\" up \"#EXIT#\" } y { up \"x\" down \"#EXIT#\" } } default_id \"x\" } } ";
        }
        Show(
            Group("tab", 0, 0, 300, 300,
                  FourStates(300, 300) + Group("buttons", 0, 0, 300, 50, headers) +
                      Group("subtabs", 0, 0, 300, 300, subTabs)) +
                Button("out", 0, 500, SELECTABLE),
            "nodes { tab \"tab\" { buttons { navigation { nodes { a \"tab_header\" { subtab \"a\" } b "
            "\"tab_header\" { subtab \"b\" } c \"tab_header\" { subtab \"c\" } } graph { a { right \"b\" } b "
            "{ "
            "left \"a\" right \"c\" } c { left \"b\" } } default_id \"a\" } } subtabs { " +
                subTabDefs +
                " } } out \"button\" } graph { tab { down \"out\" } out { up \"tab\" } } default_id \"tab\"");
        auto* tab = dynamic_cast<GuiTab*>(m_machine->FindNode("tab"));
        EXPECT_NE(tab, nullptr);
        return *tab;
    }
    GuiButtonNode& Header(GuiTab& tab, const char* name)
    {
        return *dynamic_cast<GuiButtonNode*>(tab.GetHeaderMachine()->FindNode(name));
    }
    std::string SubSelected(GuiTab& tab, const char* name)
    {
        GuiNavNode* node = tab.FindSubTab(IdString(name))->GetMachine().GetSelectedNode();
        return node != nullptr ? S(node->GetName()) : "";
    }
};

TEST_F(GuiTabTest, SwitchingShowsOneSubTabAndOneActiveHeader)
{
    GuiTab& tab = ShowTab();
    EXPECT_EQ(Selected(), "tab");
    EXPECT_EQ(S(tab.GetCurrentSubTabId().GetString()), "a");
    EXPECT_EQ(SubSelected(tab, "a"), "x");
    EXPECT_TRUE(Visible("tab.subtabs.a"));
    EXPECT_FALSE(Visible("tab.subtabs.b"));
    EXPECT_EQ(Header(tab, "a").GetState(), GUI_NAV_STATE_ACTIVE);

    // Down inside sub-tab a is remembered; RB moves to b.
    EXPECT_TRUE(Press(DOWN));
    EXPECT_EQ(SubSelected(tab, "a"), "y");
    Press(RB);
    EXPECT_EQ(S(tab.GetCurrentSubTabId().GetString()), "b");
    EXPECT_FALSE(Visible("tab.subtabs.a"));
    EXPECT_TRUE(Visible("tab.subtabs.b"));
    EXPECT_EQ(Header(tab, "a").GetState(), GUI_NAV_STATE_NEUTRAL);
    EXPECT_FALSE(Header(tab, "a").IsActive());
    EXPECT_EQ(Header(tab, "b").GetState(), GUI_NAV_STATE_ACTIVE);
    EXPECT_EQ(SubSelected(tab, "a"), "");
    EXPECT_EQ(SubSelected(tab, "b"), "x");

    // RB on the last header: no edge, c stays, and RB still reaches c's machine.
    Press(RB);
    EXPECT_EQ(S(tab.GetCurrentSubTabId().GetString()), "c");
    EXPECT_FALSE(Press(RB));
    EXPECT_EQ(S(tab.GetCurrentSubTabId().GetString()), "c");
    EXPECT_EQ(SubSelected(tab, "c"), "x");
    EXPECT_TRUE(Press(DOWN));
    EXPECT_EQ(SubSelected(tab, "c"), "y");

    // Back to a: its remembered node is selected again.
    Press(LB);
    Press(LB);
    EXPECT_EQ(S(tab.GetCurrentSubTabId().GetString()), "a");
    EXPECT_EQ(SubSelected(tab, "a"), "y");
    EXPECT_EQ(Header(tab, "c").GetState(), GUI_NAV_STATE_NEUTRAL);

    // Leaving the tab drops the sub-tab's selection; coming back restores it.
    EXPECT_TRUE(Press(DOWN));
    EXPECT_EQ(Selected(), "out");
    EXPECT_EQ(SubSelected(tab, "a"), "");
    EXPECT_TRUE(Press(UP));
    EXPECT_EQ(Selected(), "tab");
    EXPECT_EQ(SubSelected(tab, "a"), "y");
}

TEST_F(GuiTabTest, ASwitchWithoutTheFocusShowsTheSubTabWithoutActivatingIt)
{
    GuiTab& tab = ShowTab();
    m_machine->SelectNode(m_machine->FindNode("out"));
    EXPECT_TRUE(tab.SwitchSubTab(true, false));
    EXPECT_EQ(S(tab.GetCurrentSubTabId().GetString()), "b");
    EXPECT_EQ(SubSelected(tab, "b"), "");
    EXPECT_FALSE(tab.SwitchSubTab(true, false) && tab.SwitchSubTab(true, false));
    EXPECT_EQ(S(tab.GetCurrentSubTabId().GetString()), "c");
    // Selecting the tab later activates the shown sub-tab.
    m_machine->SelectNode(&tab);
    EXPECT_EQ(SubSelected(tab, "c"), "x");
}
} // namespace
