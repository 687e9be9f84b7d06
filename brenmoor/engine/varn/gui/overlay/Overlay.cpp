#include "varn/gui/overlay/Overlay.h"

namespace Varn
{
Overlay::Overlay() : m_shown(false) {}

Overlay::~Overlay() = default;

void Overlay::Show()
{
    if (!m_shown)
    {
        OnShow();
        m_shown = true;
    }
}

void Overlay::Hide()
{
    if (m_shown)
    {
        OnHide();
        m_shown = false;
    }
}

void Overlay::OnShow() {}

void Overlay::OnHide() {}
} // namespace Varn
