// labels: unit
// The popup manager: ids from any thread, plain popups closed oldest first,
// menu popups answered by the GUI inputs or closed unanswered, and closings
// asked for before the popup was shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/GuiItemSupport.h"
#include "tarvik/app/PopupManagerImp.h"
#include "varn/IdString.h"
#include "varn/base/MemoryStream.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/input/InputEvent.h"

namespace
{
using Varn::PopupAsyncResult;
using Varn::PopupParams;

const char* const PLAIN = "test/popup_plain";
const char* const MENU = "test/popup_menu";

const char* const PLAIN_TEMPLATE = R"(GUI
{
    id "test/popup_plain"
    width "100"
    height "50"
    priority "100"
    layout
    {
        content
        {
            type "group"
            width "10"
            height "10"
        }
    }
}
)";

const char* const MENU_TEMPLATE = R"(GUI
{
    id "test/popup_menu"
    width "100"
    height "50"
    priority "100"
    layout
    {
        yes
        {
            type "group"
            width "10"
            height "10"
            neutral
            {
                type "group"
                width "10"
                height "10"
            }
            neutral_selected
            {
                type "group"
                width "10"
                height "10"
            }
        }
        no
        {
            type "group"
            width "10"
            height "10"
            neutral
            {
                type "group"
                width "10"
                height "10"
            }
            neutral_selected
            {
                type "group"
                width "10"
                height "10"
            }
        }
    }
    navigation
    {
        nodes
        {
            yes "button"
            no "button"
        }
        default_id "yes"
    }
    shortcuts
    {
        Cancel "no"
    }
}
)";

class PopupManagerTest : public VarnTest::GuiLiveTest
{
protected:
    PopupManagerTest()
    {
        // One definition per stream.
        for (const std::string text : {PLAIN_TEMPLATE, MENU_TEMPLATE})
        {
            Varn::MemoryStream stream;
            stream.Write(text.data(), static_cast<int32_t>(text.size()));
            stream.Seek(0, 0);
            EXPECT_FALSE(Varn::GuiDatabase::Instance()->LoadFromStream(stream).empty());
        }
        m_popups.SetGuiScene(m_scene.get());
    }
    ~PopupManagerTest() override { m_popups.DropPopups(); }

    // One frame of the render thread: requests, popups, then the scene.
    size_t RenderFrame()
    {
        m_popups.ProcessRequests();
        m_popups.Update(0.016f);
        Frame(0.016f);
        return m_scene->GetDrawList().size();
    }
    // A key pressed and let go on the keyboard, as the input system hands it to the GUI.
    void Press(Varn::KeyCode key)
    {
        Varn::GuiInputBridge& bridge = Varn::GuiManager::Instance()->GetInputQueue()->GetBridge();
        bridge.OnButtonDown(Varn::ControllerId::Keyboard(), key);
        bridge.OnButtonUp(Varn::ControllerId::Keyboard(), key);
    }
    size_t NavStackSize() { return Varn::GuiManager::Instance()->GetNavStack().Size(); }

    Tarvik::PopupManagerImp m_popups;
};

TEST_F(PopupManagerTest, IdsAreUniqueAcrossThreads)
{
    int32_t first = 0;
    int32_t second = 0;
    std::thread a([&] { first = m_popups.ShowPopup(PLAIN, "", false).m_id; });
    a.join();
    std::thread b([&] { second = m_popups.ShowPopup(PLAIN, "", false).m_id; });
    b.join();
    EXPECT_EQ(1, first);
    EXPECT_EQ(2, second);

    Tarvik::PopupManagerImp many;
    std::vector<std::vector<int32_t>> ids(4);
    std::vector<std::thread> threads;
    for (auto& list : ids)
        threads.emplace_back(
            [&many, &list]
            {
                for (int i = 0; i < 2500; ++i)
                    list.push_back(many.ShowPopup(PLAIN, "", false).m_id);
            });
    for (std::thread& thread : threads)
        thread.join();
    std::set<int32_t> unique;
    for (const auto& list : ids)
        unique.insert(list.begin(), list.end());
    EXPECT_EQ(10000u, unique.size());
    EXPECT_EQ(1, *unique.begin());
    EXPECT_EQ(10000, *unique.rbegin());
}

TEST_F(PopupManagerTest, PlainPopupsCloseOldestFirst)
{
    const PopupParams older = m_popups.ShowPopup(PLAIN, "", false);
    const PopupParams newer = m_popups.ShowPopup(PLAIN, "", false);
    EXPECT_EQ(2u, RenderFrame());

    m_popups.ClosePopup(newer.m_id);
    EXPECT_EQ(2u, RenderFrame()) << "the newer popup waits for the older one";
    EXPECT_EQ(2u, m_popups.GetShownCount());

    m_popups.ClosePopup(older.m_id);
    EXPECT_EQ(0u, RenderFrame());
    EXPECT_EQ(0u, m_popups.GetShownCount());
    EXPECT_EQ(PopupAsyncResult::STATE_WAITING, older.m_result->GetState());
}

TEST_F(PopupManagerTest, ButtonsDecideTheNavigationFocus)
{
    m_popups.ShowPopup(PLAIN, "", false);
    RenderFrame();
    EXPECT_EQ(0u, NavStackSize()) << "buttons 0 builds no navigation machine";

    const PopupParams focused = m_popups.ShowPopup(PLAIN, "", true);
    RenderFrame();
    EXPECT_EQ(1u, NavStackSize());
    // The plain popup's machine takes the inputs and answers nothing.
    Press(Varn::KEY_SELECT);
    RenderFrame();
    EXPECT_EQ(PopupAsyncResult::STATE_WAITING, focused.m_result->GetState());
}

TEST_F(PopupManagerTest, MenuPopupAnswersWithTheButtonsName)
{
    struct Case
    {
        Varn::KeyCode key;
        const char* answer;
    };
    for (const Case& c : {Case{Varn::KEY_SELECT, "yes"}, Case{Varn::KEY_ESCAPE, "no"}})
    {
        const PopupParams popup = m_popups.ShowPopup(MENU, "", true);
        int calls = 0;
        popup.m_result->SetCallback([&calls] { ++calls; });
        EXPECT_EQ(1u, RenderFrame());
        EXPECT_EQ(1u, NavStackSize());
        // The popup's menu takes input from its next update on.
        EXPECT_EQ(1u, RenderFrame());

        Press(c.key);
        EXPECT_EQ(0u, RenderFrame()) << "the answered popup is gone in the same frame";
        EXPECT_EQ(PopupAsyncResult::STATE_ANSWERED, popup.m_result->GetState());
        EXPECT_EQ(Varn::IdString(c.answer).GetValue(), popup.m_result->GetAnswer()) << c.answer;
        EXPECT_EQ(1, calls);
        EXPECT_EQ(0u, NavStackSize());
        EXPECT_EQ(0u, m_popups.GetShownCount());
    }
}

TEST_F(PopupManagerTest, MenuPopupClosedByCallerStaysUnanswered)
{
    const PopupParams popup = m_popups.ShowPopup(MENU, "", true);
    EXPECT_EQ(1u, RenderFrame());
    m_popups.ClosePopup(popup.m_id);
    RenderFrame();
    EXPECT_EQ(0u, RenderFrame());
    EXPECT_EQ(PopupAsyncResult::STATE_WAITING, popup.m_result->GetState());
    EXPECT_EQ(0u, NavStackSize());
}

TEST_F(PopupManagerTest, CloseBeforeThePopupExistsIsCarriedOutWhenItAppears)
{
    for (const char* name : {PLAIN, MENU})
    {
        const PopupParams popup = m_popups.ShowPopup(name, "", true);
        m_popups.ClosePopup(popup.m_id);
        m_popups.ClosePopup(-1);
        RenderFrame();
        EXPECT_EQ(0u, RenderFrame()) << name;
        EXPECT_EQ(0u, m_popups.GetShownCount()) << name;
        EXPECT_EQ(0u, NavStackSize()) << name;
    }
}

// A saving indicator whose stores have ended: still drawn, but off the
// navigation stack, so the screen under it takes the keys again; a release
// asked for before the popup exists is carried out when it appears.
TEST_F(PopupManagerTest, AReleasedPlainPopupStaysShownWithoutTheFocus)
{
    for (const bool early : {false, true})
    {
        const PopupParams popup = m_popups.ShowPopup(PLAIN, "", true);
        if (early)
            m_popups.ReleasePopupFocus(popup.m_id);
        EXPECT_EQ(1u, RenderFrame());
        if (!early)
        {
            EXPECT_EQ(1u, NavStackSize());
            m_popups.ReleasePopupFocus(popup.m_id);
            EXPECT_EQ(1u, RenderFrame());
        }
        EXPECT_EQ(0u, NavStackSize()) << "released " << (early ? "early" : "once shown");
        EXPECT_EQ(1u, m_popups.GetShownCount());

        m_popups.ReleasePopupFocus(popup.m_id);
        m_popups.ClosePopup(popup.m_id);
        EXPECT_EQ(0u, RenderFrame());
        EXPECT_EQ(0u, m_popups.GetShownCount());
    }
}

TEST_F(PopupManagerTest, UnknownTemplateShowsNothing)
{
    const PopupParams popup = m_popups.ShowPopup("test/no_such_popup", "", true);
    EXPECT_EQ(0u, RenderFrame());
    EXPECT_EQ(PopupAsyncResult::STATE_WAITING, popup.m_result->GetState());
}
} // namespace
