#include "tarvik/app/MenuMusicVolume.h"

#include "varn/gui/menu/Menu.h"
#include "varn/gui/navigation/GuiTab.h"

namespace Tarvik
{
Varn::GuiSliderNode* MenuMusicVolume::FindSlider(const Varn::MenuScreen& screen)
{
    auto* tab = dynamic_cast<Varn::GuiTab*>(screen.GetNavNode(Varn::IdString("settings")));
    Varn::GuiSubTab* audio = tab != nullptr ? tab->FindSubTab(Varn::IdString("audio")) : nullptr;
    if (audio == nullptr)
        return nullptr;
    return dynamic_cast<Varn::GuiSliderNode*>(audio->GetMachine().FindNode("music_volume"));
}

bool MenuMusicVolume::Attach(Varn::MenuScreen& screen, const Varn::IntrusivePtr<Varn::AudioBase>& audio)
{
    Detach();
    Varn::GuiSliderNode* slider = FindSlider(screen);
    if (slider == nullptr || !audio)
        return false;
    m_audio = audio;
    m_slider = slider;
    // Shown first, then listened to: showing the stored volume changes nothing.
    slider->SetListener(nullptr);
    slider->SetValue(m_audio->GetMusicVolume());
    slider->SetListener(this);
    return true;
}

void MenuMusicVolume::Detach()
{
    if (m_slider != nullptr && m_slider->GetListener() == this)
        m_slider->SetListener(nullptr);
    m_slider = nullptr;
}

void MenuMusicVolume::OnValueChanged(Varn::GuiSliderNode& slider)
{
    if (m_audio)
        m_audio->SetMusicVolume(slider.GetValue());
}
} // namespace Tarvik
