#pragma once
// The music volume slider of the front end's settings: the slider
// "music_volume" of the "audio" sub-tab of a screen's "settings" tab shows
// the music bus's volume of the application's audio and sets it as it moves.
#include "varn/RefCounter.h"
#include "varn/gui/navigation/GuiSliderNode.h"
#include "varn/sound/AudioBase.h"

namespace Varn
{
class MenuScreen;
} // namespace Varn

namespace Tarvik
{
class MenuMusicVolume : public Varn::GuiSliderEventListener
{
public:
    // Binds the screen's slider, when the screen has one and there is audio;
    // the slider then starts at the current volume. False otherwise.
    bool Attach(Varn::MenuScreen& screen, const Varn::IntrusivePtr<Varn::AudioBase>& audio);
    // The slider no longer reports here; screens call it as they leave,
    // while the slider is still there.
    void Detach();
    void OnValueChanged(Varn::GuiSliderNode& slider) override;

    // The slider of a screen, or null.
    static Varn::GuiSliderNode* FindSlider(const Varn::MenuScreen& screen);

private:
    Varn::IntrusivePtr<Varn::AudioBase> m_audio;
    Varn::GuiSliderNode* m_slider = nullptr;
};
} // namespace Tarvik
