#pragma once
// The display's gamma ("r_gamma") and the screen border ("r_screen_size")
// on sliders that apply at once; back restores the values found on entry,
// confirm keeps them. One class serves "gui/menu/gamma_size" (both
// sliders), "gui/menu/gamma" and "gui/menu/screen_size".
#include "varn/menu/Menu.h"
#include "varn/gui/navigation/GuiSliderNode.h"

namespace Tarvik
{
class GammaSizeSliderListener : public Varn::GuiSliderEventListener
{
public:
    // The slider "gamma" writes "r_gamma"; the other one the border, its
    // value turned round (a larger value, a smaller border).
    void OnValueChanged(Varn::GuiSliderNode& slider) override;
};

class GammaSizeScreen : public Varn::MenuScreen
{
public:
    static constexpr const char* BOTH = "gui/menu/gamma_size";
    static constexpr const char* GAMMA = "gui/menu/gamma";
    static constexpr const char* SCREEN_SIZE = "gui/menu/screen_size";
    // The border's share of the screen runs from 0 to this.
    static constexpr float MAX_SCREEN_SIZE = 0.05f;

    explicit GammaSizeScreen(const Varn::UtfString& name) : Varn::MenuScreen(name) {}

    void OnEnter() override;
    void OnNavEvent(Varn::GuiItem* item, Varn::GuiNavEvent event) override;

    void SetupGammaSlider();
    void SetupSizeSlider();

    float GetGammaOnEntry() const { return m_gammaOnEntry; }
    float GetScreenSizeOnEntry() const { return m_screenSizeOnEntry; }

private:
    GammaSizeSliderListener m_sliderListener;
    float m_gammaOnEntry = 1.0f;
    float m_screenSizeOnEntry = 0.0f;
};
} // namespace Tarvik
