// GUI files instantiated in a GUI scene and written into scene states for a
// few frames on screens of several shapes: the items of every kind build
// their geometry from the fuzzed definitions, and no number that is not
// finite may reach a state.
#include <cmath>
#include <cstdlib>

#include "FuzzSupport.h"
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
            scene.CreateInstance(*database.GetDefinition(name), "fuzz", nullptr);
            Varn::GuiSceneState state(0, Varn::AllocatorCore::Instance());
            const float screens[3][2] = {{1280.0f, 720.0f}, {1024.0f, 1024.0f}, {0.0f, 0.0f}};
            for (const auto& screen : screens)
            {
                state.Reset();
                scene.SetScreenSize(Varn::Math::Vector2<float>(screen[0], screen[1]));
                scene.Update(0.25f, state);
                CheckFinite(state);
            }
        }
    }
    Varn::GuiManager::DestroyInstance();
    return 0;
}
