#include "tarvik/gameplay/hud/HudElements.h"

#include "varn/app/config/Config.h"
#include "varn/gui/GuiGroup.h"

namespace Tarvik
{
void Hud::SetGroupVisible(bool visible) const
{
    if (m_group != nullptr)
        m_group->SetVisible(visible);
}

bool HudSwitch::IsOnText(const Varn::UtfString& text)
{
    return !(text == Varn::UtfString("0") || text == Varn::UtfString("false"));
}

HudSwitch::HudSwitch(const char* key, bool def) : m_on(def)
{
    Varn::Config* config = Varn::Config::Instance();
    if (config == nullptr)
        return;
    Varn::UtfString text;
    if (config->GetString(key, text, Varn::UtfString()))
        m_on = IsOnText(text);
    m_callback = config->RegisterCallback(key, [this](const Varn::UtfString& value) { m_on = IsOnText(value); });
}

HudSwitch::~HudSwitch()
{
    if (m_callback != 0)
        if (Varn::Config* config = Varn::Config::Instance())
            config->UnregisterCallback(m_callback);
}
} // namespace Tarvik
