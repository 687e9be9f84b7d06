#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tarvik/gameplay/Octree.h"
#include "varn/base/Errors.h"
#include "varn/base/win32/DeveloperBox.h"

namespace
{
using PointOctree = Tarvik::Octree<uint32_t>;
using Box = PointOctree::Box;
using P = PointOctree::Point;

Box Scene()
{
    return Box(P(0, 0, 0), P(100, 100, 100));
}

std::vector<std::string> g_messages;
int32_t Record(int32_t, const char* message, const char*, const char*, int32_t)
{
    g_messages.push_back(message != nullptr ? message : "");
    return Varn::DeveloperBox::ANSWER_CONTINUE;
}

std::vector<uint32_t> Sphere(const PointOctree& tree, float radius, const P& centre)
{
    std::vector<uint32_t> found;
    tree.QuerySphere(PointOctree::Sphere{radius, centre}, [&found](uint32_t v) { found.push_back(v); });
    return found;
}

// The depth of the node an insert answered, found by walking from the root.
int32_t DepthOf(const PointOctree& tree, const PointOctree::Node* target)
{
    struct Walk
    {
        static int32_t Find(const PointOctree::Node* node, const PointOctree::Node* target, int32_t depth)
        {
            if (node == nullptr)
                return -1;
            if (node == target)
                return depth;
            for (const PointOctree::Node* child : node->children)
                if (int32_t found = Find(child, target, depth + 1); found >= 0)
                    return found;
            return -1;
        }
    };
    return Walk::Find(tree.GetRoot(), target, 0);
}

// ---- The free region queries over nodes ----

namespace Q = Tarvik::OctreeQueries;

Q::BoxNode MakeBoxNode(const P& centre, const P& half, std::vector<Q::BoxItem> items)
{
    Q::BoxNode node;
    node.centre = centre;
    node.halfExtents = half;
    for (const Q::BoxItem& item : items)
        node.items.push_back(item);
    return node;
}

std::vector<uint32_t> Ids(const Varn::Vector<Q::BoxItem>& items)
{
    std::vector<uint32_t> ids;
    for (const Q::BoxItem& item : items)
        ids.push_back(item.entity);
    return ids;
}

TEST(OctreeQueriesTest, BoxQueryTakesFacesAndTouchingNodesAndAppends)
{
    PointOctree tree(Scene(), 1);
    tree.Insert(1, P(10, 0, 0));   // on the query box's face
    tree.Insert(2, P(10.01f, 0, 0));
    tree.Insert(3, P(-60, -60, -60));
    Varn::Vector<PointOctree::Item> found;
    Q::QueryBox(static_cast<const PointOctree::Node*>(nullptr), found, Q::BoxRegion{P(0, 0, 0), P(10, 10, 10)});
    EXPECT_TRUE(found.empty()) << "a null root";
    Q::QueryBox(tree.GetRoot(), found, Q::BoxRegion{P(0, 0, 0), P(10, 10, 10)});
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(1u, found[0].value);
    // A box touching a child's bounds on one face only still visits it.
    Q::QueryBox(tree.GetRoot(), found, Q::BoxRegion{P(-110, -60, -60), P(10, 1, 1)});
    EXPECT_EQ(1u, found.size()) << "touching, but no item inside";
    Q::QueryBox(tree.GetRoot(), found, Q::BoxRegion{P(-70, -60, -60), P(10, 1, 1)});
    ASSERT_EQ(2u, found.size()) << "a second run appends";
    EXPECT_EQ(3u, found[1].value);
}

TEST(OctreeQueriesTest, FrustumTakesStraddlingItemsAndPrunesNodesBehindAPlane)
{
    // The half space x > 0 five times over, and x < 50.
    Q::Plane planes[6];
    for (Q::Plane& plane : planes)
        plane = {1, 0, 0, 0};
    planes[5] = {-1, 0, 0, 50};
    Q::BoxNode child = MakeBoxNode(P(-30, 0, 0), P(10, 10, 10), {{7, P(-30, 0, 0), P(1, 1, 1)}});
    Q::BoxNode root = MakeBoxNode(P(0, 0, 0), P(100, 100, 100),
                                  {{1, P(0, 0, 0), P(2, 2, 2)},    // straddles x = 0
                                   {2, P(-5, 0, 0), P(2, 2, 2)},   // wholly behind
                                   {3, P(20, 0, 0), P(1, 1, 1)}});
    Q::BoxNode inside = MakeBoxNode(P(25, 0, 0), P(10, 10, 10), {{4, P(25, 0, 0), P(1, 1, 1)}});
    root.children[0] = &child; // behind x = 0: skipped with its items
    root.children[3] = &inside;
    Varn::Vector<Q::BoxItem> found;
    Q::QueryFrustum(&root, found, planes);
    EXPECT_EQ((std::vector<uint32_t>{1, 3, 4}), Ids(found));
    EXPECT_EQ(-1, Q::ClassifyBox(P(-5, 0, 0), P(2, 2, 2), planes[0]));
    EXPECT_EQ(0, Q::ClassifyBox(P(0, 0, 0), P(2, 2, 2), planes[0]));
    EXPECT_EQ(1, Q::ClassifyBox(P(5, 0, 0), P(2, 2, 2), planes[0]));
}

TEST(OctreeQueriesTest, SphereSkipsABoxThatOnlyTouchesItAndHidesItsChildren)
{
    Q::BoxNode child = MakeBoxNode(P(15, 0, 0), P(5, 5, 5), {{9, P(10.5f, 0, 0), P(0.5f, 0.5f, 0.5f)}});
    Q::BoxNode root = MakeBoxNode(P(0, 0, 0), P(100, 100, 100),
                                  {{1, P(0, 0, 0), P(1, 1, 1)}, {2, P(6, 0, 0), P(1, 1, 1)}});
    root.children[5] = &child;
    Varn::Vector<Q::BoxItem> found;
    // Radius 5: the item at 6 +- 1 starts at 5 (touches), the child at 10 is far.
    Q::QuerySphere(&root, found, Q::SphereRegion{5.0f, P(0, 0, 0)});
    EXPECT_EQ((std::vector<uint32_t>{1}), Ids(found));
    // Radius 10: the child's box starts at 10 and only touches: its item,
    // which the sphere would reach on its own, stays hidden.
    found.clear();
    Q::QuerySphere(&root, found, Q::SphereRegion{10.0f, P(0, 0, 0)});
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), Ids(found));
    Q::QuerySphere(&root, found, Q::SphereRegion{10.6f, P(0, 0, 0)});
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 1, 2, 9}), Ids(found));
}
} // namespace

TEST(OctreeTest, InsertPlacesPointsByChildOrderAndDepth)
{
    PointOctree tree(Scene(), 2);
    // The centre lies on every shared face of the root's children: child 0
    // wins. Inside child 0 it is the (+,+,+) corner, held by child 6 alone.
    const PointOctree::Node* centre = tree.Insert(1, P(0, 0, 0));
    ASSERT_NE(nullptr, tree.GetRoot()->children[0]);
    EXPECT_EQ(tree.GetRoot()->children[0]->children[6], centre);
    EXPECT_EQ(2, DepthOf(tree, centre));
    // (+,-,+) is child 2, (+,+,-) child 7.
    const PointOctree::Node* plusMinusPlus = tree.Insert(2, P(60, -60, 60));
    ASSERT_NE(nullptr, tree.GetRoot()->children[2]);
    EXPECT_EQ(2, DepthOf(tree, plusMinusPlus));
    tree.Insert(3, P(10, 10, -10));
    EXPECT_NE(nullptr, tree.GetRoot()->children[7]);
    // Outside the root box (and NaN, which compares false): kept at the root.
    EXPECT_EQ(tree.GetRoot(), tree.Insert(4, P(101, 0, 0)));
    EXPECT_EQ(tree.GetRoot(), tree.Insert(5, P(std::nanf(""), 0, 0)));
    // The box edge is inside (inclusive).
    EXPECT_EQ(2, DepthOf(tree, tree.Insert(6, P(100, 100, 100))));
}

TEST(OctreeTest, RemoveTakesOneItemPerNodeEverywhere)
{
    PointOctree tree(Scene(), 2);
    tree.Insert(7, P(1, 1, 1));
    tree.Insert(7, P(1, 1, 1));
    tree.Insert(7, P(500, 0, 0)); // root
    tree.Insert(8, P(1, 1, 1));
    tree.Remove(99); // stored nowhere: nothing changes
    EXPECT_EQ(4u, Sphere(tree, 1000, P(0, 0, 0)).size());
    tree.Remove(7);
    // One 7 left in the shared leaf; the root's is gone.
    std::vector<uint32_t> left = Sphere(tree, 1000, P(0, 0, 0));
    std::sort(left.begin(), left.end());
    EXPECT_EQ((std::vector<uint32_t>{7, 8}), left);
}

TEST(OctreeTest, SphereIsStrictAndPrunesTouchingNodes)
{
    PointOctree tree(Scene(), 2);
    tree.Insert(1, P(10, 0, 0));
    // Exactly at the radius: not reported; just inside: reported.
    EXPECT_EQ(std::vector<uint32_t>{}, Sphere(tree, 10, P(20, 0, 0)));
    EXPECT_EQ(std::vector<uint32_t>{1}, Sphere(tree, 10.001f, P(20, 0, 0)));
    // Kept at the root, 4 from the sphere's centre; but the sphere only
    // touches the root box (its face x = 100 lies at the radius), so the root
    // is not visited at all.
    tree.Insert(2, P(101, 0, 0));
    EXPECT_EQ(std::vector<uint32_t>{}, Sphere(tree, 5, P(105, 0, 0)));
    EXPECT_EQ(std::vector<uint32_t>{2}, Sphere(tree, 5.001f, P(105, 0, 0)));
}

TEST(OctreeTest, FrustumKeepsPointsOnThePlanes)
{
    PointOctree tree(Scene(), 2);
    tree.Insert(1, P(0, 0, 0));
    tree.Insert(2, P(50, 0, 0));
    tree.Insert(3, P(-50, 0, 0));
    // Keeps x in [0, 50]: the planes x >= 0 and -x + 50 >= 0, the rest open.
    const PointOctree::Plane planes[6] = {{1, 0, 0, 0},     {-1, 0, 0, 50},  {0, 1, 0, 1000},
                                          {0, -1, 0, 1000}, {0, 0, 1, 1000}, {0, 0, -1, 1000}};
    std::vector<uint32_t> found;
    tree.QueryFrustum(planes, [&found](uint32_t v) { found.push_back(v); });
    std::sort(found.begin(), found.end());
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), found);
}

TEST(OctreeTest, UsedUpArenaKeepsTheItemInTheCurrentNode)
{
    // Depth 2 has 64 nodes, fewer than the 73 of a full tree.
    PointOctree tree(Scene(), 2);
    int32_t atRoot = 0;
    uint32_t value = 0;
    for (int32_t child = 0; child < 8; ++child)
    {
        for (int32_t grandchild = 0; grandchild < 8; ++grandchild)
        {
            Box level1[8];
            PointOctree::ChildBoxes(Scene(), level1);
            Box level2[8];
            PointOctree::ChildBoxes(level1[child], level2);
            const PointOctree::Node* node = tree.Insert(value++, level2[grandchild].center);
            ASSERT_NE(nullptr, node);
            if (DepthOf(tree, node) == 0)
                ++atRoot;
        }
    }
    EXPECT_EQ(64u, tree.GetArena()->GetUsed());
    // Each of the first seven children took itself and its 8 children
    // (1 + 7 * 9 = 64 nodes): the last child's values stay at the root.
    EXPECT_EQ(8, atRoot);
    // Every value is still found.
    EXPECT_EQ(64u, Sphere(tree, 1000, P(0, 0, 0)).size());
}

TEST(OctreeTest, DepthAboveSixIsReportedAndKept)
{
    g_messages.clear();
    const Varn::DeveloperBox::TestHook previous = Varn::DeveloperBox::SetTestHook(&Record);
    const bool dialog = Varn::show_crash_dialog;
    Varn::show_crash_dialog = true;
    {
        PointOctree tree(Box(P(0, 0, 0), P(1, 1, 1)), 7);
        EXPECT_EQ(7u, tree.GetDepth());
        tree.Insert(1, P(0.5f, 0.5f, 0.5f));
        EXPECT_EQ(1u, Sphere(tree, 1, P(0.5f, 0.5f, 0.5f)).size());
    }
    Varn::show_crash_dialog = dialog;
    Varn::DeveloperBox::SetTestHook(previous);
    ASSERT_EQ(1u, g_messages.size());
    EXPECT_NE(std::string::npos, g_messages[0].find("Max allowed octree depth 6, got:  7"));
}

TEST(OctreeTest, ShellAndCylinderQueriesTakeWhatLiesStrictlyBetweenTheirRadii)
{
    PointOctree tree(Scene(), 2);
    // Along +x from the origin at 0, 5, 10, 15 and 20; one more 60 up.
    for (uint32_t i = 0; i < 5; ++i)
        tree.Insert(i, P(5.0f * i, 0, 0));
    tree.Insert(9, P(10, 0, 60));
    auto sorted = [](std::vector<uint32_t> v)
    {
        std::sort(v.begin(), v.end());
        return v;
    };
    struct Case
    {
        const char* what;
        float inner, outer;
        std::vector<uint32_t> shell, cylinder;
    };
    const Case cases[] = {
        {"both radii exclusive", 5, 15, {2}, {2, 9}},
        {"inner 0 keeps the centre out", 0, 6, {1}, {1}},
        {"a wide band", 4, 30, {1, 2, 3, 4}, {1, 2, 3, 4, 9}},
        {"an empty band", 10, 10, {}, {}},
    };
    const P up(0, 0, 1);
    for (const Case& c : cases)
    {
        std::vector<uint32_t> shell, cylinder;
        tree.QueryShell(P(0, 0, 0), c.inner, c.outer, [&shell](uint32_t v) { shell.push_back(v); });
        // From 100 below to 100 above the origin: both ends are inside.
        tree.QueryCylinder(up, P(0, 0, -60), c.inner, c.outer, 120,
                           [&cylinder](uint32_t v) { cylinder.push_back(v); });
        EXPECT_EQ(c.shell, sorted(shell)) << c.what;
        EXPECT_EQ(c.cylinder, sorted(cylinder)) << c.what;
    }
    // The cylinder's ends: t = 0 and t = length are inside, past them not.
    std::vector<uint32_t> ends;
    tree.QueryCylinder(up, P(0, 0, 0), 5, 15, 60, [&ends](uint32_t v) { ends.push_back(v); });
    EXPECT_EQ((std::vector<uint32_t>{2, 9}), sorted(ends));
    ends.clear();
    tree.QueryCylinder(up, P(0, 0, 0.5f), 5, 15, 59, [&ends](uint32_t v) { ends.push_back(v); });
    EXPECT_TRUE(ends.empty());

    tree.Clear();
    EXPECT_TRUE(Sphere(tree, 1000, P(0, 0, 0)).empty());
    tree.Insert(7, P(10, 0, 0));
    EXPECT_EQ(1u, Sphere(tree, 1000, P(0, 0, 0)).size()) << "the nodes stay usable";
}
