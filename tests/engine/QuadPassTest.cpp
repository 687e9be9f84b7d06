// The quad pass on a recording device: its draw over the whole target, and
// that the driver is handed the draw at once, before the passes after it
// bind anything.
#include <gtest/gtest.h>

#include "PassRecording.h"
#include "TechniqueFixture.h"

#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/pass/CompositorPassQuad.h"

#include <OgreDefaultHardwareBufferManager.h>

#include <string>
#include <vector>

using namespace Varn;

namespace
{
class QuadPassTest : public ::testing::Test
{
protected:
    QuadPassTest() { m_fixture.LoadDataMaterials(); }

    VarnTest::TechniqueFixture m_fixture;
    Ogre::DefaultHardwareBufferManager m_buffers;
    VarnTest::CompositorLog m_log;
    VarnTest::PassGraph m_graph{m_log};
    CompositorFrame m_frame{nullptr};
};

TEST_F(QuadPassTest, TheQuadIsHandedToTheDriverRightAfterItsDraw)
{
    m_graph.AddTarget("window", 1);
    CompositorPassQuadDesc desc;
    desc.m_material = "compositor/blit_ao";
    IntrusivePtr<CompositorPassQuad> quad = new CompositorPassQuad(desc);
    m_graph.AddPass("window", quad);
    // A pass after it, as the GUI follows the window's quad.
    m_graph.AddPass("window", new VarnTest::RecordingPass(m_log, std::make_unique<CompositorPassQuadDesc>()));
    ASSERT_TRUE(m_graph.Finalize());
    m_log.clear();
    m_graph.Render(m_frame);

    const std::vector<std::string> lines = VarnTest::Lines(m_log, {"draw", "submit", "pass"});
    ASSERT_EQ(lines.size(), 3u) << "one draw, one hand-over, then the next pass";
    EXPECT_EQ(lines[0].rfind("draw v3 start0", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "submit");
    EXPECT_EQ(lines[2].rfind("pass n", 0), 0u) << lines[2];
}
} // namespace
