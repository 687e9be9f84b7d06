#include "varn/gui/GuiRenderBatch.h"

namespace Varn
{
GuiRenderBatch::GuiRenderBatch()
    : m_bounds{GUI_EMPTY_BOUNDS_MIN, GUI_EMPTY_BOUNDS_MIN, GUI_EMPTY_BOUNDS_MAX, GUI_EMPTY_BOUNDS_MAX}
{
}

void GuiRenderBatch::SetMaterial(const IntrusivePtr<Material>& material)
{
    m_material = material;
    m_pass = nullptr;
    if (!material)
        return;
    if (!material->IsLoaded())
        material->GetManager()->LoadAsync(IntrusivePtr<Resource>(material.get()));
    if (std::shared_ptr<const MaterialSnapshot> snapshot = material->GetSnapshot())
        m_pass = snapshot->pass;
}
} // namespace Varn
