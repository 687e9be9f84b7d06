// labels: unit
// The GUI item: anchors, transforms, paths, hit tests, the write into a scene
// state, and the show / hide / destroy life cycle with and without scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "GuiItemSupport.h"
#include "support/TestEnv.h"
#include "varn/gui/script/GuiScriptRunner.h"

namespace
{
using namespace Varn;
using VarnTest::AddWaitScript;
using VarnTest::RectDef;
using VarnTest::TestRect;
using Vec2 = Math::Vector2<float>;

class GuiItemTest : public VarnTest::GuiLiveTest
{
protected:
    GuiItemTest() : m_root(MakeRoot()) {}
    // The items tell the listener of their end: they go first.
    ~GuiItemTest() override { m_scene.reset(); }

    TestRect* AddRect(const GuiDef& def, GuiGroup* parent = nullptr)
    {
        GuiGroup* group = parent != nullptr ? parent : m_root;
        return static_cast<TestRect*>(group->CreateItem(def, &m_listener));
    }
    // Starts the scripts waiting to start, then lets one second pass.
    void Tick()
    {
        m_scene->GetScriptRunner()->Update(0.0f);
        m_scene->GetScriptRunner()->Update(1.0f);
    }

    GuiRootGroup* m_root;
    VarnTest::RecordingListener m_listener;
};

Vec2 Apply(const Math::Matrix3& m, float x, float y)
{
    const Math::Vector3<float> out = m * Math::Vector3<float>(x, y, 1.0f);
    return {out.x, out.y};
}

TEST_F(GuiItemTest, AnchorOffsetsFollowTheAlignment)
{
    const struct
    {
        GuiAlignment alignment;
        float x, y;
    } cases[] = {{0, 0, 0},     {1, -50, 0}, {2, -100, 0}, {3, -100, -25}, {4, -100, -50},
                 {5, -50, -50}, {6, 0, -50}, {7, 0, -25},  {8, -50, -25},  {9, 0, 0}};
    TestRect* rect = AddRect(*RectDef("r"));
    for (const auto& c : cases)
    {
        rect->m_alignment = c.alignment;
        const Vec2 offset = rect->GetAnchorOffset();
        EXPECT_EQ(offset.x, c.x) << int(c.alignment);
        EXPECT_EQ(offset.y, c.y) << int(c.alignment);
    }
}

TEST_F(GuiItemTest, TransformPlacesTheContent)
{
    auto def = RectDef("r");
    def->m_alignment = 8; // center
    def->m_offset[0] = 10.0f;
    def->m_offset[1] = 20.0f;
    TestRect* rect = AddRect(*def);
    Vec2 a = Apply(rect->GetTransform(), 0.0f, 0.0f);
    Vec2 b = Apply(rect->GetTransform(), 100.0f, 50.0f);
    EXPECT_FLOAT_EQ(a.x, -40.0f);
    EXPECT_FLOAT_EQ(a.y, -5.0f);
    EXPECT_FLOAT_EQ(b.x, 60.0f);
    EXPECT_FLOAT_EQ(b.y, 45.0f);

    // 90 degrees turns the local x axis onto the parent's y axis.
    rect->m_alignment = 0;
    rect->m_rotationAngle = 90.0f;
    rect->UpdateTransform();
    const Vec2 x = Apply(rect->GetTransform(), 1.0f, 0.0f);
    EXPECT_NEAR(x.x, 10.0f, 1e-5f);
    EXPECT_FLOAT_EQ(x.y, 21.0f);

    // A zero scale (not the animation's) collapses the item.
    rect->m_scale = Vec2(1.0f, 0.0f);
    rect->UpdateTransform();
    for (const auto& row : rect->GetTransform().m)
        for (float value : row)
            EXPECT_EQ(value, 0.0f);
    // A zero animation scale keeps the translation.
    rect->m_rotationAngle = 0.0f;
    rect->m_scale = Vec2(1.0f, 1.0f);
    rect->m_animScale = Vec2(0.0f, 0.0f);
    rect->UpdateTransform();
    EXPECT_EQ(rect->GetTransform().m[0][0], 0.0f);
    EXPECT_EQ(rect->GetTransform().m[0][2], 10.0f);
    EXPECT_EQ(rect->GetTransform().m[1][2], 20.0f);

    // Empty bounds keep whatever transform the item had.
    rect->SetRectSize(0.0f, 0.0f);
    rect->m_offset = Vec2(500.0f, 500.0f);
    rect->UpdateTransform();
    EXPECT_EQ(rect->GetTransform().m[0][2], 10.0f);
}

TEST_F(GuiItemTest, PositionsAndRelativePositions)
{
    auto groupDef = VarnTest::GroupDef("g", 200.0f, 100.0f);
    GuiGroup* group = static_cast<GuiGroup*>(m_root->CreateItem(*groupDef, nullptr));
    TestRect* rect = AddRect(*RectDef("r"), group);
    rect->SetRelativePosition(Vec2(0.5f, 0.5f));
    EXPECT_EQ(rect->GetOffset().x, 100.0f);
    EXPECT_EQ(rect->GetOffset().y, 50.0f);
    rect->SetPosition2D(Vec2(100.0f + 1e-8f, 50.0f));
    EXPECT_EQ(rect->GetTransform().m[0][2], 100.0f);
    rect->SetPosition2D(Vec2(7.0f, 8.0f));
    EXPECT_EQ(rect->GetTransform().m[0][2], 7.0f);
    EXPECT_EQ(rect->GetTransform().m[1][2], 8.0f);
}

TEST_F(GuiItemTest, PathsStopBelowTheRoot)
{
    auto a = VarnTest::GroupDef("a", 10.0f, 10.0f);
    GuiGroup* group = static_cast<GuiGroup*>(m_root->CreateItem(*a, nullptr));
    TestRect* b = AddRect(*RectDef("b"), group);
    EXPECT_EQ(m_root->GetPath(nullptr), "root");
    EXPECT_EQ(group->GetPath(nullptr), "a");
    EXPECT_EQ(b->GetPath(nullptr), "a.b");
    EXPECT_EQ(b->GetPath(group), "b");
    EXPECT_EQ(b->GetRoot(), m_root);
    EXPECT_EQ(m_root->GetItem("a.b"), b);
}

TEST_F(GuiItemTest, HitTestsUseTheLastWrittenFrame)
{
    auto def = RectDef("r");
    def->m_offset[0] = 100.0f;
    def->m_offset[1] = 200.0f;
    TestRect* rect = AddRect(*def);
    // Never written: no node, no hit.
    EXPECT_FALSE(rect->HitTest(Vec2(0.0f, 0.0f), m_scene->GetLastTransforms()));
    Frame();
    const GuiTransformList& last = m_scene->GetLastTransforms();
    // The root maps 1000 x 1000 onto -1..1, y up: pixel (x, y) is at
    // (x / 500 - 1, 1 - y / 500).
    auto screen = [](float x, float y) { return Vec2(x / 500.0f - 1.0f, 1.0f - y / 500.0f); };
    Vec2 local;
    EXPECT_TRUE(rect->HitTest(screen(150.0f, 225.0f), local, last));
    EXPECT_NEAR(local.x, 50.0f, 1e-3f);
    EXPECT_NEAR(local.y, 25.0f, 1e-3f);
    EXPECT_TRUE(rect->HitTest(screen(100.0f, 200.0f), last)); // the edge counts
    EXPECT_FALSE(rect->HitTest(screen(99.0f, 200.0f), last));
    EXPECT_FALSE(rect->HitTest(screen(150.0f, 251.0f), last));

    // A zero scale covers nothing.
    rect->m_scale = Vec2(0.0f, 1.0f);
    rect->UpdateTransform();
    Frame();
    EXPECT_FALSE(rect->HitTest(screen(150.0f, 225.0f), m_scene->GetLastTransforms()));
}

TEST_F(GuiItemTest, WriteSkipsTransparentItemsAndClearsTheRefresh)
{
    auto def = RectDef("r");
    TestRect* rect = AddRect(*def);
    EXPECT_EQ(rect->GetRefresh(), GuiItem::REFRESH_ONCE);
    Frame();
    ASSERT_EQ(m_state.GetNodeCount(), 2u); // root and item
    EXPECT_EQ(rect->GetNodeIndex(0), 1);
    EXPECT_EQ(rect->GetRefresh(), GuiItem::REFRESH_NONE);
    const auto* record = static_cast<const GuiItemRecord*>(m_state.GetRecords().back());
    EXPECT_EQ(record->m_type, GUI_RECORD_ITEM);
    EXPECT_EQ(record->m_renders.size(), 1u);
    EXPECT_EQ(record->m_refresh, 1);

    // Alpha plus animation alpha exactly 0: nothing written, refresh next time.
    rect->m_animAlpha = -1.0f;
    GuiSceneState state(1, AllocatorCore::Instance());
    rect->WriteRenderData(state, -1, false);
    EXPECT_EQ(state.GetNodeCount(), 0u);
    EXPECT_EQ(rect->GetRefresh(), GuiItem::REFRESH_ONCE);

    // Refresh "always" survives writes.
    rect->m_animAlpha = 0.0f;
    rect->SetRefresh(GuiItem::REFRESH_ALWAYS);
    rect->WriteRenderData(state, -1, false);
    EXPECT_EQ(rect->GetNodeIndex(1), 0);
    EXPECT_EQ(rect->GetRefresh(), GuiItem::REFRESH_ALWAYS);
}

// One life-cycle walk: the item's definition, the steps, and after each step
// the item's state ("gone" once its group deleted it); the listener's calls
// at the end.
struct LifeCase
{
    const char* name;
    bool scriptsEnabled;
    float onShow; // seconds of the "OnShow" script, < 0 for none
    float onHide; // the same for "OnHide"
    bool visible; // the definition's visibility
    std::vector<std::string> steps;
    std::vector<std::string> states;
    std::vector<std::string> events;
};

void PrintTo(const LifeCase& c, std::ostream* out)
{
    *out << c.name;
}

class GuiLifeCycleTest : public ::testing::TestWithParam<LifeCase>
{
};

TEST_P(GuiLifeCycleTest, Walk)
{
    const LifeCase& c = GetParam();
    GuiManager::CreateInstance();
    GuiManager::Instance()->RegisterItemFactory("image", MakeShared<VarnTest::TestRectFactory>());
    {
        VarnTest::RecordingListener listener; // outlives the scene's items
        GuiScene scene(c.scriptsEnabled);
        auto rootDef = VarnTest::RootDef("root", 100.0f, 100.0f);
        GuiGroup* root = scene.CreateInstance(*rootDef, "root", nullptr);
        auto def = RectDef("x", c.visible);
        if (c.onShow >= 0.0f)
            AddWaitScript(*def, "OnShow", c.onShow);
        if (c.onHide >= 0.0f)
            AddWaitScript(*def, "OnHide", c.onHide);
        GuiItem* item = root->CreateItem(*def, &listener);
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(c.steps.size(), c.states.size());
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            const std::string& step = c.steps[i];
            if (step == "show")
                item->SetVisible(true);
            else if (step == "hide")
                item->SetVisible(false);
            else if (step == "destroy")
                item->Destroy();
            else if (step == "tick")
            {
                scene.GetScriptRunner()->Update(0.0f);
                scene.GetScriptRunner()->Update(1.0f);
            }
            item = root->FindChild(IdString("x"));
            const std::string state = item != nullptr ? GuiItem::LifeStateName(item->GetLifeState()) : "gone";
            EXPECT_EQ(state, c.states[i]) << "after step " << i << " (" << step << ")";
            if (item == nullptr)
                break;
        }
        EXPECT_EQ(listener.m_events, c.events);
    }
    GuiManager::DestroyInstance();
}

INSTANTIATE_TEST_SUITE_P(Cases, GuiLifeCycleTest,
                         ::testing::Values(LifeCase{"NoScripts",
                                                    true,
                                                    -1,
                                                    -1,
                                                    true,
                                                    {"hide", "show", "destroy"},
                                                    {"Hidden", "Idle", "gone"},
                                                    {"created x", "hidden x", "shown x", "destroyed x"}},
                                           LifeCase{"ShowScriptReportsShown",
                                                    true,
                                                    1,
                                                    -1,
                                                    true,
                                                    {"tick", "hide"},
                                                    {"Idle", "Hidden"},
                                                    {"shown x", "hidden x"}},
                                           LifeCase{"HideScriptKeepsItOnScreen",
                                                    true,
                                                    -1,
                                                    1,
                                                    true,
                                                    {"hide", "tick"},
                                                    {"OnHideScript", "Hidden"},
                                                    {"created x", "hidden x"}},
                                           LifeCase{"ShowDuringHideScript",
                                                    true,
                                                    -1,
                                                    1,
                                                    true,
                                                    {"hide", "show", "tick"},
                                                    {"OnHideScript", "Idle", "Idle"},
                                                    {"created x"}},
                                           LifeCase{"ScriptsDisabled",
                                                    false,
                                                    1,
                                                    1,
                                                    true,
                                                    {"hide", "show"},
                                                    {"Hidden", "Idle"},
                                                    {"created x", "hidden x", "shown x"}},
                                           LifeCase{"CreatedHidden",
                                                    true,
                                                    -1,
                                                    1,
                                                    false,
                                                    {"show", "tick"},
                                                    {"Idle", "Idle"},
                                                    {"created x", "shown x"}},
                                           LifeCase{"DestroyWaitsForHideScript",
                                                    true,
                                                    -1,
                                                    1,
                                                    true,
                                                    {"destroy", "tick"},
                                                    {"DestroyOnRemoveScript", "gone"},
                                                    {"created x", "destroyed x"}},
                                           LifeCase{"DestroyDuringHideScript",
                                                    true,
                                                    -1,
                                                    1,
                                                    true,
                                                    {"hide", "destroy", "tick"},
                                                    {"OnHideScript", "DestroyOnRemoveScript", "gone"},
                                                    {"created x", "destroyed x"}},
                                           LifeCase{"HiddenDestroyedAtOnce",
                                                    true,
                                                    -1,
                                                    -1,
                                                    false,
                                                    {"destroy"},
                                                    {"gone"},
                                                    {"created x", "destroyed x"}}),
                         [](const ::testing::TestParamInfo<LifeCase>& info)
                         { return std::string(info.param.name); });

TEST_F(GuiItemTest, SecondDestroyIsLogged)
{
    auto def = RectDef("x");
    AddWaitScript(*def, "OnHide", 1.0f);
    GuiItem* item = AddRect(*def);
    item->Destroy();
    const std::string before = VarnTest::LogText();
    item->Destroy();
    EXPECT_NE(VarnTest::LogSince(before).find("Invalid GuiItem destruction?"), std::string::npos);
    EXPECT_EQ(item->GetLifeState(), GuiItem::STATE_DESTROY_ON_REMOVE_SCRIPT);
}

TEST_F(GuiItemTest, GroupDestructionWaitsForChildScripts)
{
    auto groupDef = VarnTest::GroupDef("g", 10.0f, 10.0f);
    auto slow = RectDef("slow");
    AddWaitScript(*slow, "OnHide", 1.0f);
    groupDef->m_children["slow"] = slow;
    groupDef->m_children["quick"] = RectDef("quick");
    GuiGroup* group = static_cast<GuiGroup*>(m_root->CreateItem(*groupDef, &m_listener));
    group->FindChild(IdString("slow"))->SetListener(&m_listener);
    m_listener.Take();

    group->Destroy();
    EXPECT_EQ(group->GetLifeState(), GuiItem::STATE_DESTROY_WAIT_FOR_CHILDREN);
    ASSERT_EQ(group->GetPending().size(), 1u);
    EXPECT_EQ(group->FindChild(IdString("slow"))->GetLifeState(),
              GuiItem::STATE_DESTROYING_PARENT_ON_REMOVE_SCRIPT);
    EXPECT_EQ(group->FindChild(IdString("quick"))->GetLifeState(), GuiItem::STATE_REMOVE_WITH_PARENT);
    EXPECT_TRUE(m_root->GetPending().size() == 1u);

    Tick();
    // The child's script ended: the group is done and leaves its parent's
    // pending list; the parent's next write deletes it with its children.
    EXPECT_EQ(group->GetLifeState(), GuiItem::STATE_REMOVE);
    EXPECT_TRUE(m_root->GetPending().empty());
    Frame();
    EXPECT_EQ(m_root->FindChild(IdString("g")), nullptr);
    EXPECT_EQ(m_listener.Take(), (std::vector<std::string>{"destroyed slow", "destroyed g"}));
}

TEST_F(GuiItemTest, HideWaitingForChildrenCompletesWhenTheyAreGone)
{
    auto groupDef = VarnTest::GroupDef("g", 10.0f, 10.0f);
    auto child = RectDef("c");
    AddWaitScript(*child, "OnHide", 1.0f);
    groupDef->m_children["c"] = child;
    GuiGroup* group = static_cast<GuiGroup*>(m_root->CreateItem(*groupDef, &m_listener));
    m_listener.Take();
    group->FindChild(IdString("c"))->Destroy();
    ASSERT_EQ(group->GetPending().size(), 1u);

    group->SetVisible(false);
    EXPECT_EQ(group->GetLifeState(), GuiItem::STATE_HIDDEN);
    EXPECT_TRUE(group->IsVisible()); // still on screen while the child goes
    EXPECT_TRUE(m_listener.Take().empty());

    Tick();
    EXPECT_EQ(group->FindChild(IdString("c")), nullptr);
    EXPECT_TRUE(group->GetPending().empty());
    EXPECT_FALSE(group->IsVisible());
    EXPECT_EQ(m_listener.Take(), std::vector<std::string>{"hidden g"});
}

TEST_F(GuiItemTest, ChildRemovedByPathLeavesThePendingList)
{
    auto groupDef = VarnTest::GroupDef("g", 10.0f, 10.0f);
    auto child = RectDef("c");
    AddWaitScript(*child, "OnHide", 5.0f);
    groupDef->m_children["c"] = child;
    GuiGroup* group = static_cast<GuiGroup*>(m_root->CreateItem(*groupDef, nullptr));
    group->FindChild(IdString("c"))->Destroy();
    ASSERT_EQ(group->GetPending().size(), 1u);
    group->RemoveItem("c");
    EXPECT_TRUE(group->GetPending().empty());
    // Nothing of the deleted child is left to report.
    Tick();
    Tick();
    Tick();
    EXPECT_EQ(m_scene->GetScriptRunner()->GetRunCount(), 0u);
    group->Destroy();
    EXPECT_EQ(m_root->FindChild(IdString("g")), nullptr);
}

TEST_F(GuiItemTest, AutoNamesAreUniqueAcrossThreads)
{
    // Two scenes on two threads, as the cursors and the HUD have them.
    std::vector<std::string> names[2];
    std::thread threads[2];
    for (int t = 0; t < 2; ++t)
        threads[t] = std::thread(
            [t, &names]
            {
                for (int i = 0; i < 2000; ++i)
                    names[t].push_back(GuiGroup::NextAutoName().c_str());
            });
    for (std::thread& thread : threads)
        thread.join();
    std::set<std::string> all(names[0].begin(), names[0].end());
    all.insert(names[1].begin(), names[1].end());
    EXPECT_EQ(all.size(), 4000u);
    for (const std::string& name : all)
        EXPECT_EQ(name.rfind("auto#", 0), 0u);

    // Within one group the generated names follow each other.
    GuiItem* first = m_root->CreateAutoNamedItem(*RectDef("ignored"), nullptr);
    GuiItem* second = m_root->CreateAutoNamedItem(*RectDef("ignored"), nullptr);
    const unsigned a = std::stoul(first->GetName().substr(5).c_str());
    const unsigned b = std::stoul(second->GetName().substr(5).c_str());
    EXPECT_EQ(b, a + 1);
}
} // namespace

namespace
{
TEST_F(GuiItemTest, ScriptRunsReportTheirEndOnce)
{
    GuiScriptRunner& runner = *m_scene->GetScriptRunner();
    auto def = RectDef("x");
    GuiItem* item = AddRect(*def);
    m_listener.Take();
    GuiScriptDef effect(IdString("OnShow"));
    {
        SharedPtr<GuiScriptNodeDef> node = MakeShared<GuiScriptNodeDef>();
        IntrusivePtr<GuiScriptCommandWaitDef> wait(new GuiScriptCommandWaitDef());
        wait->m_seconds = 0.5f;
        node->m_command = wait;
        effect.GetRoot().m_children.push_back(node);
    }
    // A navigation effect replays the show script; a second one replaces the
    // first, whose end is still reported (and ignored: the state moved on).
    item->PlayShowScript(effect);
    EXPECT_EQ(item->GetLifeState(), GuiItem::STATE_ON_SHOW_SCRIPT);
    item->PlayShowScript(effect);
    EXPECT_EQ(runner.GetRunCount(), 2u);
    runner.Update(0.0f);
    EXPECT_EQ(runner.GetRunCount(), 1u); // the stopped run was reported and dropped
    EXPECT_EQ(m_listener.Take(), std::vector<std::string>{"shown x"});
    runner.Update(0.25f);
    EXPECT_EQ(item->GetLifeState(), GuiItem::STATE_IDLE);
    runner.Update(0.25f);
    EXPECT_EQ(runner.GetRunCount(), 0u);
    EXPECT_TRUE(m_listener.Take().empty());

    // Scripts of an item that is deleted are dropped without a report, also
    // one that a replay stopped but that still waits to report.
    item->PlayShowScript(effect);
    item->PlayShowScript(effect);
    m_root->RemoveItem("x");
    EXPECT_EQ(runner.GetRunCount(), 0u);
    runner.Update(1.0f);
    EXPECT_EQ(m_listener.Take(), std::vector<std::string>{"destroyed x"});
}
} // namespace
