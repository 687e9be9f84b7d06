#pragma once
// What the live GUI tests share: a rectangle item standing in for the
// textured kinds, a listener that records what it is told, definitions with
// timed "OnShow" / "OnHide" scripts, and a GUI manager whose "image" factory
// makes the rectangles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The GUI singletons with rectangles for "image", and one scene.
class GuiLiveTest : public ::testing::Test
{
protected:
    GuiLiveTest()
    {
        Varn::GuiManager::CreateInstance();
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
