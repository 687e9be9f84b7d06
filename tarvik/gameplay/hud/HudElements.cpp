#include "tarvik/gameplay/hud/HudElements.h"

#include "varn/gui/GuiGroup.h"

namespace Tarvik
{
void Hud::SetGroupVisible(bool visible) const
{
    if (m_group != nullptr)
        m_group->SetVisible(visible);
}
} // namespace Tarvik
