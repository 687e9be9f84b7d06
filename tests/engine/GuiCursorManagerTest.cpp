// labels: unit
// Cursor shapes: registration counts, the choice by priority, requests
// from other threads, pointer placement and re-attachment.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "GuiItemSupport.h"
#include "GuiSupport.h"
#include "support/TestEnv.h"
#include "varn/base/MemoryStream.h"
#include "varn/gui/GuiCursorManager.h"
#include "varn/gui/GuiDatabase.h"

namespace
{
using namespace Varn;

const char* const CURSOR_SCREEN = R"(GUI
{
	id "cursors"
	width "1280"
	height "720"
	layout
	{
		arrow
		{
			type "group"
			width "24"
			height "24"
			visible "0"
			body
			{
				type "image"
			}
		}
		hand
		{
			type "group"
			width "32"
			height "32"
			visible "0"
		}
		cross
		{
			type "group"
			width "16"
			height "16"
			visible "0"
		}
	}
}
)";

class GuiCursorManagerTest : public VarnTest::GuiLiveTest
{
protected:
    GuiCursorManagerTest()
    {
        MemoryStream stream;
        VarnTest::FillStream(stream, CURSOR_SCREEN);
        EXPECT_EQ(GuiDatabase::Instance()->LoadFromStream(stream), "cursors");
        m_scene->SetScreenSize(Math::Vector2<float>(1280.0f, 720.0f));
        m_cursors.Attach(m_scene.get(), "cursors");
    }

    const GuiCursorManager::Entry* Find(int32_t id)
    {
        m_entries = m_cursors.GetEntries();
        for (const GuiCursorManager::Entry& entry : m_entries)
            if (entry.m_id == id)
                return &entry;
        return nullptr;
    }
    bool Shown(int32_t id)
    {
        const GuiCursorManager::Entry* entry = Find(id);
        return entry != nullptr && entry->m_item != nullptr && entry->m_item->IsVisible();
    }

    GuiCursorManager m_cursors;
    Vector<GuiCursorManager::Entry> m_entries;
};

TEST_F(GuiCursorManagerTest, SameShapeSharesAnEntryUntilTheLastRelease)
{
    const int32_t first = m_cursors.Register(1.0f, "arrow");
    EXPECT_EQ(m_cursors.Register(1.0f, "arrow"), first);
    const int32_t other = m_cursors.Register(2.0f, "arrow");
    EXPECT_NE(other, first);
    m_cursors.Show(first);
    m_cursors.ProcessCommands();
    ASSERT_NE(Find(first), nullptr);
    EXPECT_EQ(Find(first)->m_refCount, 2u);
    m_cursors.Release(first);
    m_cursors.ProcessCommands();
    EXPECT_TRUE(Shown(first));
    m_cursors.Release(first);
    m_cursors.Release(12345); // unknown ids are ignored
    m_cursors.ProcessCommands();
    EXPECT_EQ(Find(first), nullptr);
    EXPECT_NE(Find(other), nullptr);
}

TEST_F(GuiCursorManagerTest, HighestShownPriorityWins)
{
    const int32_t low = m_cursors.Register(-1.0f, "hand");
    const int32_t high = m_cursors.Register(0.0f, "arrow");
    const int32_t floor = m_cursors.Register(-7000.0f, "cross");
    m_cursors.Show(floor);
    m_cursors.ProcessCommands();
    EXPECT_EQ(Find(floor)->m_item, nullptr); // below the floor: never chosen
    m_cursors.Show(high);
    m_cursors.Show(low);
    m_cursors.ProcessCommands();
    EXPECT_TRUE(Shown(high));
    EXPECT_FALSE(Shown(low)); // a shape of higher priority stays
    // Shown twice, hidden once: still wanted.
    m_cursors.Show(high);
    m_cursors.Hide(high);
    m_cursors.ProcessCommands();
    EXPECT_TRUE(Shown(high));
    m_cursors.Hide(high);
    m_cursors.ProcessCommands();
    EXPECT_FALSE(Shown(high));
    EXPECT_TRUE(Shown(low));
    EXPECT_EQ(Find(high)->m_showCount, 0u);
    m_cursors.Hide(high); // a count of 0 stays 0
    m_cursors.ProcessCommands();
    EXPECT_EQ(Find(high)->m_showCount, 0u);
}

TEST_F(GuiCursorManagerTest, ShapeTheScreenLacksIsLoggedAndNeverShown)
{
    const int32_t missing = m_cursors.Register(5.0f, "nonexistent");
    const int32_t arrow = m_cursors.Register(0.0f, "arrow");
    m_cursors.Show(arrow);
    const std::string before = VarnTest::LogText();
    m_cursors.Show(missing);
    m_cursors.ProcessCommands();
    EXPECT_NE(VarnTest::LogSince(before).find("nonexistent"), std::string::npos);
    EXPECT_EQ(Find(missing)->m_item, nullptr);
    EXPECT_TRUE(Shown(arrow));
    // Asked for again: no second report.
    const std::string again = VarnTest::LogText();
    m_cursors.Show(missing);
    m_cursors.ProcessCommands();
    EXPECT_EQ(VarnTest::LogSince(again).find("nonexistent"), std::string::npos);
    EXPECT_TRUE(Shown(arrow));
}

TEST_F(GuiCursorManagerTest, ShapesFollowThePointerAndTheRootTheScreen)
{
    const int32_t arrow = m_cursors.Register(0.0f, "arrow");
    m_cursors.Show(arrow);
    m_cursors.ProcessCommands();
    m_cursors.UpdatePositions(Math::Vector2<float>(0.5f, 0.5f));
    const GuiItem* item = Find(arrow)->m_item;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetOffset().x, 640.0f);
    EXPECT_EQ(item->GetOffset().y, 360.0f);
    m_scene->SetScreenSize(Math::Vector2<float>(1920.0f, 1080.0f));
    m_cursors.UpdatePositions(Math::Vector2<float>(0.25f, 1.0f));
    EXPECT_EQ(m_cursors.GetRoot()->GetSize().x, 1920.0f);
    EXPECT_EQ(m_cursors.GetRoot()->GetSize().y, 1080.0f);
    // This frame's offsets used the root's size before it followed the screen.
    EXPECT_EQ(item->GetOffset().x, 320.0f);
    EXPECT_EQ(item->GetOffset().y, 720.0f);
}

TEST_F(GuiCursorManagerTest, HideAllThenShowAllInOneFrame)
{
    GuiGroup* root = m_cursors.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->IsVisible()); // cursors start hidden
    m_cursors.ShowAll();
    m_cursors.ProcessCommands();
    EXPECT_TRUE(root->IsVisible());
    m_cursors.HideAll();
    EXPECT_FALSE(m_cursors.IsVisible());
    m_cursors.ShowAll();
    m_cursors.ProcessCommands();
    EXPECT_TRUE(m_cursors.IsVisible());
    EXPECT_TRUE(root->IsVisible());
    m_cursors.HideAll();
    m_cursors.ProcessCommands();
    EXPECT_FALSE(root->IsVisible());
}

TEST_F(GuiCursorManagerTest, AttachToAnotherSceneMakesTheShapesAgain)
{
    const int32_t arrow = m_cursors.Register(0.0f, "arrow");
    m_cursors.Show(arrow);
    m_cursors.ProcessCommands();
    ASSERT_NE(Find(arrow)->m_item, nullptr);
    // The first scene goes with its cursor root and items.
    GuiScene second(true);
    second.SetScreenSize(Math::Vector2<float>(800.0f, 600.0f));
    m_cursors.Attach(&second, "cursors");
    m_scene.reset();
    EXPECT_EQ(Find(arrow)->m_item, nullptr);
    m_cursors.UpdatePositions(Math::Vector2<float>(0.5f, 0.5f));
    m_cursors.Show(arrow);
    m_cursors.ProcessCommands();
    const GuiItem* item = Find(arrow)->m_item;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetScene(), &second);
    EXPECT_TRUE(item->IsVisible());
    m_cursors.UpdatePositions(Math::Vector2<float>(0.5f, 0.5f));
    EXPECT_EQ(item->GetOffset().x, 400.0f);
    // Attaching to the same scene again keeps the root.
    GuiGroup* root = m_cursors.GetRoot();
    m_cursors.Attach(&second, "cursors");
    EXPECT_EQ(m_cursors.GetRoot(), root);
    m_cursors.Release(arrow);
    m_cursors.ProcessCommands();
}

// Gameplay threads register, show, hide and release while the GUI thread
// applies the requests; run under the thread sanitizer as well.
TEST_F(GuiCursorManagerTest, RequestsFromTwoThreads)
{
    const int32_t arrow = m_cursors.Register(1.0f, "arrow");
    constexpr int ROUNDS = 2000;
    auto worker = [this](const char* shape, float priority)
    {
        for (int i = 0; i < ROUNDS; ++i)
        {
            const int32_t id = m_cursors.Register(priority, shape);
            m_cursors.Show(id);
            m_cursors.Hide(id);
            m_cursors.Release(id);
            if (i % 100 == 0)
                (i % 200 == 0 ? m_cursors.ShowAll() : m_cursors.HideAll());
        }
    };
    std::thread a(worker, "hand", 2.0f);
    std::thread b(worker, "cross", 3.0f);
    m_cursors.Show(arrow);
    for (int frame = 0; frame < 200; ++frame)
    {
        m_cursors.ProcessCommands();
        m_cursors.UpdatePositions(Math::Vector2<float>(0.1f, 0.2f));
    }
    a.join();
    b.join();
    m_cursors.ProcessCommands();
    // Every other registration was released: only the arrow is left.
    m_entries = m_cursors.GetEntries();
    ASSERT_EQ(m_entries.size(), 1u);
    EXPECT_EQ(m_entries[0].m_id, arrow);
    EXPECT_EQ(m_entries[0].m_showCount, 1u);
    EXPECT_TRUE(Shown(arrow));
}
} // namespace
