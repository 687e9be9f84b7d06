// labels: display
// The fixture screen written into a scene state, compared with its checked-in
// dump: transform nodes (world transform and alpha) and the record list with
// the stencil sequence of its clipping groups, a 4:3 screen on 16:9. The
// GUI materials of the sample data are loaded, so images have their sizes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "GuiDataMaterials.h"
#include "GuiItemSupport.h"
#include "GuiSupport.h"
#include "support/StockGlOgre.h"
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

// A clip shape is written twice a frame and keeps only its second node
// index: its first node is the one with the same local transform and alpha
// under a parent of the same name.
void NameRepeatedNodes(const GuiSceneState& state, std::map<int, std::string>& names)
{
    const auto& local = state.GetLocalTransforms().m_matrices;
    const auto& parents = state.GetParents();
    auto nameOf = [&names](int node)
    {
        auto it = names.find(node);
        return it != names.end() ? it->second : std::string("?");
    };
    for (int i = 0; i < int(state.GetNodeCount()); ++i)
    {
        if (names.count(i) != 0)
            continue;
        for (int j = i + 1; j < int(state.GetNodeCount()); ++j)
        {
            if (names.count(j) != 0 && nameOf(parents[i]) == nameOf(parents[j]) &&
                state.GetLocalAlphas()[i] == state.GetLocalAlphas()[j] &&
                std::memcmp(&local[i], &local[j], sizeof(local[i])) == 0)
            {
                names[i] = names[j];
                break;
            }
        }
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

class GuiFixtureScreenTest : public ::testing::Test
{
protected:
    GuiFixtureScreenTest()
        : m_ogre("gui-fixture-screen", Ogre::ColourValue::Black), m_materials(*m_ogre.Root())
    {
        for (const char* name : {"gui/default", "gui/no_texture", "gui/stencil_no_texture"})
            m_materials.Load(name);
        GuiManager::CreateInstance();
        m_scene.reset(new GuiScene(true));
    }
    ~GuiFixtureScreenTest() override
    {
        m_scene.reset();
        GuiManager::DestroyInstance();
    }

    void Frame()
    {
        m_state.Reset();
        m_scene->Update(0.0f, m_state);
    }

    VarnTest::StockGlOgre m_ogre;
    VarnTest::GuiDataMaterials m_materials;
    std::unique_ptr<GuiScene> m_scene;
    GuiSceneState m_state{0, AllocatorCore::Instance()};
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
    NameRepeatedNodes(m_state, names);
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
