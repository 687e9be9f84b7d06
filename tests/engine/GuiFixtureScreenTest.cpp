// labels: unit
// The fixture screen written into a scene state, compared with its checked-in
// dump: transform nodes (world transform and alpha) and the record list with
// the stencil sequence of its clipping groups, on a 16:9 screen.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "GuiItemSupport.h"
#include "GuiSupport.h"
#include "support/TestEnv.h"

namespace
{
using namespace Varn;

// Node index -> dotted name of every item (and clip quad) below group.
void CollectNames(const GuiGroup& group, const std::string& prefix, std::map<int, std::string>& names)
{
    if (const GuiItem* quad = group.GetStencilQuad())
        names[quad->GetNodeIndex(0)] = prefix + "<clip>";
    for (const GuiItem* child : group.GetChildList())
    {
        const std::string name = prefix + child->GetName().c_str();
        if (child->GetNodeIndex(0) >= 0)
            names[child->GetNodeIndex(0)] = name;
        if (child->IsGroup())
            CollectNames(static_cast<const GuiGroup&>(*child), name + ".", names);
    }
}

std::string Number(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.5g", value == 0.0f ? 0.0f : value);
    return text;
}

std::string DumpState(const GuiSceneState& state, const std::map<int, std::string>& names)
{
    std::ostringstream out;
    out << "nodes\n";
    const auto& world = state.GetWorldTransforms().m_matrices;
    for (size_t i = 0; i < state.GetNodeCount(); ++i)
    {
        auto name = names.find(int(i));
        out << i << " " << (name != names.end() ? name->second : "?") << " parent " << state.GetParents()[i]
            << " alpha " << Number(state.GetWorldAlphas()[i]) << " world";
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                out << " " << Number(world[i].m[r][c]);
        out << "\n";
    }
    out << "records\n" << VarnTest::DumpRecords(state, names);
    return out.str();
}

class GuiFixtureScreenTest : public VarnTest::GuiLiveTest
{
};

TEST_F(GuiFixtureScreenTest, StateMatchesTheCheckedInDump)
{
    Varn::GuiDatabase& database = *GuiDatabase::Instance();
    Varn::MemoryStream stream;
    VarnTest::FillStream(stream, VarnTest::ReadFile(VarnTest::GuiFixturePath("fixture_screen.gui")));
    ASSERT_EQ(database.LoadFromStream(stream), "fixture_screen");
    GuiGroup* root = m_scene->CreateInstance(*database.GetDefinition("fixture_screen"), "fixture", nullptr);
    ASSERT_NE(root->GetMask(), root); // a plain root
    m_scene->SetScreenSize(Math::Vector2<float>(1280.0f, 720.0f));
    Frame();

    std::map<int, std::string> names;
    names[root->GetNodeIndex(0)] = "fixture";
    CollectNames(*root, "", names);
    const std::string dump = DumpState(m_state, names);
    EXPECT_EQ(dump, VarnTest::ExpectedGuiText("fixture_screen_state.txt", dump));

    // A second frame without changes refreshes nothing.
    Frame();
    for (const GuiRecord* record : m_state.GetRecords())
    {
        if (record->m_type == GUI_RECORD_ITEM)
        {
            EXPECT_EQ(static_cast<const GuiItemRecord*>(record)->m_refresh, 0);
        }
    }
}
} // namespace
