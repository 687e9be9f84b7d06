#include "tarvik/menu/screen/SettingsMenuScreen.h"

#include "varn/application/ApplicationAbstract.h"

namespace Tarvik
{
void SettingsMenuScreen::OnEnter()
{
    if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
        m_musicVolume.Attach(*this, application->GetAudio());
}

void SettingsMenuScreen::OnLeave()
{
    m_musicVolume.Detach();
}
} // namespace Tarvik
