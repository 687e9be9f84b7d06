#include "tarvik/menu/screen/GammaSizeScreen.h"

#include "tarvik/menu/screen/SettingsMenuScreen.h"
#include "varn/app/config/Config.h"
#include "varn/gui/GuiGroup.h"

#include <algorithm>

namespace Tarvik
{
namespace
{
const char* const GAMMA_SIZE_GAMMA_KEY = "r_gamma";
const char* const GAMMA_SIZE_SIZE_KEY = "r_screen_size";

float ReadGammaSizeFloat(const char* key, float fallback)
{
    float value = fallback;
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetValue<float>(key, value, fallback);
    return value;
}

float ClampScreenSize(float value)
{
    return std::min(std::max(value, 0.0f), GammaSizeScreen::MAX_SCREEN_SIZE);
}
} // namespace

void GammaSizeSliderListener::OnValueChanged(Varn::GuiSliderNode& slider)
{
    Varn::Config* config = Varn::Config::Instance();
    if (config == nullptr)
        return;
    const float value = slider.GetValue();
    // The keys' watchers apply the gamma and the border at once.
    if (slider.GetItem().GetName() == "gamma")
        config->Set(GAMMA_SIZE_GAMMA_KEY, Varn::UtfString::Format("%f", static_cast<double>(value)));
    else
        config->Set(GAMMA_SIZE_SIZE_KEY,
                    Varn::UtfString::Format("%f", static_cast<double>(GammaSizeScreen::MAX_SCREEN_SIZE -
                                                                      ClampScreenSize(value))));
}

void GammaSizeScreen::OnEnter()
{
    m_screenSizeOnEntry = ReadGammaSizeFloat(GAMMA_SIZE_SIZE_KEY, 0.0f);
    m_gammaOnEntry = ReadGammaSizeFloat(GAMMA_SIZE_GAMMA_KEY, 1.0f);
    if (GetName() == BOTH)
    {
        SetupSizeSlider();
        SetupGammaSlider();
    }
    else if (GetName() == GAMMA)
        SetupGammaSlider();
    else if (GetName() == SCREEN_SIZE)
        SetupSizeSlider();
}

void GammaSizeScreen::SetupGammaSlider()
{
    auto* slider = dynamic_cast<Varn::GuiSliderNode*>(GetNavNode(Varn::IdString("gamma")));
    if (slider == nullptr)
        return;
    slider->SetListener(&m_sliderListener);
    slider->SetValue(ReadGammaSizeFloat(GAMMA_SIZE_GAMMA_KEY, 1.0f));
}

void GammaSizeScreen::SetupSizeSlider()
{
    auto* slider = dynamic_cast<Varn::GuiSliderNode*>(GetNavNode(Varn::IdString("size.screen_size")));
    if (slider == nullptr)
        return;
    slider->SetListener(&m_sliderListener);
    slider->SetValue(MAX_SCREEN_SIZE - ClampScreenSize(ReadGammaSizeFloat(GAMMA_SIZE_SIZE_KEY, 0.0f)));
}

void GammaSizeScreen::OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event)
{
    Varn::Menu* menu = GetMenu();
    if (item == nullptr || event != Varn::GUI_NAV_EVENT_ON_NEUTRAL_ACTIVATE_NEGATIVE || menu == nullptr)
        return;
    Varn::Config* config = Varn::Config::Instance();
    if (item->GetName() == "button_back")
    {
        if (config != nullptr)
        {
            config->SetFloat(GAMMA_SIZE_SIZE_KEY, m_screenSizeOnEntry);
            config->SetFloat(GAMMA_SIZE_GAMMA_KEY, m_gammaOnEntry);
        }
        menu->Back();
    }
    else if (item->GetName() == "button_confirm")
    {
        Varn::SharedPtr<Varn::MenuScreen> previous;
        if (menu->GetHistoryTop(previous))
        {
            // The settings save what the player kept here with their own confirm.
            if (auto* settings = dynamic_cast<SettingsMenuScreen*>(previous.get()))
                settings->SetChanged();
            menu->Back();
        }
        else
        {
            menu->ShowScreen("gui/menu/main_menu");
            if (config != nullptr)
                config->SetInt("gamma_size", 1);
        }
    }
}
} // namespace Tarvik
