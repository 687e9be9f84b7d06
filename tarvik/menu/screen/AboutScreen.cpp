#include "tarvik/menu/screen/AboutScreen.h"

#include "varn/gui/GuiGroup.h"

namespace Tarvik
{
bool AboutScreen::IsLineInView(float top, float height, float maskHeight, float offset)
{
    // Lines just touching an edge of the mask stay hidden.
    return top < maskHeight - offset && top + height > -offset;
}

void AboutScreen::OnUpdate(float /*dt*/, const Varn::GuiTransformList& /*view*/)
{
    if (GetRoot() == nullptr)
        return;
    const Varn::GuiItem* mask = GetRoot()->GetItem("main_scroll_list_0.mask");
    auto* content = dynamic_cast<Varn::GuiGroup*>(GetRoot()->GetItem("main_scroll_list_0.mask.content_group"));
    if (mask == nullptr || content == nullptr)
        return;
    const float maskHeight = mask->GetSize().y;
    const float offset = content->GetOffset().y;
    for (Varn::GuiItem* line : content->GetChildList())
    {
        const bool shown = IsLineInView(line->GetOffset().y, line->GetSize().y, maskHeight, offset);
        if (line->IsVisible() != shown)
            line->SetVisible(shown);
    }
}
} // namespace Tarvik
