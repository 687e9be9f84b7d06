#pragma once
// What the settings screen hears from its rows and buttons, and the binding
// of the three volume keys to the audio buses.
//
// The list listener hears the tab buttons and every option of a list row:
// an option is chosen as soon as it becomes its row's selected option. The
// slider listener previews the volumes on their buses (with a sample
// sound for effects and speech) and writes the mouse sensitivity at once.
// The button listener runs confirm, back and the rows that open a screen.
// All of them run on the menu's thread.
#include "varn/RefCounter.h"
#include "varn/gui/navigation/GuiSliderNode.h"

#include <atomic>

namespace Varn
{
class AudioSource;
class GuiScene;
class SoundLibrary;
} // namespace Varn

namespace Tarvik
{
class SettingsMenuScreen;

class GuiSettingsScrolllistEventListener : public Varn::GuiButtonEventListener
{
public:
    GuiSettingsScrolllistEventListener(Varn::GuiScene& scene, SettingsMenuScreen& screen)
        : m_scene(&scene), m_screen(&screen)
    {
    }
    // The option became (or stopped being) its row's selected one.
    void OnSelected(Varn::GuiNavNode& node, bool selected) override;
    // A tab button's press opens its tab; an option's press is refused.
    bool OnAccept(Varn::GuiNavNode& node, int32_t targetState, const Varn::GuiInputDevice& device) override;

private:
    Varn::GuiScene* m_scene;
    SettingsMenuScreen* m_screen;
};

class GuiSettingsSliderEventListener : public Varn::GuiSliderEventListener
{
public:
    GuiSettingsSliderEventListener(SettingsMenuScreen& screen, Varn::SoundLibrary* sounds);
    // Stops the preview still playing.
    ~GuiSettingsSliderEventListener() override;
    void OnSelected(Varn::GuiNavNode& node, bool selected) override;
    void OnValueChanged(Varn::GuiSliderNode& slider) override;

private:
    void StopPreview();

    SettingsMenuScreen* m_screen;
    Varn::SoundLibrary* m_soundLibrary;
    Varn::IntrusivePtr<Varn::AudioSource> m_previewSound;
};

// Confirm, back, and the rows that open the gamma or screen size screen.
class GuiSettingsEventListener : public Varn::GuiButtonEventListener
{
public:
    explicit GuiSettingsEventListener(SettingsMenuScreen& screen) : m_screen(&screen) {}
    bool OnAccept(Varn::GuiNavNode& node, int32_t targetState, const Varn::GuiInputDevice& device) override;

private:
    SettingsMenuScreen* m_screen;
};

// The bus volumes of the audio back end from the configuration's floats
// "volume_music", "volume_sfx" and "volume_dialog" (default 1 each).
void ApplyVolumeSettings(Varn::SoundLibrary& library);
// Stores the library in the holder, sets the three buses from the
// configuration and registers change callbacks that set a bus whenever its
// key is written (text that is no number sets 0). The callbacks reach the
// library through the holder when they run.
void BindVolumeSettings(std::atomic<Varn::SoundLibrary*>& holder, Varn::SoundLibrary* library);
// Removes the three callbacks; a later write of a volume key changes no bus.
void UnbindVolumeSettings();
} // namespace Tarvik
