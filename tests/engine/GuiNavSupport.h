#pragma once
// What the navigation tests share: screens built from GUI text with button
// groups, an owner and a listener that record what they are told, and a
// fixture that shows a screen and drives its machine.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GuiItemSupport.h"
#include "GuiSupport.h"
#include "support/TestEnv.h"
#include "varn/base/MemoryStream.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/navigation/GuiNavMachine.h"

namespace VarnTest
{
using namespace Varn;
using Strings = std::vector<std::string>;

const GuiInputDevice PAD{1, 0};
const GuiInputDevice MOUSE{CONTROLLER_MOUSE, 0};

inline std::string S(const UtfString& text)
{
    return text.c_str();
}

// A button group of 100 x 50 at a pixel position with the named state children.
inline std::string Button(const std::string& name, int x, int y, const Strings& states, float z = 0.0f,
                          const std::string& type = "group")
{
    std::string text = name + " { type \"" + type + "\" width \"100\" height \"50\" offset_x \"" +
                       std::to_string(x) + "\" offset_y \"" + std::to_string(y) + "\" z_order \"" +
                       std::to_string(z) + "\" ";
    for (const std::string& state : states)
        text += state + " { type \"group\" width \"100\" height \"50\" } ";
    return text + "} ";
}

const Strings SELECTABLE = {"neutral", "neutral_selected"};
const Strings TOGGLE = {"neutral", "neutral_selected", "active", "active_selected"};
const Strings REFUSING = {"neutral"};

class Owner : public GuiNavMachineOwner
{
public:
    bool OnInput(GuiInputCode code, const GuiInputDevice&) override
    {
        m_inputs.push_back(S(GuiNavInputName(code)));
        return m_consume;
    }
    void OnNavEvent(GuiItem* item, GuiNavEvent event) override
    {
        m_events.push_back(S(item->GetName()) + ":" + S(GuiEventName(event)));
    }
    void ShowPopup(const UtfString& id, const UtfString& confirm, const UtfString& content, GuiNavMachine&,
                   GuiNavNode& node, const GuiInputDevice&) override
    {
        m_calls.push_back("show " + S(id) + " " + S(confirm) + " " + S(content) + " by " + S(node.GetName()));
    }
    void ClosePopup(GuiInputCode code, const GuiInputDevice&) override
    {
        m_calls.push_back("close " + S(GuiNavInputName(code)));
    }
    Strings Take()
    {
        Strings out;
        out.swap(m_events);
        return out;
    }

    Strings m_inputs, m_events, m_calls;
    bool m_consume = false;
};

class Listener : public GuiButtonEventListener
{
public:
    bool OnAccept(GuiNavNode& node, int32_t target, const GuiInputDevice&) override
    {
        m_calls.push_back("accept " + S(node.GetName()) + " " + std::to_string(target));
        return m_allow;
    }
    void OnSelected(GuiNavNode& node, bool selected) override
    {
        m_calls.push_back((selected ? "selected " : "deselected ") + S(node.GetName()));
    }
    void OnEnabled(GuiNavNode& node) override { m_calls.push_back("enabled " + S(node.GetName())); }
    void OnDisabled(GuiNavNode& node) override { m_calls.push_back("disabled " + S(node.GetName())); }
    Strings m_calls;
    bool m_allow = true;
};

class GuiNavigationTest : public GuiLiveTest
{
protected:
    // Loads a 1000 x 1000 screen with that layout, navigation and extra
    // blocks and builds its machine; refresh: refresh and activate it.
    GuiNavMachine& Show(const std::string& layout, const std::string& navigation,
                        const std::string& extra = "", bool refresh = true)
    {
        const std::string id = "screen" + std::to_string(m_count++);
        const std::string text = "GUI { id \"" + id + "\" width \"1000\" height \"1000\" layout { " + layout +
                                 " } navigation { " + navigation + " } " + extra + " }";
        MemoryStream stream;
        FillStream(stream, text);
        EXPECT_EQ(S(GuiDatabase::Instance()->LoadFromStream(stream)), id);
        const auto* definition = dynamic_cast<const GuiRootGroupDef*>(
            GuiDatabase::Instance()->GetDefinition(UtfString(id.c_str())));
        EXPECT_NE(definition, nullptr);
        m_scene->SetScreenSize(Math::Vector2<float>(1000.0f, 1000.0f));
        m_root = m_scene->CreateInstance(*definition, UtfString(id.c_str()), nullptr);
        m_machine.reset(
            new GuiNavMachine(definition->GetNavigation(), definition->GetShortcuts(), *m_root, m_owner));
        if (refresh)
        {
            m_machine->RefreshNodes();
            m_machine->SetActive(true);
        }
        Frame();
        m_owner.Take();
        return *m_machine;
    }
    std::string Selected() const
    {
        GuiNavNode* node = m_machine->GetSelectedNode();
        return node != nullptr ? S(node->GetName()) : "";
    }
    GuiButtonNode& ButtonAt(const char* path)
    {
        auto* node = dynamic_cast<GuiButtonNode*>(m_machine->FindNode(path));
        EXPECT_NE(node, nullptr) << path;
        return *node;
    }
    bool Press(GuiInputCode code, const GuiInputDevice& device = PAD)
    {
        return m_machine->OnInput(code, device, true);
    }
    // The pointer at a pixel of the 1000 x 1000 screen.
    void PointAt(float x, float y)
    {
        GuiManager::Instance()->GetInputQueue()->PushPointer(x / 1000.0f, y / 1000.0f);
    }
    void Handle(const GuiInput& event) { m_machine->HandleInput(event, m_scene->GetLastTransforms()); }
    bool Visible(const char* path)
    {
        return m_root->GetItem(path) != nullptr && m_root->GetItem(path)->IsVisible();
    }

    Owner m_owner;
    GuiGroup* m_root = nullptr;
    std::unique_ptr<GuiNavMachine> m_machine;
    int m_count = 0;
};
} // namespace VarnTest
