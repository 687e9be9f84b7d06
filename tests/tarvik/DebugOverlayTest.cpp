// labels: unit
// The debug overlay over a GUI of the sample data's styles: texts queued on
// any thread become text items of the overlay scene at the next flush, in
// queue order and with their styles; labels wait for a flush with a world;
// an update without items writes nothing; and the allocator report goes on
// the overlay one text per allocator.
#include <gtest/gtest.h>

#include "engine/OverlaySupport.h"
#include "tarvik/app/AllocatorCmds.h"
#include "tarvik/graphics/DebugOverlayInjector.h"
#include "varn/Allocator.h"
#include "varn/ProfilingAllocator.h"
#include "varn/gui/GuiSceneState.h"

#include <string>
#include <thread>
#include <vector>

namespace
{
class DebugOverlayTest : public VarnTest::OverlayTestBase
{
protected:
    void SetUp() override
    {
        OverlayTestBase::SetUp();
        // Whatever an earlier test left queued goes with a flush.
        m_overlay.Init();
        m_overlay.Flush(nullptr);
    }
    void TearDown() override
    {
        m_overlay.Shutdown();
        OverlayTestBase::TearDown();
    }

    std::vector<Varn::GuiTextLine*> Items() const
    {
        std::vector<Varn::GuiTextLine*> items;
        for (Varn::GuiItem* item : m_overlay.GetRoot()->GetChildList())
            items.push_back(dynamic_cast<Varn::GuiTextLine*>(item));
        return items;
    }

    Tarvik::DebugOverlayInjector& m_overlay = Tarvik::DebugOverlayInjector::GetInstance();
    const float m_white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

TEST_F(DebugOverlayTest, QueuedTextsBecomeItemsInOrderWithTheirStyles)
{
    Varn::UtfString none;
    Varn::UtfString title = "debug_green";
    std::thread producer([&] { m_overlay.AddText(Varn::Math::Vector2<float>(10.0f, 20.0f), "first", m_white, none); });
    producer.join();
    m_overlay.AddText(Varn::Math::Vector2<float>(10.0f, 20.0f), "second", m_white, title);
    EXPECT_TRUE(title.empty()) << "the style is taken over";
    EXPECT_EQ(2u, m_overlay.GetQueuedTextCount());
    EXPECT_TRUE(m_overlay.GetRoot()->GetChildList().empty()) << "nothing before the flush";

    m_overlay.Flush(nullptr);
    EXPECT_EQ(0u, m_overlay.GetQueuedTextCount());
    const std::vector<Varn::GuiTextLine*> items = Items();
    ASSERT_EQ(2u, items.size());
    ASSERT_NE(nullptr, items[0]);
    ASSERT_NE(nullptr, items[1]);
    EXPECT_EQ("first", std::string(items[0]->GetContent().c_str()));
    EXPECT_EQ("second", std::string(items[1]->GetContent().c_str()));
    Varn::GuiDatabase& database = *Varn::GuiDatabase::Instance();
    ASSERT_TRUE(database.GetTextStyle("debug_white"));
    EXPECT_EQ(database.GetTextStyle("debug_white"), items[0]->GetStyle());
    EXPECT_EQ(database.GetTextStyle("debug_green"), items[1]->GetStyle());
    EXPECT_EQ(1.0f, items[1]->GetColor()[3]);

    // The next flush replaces them.
    m_overlay.AddText(5.0f, 5.0f, "third", m_white);
    m_overlay.Flush(nullptr);
    ASSERT_EQ(1u, Items().size());
    EXPECT_EQ("third", std::string(Items()[0]->GetContent().c_str()));
}

TEST_F(DebugOverlayTest, LabelsWaitForAWorldAndUpdatesNeedItems)
{
    m_overlay.AddLabel(Varn::Math::Vector3<float>(1.0f, 2.0f, 3.0f), "label", m_white);
    m_overlay.AddText(1.0f, 1.0f, "text", m_white);
    m_overlay.Flush(nullptr);
    EXPECT_EQ(1u, Items().size());
    EXPECT_EQ(1u, m_overlay.GetQueuedLabelCount());

    Varn::GuiSceneState state(0, Varn::AllocatorCore::Instance());
    state.FrameStart();
    m_overlay.Update(0.016f, state, Varn::Math::Vector2<float>(1280.0f, 720.0f), Varn::GuiMatrix4());
    EXPECT_GT(state.GetNodeCount(), 0u);
    EXPECT_EQ(1280.0f, m_overlay.GetRoot()->GetSize().x);

    // Without items: nothing written, not even the size.
    m_overlay.Flush(nullptr);
    Varn::GuiSceneState empty(0, Varn::AllocatorCore::Instance());
    empty.FrameStart();
    m_overlay.Update(0.016f, empty, Varn::Math::Vector2<float>(640.0f, 360.0f), Varn::GuiMatrix4());
    EXPECT_EQ(0u, empty.GetNodeCount());
    EXPECT_EQ(1280.0f, m_overlay.GetRoot()->GetSize().x);

    // Before Init (after Shutdown) only queuing works.
    m_overlay.Shutdown();
    m_overlay.AddText(1.0f, 1.0f, "waiting", m_white);
    m_overlay.Flush(nullptr);
    EXPECT_EQ(1u, m_overlay.GetQueuedTextCount());
    m_overlay.Init();
    m_overlay.Flush(nullptr);
    ASSERT_EQ(1u, Items().size());
    EXPECT_EQ("waiting", std::string(Items()[0]->GetContent().c_str()));
}

class DebugOverlayAllocator : public Varn::ProfilingAllocator
{
public:
    explicit DebugOverlayAllocator(const char* name) : ProfilingAllocator(name) {}
    void* Allocate(size_t, size_t, const Varn::AllocationInfo*) override { return nullptr; }
    void Deallocate(void*) override {}
    bool Owns(const void*) const override { return false; }
};

TEST_F(DebugOverlayTest, TheAllocatorReportIsALinePerAllocator)
{
    DebugOverlayAllocator pool("pool");
    DebugOverlayAllocator idle("idle");
    Tarvik::AllocatorReport report;
    // As the rendering state draws it while "show_allocator_stats" is on.
    m_overlay.AddTextLines(10.0f, 10.0f, 16.0f, report.Build({&pool, &idle}, "", 0.0), m_white);
    EXPECT_EQ(2u, m_overlay.GetQueuedTextCount());
    m_overlay.Flush(nullptr);
    const std::vector<Varn::GuiTextLine*> items = Items();
    ASSERT_EQ(2u, items.size());
    EXPECT_EQ(0u, std::string(items[0]->GetContent().c_str()).find("pool bytes_used"));
    EXPECT_EQ(0u, std::string(items[1]->GetContent().c_str()).find("idle bytes_used"));
    // Nothing to report: nothing queued.
    m_overlay.AddTextLines(10.0f, 10.0f, 16.0f, "", m_white);
    EXPECT_EQ(0u, m_overlay.GetQueuedTextCount());
}
} // namespace
