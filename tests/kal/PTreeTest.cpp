// The property tree: dotted paths, values and numbers, attributes, copies,
// and the whole-tree merge and difference.
#include <gtest/gtest.h>

#include "support/TreeDump.h"

#include <climits>
#include <cmath>
#include <iterator>
#include <string>

#include "support/TestEnv.h"
#include "varn/AllocatorUsage.h"
#include "varn/data/PTree.h"
#include "varn/save/win32/HomeDir.h"

namespace
{
const auto& Dump = VarnTest::DumpTree;

using VarnTest::LogText;

using Varn::PTree;
using Varn::UtfString;

TEST(PTreePaths, EmptyPathIsTheEmptyKey)
{
    PTree tree;
    PTree& first = tree.GetOrAddChild("");
    PTree& second = tree.GetOrAddChild("");
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(tree.ChildCount(), 1u);
    EXPECT_EQ(tree.begin()->first, "");
    EXPECT_TRUE(tree.HasChild(""));
}

TEST(PTreePaths, EmptyPartsInDottedPaths)
{
    PTree tree;
    tree.PutValue("a..b", "1");
    EXPECT_EQ(Dump(tree), "a=\"\"{=\"\"{b=\"1\"}}");
    EXPECT_TRUE(tree.HasChild("a..b"));
    EXPECT_FALSE(tree.HasChild("a.b"));
    EXPECT_FALSE(tree.HasChild(".a"));

    tree.PutValue(".x", "2");
    tree.PutValue("y.", "3");
    EXPECT_EQ(Dump(tree), "a=\"\"{=\"\"{b=\"1\"}} =\"\"{x=\"2\"} y=\"\"{=\"3\"}");
    EXPECT_EQ(tree.GetValue(".x", "none"), "2");
    EXPECT_EQ(tree.GetValue("y.", "none"), "3");
}

TEST(PTreePaths, DuplicateKeysFirstWins)
{
    PTree tree;
    tree.AddChild("x", "1");
    tree.AddChild("x", "2");
    EXPECT_EQ(tree.GetValue("x", "none"), "1");
    tree.PutValue("x", "3");
    EXPECT_EQ(Dump(tree), "x=\"3\" x=\"2\"");
}

TEST(PTreePaths, OnlyTheFirstMatchIsFollowed)
{
    PTree tree;
    tree.AddChild("a", "");
    tree.AddChild("a", "").AddChild("b", "deep");
    EXPECT_FALSE(tree.HasChild("a.b"));
    EXPECT_EQ(tree.FindChild("a.b"), nullptr);
    tree.GetOrAddChild("a.b");
    EXPECT_EQ(Dump(tree), "a=\"\"{b=\"\"} a=\"\"{b=\"deep\"}");
}

TEST(PTreePaths, KeyWithADotIsNotAPath)
{
    PTree tree;
    tree.AddChild("a.b", "1");
    EXPECT_FALSE(tree.HasChild("a.b"));
    EXPECT_EQ(tree.begin()->first, "a.b");
    EXPECT_EQ(tree.GetValue("a.b", "none"), "none");
}

TEST(PTreePaths, KeysAreExactBytes)
{
    PTree tree;
    tree.AddChild("Key", "1");
    tree.AddChild("key ", "2");
    tree.AddChild("k\xC3\xA9y", "3");
    EXPECT_FALSE(tree.HasChild("key"));
    EXPECT_EQ(tree.GetValue("key ", "none"), "2");
    EXPECT_EQ(tree.GetValue("k\xC3\xA9y", "none"), "3");
}

TEST(PTreeChildren, GetChildFindsTheNodeAndFindChildAgrees)
{
    PTree tree;
    PTree& c = tree.GetOrAddChild("a.b.c");
    c.SetValue("v");
    const PTree& constTree = tree;
    EXPECT_EQ(&constTree.GetChild("a.b.c"), &c);
    EXPECT_EQ(tree.FindChild("a.b.c"), &c);
    EXPECT_EQ(constTree.FindChild("a.b"), &tree.GetOrAddChild("a.b"));
}

TEST(PTreeChildren, GetChildOfAMissingPathLogsAndGivesTheSharedEmptyTree)
{
    PTree tree;
    tree.PutValue("a.b", "1");
    const std::string before = LogText();
    const PTree& missing = tree.GetChild("a.x.y");
    EXPECT_EQ(&missing, &PTree::SharedEmptyTree());
    EXPECT_TRUE(missing.Empty());
    EXPECT_EQ(missing.Value(), "");
    EXPECT_EQ(missing.GetValue("x", "fallback"), "fallback");
    const std::string logged = LogText().substr(before.size());
    EXPECT_NE(logged.find("kal/varn/data/PTree:"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Could not find child node \"a.x.y\""), std::string::npos) << logged;
    // The tree itself was not touched.
    EXPECT_EQ(Dump(tree), "a=\"\"{b=\"1\"}");
}

TEST(PTreeChildren, EraseChildTakesOnlyDirectChildren)
{
    PTree tree;
    PTree& a = tree.AddChild("a", "1");
    PTree& b = tree.AddChild("b", "2");
    PTree& grandchild = b.AddChild("c", "3");
    PTree& d = tree.AddChild("d", "4");

    EXPECT_FALSE(tree.EraseChild(&grandchild));
    EXPECT_FALSE(tree.EraseChild(nullptr));
    EXPECT_EQ(Dump(tree), "a=\"1\" b=\"2\"{c=\"3\"} d=\"4\"");

    EXPECT_TRUE(tree.EraseChild(&b));
    EXPECT_EQ(Dump(tree), "a=\"1\" d=\"4\"");
    // The other children did not move.
    EXPECT_EQ(tree.FindChild("a"), &a);
    EXPECT_EQ(tree.FindChild("d"), &d);
}

TEST(PTreeValues, GetValueFormsAndTryGetValue)
{
    PTree tree;
    tree.PutValue("a.b", UtfString("text"));
    const UtfString fallback("fallback");
    // The reference form hands back the caller's own default object.
    EXPECT_EQ(&tree.GetValue("a.x", fallback), &fallback);
    EXPECT_EQ(&tree.GetValue("a.b", fallback), &tree.GetOrAddChild("a.b").Value());
    EXPECT_EQ(tree.GetValue("a.x", "c default"), "c default");
    EXPECT_EQ(tree.GetValue("a.b", "c default"), "text");

    UtfString out("old");
    EXPECT_TRUE(tree.TryGetValue("a.b", out, fallback));
    EXPECT_EQ(out, "text");
    EXPECT_FALSE(tree.TryGetValue("a.x", out, fallback));
    EXPECT_EQ(out, "fallback");
    // An existing empty value is still a value.
    tree.PutValue("e", "");
    EXPECT_TRUE(tree.TryGetValue("e", out, fallback));
    EXPECT_EQ(out, "");
}

TEST(PTreeValues, NumbersReadTheLeadingNumericPart)
{
    struct Case
    {
        const char* value;
        int32_t asInt;
        float asFloat;
    };
    const Case cases[] = {
        {"12abc", 12, 12.0f},
        {"abc", 0, 0.0f},
        {"", 0, 0.0f},
        {"-7", -7, -7.0f},
        {"  42", 42, 42.0f},
        {"2.5x", 2, 2.5f},
        {"+3", 3, 3.0f},
        {"1e3", 1, 1000.0f},
        {"99999999999", INT_MAX, 99999999999.0f},
        {"-99999999999", INT_MIN, -99999999999.0f},
    };
    for (const Case& row : cases)
    {
        PTree tree;
        tree.PutValue("n", row.value);
        EXPECT_EQ(tree.GetInt("n", 5), row.asInt) << row.value;
        EXPECT_EQ(tree.GetFloat("n", 0.5f), row.asFloat) << row.value;
    }
    PTree tree;
    EXPECT_EQ(tree.GetInt("missing", 5), 5);
    EXPECT_EQ(tree.GetInt("missing", INT_MIN), INT_MIN);
    EXPECT_EQ(tree.GetFloat("missing", 0.5f), 0.5f);
    EXPECT_EQ(tree.GetFloat("missing", 0.1f), 0.1f);
    tree.PutValue("big", "1e300");
    EXPECT_TRUE(std::isinf(tree.GetFloat("big", 0.0f)));
}

TEST(PTreeAttributes, PathsCreateNodesAndLookupsDoNot)
{
    PTree tree;
    tree.PutAttribute("x.y.z", "v");
    EXPECT_EQ(Dump(tree), "x=\"\"{y=\"\"}");
    EXPECT_EQ(tree.GetAttribute("x.y.z", UtfString("default")), "v");
    EXPECT_EQ(tree.GetAttribute("x.q.z", UtfString("default")), "default");
    EXPECT_EQ(tree.GetAttribute("x.y.w", UtfString("default")), "default");
    EXPECT_TRUE(tree.HasAttribute("x.y.z"));
    EXPECT_FALSE(tree.HasAttribute("z"));
    EXPECT_FALSE(tree.HasAttribute("x.q.z"));
    EXPECT_EQ(tree.GetAttribute("x.y.z"), "v");
    // Lookups create nothing.
    EXPECT_EQ(Dump(tree), "x=\"\"{y=\"\"}");

    // A second put replaces the value.
    tree.PutAttribute("x.y.z", "w");
    EXPECT_EQ(tree.GetAttribute("x.y.z"), "w");
    EXPECT_EQ(tree.GetOrAddChild("x.y").GetAttributes().size(), 1u);
}

TEST(PTreeAttributes, MissingAttributeReferenceIsTheSharedEmptyString)
{
    PTree tree;
    tree.PutAttribute("a", "1");
    const UtfString& missing = tree.GetAttribute("b");
    const UtfString& noNode = tree.GetAttribute("n.b");
    EXPECT_EQ(&missing, &PTree::SharedEmptyString());
    EXPECT_EQ(&noNode, &PTree::SharedEmptyString());
    EXPECT_TRUE(missing.empty());
    tree.PutAttribute("b", "2");
    EXPECT_TRUE(PTree::SharedEmptyString().empty());
    EXPECT_EQ(tree.GetAttribute("b"), "2");
}

TEST(PTreeAttributes, OwnAttributesAndByteOrder)
{
    PTree tree;
    tree.PutAttribute("b", "1");
    tree.PutAttribute("ab", "2");
    tree.PutAttribute("a", "3");
    tree.PutAttribute("B", "4");
    // An attribute path with an empty child path names this node's attribute.
    tree.PutAttribute(".c", "5");
    EXPECT_TRUE(tree.Empty());
    std::string order;
    for (const auto& attribute : tree.GetAttributes())
        order += std::string(attribute.first.c_str()) + "=" + attribute.second.c_str() + " ";
    EXPECT_EQ(order, "B=4 a=3 ab=2 b=1 c=5 ");
}

TEST(PTreeCopies, ConstructionAssignmentAndClear)
{
    UtfString text("taken");
    PTree fromValue(std::move(text));
    EXPECT_EQ(fromValue.Value(), "taken");
    EXPECT_TRUE(text.empty());

    PTree five;
    for (const char* key : {"a", "b", "c", "d", "e"})
        five.AddChild(key, "old").AddChild("sub", "old");
    five.PutAttribute("attr", "old");
    PTree three(UtfString("root"));
    three.AddChild("x", "1");
    three.AddChild("y", "2").PutAttribute("k", "v");
    three.AddChild("x", "3");

    five = three;
    EXPECT_EQ(Dump(five), "x=\"1\" y=\"2\" x=\"3\"");
    EXPECT_EQ(five.Value(), "root");
    EXPECT_TRUE(five.GetAttributes().empty());
    EXPECT_EQ(five.GetAttribute("y.k"), "v");

    // A copy is deep: changing it leaves the source alone.
    PTree copy(three);
    copy.PutValue("y.z", "new");
    EXPECT_FALSE(three.HasChild("y.z"));
    PTree longer;
    longer = three;
    longer.AddChild("w", "4");
    three = longer;
    EXPECT_EQ(Dump(three), "x=\"1\" y=\"2\" x=\"3\" w=\"4\"");

    const PTree& self = three;
    three = self;
    EXPECT_EQ(Dump(three), "x=\"1\" y=\"2\" x=\"3\" w=\"4\"");

    three.Clear();
    EXPECT_TRUE(three.Empty());
    EXPECT_EQ(three.Value(), "");
    EXPECT_TRUE(three.GetAttributes().empty());
}

// A tree's entries share memory that lives as long as any node of the tree:
// a subtree taken out keeps working after the tree is gone.
TEST(PTreeLifetimes, SubtreesMovedOutOutliveTheirTree)
{
    const std::string longValue = "a value too long to live inside the string";
    PTree kept;
    PTree alsoKept;
    {
        PTree tree;
        PTree& block = tree.AddChild("block", "");
        for (int i = 0; i < 100; ++i)
            block.AddChild(UtfString(("k" + std::to_string(i)).c_str()), UtfString(longValue.c_str()))
                .AddChild("leaf", "x");
        tree.AddChild("other", "o").AddChild("deep", "d");
        kept = std::move(block);
        alsoKept = PTree(std::move(tree.GetChildren().back().second));
        EXPECT_TRUE(tree.GetChild("block").Empty()) << "moved out";
        EXPECT_TRUE(tree.GetChild("other").Empty());
    }
    ASSERT_EQ(100u, kept.ChildCount());
    EXPECT_EQ(kept.GetValue("k99", ""), longValue.c_str());
    EXPECT_EQ(kept.GetValue("k0.leaf", ""), "x");
    EXPECT_EQ(Dump(alsoKept), "deep=\"d\"");

    // Still a tree of its own: entries come and go.
    kept.GetChildren().erase(kept.begin());
    kept.AddChild("added", "new").AddChild("below", "b");
    EXPECT_EQ(kept.GetValue("added.below", ""), "b");
    EXPECT_EQ(kept.begin()->first, "k1");
    kept.Clear();
    kept.AddChild("again", "1");
    EXPECT_EQ(Dump(kept), "again=\"1\"");
}

// Taking a tree down gives back every block it took, whatever its leaves
// own: texts inside their strings or on the heap (key or value), attributes,
// a subtree with a pool of its own moved in, an emptied block.
TEST(PTreeLifetimes, ATreeTakenDownGivesBackEveryBlock)
{
    const UtfString longText("a text too long to live inside the string");
    const Varn::AllocatorUsage before = Varn::GetDefaultAllocatorUsage();
    {
        PTree tree;
        for (int i = 0; i < 40; ++i)
        {
            PTree& block = tree.AddChild("block", "");
            block.AddChild("plain", "1");
            block.AddChild(longText, "2");
            block.AddChild("long", longText);
            block.AddChild("attributed", "3").PutAttribute("name", "v");
            PTree moved;
            moved.AddChild("inside", longText).AddChild("deeper", "4");
            block.GetChildren().emplace_back(UtfString("moved"), std::move(moved));
            block.AddChild("emptied", "").AddChild("gone", "5");
            block.FindChild("emptied")->GetChildren().clear();
        }
        EXPECT_EQ(tree.GetValue("block.long", ""), longText);
        EXPECT_EQ(tree.GetValue("block.moved.inside.deeper", ""), "4");
        EXPECT_EQ(tree.GetAttribute("block.attributed.name"), "v");
    }
    const Varn::AllocatorUsage after = Varn::GetDefaultAllocatorUsage();
    EXPECT_EQ(after.allocations, before.allocations);
    EXPECT_EQ(after.bytes, before.bytes);
}

TEST(PTreeLifetimes, ANodeMovedIntoItsOwnAncestor)
{
    PTree tree;
    tree.AddChild("a", "1").AddChild("b", "2").AddChild("c", "3");
    tree.AddChild("z", "26");
    tree = std::move(tree.GetChildren().front().second);
    EXPECT_EQ(Dump(tree), "b=\"2\"{c=\"3\"}");
    EXPECT_EQ(tree.Value(), "1");
    tree.AddChild("d", "4");
    EXPECT_EQ(Dump(tree), "b=\"2\"{c=\"3\"} d=\"4\"");
}

TEST(PTreeChildren, ListOperationsKeepOrderAndStepBackFromTheEnd)
{
    PTree tree;
    for (const char* key : {"a", "b", "c", "d", "e", "f"})
        tree.AddChild(key, key);
    PTree::Children& children = tree.GetChildren();
    EXPECT_EQ(std::prev(children.end())->first, "f");
    EXPECT_EQ(children.front().first, "a");

    PTree::iterator next = children.erase(std::next(children.begin()), std::next(children.begin(), 3));
    EXPECT_EQ(next->first, "d");
    children.pop_back();
    EXPECT_EQ(Dump(tree), "a=\"a\" d=\"d\" e=\"e\"");
    EXPECT_EQ(3u, tree.ChildCount());

    // Freed entries are taken again; the order is the order of addition.
    PTree::Child& copied = (children.push_back(children.front()), children.back());
    copied.second.AddChild("below", "1");
    EXPECT_TRUE(children.front().second.Empty()) << "the copy is its own";
    tree.AddChild("g", "g");
    EXPECT_EQ(Dump(tree), "a=\"a\" d=\"d\" e=\"e\" a=\"a\"{below=\"1\"} g=\"g\"");

    std::string backwards;
    const PTree& view = tree;
    for (PTree::const_iterator it = view.end(); it != view.begin();)
        backwards += (--it)->first.c_str();
    EXPECT_EQ(backwards, "gaeda");
    const PTree::const_iterator fromMutable = tree.begin();
    EXPECT_TRUE(fromMutable == view.begin());

    children.erase(children.begin(), children.end());
    EXPECT_TRUE(tree.Empty());
    EXPECT_TRUE(children.begin() == children.end());
}

TEST(PTreeWhole, CollectLeafPaths)
{
    PTree tree;
    tree.PutValue("a.b", "1");
    tree.GetOrAddChild("a").SetValue("not a leaf");
    tree.PutValue("a.c.d", "2");
    tree.AddChild("e", "");
    Varn::Vector<UtfString> paths;
    paths.push_back("kept");
    tree.CollectLeafPaths(paths, "pre");
    std::string joined;
    for (const UtfString& path : paths)
        joined += std::string(path.c_str()) + " ";
    EXPECT_EQ(joined, "kept pre.a.b pre.a.c.d pre.e ");
}

TEST(PTreeWhole, MergeCopiesLeafValuesByPath)
{
    PTree target;
    target.PutValue("keep", "k");
    target.PutValue("a.x", "old");

    PTree source;
    source.PutValue("a.x", "new");
    source.PutValue("a.b", "");
    // A node with both a value and children gives only its children's leaves.
    source.PutValue("n", "dropped");
    source.PutValue("n.leaf", "1");
    // A leaf under a duplicated key takes the first path match's value.
    source.AddChild("dup", "first");
    source.AddChild("dup", "second");

    PTree& result = target.Merge(source);
    EXPECT_EQ(&result, &target);
    EXPECT_EQ(Dump(target), "keep=\"k\" a=\"\"{x=\"new\" b=\"\"} n=\"\"{leaf=\"1\"} dup=\"first\"");
}

TEST(PTreeWhole, MergeOfAnEmptyLeafCreatesIt)
{
    PTree target;
    PTree source;
    source.PutValue("a.b", "");
    target.Merge(source);
    EXPECT_EQ(Dump(target), "a=\"\"{b=\"\"}");
}

TEST(PTreeWhole, DifferenceKeepsChangedLeavesOfA)
{
    PTree a;
    a.PutValue("x", "1");
    a.PutValue("y", "2");
    PTree base;
    base.PutValue("x", "1");
    base.PutValue("y", "3");
    base.PutValue("z", "4");
    EXPECT_EQ(Dump(PTree::Difference(a, base)), "y=\"2\"");

    // An empty leaf missing from the base equals the empty text; a leaf
    // missing from the base with a value is kept; nested paths are rebuilt.
    PTree nested;
    nested.PutValue("g.empty", "");
    nested.PutValue("g.h", "5");
    nested.PutValue("g.same", "s");
    PTree nestedBase;
    nestedBase.PutValue("g.same", "s");
    EXPECT_EQ(Dump(PTree::Difference(nested, nestedBase)), "g=\"\"{h=\"5\"}");
    EXPECT_EQ(Dump(PTree::Difference(nested, nested)), "");
}
} // namespace
