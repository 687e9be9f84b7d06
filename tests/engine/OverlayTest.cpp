// labels: unit
// The overlay base: its panel follows the scene it is attached to, with the
// shown state kept across scene changes and lost only without a scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OverlaySupport.h"
#include "varn/gui/overlay/Overlay.h"

namespace
{
using namespace Varn;

const char* const PANEL =
    "GUI\n{\n\tid \"test/panel\"\n\twidth \"100\"\n\theight \"50\"\n\tlayout\n\t{\n"
    "\t\tbox\n\t\t{\n\t\t\ttype \"quad\"\n\t\t\tsize_x \"10\"\n\t\t\tsize_y \"10\"\n\t\t}\n\t}\n}\n";

class RecordingOverlay : public Overlay
{
public:
    std::vector<std::string> calls;
    bool failBuild = false;

    static GuiGroup* Create(GuiScene& scene, const char* definition)
    {
        return CreateInstance(scene, definition, definition);
    }

protected:
    void OnShow() override { calls.push_back("show"); }
    void OnHide() override { calls.push_back("hide"); }
    GuiGroup* CreateGui(GuiScene& scene) override
    {
        calls.push_back("build");
        return failBuild ? nullptr : CreateInstance(scene, "test/panel", "panel");
    }
    void OnSceneChange(GuiScene* scene) override
    {
        calls.push_back(scene != nullptr ? "change" : "change none");
    }
};

class OverlayTest : public VarnTest::OverlayTestBase
{
protected:
    void SetUp() override
    {
        OverlayTestBase::SetUp();
        MemoryStream stream;
        VarnTest::FillStream(stream, PANEL);
        ASSERT_EQ(UtfString("test/panel"), GuiDatabase::Instance()->LoadFromStream(stream));
    }
};

TEST_F(OverlayTest, ShownWithoutASceneBuildsVisibleWhenAttached)
{
    RecordingOverlay overlay;
    overlay.Show();
    EXPECT_TRUE(overlay.IsShown());
    EXPECT_EQ(nullptr, overlay.GetGroup());
    overlay.SetScene(m_scene.get());
    ASSERT_NE(nullptr, overlay.GetGroup());
    EXPECT_TRUE(overlay.GetGroup()->IsVisible());
    EXPECT_EQ(GuiItem::REFRESH_ALWAYS, overlay.GetGroup()->GetRefresh());
    // The same scene again builds nothing.
    overlay.SetScene(m_scene.get());
    EXPECT_EQ((std::vector<std::string>{"show", "change", "build"}), overlay.calls);

    overlay.Hide();
    EXPECT_FALSE(overlay.GetGroup()->IsVisible());
    overlay.Hide();
    EXPECT_EQ((std::vector<std::string>{"show", "change", "build", "hide"}), overlay.calls);
}

TEST_F(OverlayTest, SceneChangesKeepTheShownStateAndNoSceneHidesOnce)
{
    RecordingOverlay overlay;
    overlay.SetScene(m_scene.get());
    EXPECT_FALSE(overlay.GetGroup()->IsVisible()) << "hidden overlays build hidden";
    overlay.Show();
    EXPECT_TRUE(overlay.GetGroup()->IsVisible());

    GuiScene other(false);
    overlay.SetScene(&other);
    ASSERT_NE(nullptr, overlay.GetGroup());
    EXPECT_TRUE(other.HasInstance("panel"));
    EXPECT_TRUE(overlay.GetGroup()->IsVisible());
    // Coming back to a scene it left replaces the panel it left there.
    overlay.SetScene(m_scene.get());
    EXPECT_TRUE(m_scene->HasInstance("panel"));
    EXPECT_TRUE(overlay.IsShown());

    overlay.calls.clear();
    overlay.SetScene(nullptr);
    overlay.SetScene(nullptr);
    EXPECT_EQ((std::vector<std::string>{"change none", "hide"}), overlay.calls);
    EXPECT_FALSE(overlay.IsShown());
    EXPECT_EQ(nullptr, overlay.GetGroup());
    EXPECT_EQ(nullptr, overlay.GetScene());
}

TEST_F(OverlayTest, APanelThatCannotBeBuiltLeavesTheOverlayWorking)
{
    RecordingOverlay overlay;
    overlay.failBuild = true;
    overlay.SetScene(m_scene.get());
    EXPECT_EQ(nullptr, overlay.GetGroup());
    EXPECT_EQ(m_scene.get(), overlay.GetScene());
    overlay.Show();
    EXPECT_TRUE(overlay.IsShown());

    // A screen missing from the data is a logged error, not a stop.
    GuiScene other(false);
    EXPECT_EQ(nullptr, RecordingOverlay::Create(other, "test/absent"));
}
} // namespace
