#pragma once
// What the live GUI tests share: a rectangle item standing in for the
// textured kinds, a listener that records what it is told, definitions with
// timed "OnShow" / "OnHide" scripts, and a GUI manager whose "image" factory
// makes the rectangles.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "varn/base/win32/DeveloperBox.h"

#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiItem.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiSceneState.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/gui/definition/GuiRootGroupDef.h"
#include "varn/gui/script/cmd/GuiScriptCommands.h"

namespace VarnTest
{
// A filled rectangle of the item's size (from the definition's scale_x /
// scale_y stand-in: m_rectSize), one batch of four vertices.
class TestRect : public Varn::GuiItem
{
public:
    TestRect(const Varn::GuiDef& definition, const Varn::UtfString& name, Varn::GuiScene* scene)
        : GuiItem(definition, name, scene)
    {
    }
    Varn::GuiItemPtr Clone() const override { return Varn::MakeUnique<TestRect>(*this); }
    void RebuildGeometry() override
    {
        m_size = m_rectSize;
        m_batches.clear();
        m_batches.emplace_back();
        Varn::GuiRenderBatch& batch = m_batches.back();
        const float corners[4][2] = {{0, 0}, {m_size.x, 0}, {m_size.x, m_size.y}, {0, m_size.y}};
        for (const auto& corner : corners)
        {
            Varn::GuiVertex v;
            v.x = corner[0];
            v.y = corner[1];
            v.a = GetAlpha();
            batch.m_vertices.push_back(v);
        }
        for (uint16_t index : {0, 1, 2, 2, 3, 0})
            batch.m_indices.push_back(index);
        m_bounds[0] = 0.0f;
        m_bounds[1] = 0.0f;
        m_bounds[2] = m_size.x;
        m_bounds[3] = m_size.y;
    }
    void SetRectSize(float w, float h)
    {
        m_rectSize = Varn::Math::Vector2<float>(w, h);
        RebuildGeometry();
        UpdateTransform();
    }

    Varn::Math::Vector2<float> m_rectSize{100.0f, 50.0f};
};

class TestRectFactory : public Varn::GuiFactory
{
public:
    Varn::SharedPtr<Varn::GuiDef> CreateDefinition(const Varn::UtfString&, const Varn::PTree&) override
    {
        return Varn::SharedPtr<Varn::GuiDef>();
    }
    Varn::GuiItemPtr CreateItem(const Varn::GuiDef& definition, const Varn::UtfString& name,
                                Varn::GuiScene* scene) override
    {
        return Varn::MakeUnique<TestRect>(definition, name, scene);
    }
};

class RecordingListener : public Varn::GuiItemListener
{
public:
    void OnItemCreated(Varn::GuiItem* item) override { Add("created", item); }
    void OnItemShown(Varn::GuiItem* item) override { Add("shown", item); }
    void OnItemHidden(Varn::GuiItem* item) override { Add("hidden", item); }
    void OnItemDestroyed(Varn::GuiItem* item) override { Add("destroyed", item); }
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(m_events);
        return out;
    }
    std::vector<std::string> m_events;

private:
    void Add(const char* what, Varn::GuiItem* item)
    {
        m_events.push_back(std::string(what) + " " + item->GetName().c_str());
    }
};

// Adds a script for the event ("OnShow" / "OnHide") that waits for seconds.
inline void AddWaitScript(Varn::GuiDef& definition, const char* event, float seconds)
{
    Varn::GuiScriptDef* script = definition.GetScript(Varn::IdString(event));
    Varn::SharedPtr<Varn::GuiScriptNodeDef> node = Varn::MakeShared<Varn::GuiScriptNodeDef>();
    Varn::IntrusivePtr<Varn::GuiScriptCommandWaitDef> wait(new Varn::GuiScriptCommandWaitDef());
    wait->m_seconds = seconds;
    node->m_command = wait;
    script->GetRoot().m_children.push_back(node);
}

inline Varn::SharedPtr<Varn::GuiImageDef> RectDef(const char* name, bool visible = true)
{
    Varn::SharedPtr<Varn::GuiImageDef> def = Varn::MakeShared<Varn::GuiImageDef>(name);
    def->m_visible = visible;
    return def;
}

inline Varn::SharedPtr<Varn::GuiGroupDef> GroupDef(const char* name, float w, float h,
                                                   bool allowOverflow = true)
{
    Varn::SharedPtr<Varn::GuiGroupDef> def = Varn::MakeShared<Varn::GuiGroupDef>(name);
    def->m_size[0] = w;
    def->m_size[1] = h;
    def->m_allowOverflow = allowOverflow;
    return def;
}

inline Varn::SharedPtr<Varn::GuiRootGroupDef> RootDef(const char* name, float w, float h,
                                                      float priority = 0.0f)
{
    Varn::SharedPtr<Varn::GuiRootGroupDef> def = Varn::MakeShared<Varn::GuiRootGroupDef>(name);
    def->m_size[0] = w;
    def->m_size[1] = h;
    def->m_priority = priority;
    return def;
}

// The record list of a frame as text, one record a line: commands by name
// and value, item records by the name of the item whose node they use
// (names: node index -> name, from the items of the frame).
inline std::string DumpRecords(const Varn::GuiSceneState& state, const std::map<int, std::string>& names)
{
    static const char* const COMMANDS[] = {"begin_mask_write", "begin_mask_erase", "end_mask",
                                           "set_reference",    "disable_stencil",  "frame_start"};
    std::ostringstream out;
    for (const Varn::GuiRecord* record : state.GetRecords())
    {
        if (record->m_type == Varn::GUI_RECORD_PROJECTION)
            out << "projection\n";
        else if (record->m_type == Varn::GUI_RECORD_COMMAND)
        {
            const auto* command = static_cast<const Varn::GuiCommandRecord*>(record);
            out << (command->m_kind < 6 ? COMMANDS[command->m_kind] : "?") << " " << int(command->m_value)
                << "\n";
        }
        else
        {
            const auto* item = static_cast<const Varn::GuiItemRecord*>(record);
            const int node = item->m_nodeIndex[state.GetBufferIndex()];
            auto name = names.find(node);
            if (name != names.end())
            {
                out << "item " << name->second << "\n";
                continue;
            }
            // A node written twice in a frame (a clip shape) is known by its
            // last index only: name the earlier one by its parent.
            const int parent =
                node >= 0 && size_t(node) < state.GetParents().size() ? state.GetParents()[node] : -1;
            auto parentName = names.find(parent);
            out << "item under " << (parentName != names.end() ? parentName->second : std::to_string(parent))
                << "\n";
        }
    }
    return out.str();
}

// Node index -> name for the given items in buffer 0 (later items win).
inline std::map<int, std::string> NodeNames(std::initializer_list<const Varn::GuiItem*> items)
{
    std::map<int, std::string> names;
    for (const Varn::GuiItem* item : items)
        if (item != nullptr)
            names[item->GetNodeIndex(0)] = item->GetName().c_str();
    return names;
}

// While alive, failed checks are recorded and the program goes on, so that
// a test can see what the code does after one.
class ContinueAfterFailedChecks
{
public:
    ContinueAfterFailedChecks() : m_previous(Varn::DeveloperBox::SetTestHook(&Record)) { Count() = 0; }
    ~ContinueAfterFailedChecks() { Varn::DeveloperBox::SetTestHook(m_previous); }
    static int& Count()
    {
        static int count = 0;
        return count;
    }

private:
    static int32_t Record(int32_t, const char*, const char*, const char*, int32_t)
    {
        ++Count();
        return Varn::DeveloperBox::ANSWER_CONTINUE;
    }
    Varn::DeveloperBox::TestHook m_previous;
};

// The GUI singletons with rectangles for "image", and one scene.
class GuiLiveTest : public ::testing::Test
{
protected:
    // rects: "image" makes TestRects (else the engine's images).
    explicit GuiLiveTest(bool rects = true)
    {
        Varn::GuiManager::CreateInstance();
        if (rects)
            Varn::GuiManager::Instance()->RegisterItemFactory("image", Varn::MakeShared<TestRectFactory>());
        m_scene.reset(new Varn::GuiScene(true));
    }
    ~GuiLiveTest() override
    {
        m_scene.reset();
        Varn::GuiManager::DestroyInstance();
    }

    // A root of 1000 x 1000 on a screen of the same size.
    Varn::GuiRootGroup* MakeRoot(const char* name = "root", float priority = 0.0f)
    {
        auto def = RootDef(name, 1000.0f, 1000.0f, priority);
        m_scene->SetScreenSize(Varn::Math::Vector2<float>(1000.0f, 1000.0f));
        return static_cast<Varn::GuiRootGroup*>(m_scene->CreateInstance(*def, name, nullptr));
    }
    void Frame(float dt = 0.0f)
    {
        m_state.Reset();
        m_scene->Update(dt, m_state);
    }

    std::unique_ptr<Varn::GuiScene> m_scene;
    Varn::GuiSceneState m_state{0, Varn::AllocatorCore::Instance()};
};
} // namespace VarnTest
