// labels: unit
// The GUI manager's singletons, popup forwarding, pointer and navigation stack.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/TestEnv.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiManager.h"

namespace
{
using namespace Varn;

class RecordingPopups : public PopupManager
{
public:
    PopupParams ShowPopup(const char* templateGui, const char* contentGui, bool flag) override
    {
        m_calls.push_back(std::string("show ") + templateGui + " " + contentGui + (flag ? " 1" : " 0"));
        return PopupParams(templateGui, contentGui, ++m_lastId, flag ? 1 : 0);
    }
    void ClosePopup(int32_t popupId) override { m_calls.push_back("close " + std::to_string(popupId)); }
    void Tick(float dt) override { m_calls.push_back("tick " + std::to_string(dt)); }

    std::vector<std::string> m_calls;
    int32_t m_lastId = 0;
};

class GuiManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { GuiManager::CreateInstance(); }
    void TearDown() override { GuiManager::DestroyInstance(); }
    GuiManager& Manager() { return *GuiManager::Instance(); }
};

TEST(GuiManagerSingletonTest, CreatesAndDestroysTheThreeSingletons)
{
    EXPECT_EQ(GuiManager::Instance(), nullptr);
    GuiManager::CreateInstance();
    ASSERT_NE(GuiManager::Instance(), nullptr);
    EXPECT_NE(GuiDatabase::Instance(), nullptr);
    EXPECT_NE(Dictionary::Instance(), nullptr);
    EXPECT_NE(GuiManager::Instance()->GetInputQueue(), nullptr);
    GuiManager* first = GuiManager::Instance();
    GuiManager::CreateInstance(); // a second call keeps the first manager
    EXPECT_EQ(GuiManager::Instance(), first);
    GuiManager::DestroyInstance();
    EXPECT_EQ(GuiManager::Instance(), nullptr);
    EXPECT_EQ(GuiDatabase::Instance(), nullptr);
    EXPECT_EQ(Dictionary::Instance(), nullptr);
}

TEST_F(GuiManagerTest, PopupWithoutManagerIsLoggedAndNeverShown)
{
    const std::string before = VarnTest::LogText();
    const PopupDesc desc = Manager().ShowPopup("gui/popup/popup_template_2buttons", "gui/popup/x", true);
    EXPECT_EQ(desc.m_id, -1);
    EXPECT_TRUE(desc.m_template.empty());
    ASSERT_TRUE(desc.GetAsyncResult());
    EXPECT_EQ(desc.GetAsyncResult()->GetState(), PopupAsyncResult::STATE_WAITING);
    EXPECT_NE(VarnTest::LogSince(before).find("no popup manager"), std::string::npos);
    Manager().ClosePopup(3); // nothing to close, and nothing breaks
    Manager().UpdatePopups(0.5f);
}

TEST_F(GuiManagerTest, PopupCallsReachTheInstalledManager)
{
    RecordingPopups popups;
    Manager().SetPopupManager(&popups);
    const PopupDesc desc =
        Manager().ShowPopup("gui/popup/popup_template_1button", "gui/popup/restart", false);
    EXPECT_EQ(desc.m_id, 1);
    EXPECT_EQ(desc.m_template, "gui/popup/popup_template_1button");
    Manager().ClosePopup(desc.m_id);
    Manager().UpdatePopups(0.25f);
    Manager().SetPopupManager(nullptr);
    Manager().ClosePopup(7);
    const std::vector<std::string> expected = {"show gui/popup/popup_template_1button gui/popup/restart 0",
                                               "close 1", "tick 0.250000"};
    EXPECT_EQ(popups.m_calls, expected);
}

TEST_F(GuiManagerTest, AnswerIsSharedBetweenCopiesOfTheRequest)
{
    PopupParams request("t", "c", 4, 1);
    PopupParams copy;
    copy = request;
    request.GetAsyncResult()->SetAnswer(IdString("yes").GetValue());
    EXPECT_EQ(copy.GetAsyncResult()->GetState(), PopupAsyncResult::STATE_ANSWERED);
    EXPECT_EQ(copy.GetAsyncResult()->GetAnswer(), IdString("yes").GetValue());
    // A new request never shares an earlier answer.
    EXPECT_EQ(PopupParams("t", "c", 5, 1).GetAsyncResult()->GetState(), PopupAsyncResult::STATE_WAITING);
}

TEST_F(GuiManagerTest, PointerVisibilityAndPosition)
{
    EXPECT_FALSE(Manager().AreCursorsVisible());
    Manager().ShowCursors();
    EXPECT_TRUE(Manager().AreCursorsVisible());
    std::thread render([] { GuiManager::Instance()->UpdateCursors(640.0f, 360.0f); });
    render.join();
    float x = 0.0f, y = 0.0f;
    Manager().GetCursorPosition(x, y);
    EXPECT_EQ(x, 640.0f);
    EXPECT_EQ(y, 360.0f);
    Manager().HideCursors();
    EXPECT_FALSE(Manager().AreCursorsVisible());
}

TEST_F(GuiManagerTest, NavigationStackOrdersByPriority)
{
    GuiNavStack& stack = Manager().GetNavStack();
    auto* low = reinterpret_cast<GuiNavMachine*>(0x10);
    auto* high = reinterpret_cast<GuiNavMachine*>(0x20);
    auto* equal = reinterpret_cast<GuiNavMachine*>(0x30);
    auto* popup = reinterpret_cast<GuiNavMachine*>(0x40);
    GuiInputDevice pad;
    pad.m_type = 1;
    pad.m_id = 7;
    stack.Push(low, 1.0f, GuiInputDevice());
    stack.Push(high, 5.0f, pad);
    stack.Push(equal, 1.0f, GuiInputDevice());
    stack.InsertAfterParent(popup, high);
    Vector<GuiNavStack::Entry> entries = stack.GetEntries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].m_machine, high);
    EXPECT_EQ(entries[1].m_machine, popup);
    EXPECT_EQ(entries[1].m_priority, 5.0f);
    EXPECT_EQ(entries[1].m_device, pad);
    EXPECT_EQ(entries[2].m_machine, low);
    EXPECT_EQ(entries[3].m_machine, equal);

    stack.Push(low, 9.0f, GuiInputDevice()); // pushing again moves it
    EXPECT_EQ(stack.GetEntries()[0].m_machine, low);
    EXPECT_EQ(stack.Size(), 4u);
    stack.Remove(high);
    stack.Remove(high);
    EXPECT_FALSE(stack.Contains(high));
    EXPECT_EQ(stack.Size(), 3u);

    const std::string before = VarnTest::LogText();
    auto* orphan = reinterpret_cast<GuiNavMachine*>(0x50);
    stack.InsertAfterParent(orphan, high);
    EXPECT_NE(VarnTest::LogSince(before).find("Unable to find parentNavMachine"), std::string::npos);
    EXPECT_EQ(stack.GetEntries()[0].m_machine, orphan);
    EXPECT_EQ(stack.GetEntries()[0].m_priority, 9.0f);
}
} // namespace
