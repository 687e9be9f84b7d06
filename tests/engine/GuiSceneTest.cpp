// labels: unit
// The GUI scene: roots by name and priority, error groups, deferred and
// immediate removal of roots, the frame it writes and how a root is placed
// on the screen.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GuiItemSupport.h"
#include "support/TestEnv.h"
#include "varn/gui/script/GuiScriptRunner.h"

namespace
{
using namespace Varn;
using VarnTest::RootDef;
using Vec2 = Math::Vector2<float>;

class GuiSceneTest : public VarnTest::GuiLiveTest
{
protected:
    GuiRootGroup* Root(const char* name, float priority, float w = 100.0f, float h = 100.0f)
    {
        auto def = RootDef(name, w, h, priority);
        return static_cast<GuiRootGroup*>(m_scene->CreateInstance(*def, name, nullptr));
    }
    // The order in which the roots were written this frame.
    std::vector<std::string> WrittenOrder(std::initializer_list<GuiItem*> roots)
    {
        std::vector<std::pair<int, std::string>> order;
        for (GuiItem* root : roots)
            if (root->GetNodeIndex(0) >= 0)
                order.emplace_back(root->GetNodeIndex(0), root->GetName().c_str());
        std::sort(order.begin(), order.end());
        std::vector<std::string> names;
        for (const auto& entry : order)
            names.push_back(entry.second);
        return names;
    }
};

TEST_F(GuiSceneTest, RootsAreWrittenByPriorityThenCreation)
{
    m_scene->SetScreenSize(Vec2(100.0f, 100.0f));
    GuiRootGroup* ten = Root("ten", 10.0f);
    GuiRootGroup* five = Root("five", 5.0f);
    GuiRootGroup* fiveToo = Root("five_too", 5.0f);
    GuiRootGroup* zero = Root("zero", 0.0f);
    GuiRootGroup* fiveLast = Root("five_last", 5.0f);
    Frame();
    EXPECT_EQ(WrittenOrder({ten, five, fiveToo, zero, fiveLast}),
              (std::vector<std::string>{"zero", "five", "five_too", "five_last", "ten"}));
    EXPECT_EQ(m_state.GetRecords().size(), 2u); // projection, frame start
    EXPECT_TRUE(m_scene->HasInstance("ten"));
    EXPECT_EQ(m_scene->GetInstance("ten"), ten);
}

TEST_F(GuiSceneTest, EmptySceneWritesOnlyTheHeader)
{
    Frame();
    ASSERT_EQ(m_state.GetRecords().size(), 1u);
    EXPECT_EQ(m_state.GetRecords()[0]->m_type, GUI_RECORD_PROJECTION);
    EXPECT_EQ(m_state.GetNodeCount(), 0u);
}

TEST_F(GuiSceneTest, ErrorGroupsBelongToTheirScene)
{
    Root("menu", 0.0f);
    VarnTest::ContinueAfterFailedChecks checks;
    const std::string before = VarnTest::LogText();
    GuiGroup* first = m_scene->CreateInstance(*RootDef("menu", 1.0f, 1.0f), "menu", nullptr);
    GuiGroup* second = m_scene->CreateInstance(*RootDef("menu", 1.0f, 1.0f), "menu", nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->GetName(), "error");
    EXPECT_EQ(VarnTest::ContinueAfterFailedChecks::Count(), 2);
    const std::string log = VarnTest::LogSince(before);
    EXPECT_NE(log.find("Error: GUI name already in use: menu"), std::string::npos);
    EXPECT_EQ(m_scene->GetDrawList().size(), 1u); // the first root stays, the error group is never drawn

    GuiGroup* missing = m_scene->GetInstance("nothing");
    EXPECT_EQ(missing->GetName(), "error");
    EXPECT_EQ(missing->GetScene(), m_scene.get());

    // Another scene (another thread's) has error groups of its own.
    GuiScene other(true);
    GuiGroup* otherMissing = other.GetInstance("nothing");
    EXPECT_NE(otherMissing, missing);
    EXPECT_EQ(otherMissing->GetScene(), &other);
}

TEST_F(GuiSceneTest, DestroyedRootIsDrawnUntilItsHideScriptEnds)
{
    auto def = RootDef("popup", 100.0f, 100.0f);
    VarnTest::AddWaitScript(*def, "OnHide", 1.0f);
    GuiGroup* popup = m_scene->CreateInstance(*def, "popup", nullptr);
    popup->Destroy();
    EXPECT_FALSE(m_scene->HasInstance("popup"));
    Frame(0.0f); // starts the script
    EXPECT_EQ(m_state.GetNodeCount(), 1u);
    Frame(0.5f);
    EXPECT_EQ(m_state.GetNodeCount(), 1u);
    Frame(0.6f); // the script ends and the root goes in this update
    EXPECT_EQ(m_state.GetNodeCount(), 0u);
    EXPECT_TRUE(m_scene->GetDrawList().empty());
}

TEST_F(GuiSceneTest, RemovedRootGoesAtOnce)
{
    auto def = RootDef("hud", 100.0f, 100.0f);
    VarnTest::AddWaitScript(*def, "OnHide", 1.0f);
    m_scene->CreateInstance(*def, "hud", nullptr);
    m_scene->RemoveInstance(IdString("hud"));
    EXPECT_FALSE(m_scene->HasInstance("hud"));
    EXPECT_TRUE(m_scene->GetDrawList().empty());
    EXPECT_EQ(m_scene->GetScriptRunner()->GetRunCount(), 0u);
    const std::string before = VarnTest::LogText();
    m_scene->RemoveInstance(IdString("hud"));
    EXPECT_NE(VarnTest::LogSince(before).find("Warning: Unable to remove gui root instance: hud"),
              std::string::npos);
}

TEST_F(GuiSceneTest, AnonymousRootsAreDestroyedThroughTheirLifeCycle)
{
    GuiGroup* background = m_scene->CreateAnonymousInstance(*RootDef("bg", 100.0f, 100.0f));
    EXPECT_EQ(background->GetName(), "");
    EXPECT_EQ(m_scene->GetDrawList().size(), 1u);
    background->Destroy();
    Frame();
    EXPECT_TRUE(m_scene->GetDrawList().empty());
}

// A root's placement: its design rectangle onto -1..1, keeping its aspect
// unless it is full screen.
struct Fit
{
    float w, h, sw, sh;
    bool fullScreen;
    float fx, fy;
};

TEST_F(GuiSceneTest, RootsKeepTheirAspect)
{
    const Fit fits[] = {{1920, 1080, 1280, 1024, false, 1.0f, 0.703125f},
                        {1920, 1080, 2560, 1080, false, 0.75f, 1.0f},
                        {1920, 1080, 1920, 1080, false, 1.0f, 1.0f},
                        {1024, 768, 1920, 1080, false, 0.75f, 1.0f}, // 4:3 on 16:9: bars left and right
                        {1920, 1080, 1280, 1024, true, 1.0f, 1.0f}};
    for (const Fit& fit : fits)
    {
        auto def = RootDef("r", fit.w, fit.h);
        def->m_fullScreen = fit.fullScreen;
        GuiScene scene(true);
        GuiGroup* root = scene.CreateInstance(*def, "r", nullptr);
        scene.SetScreenSize(Vec2(fit.sw, fit.sh));
        GuiSceneState state(0, AllocatorCore::Instance());
        scene.Update(0.0f, state);
        const Math::Matrix3& m = root->GetTransform();
        EXPECT_FLOAT_EQ(m.m[0][0], 2.0f / fit.w * fit.fx) << fit.w << "x" << fit.h << " on " << fit.sw;
        EXPECT_FLOAT_EQ(m.m[1][1], -2.0f / fit.h * fit.fy) << fit.w << "x" << fit.h << " on " << fit.sw;
        // The corners land symmetric about the centre.
        const Math::Vector3<float> corner = m * Math::Vector3<float>(0.0f, 0.0f, 1.0f);
        EXPECT_FLOAT_EQ(corner.x, -fit.fx);
        EXPECT_FLOAT_EQ(corner.y, fit.fy);
    }
}

TEST_F(GuiSceneTest, RootWithoutSizeSendsNoInfinities)
{
    m_scene->SetScreenSize(Vec2(800.0f, 600.0f));
    GuiRootGroup* flat = Root("flat", 0.0f, 100.0f, 0.0f);
    flat->CreateItem(*VarnTest::RectDef("r"), nullptr);
    Frame();
    for (const Math::Matrix3& world : m_state.GetWorldTransforms().m_matrices)
        for (const auto& row : world.m)
            for (float value : row)
                EXPECT_TRUE(std::isfinite(value));
    // And no screen at all.
    m_scene->SetScreenSize(Vec2(0.0f, 0.0f));
    Root("wide", 0.0f, 100.0f, 100.0f);
    Frame();
    for (const Math::Matrix3& world : m_state.GetWorldTransforms().m_matrices)
        for (const auto& row : world.m)
            for (float value : row)
                EXPECT_TRUE(std::isfinite(value));
}

TEST_F(GuiSceneTest, FrameBeyondTheNodeLimitSkipsItems)
{
    m_scene->SetScreenSize(Vec2(100.0f, 100.0f));
    GuiRootGroup* root = Root("many", 0.0f);
    const int count = 32800;
    auto def = VarnTest::RectDef("x");
    for (int i = 0; i < count; ++i)
        root->InsertItem(*def, UtfString(("x" + std::to_string(i)).c_str()), nullptr);
    const std::string before = VarnTest::LogText();
    Frame();
    EXPECT_EQ(m_state.GetNodeCount(), size_t(GUI_MAX_NODES));
    EXPECT_FALSE(VarnTest::LogSince(before).empty());
    int written = 0;
    for (GuiItem* child : root->GetChildList())
    {
        const int16_t node = child->GetNodeIndex(0);
        EXPECT_GE(node, -1);
        written += node >= 0 ? 1 : 0;
    }
    EXPECT_EQ(written, int(GUI_MAX_NODES) - 1); // the root took one node
    // Every item record points at a node of this frame.
    for (const GuiRecord* record : m_state.GetRecords())
    {
        if (record->m_type == GUI_RECORD_ITEM)
        {
            EXPECT_GE(static_cast<const GuiItemRecord*>(record)->m_nodeIndex[0], 0);
        }
    }
}
} // namespace
