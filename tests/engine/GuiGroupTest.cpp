// labels: unit
// GUI groups and root groups: children by name and path, drawing order,
// the stencil clip with and without a "#MASK#" group, and removal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiItemSupport.h"
#include "support/TestEnv.h"
#include "varn/gui/GuiItemNoTexture.h"

namespace
{
using namespace Varn;
using VarnTest::DumpRecords;
using VarnTest::GroupDef;
using VarnTest::NodeNames;
using VarnTest::RectDef;
using Vec2 = Math::Vector2<float>;

class GuiGroupTest : public VarnTest::GuiLiveTest
{
protected:
    GuiGroupTest() : m_root(MakeRoot()) {}

    GuiGroup* AddGroup(const GuiDef& def, GuiGroup* parent = nullptr)
    {
        return static_cast<GuiGroup*>((parent != nullptr ? parent : m_root)->CreateItem(def, nullptr));
    }

    GuiRootGroup* m_root;
};

TEST_F(GuiGroupTest, ChildrenAreDrawnInZOrder)
{
    auto high = RectDef("high");
    high->m_zOrder = 1.0f;
    auto low = RectDef("low");
    low->m_zOrder = 0.0f;
    m_root->CreateItem(*high, nullptr);
    GuiItem* lowItem = m_root->CreateItem(*low, nullptr);
    ASSERT_EQ(m_root->GetChildList().size(), 2u);
    EXPECT_EQ(m_root->GetChildList()[0]->GetName(), "low");
    lowItem->SetZOrder(2.0f);
    EXPECT_EQ(m_root->GetChildList()[0]->GetName(), "high");
    Vector<UtfString> names;
    m_root->GetChildNames(names);
    EXPECT_EQ(names.size(), 2u);
}

TEST_F(GuiGroupTest, PathsResolveThroughGroupsOnly)
{
    GuiGroup* a = AddGroup(*GroupDef("a", 10.0f, 10.0f));
    GuiItem* image = m_root->CreateItem(*RectDef("img"), nullptr);
    GuiItem* b = a->CreateItem(*RectDef("b"), nullptr);
    EXPECT_EQ(m_root->GetItem("a.b"), b);
    EXPECT_TRUE(m_root->HasItem("img"));
    EXPECT_EQ(m_root->GetItem(""), nullptr);

    std::string before = VarnTest::LogText();
    EXPECT_EQ(m_root->GetItem("nothing.b"), nullptr);
    EXPECT_EQ(VarnTest::LogSince(before), ""); // a missing name is no error
    EXPECT_EQ(m_root->GetItem("img.b"), nullptr);
    EXPECT_NE(VarnTest::LogSince(before).find("Error: img is not a group"), std::string::npos);

    before = VarnTest::LogText();
    m_root->RemoveItem("x.y");
    EXPECT_NE(VarnTest::LogSince(before).find(
                  "Error: Unable to remove item (path: \"x.y\"), it does not exist in \"root\""),
              std::string::npos);
    m_root->RemoveItem("a.b");
    EXPECT_EQ(a->FindChild(IdString("b")), nullptr);
    EXPECT_TRUE(a->GetChildList().empty());
    EXPECT_EQ(image->GetParent(), m_root);
}

TEST_F(GuiGroupTest, DuplicateNameIsRefused)
{
    m_root->CreateItem(*RectDef("same"), nullptr);
    const std::string before = VarnTest::LogText();
    EXPECT_EQ(m_root->CreateItem(*RectDef("same"), nullptr), nullptr);
    EXPECT_NE(VarnTest::LogSince(before).find("Gui id (same) is already taken in group: root"),
              std::string::npos);
    EXPECT_EQ(m_root->GetChildList().size(), 1u);
}

TEST_F(GuiGroupTest, HiddenChildIsReportedCreated)
{
    VarnTest::RecordingListener listener;
    GuiItem* hidden = m_root->CreateItem(*RectDef("h", false), &listener);
    EXPECT_EQ(listener.Take(), std::vector<std::string>{"created h"});
    EXPECT_EQ(hidden->GetLifeState(), GuiItem::STATE_HIDDEN);
    m_root->RemoveItem("h");
    EXPECT_EQ(listener.Take(), std::vector<std::string>{"destroyed h"});
}

TEST_F(GuiGroupTest, SizeChangesBelowEpsilonAreIgnored)
{
    GuiGroup* g = AddGroup(*GroupDef("g", 200.0f, 100.0f));
    g->SetSize(Vec2(200.0f + 1e-8f, 100.0f + 1e-8f));
    EXPECT_EQ(g->GetSize().x, 200.0f);
    g->SetSize(Vec2(300.0f, 150.0f));
    EXPECT_EQ(g->GetBounds()[2], 300.0f);
    EXPECT_EQ(g->GetBounds()[3], 150.0f);
}

TEST_F(GuiGroupTest, GroupWithoutWidthCollapses)
{
    auto def = GroupDef("g", -1.0f, -1.0f);
    def->m_offset[0] = 30.0f;
    GuiGroup* g = AddGroup(*def);
    for (const auto& row : g->GetTransform().m)
        for (float value : row)
            EXPECT_EQ(value, 0.0f);
}

TEST_F(GuiGroupTest, ChildrenWithoutAlphaAreSkipped)
{
    GuiItem* faded = m_root->CreateItem(*RectDef("faded"), nullptr);
    auto clipDef = GroupDef("clip", 100.0f, 100.0f, false);
    GuiGroup* clip = AddGroup(*clipDef);
    GuiItem* inner = clip->CreateItem(*RectDef("inner"), nullptr);
    inner->SetAlpha(0.0f);
    faded->SetAlpha(0.0f);
    Frame();
    // Neither is written; both refresh when they show again.
    EXPECT_EQ(faded->GetNodeIndex(0), -1);
    EXPECT_EQ(faded->GetRefresh(), GuiItem::REFRESH_ONCE);
    EXPECT_EQ(inner->GetNodeIndex(0), -1);
    EXPECT_EQ(inner->GetRefresh(), GuiItem::REFRESH_ONCE);
}
} // namespace

namespace
{
TEST_F(GuiGroupTest, MaskRemovedByPathIsForgotten)
{
    auto clip = GroupDef("clip", 100.0f, 100.0f, false);
    auto mask = GroupDef("#MASK#", 100.0f, 100.0f);
    mask->m_children["shape"] = MakeShared<GuiQuadDef>("shape");
    clip->m_children["#MASK#"] = mask;
    clip->m_children["pic"] = RectDef("pic");
    GuiGroup* group = AddGroup(*clip);
    ASSERT_NE(group->GetMask(), nullptr);
    EXPECT_EQ(group->GetMask()->GetAlpha(), 0.0f);
    EXPECT_EQ(
        static_cast<GuiItemNoTexture*>(static_cast<GuiGroup*>(group->GetMask())->FindChild(IdString("shape")))
            ->GetMaterialMode(),
        GUI_MATERIAL_MODE_STENCIL);
    Frame();
    const size_t withMask = m_state.GetRecords().size();

    group->RemoveItem("#MASK#");
    EXPECT_EQ(group->GetMask(), nullptr);
    Frame();                                              // writes the clip without the deleted mask
    EXPECT_EQ(m_state.GetRecords().size(), withMask - 6); // two mask writes, their commands
}

TEST_F(GuiGroupTest, MaskThatIsNoGroupOnlyClipsToTheRectangle)
{
    auto clip = GroupDef("clip", 100.0f, 100.0f, false);
    clip->m_children["#MASK#"] = RectDef("#MASK#");
    const std::string before = VarnTest::LogText();
    GuiGroup* group = AddGroup(*clip);
    EXPECT_NE(VarnTest::LogSince(before).find("\"#MASK#\" in group clip is not a group"), std::string::npos);
    EXPECT_EQ(group->GetMask(), nullptr);
    GuiItem* item = group->FindChild(IdString("#MASK#"));
    ASSERT_NE(item, nullptr);
    Frame();
    EXPECT_EQ(item->GetNodeIndex(0), -1); // alpha 0: never drawn
    const std::map<int, std::string> names = NodeNames({m_root, group});
    EXPECT_EQ(DumpRecords(m_state, names),
              "projection\nframe_start 0\n"
              "set_reference 0\nbegin_mask_write 0\nitem under clip\nend_mask 0\n"
              "set_reference 1\n"
              "begin_mask_erase 1\nitem under clip\nend_mask 0\ndisable_stencil 0\n");
}
} // namespace
