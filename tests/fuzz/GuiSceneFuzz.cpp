// GUI files instantiated in a GUI scene and written into scene states for a
// few frames on screens of several shapes: the items of every kind build
// their geometry from the fuzzed definitions, every animation of the screen
// plays (forwards, reversed, endless), bars and circle bars take values cut
// from the input, and no number that is not finite may reach a state.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "varn/gui/GuiBar.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiSceneState.h"
#include "varn/gui/definition/GuiRootGroupDef.h"

namespace
{
void CheckFinite(const Varn::GuiSceneState& state)
{
    for (const Varn::Math::Matrix3& matrix : state.GetWorldTransforms().m_matrices)
        for (const auto& row : matrix.m)
            for (float value : row)
                if (!std::isfinite(value))
                    std::abort();
    for (float alpha : state.GetWorldAlphas())
        if (!std::isfinite(alpha))
            std::abort();
    for (const Varn::GuiRecord* record : state.GetRecords())
    {
        if (record->m_type != Varn::GUI_RECORD_ITEM)
            continue;
        for (const Varn::GuiRenderRecord& render : static_cast<const Varn::GuiItemRecord*>(record)->m_renders)
            for (const Varn::GuiVertex& v : render.m_vertices)
                if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.u) || !std::isfinite(v.v))
                    std::abort();
    }
}

// Every item of the tree below item, item included.
void Collect(Varn::GuiItem* item, std::vector<Varn::GuiItem*>& out)
{
    out.push_back(item);
    if (const auto* group = dynamic_cast<const Varn::GuiGroup*>(item))
        for (Varn::GuiItem* child : group->GetChildList())
            Collect(child, out);
}

// Starts every named animation of every item, with play parameters taken
// from the input, and gives the gauges values cut from the input text.
void PlayAndFeed(Varn::GuiItem* root, const std::string& input)
{
    std::vector<Varn::GuiItem*> items;
    Collect(root, items);
    size_t cut = 0;
    const auto slice = [&]()
    {
        const size_t from = input.empty() ? 0 : (cut * 31) % input.size();
        ++cut;
        return input.substr(from, 48);
    };
    for (size_t i = 0; i < items.size(); ++i)
    {
        Varn::GuiItem* item = items[i];
        if (const Varn::GuiAnimationTimelineDef* timeline = item->GetAnimations())
            for (const Varn::SharedPtr<Varn::GuiAnimationDef>& anim : timeline->m_anims)
            {
                Varn::GuiAnimationPlayParams params;
                const unsigned char bits = input.empty() ? 0 : input[(i + cut++) % input.size()];
                params.m_loops = (bits & 3) == 3 ? -1 : int32_t(bits & 3);
                params.m_reverse = (bits & 4) != 0;
                params.m_hold = (bits & 8) != 0;
                params.m_randomStart = (bits & 16) != 0;
                params.m_timeScale = (bits & 32) != 0 ? 0.5f : 1.0f;
                item->PlayAnimation(anim->GetName(), params);
            }
        if (auto* bar = dynamic_cast<Varn::GuiBar*>(item))
            bar->SetData(slice().c_str());
        else if (auto* circle = dynamic_cast<Varn::GuiCircleBar*>(item))
            circle->SetAngle(static_cast<float>(std::atof(slice().c_str())));
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Varn::MemoryStream stream;
    if (!VarnFuzz::Fill(stream, data, size))
        return 0;
    Varn::GuiManager::CreateInstance();
    {
        Varn::GuiDatabase& database = *Varn::GuiDatabase::Instance();
        const Varn::UtfString name = database.LoadFromStream(stream);
        Varn::GuiScene scene(true);
        if (!name.empty() && database.HasDefinition(name))
        {
            Varn::GuiGroup* root = scene.CreateInstance(*database.GetDefinition(name), "fuzz", nullptr);
            if (root != nullptr)
                PlayAndFeed(root, std::string(reinterpret_cast<const char*>(data), size));
            Varn::GuiSceneState state(0, Varn::AllocatorCore::Instance());
            const float screens[3][2] = {{1280.0f, 720.0f}, {1024.0f, 1024.0f}, {0.0f, 0.0f}};
            for (const auto& screen : screens)
            {
                state.Reset();
                scene.SetScreenSize(Varn::Math::Vector2<float>(screen[0], screen[1]));
                scene.Update(0.25f, state);
                CheckFinite(state);
                state.Reset();
                scene.Update(1.0f / 30.0f, state);
                CheckFinite(state);
            }
        }
    }
    Varn::GuiManager::DestroyInstance();
    return 0;
}
