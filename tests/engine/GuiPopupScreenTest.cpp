// labels: unit
// Confirmation popups opened by navigation buttons: the answer table, and a
// popup opened, answered and closed through a menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GuiItemSupport.h"
#include "GuiSupport.h"
#include "support/TestEnv.h"
#include "varn/base/MemoryStream.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/PopupScreen.h"
#include "varn/gui/menu/Menu.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiNavNodeDef.h"
#include "varn/gui/navigation/GuiNavStack.h"

namespace
{
using namespace Varn;

const char* const OPENER = R"(GUI
{
	id "opener"
	width "1280"
	height "720"
	priority "10"
	layout
	{
		restart
		{
			type "group"
			width "100"
			height "40"
			neutral
			{
				type "group"
				width "100"
				height "40"
			}
			neutral_selected
			{
				type "group"
				width "100"
				height "40"
			}
		}
		quit
		{
			type "group"
			width "100"
			height "40"
			neutral
			{
				type "group"
				width "100"
				height "40"
			}
			neutral_selected
			{
				type "group"
				width "100"
				height "40"
			}
		}
	}
	navigation
	{
		nodes
		{
			restart "button"
			{
				popup_gui_id "confirm"
				popup_confirmation_node "yes"
			}
			quit "button"
		}
		graph
		{
			restart
			{
				down "quit"
			}
		}
		default_id "restart"
	}
}
)";

const char* const CONFIRM = R"(GUI
{
	id "confirm"
	width "400"
	height "200"
	layout
	{
		yes
		{
			type "group"
			width "100"
			height "40"
			neutral
			{
				type "group"
				width "100"
				height "40"
			}
			neutral_selected
			{
				type "group"
				width "100"
				height "40"
			}
		}
		no
		{
			type "group"
			width "100"
			height "40"
			neutral
			{
				type "group"
				width "100"
				height "40"
			}
			neutral_selected
			{
				type "group"
				width "100"
				height "40"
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
		graph
		{
			yes
			{
				right "no"
			}
		}
		default_id "yes"
	}
}
)";

const GuiInputDevice PAD{1, 3};

// Records the answers a popup gives its requesting node.
class RecordingNode : public GuiNavNode
{
public:
    RecordingNode(const GuiNavNodeDef& definition, GuiGroup& group, GuiNavMachine& machine)
        : GuiNavNode(definition, group, machine)
    {
    }
    bool OnInput(GuiInputCode input, const GuiInputDevice& device) override
    {
        m_answers.push_back(GuiNavInputName(input).c_str());
        m_devices.push_back(device);
        return true;
    }
    std::vector<std::string> m_answers;
    std::vector<GuiInputDevice> m_devices;
};

// Records the actions of its buttons.
class OpenerScreen : public MenuScreen
{
public:
    OpenerScreen() : MenuScreen("opener") {}
    void OnNodeAction(GuiNavNode& node, const GuiInputDevice&) override
    {
        m_actions.push_back(node.GetName().c_str());
    }
    std::vector<std::string> m_actions;
};

class GuiPopupScreenTest : public VarnTest::GuiLiveTest
{
protected:
    GuiPopupScreenTest()
    {
        for (const char* text : {OPENER, CONFIRM})
        {
            MemoryStream stream;
            VarnTest::FillStream(stream, text);
            EXPECT_FALSE(GuiDatabase::Instance()->LoadFromStream(stream).empty());
        }
        m_scene->SetScreenSize(Math::Vector2<float>(1280.0f, 720.0f));
    }
    GuiNavStack& Stack() { return GuiManager::Instance()->GetNavStack(); }
};

TEST_F(GuiPopupScreenTest, OnlyAnActivationOfTheConfirmationNodeConfirms)
{
    GuiRootGroup* root = MakeRoot();
    GuiItem* yes = root->CreateItem(*VarnTest::GroupDef("yes", 10.0f, 10.0f), nullptr);
    GuiItem* no = root->CreateItem(*VarnTest::GroupDef("no", 10.0f, 10.0f), nullptr);
    GuiItem* upper = root->CreateItem(*VarnTest::GroupDef("Yes", 10.0f, 10.0f), nullptr);
    GuiNavMachineOwner owner;
    GuiNavMachine machine(GuiNavigation(), GuiNavMachine::ShortcutMap(), *root, owner);
    RecordingNode requester(GuiButtonDef("restart", PTree()), *root, machine);
    PopupScreen popup("confirm", "yes", "extra", &machine, &requester, PAD);
    EXPECT_EQ(popup.GetExtraText(), "extra");
    struct Case
    {
        GuiItem* item;
        GuiNavEvent event;
        const char* answer; // empty: nothing forwarded
    };
    const Case cases[] = {
        {yes, GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_POSITIVE, "Accept"},
        {yes, GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE, "Accept"},
        {no, GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE, "Cancel"},
        {no, GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_POSITIVE, "Cancel"},
        {upper, GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE, "Cancel"},
        {yes, GUI_NAV_EVENT_ON_SELECT, ""},
        {yes, GUI_NAV_EVENT_ON_ACTIVE_ACTIVATE_POSITIVE, ""},
        {no, GUI_NAV_EVENT_ON_SHOW, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.item->GetName().c_str()) + " " + GuiEventName(c.event).c_str());
        requester.m_answers.clear();
        requester.m_devices.clear();
        popup.OnNavEvent(c.item, c.event);
        if (std::string(c.answer).empty())
            EXPECT_TRUE(requester.m_answers.empty());
        else
        {
            EXPECT_EQ(requester.m_answers, std::vector<std::string>{c.answer});
            ASSERT_EQ(requester.m_devices.size(), 1u);
            EXPECT_EQ(requester.m_devices[0], PAD); // the device that opened the popup
        }
    }
}

TEST_F(GuiPopupScreenTest, ButtonOpensAPopupAboveItsScreenAndActsOnlyWhenConfirmed)
{
    IntrusivePtr<Menu> menu(new Menu(*m_scene, false));
    IntrusivePtr<OpenerScreen> opener(new OpenerScreen());
    menu->AddScreen(IntrusivePtr<MenuScreen>(opener.get()));
    menu->ShowScreen(opener.get());
    menu->Update(0.0f);
    ASSERT_NE(opener->GetNavMachine(), nullptr);

    // Accept on the button opens the popup instead of acting.
    const std::string before = VarnTest::LogText();
    EXPECT_TRUE(opener->HandleInput(GUI_NAV_INPUT_ACCEPT, PAD));
    EXPECT_NE(VarnTest::LogSince(before).find("Create Popup: confirm"), std::string::npos);
    EXPECT_TRUE(static_cast<GuiButtonNode*>(opener->FindNode("restart"))->IsPopupPending());
    menu->Update(0.0f);
    ASSERT_NE(opener->GetPopupMenu(), nullptr);
    MenuScreen* popup = opener->GetPopupMenu()->GetShownScreen();
    ASSERT_NE(popup, nullptr);
    Vector<GuiNavStack::Entry> entries = Stack().GetEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].m_machine, popup->GetNavMachine());
    EXPECT_EQ(entries[1].m_machine, opener->GetNavMachine());
    EXPECT_EQ(entries[0].m_priority, 10.0f);

    // Over to "no", Accept: backs out; the popup goes at the next update.
    EXPECT_TRUE(opener->HandleInput(0 /* Right */, PAD));
    EXPECT_TRUE(opener->HandleInput(GUI_NAV_INPUT_ACCEPT, PAD));
    EXPECT_TRUE(opener->m_actions.empty());
    EXPECT_FALSE(static_cast<GuiButtonNode*>(opener->FindNode("restart"))->IsPopupPending());
    menu->Update(0.0f);
    EXPECT_EQ(opener->GetPopupMenu(), nullptr);
    EXPECT_EQ(Stack().Size(), 1u);

    // Again, confirming on "yes": the button acts.
    EXPECT_TRUE(opener->HandleInput(GUI_NAV_INPUT_ACCEPT, PAD));
    menu->Update(0.0f);
    EXPECT_TRUE(opener->HandleInput(GUI_NAV_INPUT_ACCEPT, PAD));
    EXPECT_EQ(opener->m_actions, std::vector<std::string>{"restart"});
    menu->Update(0.0f);
    EXPECT_EQ(opener->GetPopupMenu(), nullptr);

    // A button without a popup acts at once.
    EXPECT_TRUE(opener->HandleInput(1 /* Down */, PAD));
    EXPECT_TRUE(opener->HandleInput(GUI_NAV_INPUT_ACCEPT, PAD));
    EXPECT_EQ(opener->m_actions, (std::vector<std::string>{"restart", "quit"}));
    menu = nullptr;
    EXPECT_EQ(Stack().Size(), 0u);
}

TEST_F(GuiPopupScreenTest, MenuWarnsOfASecondPendingScreen)
{
    IntrusivePtr<Menu> menu(new Menu(*m_scene, false));
    IntrusivePtr<OpenerScreen> a(new OpenerScreen()), b(new OpenerScreen());
    menu->AddScreen(IntrusivePtr<MenuScreen>(a.get()));
    menu->AddScreen(IntrusivePtr<MenuScreen>(b.get()));
    menu->SelectPendingScreen(a.get());
    const std::string before = VarnTest::LogText();
    menu->SelectPendingScreen(b.get());
    EXPECT_NE(VarnTest::LogSince(before).find("Warning: Pending screen already selected"), std::string::npos);
    menu->Update(0.0f);
    EXPECT_EQ(menu->GetShownScreen(), b.get());
}
} // namespace
