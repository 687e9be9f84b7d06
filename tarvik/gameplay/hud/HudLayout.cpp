#include "tarvik/gameplay/hud/HudLayout.h"

#include "tarvik/gameplay/HudManager.h"
#include "varn/base/Errors.h"
#include "varn/gui/GuiBar.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiItem.h"
#include "varn/gui/GuiItemNoTexture.h"
#include "varn/gui/definition/GuiGroupDef.h"

#include <cmath>

namespace Tarvik
{
Varn::GuiGroupDef* FindHudDefinition()
{
    Varn::GuiDatabase* database = Varn::GuiDatabase::Instance();
    // Asked only when registered: a missing definition is a failed check there.
    Varn::GuiDef* found = database != nullptr && database->HasDefinition(HUD_DEFINITION)
                              ? database->GetDefinition(HUD_DEFINITION)
                              : nullptr;
    return dynamic_cast<Varn::GuiGroupDef*>(found);
}

const Varn::GuiDef* FindHudTemplate(const Varn::UtfString& path, const char* element)
{
    const Varn::GuiGroupDef* hud = FindHudDefinition();
    const Varn::GuiDef* found = hud != nullptr ? hud->GetChildDef(path) : nullptr;
    if (found == nullptr)
    {
        // The HUD is data: the element goes on without the item.
        const Varn::UtfString message =
            Varn::UtfString("Error: ") + element + ": no definition " + path + " in " + HUD_DEFINITION;
        Varn::Log(message.c_str(), VARN_SOURCE, __LINE__);
    }
    return found;
}

Varn::Math::Vector2<float> GetDefinitionSize(const Varn::GuiDef* definition)
{
    const auto* group = dynamic_cast<const Varn::GuiGroupDef*>(definition);
    return group != nullptr ? Varn::Math::Vector2<float>(group->m_size[0], group->m_size[1])
                            : Varn::Math::Vector2<float>(0.0f, 0.0f);
}

Varn::Math::Vector2<float> GetHudCorrectionScale(const HudManager* manager)
{
    const Varn::Math::Vector2<float> one(1.0f, 1.0f);
    const Varn::Math::Vector2<float> design = GetDefinitionSize(FindHudDefinition());
    if (manager == nullptr || design.x <= 0.0f || design.y <= 0.0f)
        return one;
    const Varn::Math::Vector2<float>& screen = manager->GetScreenSize();
    if (screen.x <= 0.0f || screen.y <= 0.0f || screen.x == screen.y)
        return one;
    const float factor = (design.x / design.y) / (screen.x / screen.y);
    return screen.x > screen.y ? Varn::Math::Vector2<float>(factor, 1.0f)
                               : Varn::Math::Vector2<float>(1.0f, factor);
}

Varn::GuiItem* CreateHudItem(Varn::GuiGroup& group, const Varn::GuiDef& definition,
                             const Varn::UtfString& name, const Varn::Math::Vector2<float>& referenceSize,
                             const Varn::Math::Vector2<float>& correction)
{
    Varn::GuiItem* item = group.CreateItem(definition, name, nullptr);
    if (item == nullptr)
        return nullptr;
    const Varn::Math::Vector2<float>& into = group.GetSize();
    Varn::Math::Vector2<float> offset(definition.m_offset[0], definition.m_offset[1]);
    if (referenceSize.x > 0.0f && referenceSize.y > 0.0f)
        offset = Varn::Math::Vector2<float>(offset.x / referenceSize.x * into.x,
                                            offset.y / referenceSize.y * into.y);
    item->m_offset = offset;
    item->m_scale = Varn::Math::Vector2<float>(definition.m_scale[0] * correction.x,
                                               definition.m_scale[1] * correction.y);
    item->UpdateTransform();
    return item;
}

bool SetHudItemOffset(Varn::GuiItem& item, const Varn::Math::Vector2<float>& offset)
{
    if (std::fabs(item.m_offset.x - offset.x) <= HUD_CHANGE_EPSILON &&
        std::fabs(item.m_offset.y - offset.y) <= HUD_CHANGE_EPSILON)
        return false;
    item.m_offset = offset;
    item.UpdateTransform();
    return true;
}

bool SetHudPolylinePoints(Varn::GuiItem& item, const Varn::Vector<Varn::Math::Vector2<float>>& points)
{
    auto* line = dynamic_cast<Varn::GuiPolylineAbstract*>(&item);
    if (line == nullptr)
        return false;
    line->m_points = points;
    item.RebuildGeometry();
    item.UpdateTransform();
    return true;
}

void RebuildIfUnsized(Varn::GuiBar* bar)
{
    if (bar == nullptr || bar->GetSize().x > 0.0f)
        return;
    bar->RebuildGeometry();
    if (bar->GetSize().x > 0.0f)
        bar->UpdateTransform();
}

Varn::GuiItem* FindHudChild(Varn::GuiItem* parent, const char* path)
{
    auto* group = dynamic_cast<Varn::GuiGroup*>(parent);
    return group != nullptr ? group->GetItem(path) : nullptr;
}
} // namespace Tarvik
